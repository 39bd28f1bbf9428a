#pragma once
// Everything a screen builder needs from the UI.
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/ScrollView.hpp"
#include "platform/engine/ui/Slider.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "platform/engine/ui/Widgets.hpp"
