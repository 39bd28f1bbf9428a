// klov-db: the operator's tool over the game's embedded tree store.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/backend/Database.hpp"
#include "platform/backend/RemoteAuth.hpp"
#include "platform/backend/RemoteDatabase.hpp"
#include "platform/engine/Application.hpp"

namespace {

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
    "                        print the value at PATH as JSON (children in query order)\n"
    "  set PATH JSON         write a value (text, number, bool, object; null deletes)\n"
    "  remove PATH           delete the value at PATH (emptied parents go too)\n"
    "  import FILE [PATH]    write each top-level child of the JSON object in FILE under PATH\n"
    "                        (default the root), replacing those children and keeping the others\n"
    "  export [PATH]         print the value at PATH (default the whole tree) as JSON\n"
    "\n"
    "PATH is a/b/c (\"/\" is the root); keys may not be empty or hold / . # $ [ ] or control characters.\n"
    "--equal-to takes JSON: --equal-to '\"MARIO\"' for a text, --equal-to 5 for a number.\n";

int fail(const std::string& message, int code = 1) {
    std::cerr << "klov-db: " << message << "\n";
    return code;
}

bool parseCount(const std::string& s, size_t& out) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoul(s);
    return out > 0;
}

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

backend::DatabaseReference refFor(const backend::Database& db, const std::string& path, std::string& error) {
    backend::Path p;
    if (auto e = backend::parsePath(path, p, true)) {
        error = *e;
        return {};
    }
    return p.empty() ? db.root() : db.root().child(backend::joinPath(p));
}

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_level(spdlog::level::off);  // errors are printed once, below
    spdlog::set_pattern("klov-db: %v");
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string store, server, secretFile;
    if (const char* e = std::getenv("KLOV_STORE")) store = e;
    if (const char* e = std::getenv("KLOV_BACKEND")) server = e;
    if (const char* e = std::getenv("KLOV_OPERATOR_SECRET_FILE")) secretFile = e;
    std::vector<std::string> rest;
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
    const std::string command = rest[0];
    if (command != "get" && command != "set" && command != "remove" && command != "import" && command != "export")
        return fail("unknown command \"" + command + "\" (see --help)", 2);

    backend::Database db;
    std::shared_ptr<backend::RemoteAuth> operatorAuth;
    if (!server.empty()) {
        if (server.rfind("http://", 0) != 0 && server.rfind("https://", 0) != 0) return fail("--backend needs an http:// or https:// URL", 2);
        if (secretFile.empty()) return fail("--backend needs --operator-secret FILE", 2);
        std::ifstream in(secretFile);
        std::string secret;
        if (!in || !std::getline(in, secret)) return fail("cannot read the operator secret " + secretFile);
        operatorAuth = std::make_shared<backend::RemoteAuth>(server, std::filesystem::path());
        std::string why;
        if (!operatorAuth->signInAsOperator(secret, why)) return fail("the server refused the operator: " + why);
        backend::RemoteOptions options;
        options.url = server;
        options.idToken = [operatorAuth] { return operatorAuth->idToken(); };
        db = backend::Database(std::make_shared<backend::RemoteDatabase>(options));
    } else {
        std::filesystem::path file = store.empty() ? backend::Database::defaultStoreFile() : std::filesystem::path(store);
        if (store.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
        }
        db = backend::Database(file);
        if (!db.isOpen()) return fail(db.openError());
    }
    std::string error;

    if (command == "get" || command == "export") {
        std::string path = rest.size() > 1 ? rest[1] : (command == "export" ? "/" : "");
        if (command == "get" && rest.size() < 2) return fail("get needs a PATH", 2);
        auto ref = refFor(db, path, error);
        if (!error.empty()) return fail(error, 2);
        backend::Query query = ref;
        bool ordered = false, limited = false;
        for (size_t i = 2; i < rest.size(); ++i) {
            const std::string& o = rest[i];
            auto needValue = [&](std::string& v) {
                if (i + 1 >= rest.size()) return false;
                v = rest[++i];
                return true;
            };
            std::string v;
            if (command == "export") return fail("export takes only a PATH", 2);
            if (o == "--order-by-key" || o == "--order-by-value" || o == "--order-by-child") {
                if (ordered) return fail("give only one --order-by option", 2);
                ordered = true;
                if (o == "--order-by-key") query = query.orderByKey();
                else if (o == "--order-by-value") query = query.orderByValue();
                else {
                    if (!needValue(v)) return fail("--order-by-child needs a child name", 2);
                    query = query.orderByChild(v);
                }
            } else if (o == "--equal-to") {
                if (!needValue(v)) return fail("--equal-to needs a JSON value", 2);
                nlohmann::json j;
                if (auto e = backend::parseJsonText(v, j))
                    return fail(*e + " (a text needs quotes: --equal-to '\"TEXT\"')", 2);
                query = query.equalTo(j);
            } else if (o == "--limit-to-first" || o == "--limit-to-last") {
                if (limited) return fail("give only one --limit-to option", 2);
                limited = true;
                size_t n = 0;
                if (!needValue(v) || !parseCount(v, n)) return fail(o + " needs a positive count", 2);
                query = o == "--limit-to-first" ? query.limitToFirst(n) : query.limitToLast(n);
            } else {
                return fail("unknown option \"" + o + "\"", 2);
            }
        }
        if (!query.isValid()) return fail(query.error(), 2);
        auto task = query.getValueAsync();
        if (!finish(task, error)) return fail(error);
        std::cout << task.result().orderedValue().dump(2) << "\n";
        return 0;
    }

    if (command == "set") {
        if (rest.size() != 3) return fail("usage: set PATH JSON", 2);
        auto ref = refFor(db, rest[1], error);
        if (!error.empty()) return fail(error, 2);
        auto task = ref.setRawJsonValueAsync(rest[2]);
        if (!finish(task, error)) return fail(error + (task.errorKind() == backend::ErrorKind::InvalidInput && rest[2].find('"') == std::string::npos ? " (a text needs quotes: '\"TEXT\"')" : ""));
        return 0;
    }

    if (command == "remove") {
        if (rest.size() != 2) return fail("usage: remove PATH", 2);
        auto ref = refFor(db, rest[1], error);
        if (!error.empty()) return fail(error, 2);
        auto task = ref.removeValueAsync();
        if (!finish(task, error)) return fail(error);
        return 0;
    }

    // import FILE [PATH]
    if (rest.size() < 2 || rest.size() > 3) return fail("usage: import FILE [PATH]", 2);
    std::ifstream in(rest[1], std::ios::binary);
    if (!in) return fail("cannot read " + rest[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json value;
    if (auto e = backend::parseJsonText(ss.str(), value)) return fail(rest[1] + ": " + *e);
    if (!value.is_object()) return fail(rest[1] + ": the file must hold a JSON object");
    auto ref = refFor(db, rest.size() == 3 ? rest[2] : "/", error);
    if (!error.empty()) return fail(error, 2);
    std::map<std::string, nlohmann::json> children;
    for (auto it = value.begin(); it != value.end(); ++it) children[it.key()] = it.value();
    auto task = ref.updateChildrenAsync(children);
    if (!finish(task, error)) return fail(rest[1] + ": " + error);
    std::cerr << "klov-db: imported " << children.size() << " children\n";
    return 0;
}
