/*
 * Checks the texts that the Multilanguage getters return for the language held in
 * clsOptions::language. The tests set that shared string to a code and then call getters through
 * plain function pointers, so the language has to be assigned before a getter is called. One test
 * compares chosen texts word for word, and the others walk the complete getter list to check for
 * missing texts, broken UTF-8, untranslated captions and the fallback used for unknown codes. The
 * fixture puts the language back after each test, because the string outlives the test that
 * changed it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"

namespace {

using Getter = const std::string& (*)();

// Pairs a getter with its own name, so that a failure inside a loop over the list can say which
// text was wrong.
struct Named {
    const char* name;
    Getter get;
};

// Every getter, straight from the text table, so a new row is covered at once.
const std::vector<Named>& allGetters() {
    // The list is built once, on the first call. KLOV_TEXT is defined just before the table is
    // included, so each row expands to its name as a string plus the address of the getter of that
    // name; the variadic part swallows the texts, which are not needed here. A row without a
    // matching Multilanguage member would not compile.
    static const std::vector<Named> all = {
#define KLOV_TEXT(name, ...) {#name, &Multilanguage::name},
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
    };
    // The same vector comes back on each call, so an index taken from one loop names the same
    // getter in a later loop. AnyOtherCodeGivesTheDefault relies on this when it pairs defaults[i]
    // with allGetters()[i].
    return all;
}

// The getters whose default differs from the ENG text.
const std::set<std::string> kOwnDefault = {
    "LeaderboardLevel", "Refill", "ExistingPlayer", "Restart", "Up",
    "EmptyGasOrHealth", "ZeroTokenDescription", "GameController", "Market",
    "Congratulations", "NotEnoughToken", "pnlInformationMaxTurbo", "pnlZeroToken",
    "WarningCarSettings"};

// The only text meant to be empty: the out-of-service notice has no default.
const std::set<std::string> kEmptyDefault = {"EmptyGasOrHealth"};

// Decodes the text one code point at a time and fails at the first malformed sequence; an empty
// string passes. For example the bytes C4 8D start with a two-byte lead, so extra is 1 and cp is
// 4, and the next byte makes it (4 << 6) | 0x0D = 0x10D, the letter č.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // The cast matters where char is signed: a byte such as 0xC4 would otherwise be negative
        // and the comparison with 0x80 would take it for ASCII.
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        // The high bits of the lead byte give the number of continuation bytes, and the mask keeps
        // its payload bits. A stray continuation byte such as 0x80 matches none of the three
        // patterns and is refused.
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // The last byte of the sequence sits at i + extra, so that index must lie inside the text
        // before the loop below reads it.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length, indexed by extra. Entry 0 only fills the
        // slot, since ASCII bytes never get this far.
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, values past the Unicode range and surrogates. C0 80 decodes to
        // 0, below the 0x80 minimum for two bytes; ED A0 80 decodes to 0xD800, a surrogate.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

class MultilanguageTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = clsOptions::language; }
    void TearDown() override { clsOptions::language = saved_; }

private:
    std::string saved_;
};

TEST_F(MultilanguageTest, FixedTextsAreShownExactly) {
    struct Case {
        const char* getter;
        Getter get;
        const char* code;  // "" = no language chosen yet
        const char* expected;
    };
// Writes the getter name once and uses it both as the label and as the member to call, so the two
// cannot drift apart.
#define T(getter, code, text) {#getter, &Multilanguage::getter, code, text}
    const Case cases[] = {
        T(LeaderboardLevel, "ENG", "LEADERBOARD  LEVEL"),
        T(LeaderboardLevel, "ITA", "CLASSIFICA  LIVELLO"),
        T(LeaderboardLevel, "CZE", "HODNOCENI  DLE  KOLA"),
        T(LeaderboardLevel, "DEU", "RANGLISTENSTUFE"),
        T(LeaderboardLevel, "ESP", "CLASIFICACION  NIVEL"),
        T(LeaderboardLevel, "POR", "CLASSIFICACAO DE NIVEL"),
        T(LeaderboardLevel, "", "LEADERBOARD LEVEL"),
        T(Speed, "ENG", "S\n\nP\n\nE\n\nE\n\nD"),
        T(Speed, "ITA", "V\n\nE\n\nL\n\nO\n\nC\n\nI\n\nT\n\nA'"),
        T(Speed, "CZE", "R\n\nY\n\nC\n\nH\n\nL\n\nO\n\nS\n\nT"),
        T(Speed, "DEU", "T\n\nE\n\nM\n\nP\n\nO"),
        T(Speed, "ESP", "V\n\nE\n\nL\n\nO\n\nC\n\nI\n\nT\n\nA\n\nD"),
        T(Speed, "POR", "R\n\nA\n\nP\n\nI\n\nD\n\nE\n\nZ"),
        T(Speed, "", "S\n\nP\n\nE\n\nE\n\nD"),
        T(RPM, "ENG", "RPM"),
        T(RPM, "ITA", "GIRI MOTORE"),
        T(RPM, "CZE", "Otáčky motoru"),
        T(RPM, "DEU", "MOTORDREHZAHL"),
        T(RPM, "ESP", "RPM"),
        T(RPM, "POR", "RPM"),
        T(RPM, "", "RPM"),
        T(EmptyGasOrHealth, "ENG", "CAR OUT OF SERVICE !\nCHECK HEALTH AND GASOLINE!"),
        T(EmptyGasOrHealth, "ITA", "AUTO FUORI SERVIZIO !\nCONTROLLA STATO AUTO E CARBURANTE!"),
        T(EmptyGasOrHealth, "CZE", "AUTO MIMO PROVOZ !\nZKONTROLUJ STAV VOZIDLA A PALIVO!"),
        T(EmptyGasOrHealth, "DEU", "AUTO AUSSER BETRIEB! GESUNDHEIT UND BENZIN PRUFEN!"),
        T(EmptyGasOrHealth, "ESP", "COCHE FUERA DE SERVICIO! COMPRUEBE LA SALUD Y LA GASOLINA!"),
        T(EmptyGasOrHealth, "POR", "CARRO FORA DE SERVIÇO!\nVERIFIQUE A SAÚDE E O CARBURANTE!"),
        T(EmptyGasOrHealth, "", ""),
        T(NewPlayer, "FRA", "NOUVEAU JOUER"),
        T(ExistingPlayer, "FRA", "Joueur existant"),
        T(MyFriends, "FRA", "Mes amis"),
        T(Level, "FRA", "NIVEAU"),
        T(Right, "FRA", "DROIT"),
        T(Left, "FRA", "GOUCHE"),
        T(GameController, "FRA", "GAME CONTROLLER"),
        T(VideoNotAvailable, "FRA", "VIDEO ADS TOUJOURS PAS PRET"),
        T(pnlInformationMaxTurbo, "FRA", "VIDEO ADS TOUJOURS PAS PRET"),
        T(Refill, "ENG", "MY REFILLS"),
        T(Refill, "", "MY REFILL"),
        T(ExistingPlayer, "ENG", "Existing Player"),
        T(ExistingPlayer, "", "EXISTING PLAYER"),
        T(Restart, "ENG", "RESTART"),
        T(Restart, "", "REPLAY"),
        T(Up, "ENG", "U P"),
        T(Up, "", "UP"),
        T(ZeroTokenDescription, "ENG", "Not enough token  watch a video!"),
        T(ZeroTokenDescription, "", "Not enough token, watch a video!"),
        T(GameController, "ENG", "GAME CONTROLLER"),
        T(GameController, "", "GAME\nCONTROLLER"),
        T(Market, "ENG", "REFILLS MARKET"),
        T(Market, "", "MARKET"),
        T(Congratulations, "ENG", "CONGRATULATIONS !"),
        T(Congratulations, "", "CONGRATULATIONS!"),
        T(NotEnoughToken, "ENG", "NOT ENOUGH TOKENS!"),
        T(NotEnoughToken, "", "NOT ENOUGH TOKEN!"),
        T(pnlInformationMaxTurbo, "ENG", "RECHARGING BOTH GASOLINE AND GARAGE YOU'LL GET A TURBO MAX REFILL!"),
        T(pnlInformationMaxTurbo, "", "VIDEO ADS NOT YET READY"),
        T(pnlZeroToken, "ENG", "Not enough tokens. Watch a VideoAds!"),
        T(pnlZeroToken, "", "Tokens VideoAds are over come back tomorrow"),
        T(WarningCarSettings, "ENG", "ATTENTION : CAR BEST SETTING VALUES ARE DIFFERENT FOR EACH LEVEL"),
        T(WarningCarSettings, "", "ATTENTION: CAR BEST SETTING VALUES ARE DIFFERENT FOR EACH LEVEL"),
        T(MaxTurbo, "ITA", "MAX TURBO :"),
        T(MaxTurbo, "CZE", "MAX TURBO :"),
        T(MaxTurbo, "DEU", "MAX TURBO :"),
        T(MaxTurbo, "ESP", "MAX TURBO :"),
        T(MaxTurbo, "POR", "MAX TURBO :"),
        T(TypePassword, "POR", "Type your password..."),
        T(Details, "DEU", "DETAILS"),
        T(VideoGarage, "DEU", "GARAGE\nVIDEO ADS"),
        T(Bank, "DEU", "BANK"),
        T(btnAnonymousAccess, "DEU", "ANONYMOUS ACCESS"),
    };
#undef T
    // Run the table twice in a row so every case follows a different language
    // than the one before it: nothing is remembered between calls.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            clsOptions::language = c.code;
            // EXPECT_EQ does not stop the test, so one run reports all the wrong texts, each with
            // its getter and code.
            EXPECT_EQ(c.get(), c.expected) << c.getter << " in \"" << c.code << "\"";
        }
    }
}

TEST_F(MultilanguageTest, EveryLanguageHasARealTextForEveryGetter) {
    // The 125 texts of the table, and 22 of our own screens' captions and notices.
    ASSERT_EQ(allGetters().size(), 147u);
    for (const auto code : Multilanguage::languageCodes) {
        clsOptions::language = std::string(code);
        for (const auto& g : allGetters()) {
            const std::string& text = g.get();
            EXPECT_FALSE(text.empty()) << g.name << " in " << code;
            // A getter that handed back the language code would still pass the check for empty
            // text, so that result is ruled out separately.
            EXPECT_NE(text, "FRA") << g.name << " in " << code;
            EXPECT_TRUE(validUtf8(text)) << g.name << " in " << code;
        }
    }
    clsOptions::language.clear();
    for (const auto& g : allGetters()) {
        // Works in both directions: a getter outside kEmptyDefault must have a default, and the
        // one listed there must stay empty.
        EXPECT_EQ(g.get().empty(), kEmptyDefault.count(g.name) == 1) << g.name;
        EXPECT_TRUE(validUtf8(g.get())) << g.name;
    }
}

TEST_F(MultilanguageTest, FrenchAndRussianAreTranslated) {
    // Apart from a few words both languages share with English, a French or
    // Russian player must not be reading the English captions.
    std::size_t sameAsEnglish[2] = {0, 0};
    for (const auto& g : allGetters()) {
        clsOptions::language = "ENG";
        // Kept as a copy, because the getters return references and the language changes twice
        // before the comparisons are done.
        const std::string english = g.get();
        clsOptions::language = "FRA";
        if (g.get() == english) ++sameAsEnglish[0];
        clsOptions::language = "RUS";
        // Names each Russian text that equals the English one, while the counter gives the total
        // checked at the end. French has only the counter, since some equal words are allowed
        // there.
        EXPECT_NE(g.get(), english) << g.name;
        if (g.get() == english) ++sameAsEnglish[1];
    }
    // French shares a few words with English ("DISTANCE", "TURBO", the points abbreviation...).
    EXPECT_LE(sameAsEnglish[0], 8u);
    EXPECT_EQ(sameAsEnglish[1], 0u);
}

TEST_F(MultilanguageTest, AnyOtherCodeGivesTheDefault) {
    clsOptions::language.clear();
    std::vector<std::string> defaults;
    for (const auto& g : allGetters()) defaults.push_back(g.get());

    clsOptions::language = "ENG";
    for (std::size_t i = 0; i < allGetters().size(); ++i) {
        const auto& g = allGetters()[i];
        // A getter listed in kOwnDefault must differ from its ENG text and an unlisted one must
        // match it, so changing either text in the table can mean updating that set as well.
        if (kOwnDefault.count(g.name) == 0) EXPECT_EQ(defaults[i], g.get()) << g.name;
        else EXPECT_NE(defaults[i], g.get()) << g.name;
    }

    // Near misses of real codes: wrong case, added spaces, too short, too long. The entry built
    // with length 4 keeps its trailing NUL character, so it is not equal to "ENG", although a
    // comparison as C strings would say it is.
    const std::string notCodes[] = {"eng", "Eng", "ita", "ENG ", " ENG", "ENGL", "EN",
                                    "IT", "XYZ", "RUS\n", std::string("ENG\0", 4), "ENGITA"};
    for (const auto& code : notCodes) {
        EXPECT_EQ(Multilanguage::languageIndex(code), -1) << code;
        clsOptions::language = code;
        for (std::size_t i = 0; i < allGetters().size(); ++i)
            EXPECT_EQ(allGetters()[i].get(), defaults[i]) << allGetters()[i].name << " in \"" << code << "\"";
    }
}

}  // namespace
