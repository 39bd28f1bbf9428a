#pragma once
// An import of a JSON file into a tree database in bounded pieces, for a back end that takes one
// request at a time (a server with a body limit): the file is read as a stream, never held whole.
//
// Each top-level child of the file replaces the child of that name under the import's place. A
// child small enough goes whole into one multi-path update; a larger one is removed first and then
// written as disjoint pieces ("child/a/b": value), several pieces to an update. The updates come in
// file order, so when one fails everything before it was written: ImportProgress says which
// children were written whole, which one in part, and that the rest was not.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backend {

struct ImportLimits {
    size_t updateBytes = 256 * 1024;  // the JSON of one update, about (one piece larger than this goes alone)
    size_t updatePaths = 200;         // paths in one update
    size_t pieceBytes = 64 * 1024;    // a node bigger than this is split into its children
    size_t baseDepth = 0;             // segments of the import's place (the depth bound counts them)
};

// One multi-path update: paths below the import's place ("child" or "child/a/b") and their values
// (null removes).
using ImportUpdate = std::vector<std::pair<std::string, nlohmann::json>>;

struct ImportProgress {
    size_t whole = 0;                     // children written whole, the first ones of the file
    std::string lastWhole;                // the last of them
    std::optional<std::string> partial;   // the child that was being written when it stopped
    std::optional<std::string> notWritten;  // the first child not written at all (with all after it)
    // A sentence for the operator: what was written, what in part, what not.
    std::string describe() const;
};

// Checks the whole file as the embedded store's import does (a JSON object, keys by the segment
// rule and never twice in one object, finite numbers, depth), without keeping it; nullopt when fine.
std::optional<std::string> checkImport(std::istream& in, const ImportLimits& limits);

// What sending one update came to: nullopt when it was written; tooLarge when the back end refused
// its size (an update of several paths is then split in two and sent again, and later ones are
// made smaller).
struct ImportRefusal {
    std::string message;
    bool tooLarge = false;
};
using ImportSend = std::function<std::optional<ImportRefusal>(const ImportUpdate&)>;

// Reads the file again and hands its updates to send in order, stopping at the first that send
// refuses (its message is returned). children counts the file's top-level children.
std::optional<std::string> streamImport(std::istream& in, ImportLimits limits, const ImportSend& send, size_t& children,
                                        ImportProgress& progress);

}  // namespace backend
