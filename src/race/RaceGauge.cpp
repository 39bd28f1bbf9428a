/*
 * Finds the next block from the colours alone, with no separate count: black blocks form an
 * unbroken run at the end, and both functions work at the front edge of that run.
 */
#include "race/RaceGauge.hpp"

namespace race {

namespace {
bool isBlack(const engine::Ref<engine::ui::Image>& i) { return i && i->color == engine::Color::black(); }
}  // namespace

bool spendGaugeBlock(GaugeBlocks& blocks) {
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (!isBlack(blocks[i])) continue;
        // With blocks 7 to 9 black the scan stops at 7 and block 6 goes; a restore then whitens 6
        // again.
        if (i >= 2) {
            if (blocks[i - 1]) blocks[i - 1]->color = engine::Color::black();
            return false;
        }
        if (blocks[0]) blocks[0]->color = engine::Color::black();
        return true;
    }
    if (!blocks.empty() && blocks.back()) blocks.back()->color = engine::Color::black();
    return false;
}

bool restoreGaugeBlock(GaugeBlocks& blocks) {
    for (auto& item : blocks) {
        if (!isBlack(item)) continue;
        item->color = engine::Color::white();
        return true;
    }
    return false;
}

std::string gaugeText(const std::string& label, int percent) { return label + ": " + std::to_string(percent) + "%"; }

}  // namespace race
