// The country list, the flags, the geolocation answer and the picker of the sign-up panels.
#include <gtest/gtest.h>


#include <fstream>
#include <thread>

#include "accounts/CountriesFlags.hpp"
#include "accounts/FlagsController.hpp"
#include "accounts/login_fixture.hpp"
#include "foundation/Multilanguage.hpp"
#include "support/GeoServer.hpp"

using logintest::LoginScreen;

// Pins the list in two ways: hand-picked entries first, then a row-by-row comparison with the
// table on disk, so that a swapped, missing or additional row is noticed.
TEST(CountriesFlags, TheListIsTheAssetsTableInItsOrder) {
    const auto& codes = CountriesFlags::CountriesNames();
    ASSERT_EQ(codes.size(), 249u);
    EXPECT_EQ(codes.front(), "AF");
    EXPECT_EQ(codes.back(), "ZW");
    EXPECT_EQ(CountriesFlags::nameOf("AF"), "Afghanistan");
    EXPECT_EQ(CountriesFlags::nameOf("ZW"), "Zimbabwe");
    // Two codes share the name "Congo", so a name does not identify a country; only the code does.
    EXPECT_EQ(CountriesFlags::nameOf("CD"), "Congo");
    EXPECT_EQ(CountriesFlags::nameOf("CG"), "Congo");
    EXPECT_EQ(CountriesFlags::nameAndCode("IT"), "Italy, IT");
    // Gives the index of a code, or 249 (the list's size) when it is absent. The neighbours
    // checked below show that the list is not sorted by code, which would put GB far from UM.
    auto at = [&](const char* code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    EXPECT_EQ(at("UM"), at("GB") + 1);
    EXPECT_EQ(at("US"), at("UM") + 1);
    EXPECT_EQ(at("CG"), at("CD") + 1);
    EXPECT_EQ(CountriesFlags::countryCodes_NamesMapping().size(), 249u);

    // The same table the build draws the flags from.
    std::ifstream tsv(std::string(KLOV_SOURCE_DIR) + "/assets/flags/countries.tsv");
    // Stops at once when the table cannot be opened; the loop would otherwise read nothing and
    // leave only the final count to fail.
    ASSERT_TRUE(tsv);
    std::string line;
    std::size_t i = 0;
    while (std::getline(tsv, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Each row is a code, a tab and a name. Without a tab, find gives npos and both substr
        // calls return the whole line (npos + 1 wraps to 0), so a malformed row fails the
        // comparisons instead of throwing.
        const auto tab = line.find('\t');
        // Must come before codes[i]: a table longer than the list would index past its end.
        ASSERT_LT(i, codes.size());
        EXPECT_EQ(codes[i], line.substr(0, tab));
        EXPECT_EQ(CountriesFlags::nameOf(codes[i]), line.substr(tab + 1));
        ++i;
    }
    // The loop alone would accept a table that ends early; the count of rows, with comments and
    // blank lines left out, rules that out.
    EXPECT_EQ(i, 249u);
}

TEST(CountriesFlags, CodesAndFlags) {
    for (const char* good : {"IT", "US", "AX", "ZW"}) EXPECT_TRUE(CountriesFlags::isCountryCode(good)) << good;
    // Having the right form is not enough: "WW" and "XX" are two capitals and still refused,
    // because the code has to be in the list. Case and length count too, down to a trailing line
    // break.
    for (const char* bad : {"", "it", "WW", "XX", "ITA", "I", "../IT", "I\n"}) EXPECT_FALSE(CountriesFlags::isCountryCode(bad)) << bad;
    EXPECT_TRUE(CountriesFlags::LoadFlag("world"));
    EXPECT_TRUE(CountriesFlags::LoadFlag("IT"));
    // Flag names are a looser set than country codes: lower case is accepted here, and so is
    // "world", while isCountryCode refuses "it". Names with dots or slashes still find nothing.
    EXPECT_TRUE(CountriesFlags::LoadFlag("jp"));
    EXPECT_TRUE(CountriesFlags::LoadFlag("L3"));
    for (const char* none : {"", "nowhere", "../it", "it/../us", "x.png"}) EXPECT_FALSE(CountriesFlags::LoadFlag(none)) << none;
}

TEST(CountriesFlags, GeolocationAnswers) {
    struct Case {
        const char* body;
        bool parsed;
        const char* code;
    } cases[] = {
        {R"({"status":"success","country":"Italy","countryCode":"IT","lat":45.07,"query":"1.2.3.4"})", true, "IT"},
        {R"({"status":"fail","message":"private range"})", true, ""},
        {R"({"countryCode":7})", true, "7"},
        {R"([{"countryCode":"IT"}])", false, ""},
        {"<html>Gateway timeout</html>", false, ""},
        {R"({"countryCode":"IT")", false, ""},
        {"", false, ""},
    };
    // "Parsed" means only that the body is a complete JSON object. A failure report without a code
    // therefore parses and leaves the code empty, and a number is turned into text (7 becomes
    // "7"), while an array, a cut-off object, HTML or an empty body gives no value at all.
    for (const auto& c : cases) {
        auto d = CountriesFlags::parseLocation(c.body);
        EXPECT_EQ(d.has_value(), c.parsed) << c.body;
        // The code is compared only when there is a value, since dereferencing an empty optional
        // is undefined.
        if (d) { EXPECT_EQ(d->countryCode, c.code) << c.body; }
    }
    auto d = CountriesFlags::parseLocation(R"({"status":"success","lat":45.07,"lon":7.68,"city":"Torino"})");
    ASSERT_TRUE(d);
    // Coordinates are kept as text, so the number 45.07 is compared as the string "45.07".
    EXPECT_EQ(d->lat, "45.07");
    EXPECT_EQ(d->city, "Torino");
}

// ---- the picker on the sign-up panels ----

TEST_F(LoginScreen, PickingACountryShowsItOnBothPanels) {
    open();
    auto* list = object("CountryList")->getComponent<engine::ui::Dropdown>();
    // The prompt takes entry 0 and the 249 countries follow, so entry n is the country at index n
    // - 1 of the list: entry 249 is the last one, Zimbabwe.
    ASSERT_EQ(list->options.size(), 250u);
    EXPECT_EQ(list->options[0].text, Multilanguage::selectCountry());
    EXPECT_FALSE(list->options[0].image);
    EXPECT_EQ(list->options[1].text, "Afghanistan");
    EXPECT_EQ(list->options[249].text, "Zimbabwe");
    EXPECT_TRUE(list->options[110].image);
    EXPECT_EQ(object("CountryList1")->getComponent<engine::ui::Dropdown>()->options.size(), 250u);
    EXPECT_EQ(text("txtCountryCode"), "");  // nothing located without a service

    for (const char* dropdown : {"CountryList", "CountryList1"}) {
        SCOPED_TRACE(dropdown);
        // Going through entry 1 first shows that a later pick replaces an earlier one. Either
        // dropdown must update the labels and flags of both panels, not just its own.
        select(dropdown, 1);
        select(dropdown, 110);
        EXPECT_EQ(text("txtCountryCode"), "IT");
        EXPECT_EQ(text("CountryName"), "Italy, IT");
        EXPECT_EQ(text("CountryName1"), "Italy, IT");
        EXPECT_TRUE(object("Flag")->getComponent<engine::ui::Image>()->sprite);
        EXPECT_TRUE(object("Flag1")->getComponent<engine::ui::Image>()->sprite);
        select(dropdown, 249);
        EXPECT_EQ(text("txtCountryCode"), "ZW");
    }
    // The other dropdown keeps its own entry.
    EXPECT_EQ(object("CountryList")->getComponent<engine::ui::Dropdown>()->value(), 249);
}

#ifdef KLOV_HAVE_HTTPLIB

namespace {

using testsupport::GeoServer;

// Polls every 5 ms for up to 20 seconds and then returns the request in whatever state it is; a
// null request comes straight back. Callers therefore check both the pointer and done() before
// they read a result. The steady clock keeps the deadline independent of changes to the system
// time.
std::shared_ptr<services::GeolocationRequest> waitFor(std::shared_ptr<services::GeolocationRequest> r) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (r && !r->done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r;
}

}  // namespace

// Each case talks to a real local server. A response with an error status still counts as an
// answer and keeps its body, whereas running over the time or size limit is a network error with
// an empty body.
TEST(Geolocation, AnHttpGetWithATimeoutAndASizeCap) {
    struct Case {
        const char* label;
        std::function<void(const httplib::Request&, httplib::Response&)> answer;
        bool networkError;
        std::string body;
    } cases[] = {
        {"good", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"countryCode":"IT"})", "application/json"); },
         false, R"({"countryCode":"IT"})"},
        {"error status, body kept", [](const httplib::Request&, httplib::Response& res) {
             res.status = 500;
             res.set_content(R"({"countryCode":"FR"})", "application/json");
         }, false, R"({"countryCode":"FR"})"},
        {"slow", [](const httplib::Request&, httplib::Response& res) {
             // Three times the 500 ms timeout set below, so the client gives up well before the
             // answer is sent.
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
             res.set_content(R"({"countryCode":"IT"})", "application/json");
         }, true, ""},
        {"huge", [](const httplib::Request&, httplib::Response& res) {
             res.set_content("{\"pad\":\"" + std::string(200000, 'x') + "\",\"countryCode\":\"IT\"}", "application/json");
         }, true, ""},
        {"huge without a length", [](const httplib::Request&, httplib::Response& res) {
             // Chunked data announces no total length, so the cap can only take effect by counting
             // what arrives. The provider would send 49 chunks of 8192 bytes (401408) before it
             // stops, while the 64 KiB cap is used up after eight.
             res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                 if (offset > 400000) { sink.done(); return true; }
                 std::string chunk(8192, 'y');
                 sink.write(chunk.data(), chunk.size());
                 return true;
             });
         }, true, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the client, so it is destroyed after it and stays up for as long as the
        // request can be running.
        GeoServer server(c.answer);
        services::GeolocationOptions o;
        o.endpoint = server.url();
        o.timeout = std::chrono::milliseconds(500);
        o.maxBytes = 64 * 1024;
        services::Geolocation geolocation(o);
        auto r = waitFor(geolocation.get());
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->done());
        EXPECT_EQ(r->networkError(), c.networkError) << r->error();
        EXPECT_EQ(r->body(), c.body);
        if (c.networkError) {
            EXPECT_FALSE(r->error().empty());
        }
    }
    services::Geolocation none{services::GeolocationOptions{}};
    EXPECT_FALSE(none.get());  // no endpoint: no request
    services::GeolocationOptions closedOptions;
    closedOptions.endpoint = "http://127.0.0.1:1/json";  // nobody listens
    services::Geolocation closed(closedOptions);
    // Unlike a missing endpoint, which yields no request, a refused connection yields one that
    // finishes with an error.
    auto r = waitFor(closed.get());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->networkError());
}

