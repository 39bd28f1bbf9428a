/*
 * Publishes a file whole or not at all by filling a temporary neighbour and hard-linking it to the
 * final name, so rival callers are settled by the file system and not by a lock.
 */
#include "platform/backend/Files.hpp"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace backend {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    // One write() may take only part of the bytes, so the view shrinks by what was taken until it
    // is empty.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

FileOnce createFileOnce(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    std::error_code ec;
    // Only a shortcut: a file that appears after this test is still caught by link() below.
    if (std::filesystem::exists(file, ec)) return FileOnce::Exists;
    // A name of this call's own beside the file; open() applies the process's umask to `mode`.
    static std::atomic<unsigned> calls{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmp = (file.parent_path() / fmt::format(".{}.{}.{}", file.filename().string(), ::getpid(), calls++)).string();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return FileOnce::Failed;
    }
    if (fd < 0) return FileOnce::Failed;
    // Synced before the link, or a power cut could leave the final name on an incomplete file.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    FileOnce result = FileOnce::Failed;
    if (written) {
        // link() refuses a taken name, where rename() would replace the other maker's file.
        if (::link(tmp.c_str(), file.c_str()) == 0) {
            result = FileOnce::Created;
            // The new name itself reaches the disk with its folder.
            const int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        } else if (errno == EEXIST) {
            result = FileOnce::Exists;
        }
    }
    ::unlink(tmp.c_str());
    return result;
}

}  // namespace backend
