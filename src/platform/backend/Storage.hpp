#pragma once
// File storage: objects of a bucket copied to local files. The bucket is a local folder (by default
// the build's generated storage/) or an http(s) base URL. A download writes a temporary file beside
// the target and renames it into place, so the target is either the old file or the whole new one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/Task.hpp"
#include "platform/core/Reachability.hpp"

namespace backend {

struct StorageOptions {
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 120;
    // The largest object one download may write (well above our largest picture); a larger one
    // stops with an error and leaves nothing behind.
    std::uint64_t maxDownloadBytes = kDefaultMaxDownloadBytes;
    static constexpr std::uint64_t kDefaultMaxDownloadBytes = 64ull << 20;
    // The device's reachability: while it reports no internet, every download faults with Network.
    std::shared_ptr<const core::Reachability> reachability;
};

class Storage {
public:
    // root: a folder, or a URL starting with http:// or https://.
    explicit Storage(std::string root, StorageOptions options = {});
    // Cancels the downloads still running or queued (each faults at once) before it ends.
    ~Storage();
    // Cancels every download running or queued now: each faults with "cancelled" at once (quitting).
    void cancelAll();
    // Quitting: cancels every download and joins the thread that runs them, so none is left to run
    // (or log) afterwards; a later download faults at once.
    void shutdown();

    static std::string defaultRoot();  // the build's storage/ folder

    // Copies the object at storagePath ("Stages/KLOVdb.s3db") to localPath. Faults with NotFound for a
    // missing object, Network when the host cannot be reached, InvalidInput for a path with "..", an
    // absolute path or an empty segment, Storage when the local file cannot be written.
    Task<void> getFileAsync(const std::string& storagePath, const std::filesystem::path& localPath);

    const std::string& root() const;
    bool isRemote() const;

    // Why a storage path is refused, or nullopt.
    static std::optional<std::string> pathError(const std::string& storagePath);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace backend
