#include "foundation/clsStages.hpp"

void clsStages::resetForTesting() {
    idStage = 0;
    partenza.clear();
    arrivo.clear();
    stageLenght = 0;
    startPanorama.clear();
    panorama2.clear();
    panorama3.clear();
    panorama4.clear();
    kmLinkList.reset();
    kmBridgeList.reset();
    spriteBridgeList.reset();
    kmBridgeNarrowList.reset();
    spriteBridgeNarrowList.reset();
    kmCurveList.reset();
    spriteNameCurveList.reset();
    nCones = 0;
    nManAtWork = 0;
}
