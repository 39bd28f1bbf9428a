/*
 * Shifts its object each update by frame time, road velocity and engine percentage, doing nothing
 * without a RoadMove.
 */
#include "race/RoadScroll.hpp"

#include "foundation/clsOptions.hpp"
#include "platform/engine/Time.hpp"
#include "race/RoadMove.hpp"

void RoadScroll::update() {
    if (!Road) return;
    const auto* rm = Road->getComponent<RoadMove>();
    if (!rm) return;
    transform().translate({0, engine::time().deltaTime * rm->velocity * clsOptions::percentageEngine * (-6.7f), 0});
}
