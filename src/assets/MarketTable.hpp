#pragma once
// The refill market's offers, read once from market.json in the resources folder (the build copies
// assets/market.json there): each offer sells nItemBuy packs of one kind for a price in tokens.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace assets {

enum class PackKind { Health, Gasoline, Turbo };

struct MarketOffer {
    PackKind kind = PackKind::Health;
    int nItemBuy = 1;
    int price = 0;
};

struct MarketTable {
    int maxPacks = 10;  // packs of one kind a player may own
    std::vector<MarketOffer> offers;
    // The offers of one kind, in table order.
    std::vector<MarketOffer> of(PackKind kind) const;
};

// The table of the resources folder; a missing or malformed file is logged and gives no offers.
const MarketTable& marketTable();
std::optional<MarketTable> parseMarketTable(const nlohmann::json& table, std::string& error);

}  // namespace assets
