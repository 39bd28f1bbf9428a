#pragma once
// Moves its object down the screen with the road, as if it lay on the asphalt (the oil slicks).
#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"

class RoadScroll : public engine::Cloneable<RoadScroll> {
public:
    engine::ObjectRef Road;  // scene: carries RoadMove

    void update() override;
    void visitReferences(engine::References& refs) override { refs("Road", Road); }
};
