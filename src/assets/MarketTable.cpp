/*
 * Reads the refill offers from market.json, checks them and keeps the result for the life of the
 * program. marketTable() loads on first use and hands the JSON to parseMarketTable, which accepts
 * the table whole or not at all; MarketTable::of then filters the accepted offers by kind,
 * returning copies.
 */
#include "assets/MarketTable.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <fstream>

#include "platform/engine/Texture.hpp"

namespace assets {

std::vector<MarketOffer> MarketTable::of(PackKind kind) const {
    std::vector<MarketOffer> out;
    for (const auto& o : offers)
        if (o.kind == kind) out.push_back(o);
    return out;
}

std::optional<MarketTable> parseMarketTable(const nlohmann::json& table, std::string& error) {
    if (!table.is_object() || !table.contains("offers") || !table["offers"].is_array()) {
        error = "the table has no list \"offers\"";
        return std::nullopt;
    }
    MarketTable out;
    try {
        // Required in the file: the member's default of 10 serves only a table that failed to
        // load.
        out.maxPacks = table.at("maxPacks").get<int>();
        for (const auto& o : table["offers"]) {
            MarketOffer offer;
            const std::string kind = o.at("kind").get<std::string>();
            if (kind == "health") offer.kind = PackKind::Health;
            else if (kind == "gasoline") offer.kind = PackKind::Gasoline;
            else if (kind == "turbo") offer.kind = PackKind::Turbo;
            else {
                error = "unknown pack kind '" + kind + "'";
                return std::nullopt;
            }
            offer.nItemBuy = o.at("nItemBuy").get<int>();
            offer.price = o.at("price").get<int>();
            if (offer.nItemBuy < 1 || offer.price < 0) {
                error = "an offer must sell at least one pack for a price of 0 or more";
                return std::nullopt;
            }
            out.offers.push_back(offer);
        }
    } catch (const nlohmann::json::exception& e) {
        error = "the table is malformed: " + std::string(e.what());
        return std::nullopt;
    }
    if (out.maxPacks < 1) {
        error = "maxPacks must be at least 1";
        return std::nullopt;
    }
    // Checked after the loop, once maxPacks is known to be at least 1. With maxPacks 10, an offer
    // of 10 passes and one of 11 rejects the whole table.
    for (const auto& o : out.offers)
        if (o.nItemBuy > out.maxPacks) {
            error = "an offer sells more packs than a player may own";
            return std::nullopt;
        }
    return out;
}

const MarketTable& marketTable() {
    static const MarketTable table = [] {
        std::ifstream in(engine::Resources::root() / "market.json");
        // An unreadable file gives a discarded value instead of an exception; parseMarketTable
        // refuses it as a table without offers, so that case is logged below as well.
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        std::string error;
        auto t = parseMarketTable(j, error);
        if (!t) {
            spdlog::error("Market table: {}", error);
            return MarketTable{};
        }
        return *t;
    }();
    return table;
}

}  // namespace assets
