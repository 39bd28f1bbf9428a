#pragma once
// A game header for the layering check's fixture.
#include "platform/engine/Wrong.hpp"
