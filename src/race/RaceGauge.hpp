#pragma once
// The fuel and the health gauges of the race: a row of blocks, one per 10 %, a spent block black.
// Blocks are spent from the last one down to the first and come back in the same order.
#include <string>
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Image.hpp"

namespace race {

using GaugeBlocks = std::vector<engine::Ref<engine::ui::Image>>;

// Blacks out the next block. True when that was the first block: the gauge is now empty.
bool spendGaugeBlock(GaugeBlocks& blocks);
// Whitens the first black block. False when none is black (a full gauge stays as it is).
bool restoreGaugeBlock(GaugeBlocks& blocks);
// The gauge's text, "<label>: <percent>%".
std::string gaugeText(const std::string& label, int percent);

}  // namespace race
