// klov-db: the operator's tool over the game's embedded tree store.
// The whole command line is checked before the store is opened: a usage error never creates a store.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/backend/Database.hpp"
#include "platform/backend/HttpClient.hpp"
#include "platform/backend/ImportStream.hpp"
#include "platform/backend/RemoteAuth.hpp"
#include "platform/backend/RemoteDatabase.hpp"
#include "platform/backend/Store.hpp"

namespace {

// Goes to standard output for --help and to standard error when no command is given. The exit
// statuses in its last line are kept by the codes passed to fail.
const char* kUsage =
    "usage: klov-db [--store FILE | --backend URL --operator-secret FILE] COMMAND ...\n"
    "\n"
    "Reads and writes the game's tree database (default store: DATA/store.sqlite, where DATA is\n"
    "$KLOV_DATA_DIR, else $XDG_DATA_HOME/klov, else ~/.local/share/klov; env KLOV_STORE).\n"
    "With --backend URL (env KLOV_BACKEND) it works on a klov-server instead, signed in as the\n"
    "operator with the secret in FILE (the server's DATA/operator.secret; env KLOV_OPERATOR_SECRET_FILE).\n"
    "\n"
    "commands:\n"
    "  get PATH [--order-by-key | --order-by-child CHILD | --order-by-value]\n"
    "           [--equal-to JSON] [--limit-to-first N | --limit-to-last N]\n"
    "                        print the value at PATH as JSON (children in query order);\n"
    "                        a missing node and a query that selects nothing print null\n"
    "  set PATH JSON         write a value (text, number, bool, object; null deletes)\n"
    "  remove PATH           delete the value at PATH (emptied parents go too)\n"
    "  import FILE [PATH]    write each top-level child of the JSON object in FILE under PATH\n"
    "                        (default the root), replacing those children and keeping the others;\n"
    "                        its keys follow the rule of PATH segments, and nothing is written\n"
    "                        when any part of the file is refused; on a server a large file goes\n"
    "                        in several updates, and if one fails it says what was written\n"
    "  export [PATH]         print the value at PATH (default the whole tree) as JSON\n"
    "\n"
    "PATH is a/b/c; a leading or trailing '/' is ignored (/a/b/ is a/b, / is the root). Keys may\n"
    "not be empty or hold / . # $ [ ] or control characters.\n"
    "--equal-to takes JSON: --equal-to '\"MARIO\"' for a text, --equal-to 5 for a number.\n"
    "Exit status: 0 done, 1 the request failed, 2 a usage error (nothing was opened or written).\n";

// Returns the exit code so that main can report and leave in one statement. Messages go to
// standard error, which keeps standard output free for the JSON that get and export print.
int fail(const std::string& message, int code = 1) {
    std::cerr << "klov-db: " << backend::printable(message) << "\n";
    return code;
}

bool parseCount(const std::string& s, size_t& out) {
    // Nine digits at most keeps the value at 999999999 or below, so std::stoul cannot throw and
    // the result fits a 32-bit size_t. Signs and blanks fail the digit test that follows, and "0"
    // is refused at the end because a limit must select something.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoul(s);
    return out > 0;
}

// A path as the operator writes it: one leading and one trailing '/' are ignored; "/" and "" are the
// root; an empty segment inside stays refused.
std::optional<std::string> operatorPath(const std::string& text, backend::Path& out) {
    std::string t = text;
    // The lone "/" is handled first because stripping it would leave an empty text, which the
    // other branch treats as an error. There "/a/b/" becomes a/b, while "//" loses both slashes,
    // ends up empty and is refused rather than taken for the root.
    if (t == "/") t.clear();
    else {
        if (!t.empty() && t.front() == '/') t.erase(0, 1);
        if (!t.empty() && t.back() == '/') t.pop_back();
        if (t.empty() && !text.empty()) return "invalid path \"" + text + "\": empty path segment";
    }
    if (t.empty()) {
        out.clear();
        return std::nullopt;
    }
    return backend::parsePath(t, out, false);
}

// Drives the task until it is done and turns both kinds of failure, unfinished and failed, into a
// text in error. Callers may read task.result() only after it returns true; error is left alone on
// success.
template <typename T>
bool finish(const backend::Task<T>& task, std::string& error) {
    if (!backend::pumpUntil(task)) {
        error = "the request did not finish";
        return false;
    }
    if (!task.succeeded()) {
        error = task.errorMessage();
        return false;
    }
    return true;
}

// The outcome of parseCommand, which main carries out without looking at the arguments again. An
// empty path is the root, and shape stays empty for a get without options, which then reads the
// plain value.
struct Command {
    std::string name;
    backend::Path path;
    std::optional<backend::QuerySpec> shape;  // get with options
    nlohmann::json value;                     // set
    std::string file;                         // import
};

// Checks every argument; returns a usage error, or nullopt with the command filled in.
std::optional<std::string> parseCommand(const std::vector<std::string>& rest, Command& c) {
    // Guards the rest[0] below. main has already dealt with an empty command line by the time it
    // calls this.
    if (rest.empty()) return std::string(kUsage);
    c.name = rest[0];
    const size_t n = rest.size();
    // Parses argument i into c.path, or the fallback when that argument was not given: "export"
    // alone uses "/" and so prints the whole tree.
    auto pathAt = [&](size_t i, const char* fallback) -> std::optional<std::string> {
        return operatorPath(i < n ? rest[i] : std::string(fallback), c.path);
    };
    if (c.name == "get") {
        if (n < 2) return std::string("get needs a PATH");
        if (auto e = pathAt(1, "")) return e;
        bool ordered = false, limited = false;
        backend::QuerySpec shape;
        bool any = false;
        for (size_t i = 2; i < n; ++i) {
            const std::string& o = rest[i];
            // Advances i past the value so the loop does not take it for the next option.
            auto needValue = [&](std::string& v) {
                if (i + 1 >= n) return false;
                v = rest[++i];
                return true;
            };
            std::string v;
            any = true;
            if (o == "--order-by-key" || o == "--order-by-value" || o == "--order-by-child") {
                // A second ordering would silently replace the first, so it is refused; the limits
                // are treated the same way.
                if (ordered) return std::string("give only one --order-by option");
                ordered = true;
                if (o == "--order-by-key") shape.order = backend::QuerySpec::Order::Key;
                else if (o == "--order-by-value") shape.order = backend::QuerySpec::Order::Value;
                else {
                    if (!needValue(v)) return std::string("--order-by-child needs a child name");
                    // The child may be a path of several segments, so it is kept parsed and joined
                    // again when main builds the query.
                    if (auto e = backend::parsePath(v, shape.childPath, false)) return "--order-by-child: " + *e;
                    shape.order = backend::QuerySpec::Order::Child;
                }
            } else if (o == "--equal-to") {
                if (!needValue(v)) return std::string("--equal-to needs a JSON value");
                nlohmann::json j;
                // The value is JSON, not plain text, so a bare MARIO does not parse. The hint
                // shows the quoting because the shell strips one layer of quotes.
                if (auto e = backend::parseJsonText(v, j)) return *e + " (a text needs quotes: --equal-to '\"TEXT\"')";
                // Null passes: it is a value to compare with, distinct from leaving --equal-to
                // out.
                if (j.is_object() || j.is_array()) return std::string("--equal-to needs a text, a number, a boolean or null");
                shape.equalTo = j;
            } else if (o == "--limit-to-first" || o == "--limit-to-last") {
                if (limited) return std::string("give only one --limit-to option");
                limited = true;
                size_t count = 0;
                // The conditional below picks the field to fill: "--limit-to-last 3" sets
                // limitToLast to 3 and leaves limitToFirst empty.
                if (!needValue(v) || !parseCount(v, count)) return o + " needs a positive count";
                (o == "--limit-to-first" ? shape.limitToFirst : shape.limitToLast) = count;
            } else {
                return "unknown option \"" + o + "\"";
            }
        }
        // These two checks wait until all options are read, so their order does not matter:
        // "--equal-to 5 --order-by-value" is as good as the reverse.
        if (shape.equalTo && shape.order == backend::QuerySpec::Order::None)
            return std::string("--equal-to needs an --order-by option");
        // Keys are texts, so after --order-by-key a bare 5 is refused while '"5"' is accepted.
        if (shape.equalTo && shape.order == backend::QuerySpec::Order::Key && !shape.equalTo->is_string())
            return std::string("--equal-to after --order-by-key needs a text");
        if (any) c.shape = shape;
        return std::nullopt;
    }
    if (c.name == "export") {
        if (n > 2) return std::string("export takes only a PATH");
        return pathAt(1, "/");
    }
    if (c.name == "set") {
        // The JSON has to arrive as one argument. An unquoted value with blanks is split by the
        // shell, changes the count and ends here.
        if (n != 3) return std::string("usage: set PATH JSON");
        if (auto e = pathAt(1, "")) return e;
        nlohmann::json parsed;
        // The hint about quotes is added only when the text has none, as in "set a MARIO"; with
        // quotes present the mistake lies elsewhere.
        if (auto e = backend::parseJsonText(rest[2], parsed))
            return *e + (rest[2].find('"') == std::string::npos ? " (a text needs quotes: '\"TEXT\"')" : "");
        if (auto e = backend::normalizeValue(parsed, c.value)) return *e;
        return std::nullopt;
    }
    if (c.name == "remove") {
        if (n != 2) return std::string("usage: remove PATH");
        return pathAt(1, "");
    }
    if (c.name == "import") {
        if (n < 2 || n > 3) return std::string("usage: import FILE [PATH]");
        c.file = rest[1];
        // Opened only to find out now whether the file can be read, so that a wrong name is a
        // usage error and no store is created for it. The folder test is needed because opening a
        // folder as a stream can succeed on Linux. main opens the file again to read it.
        std::ifstream probe(c.file, std::ios::binary);
        std::error_code ec;
        if (!probe || std::filesystem::is_directory(c.file, ec)) return "cannot read " + c.file;
        return pathAt(2, "/");
    }
    return "unknown command \"" + c.name + "\" (see --help)";
}

// The root has no path to hand to child(), so an empty path returns the root reference itself.
backend::DatabaseReference refFor(const backend::Database& db, const backend::Path& path) {
    return path.empty() ? db.root() : db.root().child(backend::joinPath(path));
}

}  // namespace

