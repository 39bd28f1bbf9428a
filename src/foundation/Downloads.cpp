#include "foundation/Downloads.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "foundation/Scenes.hpp"
#include "foundation/StageDatabase.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/backend/Worker.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Engine.hpp"

namespace foundation {

namespace {

// Object paths are written from the bucket's root ("/Curve/x.jpg"); the storage client takes them
// relative to it.
backend::Task<void> fetch(backend::Storage& storage, const std::string& objectPath, const std::filesystem::path& file) {
    std::string relative = objectPath;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return storage.getFileAsync(relative, file);
}

constexpr const char* kOfflineMessage = "Error. Check internet connection!";

// Request numbers. A completion that is no longer the latest request for its field does not set the
// field; a file is only replaced by a download newer than the one that last replaced it.
std::uint64_t g_requestCounter = 0;
std::map<const void*, std::uint64_t> g_latestForField;
std::map<std::string, std::uint64_t> g_appliedToFile;

// Whether download `id` may replace the file, and if so records it.
bool claimFile(const std::filesystem::path& local, std::uint64_t id) {
    auto& applied = g_appliedToFile[local.string()];
    if (id < applied) return false;
    applied = id;
    return true;
}

std::optional<std::vector<std::uint8_t>> readAllBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

clsOptions::Picture pictureFromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name, PictureSetUp setUp) {
    auto filter = setUp == PictureSetUp::B ? engine::FilterMode::Point : engine::FilterMode::Bilinear;
    auto texture = engine::Texture::fromBytes(bytes, name, filter);
    if (!texture) return nullptr;
    return engine::Sprite::fromTexture(texture, name);  // whole texture, pivot at the centre
}

std::string pictureName(const std::string& localName) { return std::filesystem::path(localName).stem().string(); }

// Downloaded pictures are decoded on a thread of their own, one after another in the order their
// downloads finished, so that no frame waits for a large picture; the finished picture reaches the
// main thread through its queue. A headless frame waits for a decode under way (as it does for the
// store), so scripted runs still repeat exactly.
std::unique_ptr<backend::Worker>& decoderSlot() {
    static std::unique_ptr<backend::Worker> worker;
    return worker;
}
bool g_decodingStopped = false;

backend::Worker* decoder() {
    auto& worker = decoderSlot();
    if (!worker && !g_decodingStopped)
        worker = std::make_unique<backend::Worker>([] { engine::Texture::releaseDecodingThread(); });
    return worker.get();
}

void decodeThen(std::filesystem::path file, std::string name, PictureSetUp setUp,
                std::function<void(clsOptions::Picture)> then) {
    backend::Worker* worker = decoder();
    if (!worker) return;  // the game is quitting
    auto& queue = core::MainQueue::global();
    queue.expect();
    worker->post([&queue, file = std::move(file), name = std::move(name), setUp, then = std::move(then)] {
        auto bytes = readAllBytes(file);
        auto picture = bytes ? pictureFromBytes(*bytes, name, setUp) : nullptr;
        queue.post([then, picture] { then(picture); });
        queue.fulfilled();
    });
}

// The file a download writes before it is renamed over the cache file: one per request, and per
// process, since several game processes may share a data folder.
std::filesystem::path partFile(const std::filesystem::path& local, std::uint64_t request) {
    return std::filesystem::path(local.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(request) + ".part");
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        spdlog::error("Cannot replace {}: {}", to.filename().string(), ec.message());
        removeQuietly(from);
        return false;
    }
    return true;
}

// A lost connection is noted in the game state; the login screen is asked for while the context
// (and an engine on it) is still there.
void lostConnection(const core::Services* services, const std::string& message) {
    spdlog::error("{}", message);
    clsOptions::connectionError = true;
    if (services) foundation::loadScene(*services, foundation::kLoginScene);
}

using Context = std::weak_ptr<const core::Services>;

// A failed download: a network failure means the connection is lost; anything else is only logged.
void reportFailure(const Context& context, const backend::Task<void>& t, const std::string& what) {
    if (t.errorKind() == backend::ErrorKind::Network)
        lostConnection(context.lock().get(), t.errorMessage());
    else
        spdlog::error("Download of {} failed: {}", what, t.errorMessage());
}

}  // namespace

