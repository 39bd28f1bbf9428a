#pragma once
// Helpers of the UI's draw calls, for the engine's sources that draw through SDL.
#include <SDL.h>

#include "platform/engine/ui/RectTransform.hpp"

namespace engine::ui {

// y-up screen rectangle to the renderer's y-down one.
inline SDL_FRect toSdl(Rect r, int screenHeight) { return {r.x, screenHeight - (r.y + r.h), r.w, r.h}; }
inline Uint8 to255(float v) { return static_cast<Uint8>(clampf(v, 0, 1) * 255.f + 0.5f); }

}  // namespace engine::ui
