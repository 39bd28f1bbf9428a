#pragma once
// A file that several processes may try to make at the same moment (a signing key, a secret) and
// that none may ever read half written.
#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace backend {

enum class FileOnce {
    Created,  // this call made the file, with these bytes
    Exists,   // the file was there already (or another process was first): read that one
    Failed,   // it could not be written; nothing is left behind
};

// Writes `bytes` into a temporary file beside `file`, puts them on the disk and then links them in
// under the final name in one step, which fails when the name is taken. A reader therefore finds
// either no file or the whole of one, and two makers agree on the first one's bytes. `mode` is
// narrowed by the umask, as for any new file.
FileOnce createFileOnce(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600);

}  // namespace backend
