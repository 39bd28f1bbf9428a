#include "platform/backend/Storage.hpp"

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <fstream>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/backend/Worker.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Reachability.hpp"

namespace backend {

// What the running downloads share with cancelAll(): a generation that cancelling moves on (a job
// queued before it faults), and the transfers to wake.
struct Cancels {
    // Guards running. It is also held during the wake-ups, so a transfer cannot destroy its handle
    // while cancel() is using it.
    std::mutex mutex;
    std::atomic<std::uint64_t> generation{0};
    std::set<CURLM*> running;
    void cancel() {
        std::lock_guard lock(mutex);
        // The number changes before the wake-ups, so a woken transfer sees it at its next check.
        ++generation;
        for (CURLM* m : running) curl_multi_wakeup(m);
    }
};

struct Storage::Impl {
    std::string root;
    bool remote = false;
    StorageOptions options;
    std::shared_ptr<Cancels> cancels = std::make_shared<Cancels>();
    std::unique_ptr<Worker> worker = std::make_unique<Worker>();  // last: it joins before the rest goes; none once shut down
};

namespace {

// The same folder keeps the later rename within one file system, where it replaces the target in
// one step. The random suffix, 16 hex digits, keeps two fetches of one target apart: "a.png"
// becomes "a.png.part-" and the digits.
std::filesystem::path tempBeside(const std::filesystem::path& target) {
    unsigned char r[8];
    randombytes_buf(r, sizeof r);
    std::string suffix;
    for (unsigned char c : r) suffix += fmt::format("{:02x}", c);
    return target.parent_path() / (target.filename().string() + ".part-" + suffix);
}

std::optional<Failure> prepareTarget(const std::filesystem::path& localPath) {
    std::error_code ec;
    // A bare file name has no parent folder and needs none created.
    if (localPath.has_parent_path()) std::filesystem::create_directories(localPath.parent_path(), ec);
    if (ec) return Failure{ErrorKind::Storage, fmt::format("cannot create the folder {}: {}", localPath.parent_path().string(), ec.message())};
    return std::nullopt;
}

// An existing target is replaced. If the rename fails, the temporary file is removed.
std::optional<Failure> moveIntoPlace(const std::filesystem::path& tmp, const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return Failure{ErrorKind::Storage, fmt::format("cannot write {}", target.string())};
    }
    return std::nullopt;
}

Failure tooLarge(const std::string& storagePath, std::uint64_t cap) {
    return Failure{ErrorKind::Storage, fmt::format("the object {} is larger than the download cap of {} bytes", storagePath, cap)};
}

Failure cancelled(const std::string& storagePath) {
    return Failure{ErrorKind::Other, fmt::format("the download of {} was cancelled", storagePath)};
}

std::optional<Failure> copyLocal(const std::filesystem::path& root, const std::string& storagePath, const std::filesystem::path& localPath,
                                 std::uint64_t cap) {
    // storagePath must have passed pathError(): joining an absolute path would discard root.
    std::filesystem::path source = root / storagePath;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return Failure{ErrorKind::NotFound, fmt::format("the object {} does not exist in the bucket", storagePath)};
    std::ifstream in(source, std::ios::binary);
    if (!in) return Failure{ErrorKind::Storage, fmt::format("cannot read the object {}", storagePath)};
    // A size equal to the cap is allowed. If the size cannot be read, file_size() returns the
    // largest value, which exceeds any smaller cap. Nothing has been created at this point.
    if (std::filesystem::file_size(source, ec) > cap) return tooLarge(storagePath, cap);
    if (auto f = prepareTarget(localPath)) return f;
    auto tmp = tempBeside(localPath);
    {
        // The block closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return Failure{ErrorKind::Storage, fmt::format("cannot write {}", localPath.string())};
        out << in.rdbuf();
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return Failure{ErrorKind::Storage, fmt::format("cannot write {} (disk full?)", localPath.string())};
        }
    }
    return moveIntoPlace(tmp, localPath);
}

struct Sink {
    FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t cap = 0;
    bool tooLarge = false;
};