int main(int argc, char** argv) {
    ::umask(077);  // a store it creates is the operator's alone
    spdlog::set_level(spdlog::level::off);  // errors are printed once, below
    spdlog::set_pattern("klov-db: %v");
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string store, server, secretFile;
    // The environment is read before the arguments so that the options below override it.
    if (const char* e = std::getenv("KLOV_STORE")) store = e;
    if (const char* e = std::getenv("KLOV_BACKEND")) server = e;
    if (const char* e = std::getenv("KLOV_OPERATOR_SECRET_FILE")) secretFile = e;
    std::vector<std::string> rest;
    // Takes the tool's own options out wherever they stand and leaves the rest for parseCommand,
    // so "get a/b --store FILE" works like "--store FILE get a/b". --help ends the run at once
    // unless it was consumed as another option's value.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (args[i] == "--store") {
            if (i + 1 >= args.size()) return fail("--store needs a file", 2);
            store = args[++i];
        } else if (args[i] == "--backend") {
            if (i + 1 >= args.size()) return fail("--backend needs a server URL", 2);
            server = args[++i];
        } else if (args[i] == "--operator-secret") {
            if (i + 1 >= args.size()) return fail("--operator-secret needs a file", 2);
            secretFile = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    Command command;
    // Has to come before anything is opened or contacted: a command refused here exits with 2 and
    // leaves no trace.
    if (auto e = parseCommand(rest, command)) return fail(*e, 2);

    // A server takes precedence over a store when both are given, and an empty KLOV_BACKEND counts
    // as none.
    if (!server.empty()) {
        if (!backend::isServerUrl(server)) return fail("--backend needs an http:// or https:// URL with a host", 2);
        if (secretFile.empty()) return fail("--backend needs --operator-secret FILE", 2);
    }
    std::string error;
    backend::Database db;
    // Stays null when the tool works on a local store; only the server paths below use it.
    std::shared_ptr<backend::RemoteAuth> operatorAuth;
    if (!server.empty()) {
        std::ifstream in(secretFile);
        std::string secret;
        // Only the first line counts, and getline drops its newline, so a secret file may end with
        // one. An empty file fails here.
        if (!in || !std::getline(in, secret)) return fail("cannot read the operator secret " + secretFile);
        operatorAuth = std::make_shared<backend::RemoteAuth>(server, std::filesystem::path());
        std::string why;
        if (!operatorAuth->signInAsOperator(secret, why)) return fail("the server refused the operator: " + why);
        backend::RemoteOptions options;
        options.url = server;
        // Handed over as a function rather than a string, so the database can ask for the current
        // token instead of keeping an old one. The captured shared pointer keeps the sign-in alive
        // as long as the options do.
        options.idToken = [operatorAuth] { return operatorAuth->idToken(); };
        db = backend::Database(std::make_shared<backend::RemoteDatabase>(options));
    } else {
        std::filesystem::path file = store.empty() ? backend::Database::defaultStoreFile() : std::filesystem::path(store);
        // Only the folder of the default store is created. With --store the operator chose the
        // place, and its folder is left as it is.
        if (store.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
        }
        // Handled before the Database below is made, and it returns from here, so the file is
        // opened through one store object only.
        if (command.name == "import") {
            // Straight into the store, a leaf at a time: the file is never held in memory whole.
            std::ifstream in(command.file, std::ios::binary);
            if (!in) return fail("cannot read " + command.file);
            backend::StoreOptions options;
            auto opened = backend::Store::open(file, options, error);
            if (!opened) return fail(error);
            size_t children = 0;
            if (auto e = opened->importJson(command.path, in, children)) return fail(command.file + ": " + e->message);
            // The count goes to standard error like the other messages, since it is not data.
            std::cerr << "klov-db: imported " << children << " children\n";
            return 0;
        }
        db = backend::Database(file);
        // The constructor reports no failure itself, so the state has to be asked for before any
        // request.
        if (!db.isOpen()) return fail(db.openError());
    }
    // Reached only with a server, since a local import has already returned, so operatorAuth is
    // set here.
    if (command.name == "import") {
        // On a server: the file is checked whole first (so a refused file writes nothing), then
        // read again and sent in updates the server takes, never held in memory whole.
        backend::ImportLimits limits;
        // The file's contents land below the target, so their depth starts there: importing into
        // a/b gives 2, into the root 0.
        limits.baseDepth = command.path.size();
        {
            // The check reads this stream through, so it has a scope of its own and the sending
            // below starts on a fresh one.
            std::ifstream in(command.file, std::ios::binary);
            if (!in) return fail("cannot read " + command.file);
            if (auto e = backend::checkImport(in, limits)) return fail(command.file + ": " + *e);
        }
        std::ifstream in(command.file, std::ios::binary);
        if (!in) return fail("cannot read " + command.file);
        backend::HttpTimeouts timeouts;
        // Two minutes, as a single update can carry a lot of data.
        timeouts.totalMs = 120000;
        backend::HttpClient http(timeouts);
        const std::string target = backend::RemoteDatabase::pathUrl(server, command.path);
        size_t children = 0;
        backend::ImportProgress progress;
        // The callback sends one update and answers nullopt when the server took it, or a refusal
        // that tells streamImport why not. in, limits, children and progress outlive the call, so
        // the capture by reference holds.
        auto e = backend::streamImport(
            in, limits,
            [&](const backend::ImportUpdate& update) -> std::optional<backend::ImportRefusal> {
                // Gathers the update's paths and values into one object, so a single PATCH carries
                // them all.
                nlohmann::json body = nlohmann::json::object();
                for (const auto& [p, v] : update) body[p] = v;
                // The token is asked for with each update, so a long import does not depend on the
                // one it started with.
                auto a = http.send("PATCH", target, body.dump(), operatorAuth->idToken());
                // Without an HTTP answer there is no status to judge, so this has to be tested
                // first.
                if (a.failure != backend::ErrorKind::None) return backend::ImportRefusal{a.message, false};
                if (a.status == 200) return std::nullopt;
                // Parsing with exceptions off yields a discarded value for a body that is not
                // JSON. It is no object, so the message falls back to the status, such as "the
                // server answered 502".
                auto answer = nlohmann::json::parse(a.body, nullptr, false);
                std::string why = answer.is_object() && answer.contains("error") && answer["error"].is_string()
                                      ? answer["error"].get<std::string>()
                                      : "the server answered " + std::to_string(a.status);
                // The flag is true only for 413, the HTTP status for a body that is too large,
                // which sets a refusal over size apart from the others.
                return backend::ImportRefusal{why, a.status == 413};
            },
            children, progress);
        // Updates sent before the failure remain on the server, so the message adds how far the
        // import got.
        if (e) return fail(command.file + ": stopped: " + *e + "; " + progress.describe());
        std::cerr << "klov-db: imported " << children << " children\n";
        return 0;
    }
    auto ref = refFor(db, command.path);
    if (command.name == "get" || command.name == "export") {
        // Starts as the plain reference, which reads the whole value. Export never has a shape and
        // so stays that way.
        backend::Query query = ref;
        if (command.shape) {
            const auto& s = *command.shape;
            // The ordering goes on first because --equal-to compares by it and the limits count
            // along it.
            if (s.order == backend::QuerySpec::Order::Key) query = query.orderByKey();
            else if (s.order == backend::QuerySpec::Order::Value) query = query.orderByValue();
            else if (s.order == backend::QuerySpec::Order::Child) query = query.orderByChild(backend::joinPath(s.childPath));
            if (s.equalTo) query = query.equalTo(*s.equalTo);
            if (s.limitToFirst) query = query.limitToFirst(static_cast<std::int64_t>(*s.limitToFirst));
            if (s.limitToLast) query = query.limitToLast(static_cast<std::int64_t>(*s.limitToLast));
        }
        // A refused combination is recorded in the query, not thrown. It exits with 2, as it comes
        // from the options and no read was started.
        if (!query.isValid()) return fail(query.error(), 2);
        auto task = query.getValueAsync();
        if (!finish(task, error)) return fail(error);
        // orderedValue keeps the children in query order. The dump indents by 2 and leaves letters
        // beyond ASCII as they are; the replace handler substitutes invalid UTF-8, where the
        // default handler would throw. A missing node prints null.
        std::cout << task.result().orderedValue().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    // Only set and remove are left at this point, since parseCommand turned unknown commands away.
    auto task = command.name == "set" ? ref.setValueAsync(command.value) : ref.removeValueAsync();
    if (!finish(task, error)) return fail(error);
    return 0;
}
