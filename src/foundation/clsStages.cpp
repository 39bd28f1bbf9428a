#include "foundation/clsStages.hpp"

#include "platform/core/InitialValues.hpp"

namespace {
// Taken while every field still holds the value its declaration gives it.
const core::InitialValues kInitialStage = core::InitialValues::of<clsStages>();
}  // namespace

void clsStages::resetForTesting() { kInitialStage.restore(); }
