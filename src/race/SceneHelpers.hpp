#pragma once
// The null-safe edits of scene objects, under the race's names.
#include "widgets/NullSafe.hpp"

namespace race {

using widgets::interactable;
using widgets::setText;
using widgets::show;

}  // namespace race