// libcurl's write callback. Returning fewer bytes than were offered ends the transfer with
// CURLE_WRITE_ERROR, which is how a short fwrite is reported too. With a cap of 100 and 90 bytes
// written, a chunk of 16 makes 106 and is refused whole; tooLarge then tells this case from a full
// disk.
size_t writeToFile(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size) * n;
    if (sink->written + bytes > sink->cap) {
        sink->tooLarge = true;
        return 0;  // stops the transfer
    }
    sink->written += bytes;
    return std::fwrite(data, size, n, sink->file) * size;
}


std::optional<Failure> download(const std::string& root, const std::string& storagePath, const std::filesystem::path& localPath,
                                const StorageOptions& options, Cancels& cancels, std::uint64_t generation) {
    static std::once_flag once;
    // Once per process, as several Storage objects may download on their own workers.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return Failure{ErrorKind::Other, "cannot start an HTTP request"};
    std::string url = root;
    while (!url.empty() && url.back() == '/') url.pop_back();
    size_t start = 0;
    while (start <= storagePath.size()) {
        size_t slash = storagePath.find('/', start);
        std::string seg = storagePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* esc = curl_easy_escape(curl, seg.c_str(), static_cast<int>(seg.size()));
        url += "/";
        url += esc ? esc : "";
        curl_free(esc);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (auto f = prepareTarget(localPath)) {
        curl_easy_cleanup(curl);
        return f;
    }
    auto tmp = tempBeside(localPath);
    FILE* file = std::fopen(tmp.string().c_str(), "wb");
    if (!file) {
        curl_easy_cleanup(curl);
        return Failure{ErrorKind::Storage, fmt::format("cannot write {}", localPath.string())};
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same schemes, so one cannot lead to a file: address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A transfer below one byte per second for 30 seconds is given up, so a stalled one need not
    // last until the total timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    Sink sink{file, 0, options.maxDownloadBytes, false};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Stops an object whose announced size is over the cap before its body arrives. The count in
    // writeToFile() covers answers that announce no size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxDownloadBytes));
    // Run through a multi handle so that cancelAll() can wake the transfer and stop it at once.
    CURLM* multi = curl_multi_init();
    bool stopped = false;
    CURLcode rc = CURLE_OK;
    if (!multi) {
        rc = CURLE_OUT_OF_MEMORY;
    } else {
        curl_multi_add_handle(multi, curl);
        {
            std::lock_guard lock(cancels.mutex);
            // Registered before the first generation check: an earlier cancel is seen by that
            // check, a later one finds the handle and wakes it.
            cancels.running.insert(multi);
        }
        int active = 1;
        while (active > 0) {
            if (cancels.generation.load() != generation) {
                stopped = true;
                break;
            }
            if (curl_multi_perform(multi, &active) != CURLM_OK) break;
            // Waits up to a second for network activity or a wake-up. libcurl remembers a wake-up
            // sent between the check above and this call, so a cancel there is not lost.
            if (active > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        // The transfer's own result arrives as a message; curl_multi_perform() reports only on the
        // multi handle.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
        {
            std::lock_guard lock(cancels.mutex);
            // Must come before the cleanup below, or cancel() could wake a destroyed handle.
            cancels.running.erase(multi);
        }
        curl_multi_remove_handle(multi, curl);
        curl_multi_cleanup(multi);
    }
    long status = 0;
    // Read before the cleanup, which ends the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    bool closed = std::fclose(file) == 0;
    std::optional<Failure> failure;
    // The order matters: stopping at the cap also ends in CURLE_WRITE_ERROR, so the cap is tested
    // before the result code. The HTTP status counts only once the transfer itself has worked,
    // since libcurl reports a 404 as a success here.
    if (stopped) {
        failure = cancelled(storagePath);
    } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        failure = tooLarge(storagePath, options.maxDownloadBytes);
    } else if (rc != CURLE_OK) {
        switch (rc) {
            case CURLE_WRITE_ERROR:
                failure = Failure{ErrorKind::Storage, fmt::format("cannot write {} (disk full?)", localPath.string())};
                break;
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                failure = Failure{ErrorKind::InvalidInput, fmt::format("the storage address is not a valid http(s) URL")};
                break;
            default:
                failure = Failure{ErrorKind::Network, fmt::format("cannot reach the storage server: {}", curl_easy_strerror(rc))};
        }
    } else if (status == 404 || status == 410) {
        failure = Failure{ErrorKind::NotFound, fmt::format("the object {} does not exist in the bucket", storagePath)};
    } else if (status >= 500 || status == 408 || status == 429) {
        // These answers share the kind of an unreachable server: 503 is Network, while 403 falls
        // through to Other.
        failure = Failure{ErrorKind::Network, fmt::format("the storage server answered {}", status)};
    } else if (status < 200 || status >= 300) {
        failure = Failure{ErrorKind::Other, fmt::format("the storage server refused {} ({})", storagePath, status)};
    } else if (!closed) {
        failure = Failure{ErrorKind::Storage, fmt::format("cannot write {} (disk full?)", localPath.string())};
    }
    if (failure) {
        std::error_code ec;
        // By now the file may hold part of the object or the body of an error page.
        std::filesystem::remove(tmp, ec);
        return failure;
    }
    return moveIntoPlace(tmp, localPath);
}

}  // namespace

Storage::Storage(std::string root, StorageOptions options) : m_impl(std::make_shared<Impl>()) {
    // rfind with position 0 tests only the start of the text. This must happen before root is
    // moved from.
    m_impl->remote = root.rfind("http://", 0) == 0 || root.rfind("https://", 0) == 0;
    m_impl->root = std::move(root);
    m_impl->options = options;
}

Storage::~Storage() { cancelAll(); }

// Faults the downloads queued or running now. Later ones take the new generation and run normally.
void Storage::cancelAll() { m_impl->cancels->cancel(); }

void Storage::shutdown() {
    cancelAll();
    m_impl->worker.reset();
}

std::string Storage::defaultRoot() { return core::Paths::storage().string(); }

const std::string& Storage::root() const { return m_impl->root; }
bool Storage::isRemote() const { return m_impl->remote; }

// Returns the reason a path is refused, or nothing when it is acceptable. "maps/a.png" passes;
// "/a", "C:a", "a//b", "a/" and "a/../b" do not. The final slash of "a/" leaves an empty last
// segment.
std::optional<std::string> Storage::pathError(const std::string& p) {
    if (p.empty()) return std::string("empty storage path");
    if (p.front() == '/' || p.front() == '\\' || (p.size() > 1 && p[1] == ':')) return fmt::format("the storage path must be relative");
    size_t start = 0;
    while (true) {
        size_t slash = p.find('/', start);
        std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg.empty()) return std::string("the storage path has an empty segment");
        if (seg == "." || seg == "..") return std::string("the storage path may not hold \".\" or \"..\"");
        // Unsigned, because the bytes of UTF-8 names from 0x80 up would be negative in a signed
        // char and count as control characters.
        for (unsigned char c : seg)
            if (c < 0x20 || c == 0x7F || c == '\\') return std::string("the storage path holds a control character or a backslash");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return std::nullopt;
}

Task<void> Storage::getFileAsync(const std::string& storagePath, const std::filesystem::path& localPath) {
    if (auto e = pathError(storagePath)) {
        spdlog::warn("storage: refused a download: {}", *e);
        return Task<void>::fromError(ErrorKind::InvalidInput, *e);
    }
    if (localPath.empty()) return Task<void>::fromError(ErrorKind::InvalidInput, "no local file given");
    if (!m_impl->worker) return Task<void>::fromError(ErrorKind::Other, "the storage is shut down");
    TaskSource<void> source;
    // The job holds copies, never the Impl: the worker must not end up owning (and joining) itself.
    m_impl->worker->post([root = m_impl->root, remote = m_impl->remote, options = m_impl->options, cancels = m_impl->cancels,
                         generation = m_impl->cancels->generation.load(), source, storagePath, localPath]() mutable {
        std::optional<Failure> failure;
        if (cancels->generation.load() != generation)
            failure = cancelled(storagePath);
        else if (options.reachability && !options.reachability->internetReachable())
            failure = Failure{ErrorKind::Network, "the device is offline"};
        else if (remote)
            failure = download(root, storagePath, localPath, options, *cancels, generation);
        else
            failure = copyLocal(root, storagePath, localPath, options.maxDownloadBytes);
        if (failure) {
            spdlog::warn("storage: {} failed: {}", storagePath, failure->message);
            source.setError(failure->kind, failure->message);
        } else {
            source.setResult();
        }
    });
    return source.task();
}

}  // namespace backend