void stopDecoding() {
    g_decodingStopped = true;
    decoderSlot().reset();
}

void reportLostConnection(const core::Services& services, const std::string& message) {
    lostConnection(&services, message);
}

clsOptions::Picture pictureFromFile(const std::filesystem::path& file, PictureSetUp setUp) {
    auto bytes = readAllBytes(file);
    if (!bytes) {
        spdlog::error("Cannot read the picture file {}", file.filename().string());
        return nullptr;
    }
    return pictureFromBytes(*bytes, pictureName(file.filename().string()), setUp);
}

backend::Task<void> downloadPicture(const core::Services& services, const PictureRequest& request) {
    backend::TaskSource<void> done;
    const auto local = core::Paths::dataFolder() / request.localName;
    const std::uint64_t id = ++g_requestCounter;
    g_latestForField[request.field] = id;

    if (!services.reachability->internetReachable()) {
        // Offline: show the older picture of the last download, when there is one.
        reportLostConnection(services, kOfflineMessage);
        if (std::filesystem::exists(local)) {
            if (auto picture = pictureFromFile(local, request.setUp)) *request.field = picture;
        } else {
            spdlog::error("No earlier download of {}", request.localName);
        }
        done.setResult();
        return done.task();
    }

    const auto part = partFile(local, id);
    fetch(*services.storage, request.objectPath, part).continueWith(
        [context = Context(services.weak_from_this()), request, local, part, id, done](const backend::Task<void>& t) mutable {
            if (!t.succeeded()) {
                removeQuietly(part);
                reportFailure(context, t, request.objectPath);
                done.setResult();
                return;
            }
            spdlog::info("connection ok!");
            decodeThen(part, pictureName(request.localName), request.setUp,
                       [request, local, part, id, done](const clsOptions::Picture& picture) mutable {
                           // A request made while this one was decoding is newer: only the file is
                           // still this one's to replace.
                           const bool latestForField = g_latestForField[request.field] == id;
                           if (!picture) {
                               // Keep the older file: it is still a picture for the offline case.
                               spdlog::error("The downloaded picture {} cannot be used", request.objectPath);
                               removeQuietly(part);
                           } else if (claimFile(local, id)) {
                               replaceFile(part, local);
                           } else {
                               removeQuietly(part);
                           }
                           if (picture && latestForField)
                               *request.field = picture;
                           else if (picture)
                               spdlog::debug("Dropped the older download {}", request.objectPath);
                           done.setResult();
                       });
        });
    return done.task();
}

backend::Task<void> downloadStageDatabase(const core::Services& services) {
    backend::TaskSource<void> done;
    const std::string fileName = stageDatabaseFileName(clsOptions::pilotName);
    const auto local = core::Paths::dataFolder() / fileName;
    spdlog::info("Stage database: {}", local.string());
    const std::uint64_t id = ++g_requestCounter;

    if (!services.reachability->internetReachable()) {
        reportLostConnection(services, kOfflineMessage);  // the file on the device stays as it was
        done.setResult();
        return done.task();
    }

    const auto part = partFile(local, id);
    fetch(*services.storage, "/" + fileName, part).continueWith(
        [context = Context(services.weak_from_this()), local, part, id, fileName, done](const backend::Task<void>& t) mutable {
            if (!t.succeeded()) {
                removeQuietly(part);
                reportFailure(context, t, fileName);
            } else {
                spdlog::info("connection ok!");
                // Queries run on the main thread from start to end, so none reads the file now.
                if (auto bad = stageDatabaseError(part)) {
                    spdlog::error("The downloaded stage database {} is refused ({}); the last good one stays", fileName, *bad);
                    removeQuietly(part);
                } else if (claimFile(local, id)) {
                    replaceFile(part, local);
                } else {
                    removeQuietly(part);
                }
            }
            done.setResult();
        });
    return done.task();
}

}  // namespace foundation
