// klov-db from the outside: usage errors touch nothing, paths as operators write them, and imports
// that are refused write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

#ifdef KLOV_DB_EXE
namespace {

// Runs the klov-db executable through the shell, one process per command, and judges it by exit
// status and printed text. State passes from one command to the next only through the store file
// in a temporary folder, so a later get or export shows what an earlier set or import left there.
// The tests tell three outcomes apart: 0 for success, 2 for a usage error and 1 for an import
// whose content is refused.
struct Run {
    int status;
    std::string output;
};

// The store path gets its single quotes here, but args is pasted in as shell text, so the caller
// quotes for the shell: '"ZED"' reaches the program with its double quotes, as a JSON text. 2>&1
// puts error messages into output as well.
Run db(const std::filesystem::path& store, const std::string& args) {
    auto r = testsupport::runCommand(std::string(KLOV_DB_EXE) + " --store '" + store.string() + "' " + args + " 2>&1");
    return {r.status, r.output};
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    // Mode wb truncates, so each import case replaces the previous in.json.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

// Each usage error exits 2 with its message before any store is opened: no file appears.
TEST(KlovDb, UsageErrorsExitTwoAndCreateNoStore) {
    testsupport::TempFolder dir;
    const auto store = dir / "store.sqlite";
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"get", "get needs a PATH"},
        {"set a", "usage: set PATH JSON"},
        {"set a 1e999", "out of range"},
        {"set a '{\"x\": -1e400}'", "out of range"},
        {"set a hello", "a text needs quotes"},
        {"remove", "usage: remove PATH"},
        {"get a//b", "empty path segment"},
        {"get //", "empty path segment"},
        {"get a --limit-to-first 0", "--limit-to-first needs a positive count"},
        {"get a --equal-to 5", "--equal-to needs an --order-by option"},
        {"get a --order-by-key --equal-to 5", "needs a text"},
        {"get a --order-by-child tempo --equal-to 1e999", "out of range"},
        {"get a --order-by-key --order-by-value", "only one --order-by"},
        {"get a --bogus", "unknown option \"--bogus\""},
        {"export a b", "export takes only a PATH"},
        {"import '" + (dir / "missing.json").string() + "'", "cannot read"},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"--backend ftp://x get a", "--backend needs an http:// or https:// URL"},
        {"--backend http:// get a", "with a host"},
        {"--backend http://:8787 get a", "with a host"},
        {"get \"$(printf 'a\\033[2Jb')\"", "\\x1B[2J"},
    };
    for (const auto& c : cases) {
        auto r = db(store, c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        // In the last case the shell's printf puts a raw escape byte into the path; the message
        // must spell it as the four characters \x1B.
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << c.args << ": a control character reached the terminal";
        // The cases share one store path, so a file created by one case fails this check for the
        // later ones too.
        EXPECT_FALSE(std::filesystem::exists(store)) << c.args << " created the store";
    }
}

TEST(KlovDb, PathsNullsAndRefusedImports) {
    testsupport::TempFolder dir;
    const auto store = dir / "store.sqlite";
    ASSERT_EQ(db(store, "set Player/x '{\"pilota\": \"ANNA\"}'").status, 0);
    // A leading or trailing '/' names the same node.
    for (const char* path : {"Player/x", "/Player/x", "Player/x/", "/Player/x/"}) {
        auto r = db(store, std::string("get ") + path);
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_NE(r.output.find("\"pilota\": \"ANNA\""), std::string::npos) << path << ": " << r.output;
    }
    ASSERT_EQ(db(store, "set /Player/y/ 3").status, 0);
    EXPECT_EQ(db(store, "get Player/y").output, "3\n");
    // A missing node and a query that selects nothing print null.
    EXPECT_EQ(db(store, "get Player/nobody").output, "null\n");
    EXPECT_EQ(db(store, "get Player --order-by-child pilota --equal-to '\"ZED\"'").output, "null\n");

    // An import refused anywhere writes nothing.
    const std::string before = db(store, "export").output;
    struct Case {
        const char* what;
        std::string json;
        std::string message;
    } cases[] = {
        {"a key with '/' (set refuses it too)", R"({"Player/z": {"pilota": "Z"}})", "forbidden character '/'"},
        {"a key with '.' deep inside", R"({"Championship": {"1": {"a.b": 1}}})", "forbidden character '.'"},
        {"a number past a double", R"({"Championship": {"1": 1e999}})", "out of range"},
        {"a repeated key", R"({"Championship": {"1": 1, "1": {"x": 2}}})", "appears twice"},
        {"broken JSON after good children", R"({"Championship": {"1": 1}, "X": )", "invalid JSON"},
        {"not an object", R"([1, 2])", "must hold a JSON object"},
    };
    for (const auto& c : cases) {
        writeText(dir / "in.json", c.json);
        auto r = db(store, "import '" + (dir / "in.json").string() + "'");
        // Status 1 and not 2: the command line is well formed and only the file's content is
        // refused.
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        EXPECT_EQ(db(store, "export").output, before) << c.what;
    }
    writeText(dir / "in.json", R"({"Championship": {"1": {"WW": {"u9": {"points": 3}}}}, "Empty": {}})");
    auto ok = db(store, "import '" + (dir / "in.json").string() + "' /");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(db(store, "get Championship/1/WW/u9/points").output, "3\n");
    // Player is not named in the imported file and must survive, so an import at the root merges
    // instead of replacing the whole store.
    EXPECT_EQ(db(store, "get Player/y").output, "3\n");
}
#endif
