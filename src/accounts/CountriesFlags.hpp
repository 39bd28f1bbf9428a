#pragma once
// The countries of the game: the 249 ISO 3166-1 alpha-2 codes in the order of their English names,
// the names, the flag picture of a code (or "world", or a level's flag) and the device's country
// found by the IP-geolocation service.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Image.hpp"

class CountriesFlags {
public:
    // The geolocation answer; only countryCode is used.
    struct LocationData {
        std::string status, country, countryCode, region, regionName, city, zip, lat, lon, timezone, isp, org, query;
    };
    using Done = std::function<void(const std::optional<LocationData>& location, bool isNetworkError)>;

    // The 249 codes in list order; member i stands for dropdown entry i + 1.
    static const std::vector<std::string>& CountriesNames();
    // Code -> English name.
    static const std::map<std::string, std::string>& countryCodes_NamesMapping();
    static bool isCountryCode(const std::string& code);
    // The table name of a code ("" when it is not one of the 249).
    static std::string nameOf(const std::string& code);
    // "Italy, IT".
    static std::string nameAndCode(const std::string& code);

    // The flag picture by name from the top of the resources folder; none for a name without one.
    static std::shared_ptr<engine::Sprite> LoadFlag(const std::string& CountryShortCode);
    // Puts that flag on image. For a name without a picture the image shows nothing: it is switched
    // off rather than drawn as a blank rectangle (and switched on again by a later flag).
    static void showFlag(engine::ui::Image& image, const std::string& CountryShortCode);

    // Starts a request of the context's geolocation client on runner. Done runs once on the main
    // thread, unless there is no client or no endpoint, the answer is not the expected JSON, or runner is destroyed first.
    static void GetLocation(engine::Component& runner, Done done);
    // The answer's body read as LocationData; nothing when it is not a JSON object.
    static std::optional<LocationData> parseLocation(const std::string& body);
};
