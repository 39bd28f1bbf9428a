#pragma once
// The record of the one stage the game is about to race, is racing or has just raced. Filled by
// the stage load (dbManager::getStageFromDB); the menus, the race and the replay pickers set
// idStage before they ask for a load, everything else is read-only for them.
//
// The seven lists are null until the first load. A load never changes a list it replaces: it
// stores seven new list objects, so a reference taken earlier keeps the earlier entries.
// The km list and the picture list of a pair are filled independently (an entry only when its own
// column holds a value) and can differ in length: read them through `entry`, which guards the index.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Fields.hpp"

struct clsStages {
    using IntList = std::shared_ptr<const std::vector<int>>;
    using TextList = std::shared_ptr<const std::vector<std::string>>;

    static inline int idStage = 0;
    static inline std::string partenza;
    static inline std::string arrivo;
    static inline int stageLenght = 0;
    static inline std::string startPanorama;
    static inline std::string panorama2;
    static inline std::string panorama3;
    static inline std::string panorama4;
    static inline IntList kmLinkList;
    static inline IntList kmBridgeList;
    static inline TextList spriteBridgeList;
    static inline IntList kmBridgeNarrowList;
    static inline TextList spriteBridgeNarrowList;
    static inline IntList kmCurveList;
    static inline TextList spriteNameCurveList;
    static inline int nCones = 0;
    static inline int nManAtWork = 0;

    // Entry i of a list, or nothing when the list does not exist or is shorter.
    template <class T>
    static std::optional<T> entry(const std::shared_ptr<const std::vector<T>>& list, std::size_t i) {
        if (!list || i >= list->size()) return std::nullopt;
        return (*list)[i];
    }
    template <class T>
    static std::size_t size(const std::shared_ptr<const std::vector<T>>& list) {
        return list ? list->size() : 0;
    }

    // Every field above, once, by name: a new field is one more name here, and the reset follows.
    template <class Visit>
    static void visitFields(Visit&& visit) {
        CORE_FIELDS(visit, idStage, partenza, arrivo, stageLenght, startPanorama, panorama2, panorama3, panorama4,
                    kmLinkList, kmBridgeList, spriteBridgeList, kmBridgeNarrowList, spriteBridgeNarrowList,
                    kmCurveList, spriteNameCurveList, nCones, nManAtWork);
    }

    // Every field back to 0 or absent, the lists to null (tests only).
    static void resetForTesting();
};