TEST_F(LoginScreen, TheLocatedCountryIsProposedButNeverReplacesAPickedOne) {
    struct Case {
        const char* label;
        std::string body;
        const char* located;  // the code shown, "" for none
    } cases[] = {
        {"located", R"({"status":"success","countryCode":"DE"})", "DE"},
        {"unknown code", R"({"countryCode":"XX"})", ""},
        {"lower case", R"({"countryCode":"de"})", ""},
        {"a path", R"({"countryCode":"../../etc"})", ""},
        {"malformed", "<html>", ""},
        {"no code", R"({"status":"fail"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string body = c.body;
        GeoServer server([body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
        services::GeolocationOptions o;
        o.endpoint = server.url();
        // The service has to be in place before open(), because the screen asks for the location
        // as it starts.
        store.useGeolocation(o);
        open();
        // The condition is never true, so this is a plain wait. Several cases expect that nothing
        // is shown, which leaves no event to wait for.
        until([] { return false; }, 0.4);  // the two requests of the start and their polling
        game->frames(20);
        EXPECT_EQ(text("txtCountryCode"), c.located);
        if (*c.located) {
            EXPECT_EQ(text("CountryName"), "Germany, DE");
            EXPECT_EQ(text("CountryName1"), "Germany, DE");
        }
        // The server of this case goes away at the end of the iteration, so the service is shut
        // down first.
        store.geolocation().shutdown();
    }

    // A slow answer arrives after the player picked a country: the pick stays.
    GeoServer slow([](const httplib::Request&, httplib::Response& res) {
        // The delay leaves time to pick Italy (entry 110) before the answer arrives; the wait of
        // 1.0 afterwards is long enough for it to come in.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content(R"({"countryCode":"DE"})", "application/json");
    });
    services::GeolocationOptions o;
    o.endpoint = slow.url();
    store.useGeolocation(o);
    open();
    select("CountryList", 110);
    until([] { return false; }, 1.0);
    game->frames(20);
    EXPECT_EQ(text("txtCountryCode"), "IT");
    EXPECT_EQ(text("CountryName1"), "Italy, IT");
    // Back to the first entry: the located country may fill it again.
    select("CountryList", 0);
    until([] { return false; }, 1.0);
    game->frames(20);
    EXPECT_EQ(text("txtCountryCode"), "DE");
    // Leaving the screen while an answer is on its way: nothing touches the old screen.
    select("CountryList", 1);
    select("CountryList", 0);
    // The scene changes while the server is still holding back its answer. No expectation follows:
    // the wait and the frames let the answer arrive with another screen active, and the test
    // passes if nothing breaks.
    game->load("UiDemo");
    until([] { return false; }, 1.0);
    game->frames(20);
    store.geolocation().shutdown();
}

#endif
