/*
 * Turns a JSON stream into a series of bounded updates without building the whole document in
 * memory. Parser events build values on a stack of frames; a finished value joins its parent or,
 * where the parent is being split, is queued by emit(), and flush() and deliver() hand the queue
 * to the back end in file order. Run without a send function, the same walk only checks the file.
 * A child of the top-level object counts as written once its last piece is accepted, which is what
 * ImportProgress reports after a failure.
 */
#include "platform/backend/ImportStream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/JsonEvents.hpp"
#include "platform/backend/Tree.hpp"

namespace backend {

namespace {

using json = nlohmann::json;

// Walks the file's events; with send, it also builds the values and hands out the updates.
class Splitter : public ScalarEvents<Splitter> {
    friend class ScalarEvents<Splitter>;

public:
    Splitter(ImportLimits& limits, const ImportSend* send, ImportProgress& progress) : m_limits(limits), m_send(send), m_progress(progress) {}

    std::optional<std::string> error;
    size_t children = 0;

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool key(string_t& k) override {
        if (auto e = keyError(k)) return invalid(*e);
        // Repeats are looked for when the object closes, from these hashes, since a split frame no
        // longer holds its earlier keys.
        m_frames.back().hashes.push_back(std::hash<std::string>{}(k));
        m_key = k;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        bool range = dynamic_cast<const json::out_of_range*>(&ex) != nullptr;
        return invalid(fmt::format("invalid JSON: {}{}", range ? "a number is out of range: " : "", printable(ex.what())));
    }

    // Sends what is still waiting (at the end of the file).
    bool finish() { return flush(); }

private:
    // An object or array still being read. Frame 0 is the file itself, frame 1 a child of it, and
    // so on down. Once split is set, value stays empty and finished children go straight to the
    // queue.
    struct Frame {
        std::string key;
        json value = json::object();
        size_t bytes = 0;
        bool split = false;
        bool array = false;
        size_t next = 0;
        std::vector<size_t> hashes;  // of the keys met, to refuse a repeated one
    };
    // One path and value waiting to be sent; child names the top-level key it belongs to, so that
    // progress can be kept by child.
    struct Entry {
        std::string path;
        json value;
        size_t bytes;
        std::string child;
        bool finishes;  // the child is written whole once this is
    };

    bool invalid(const std::string& message) {
        if (!error) error = message;
        return false;
    }
    // The key of a value that begins here, checked against the depth bound.
    bool begin(std::string& key) {
        if (m_frames.empty()) return invalid("the file must hold a JSON object");
        // The new value lies as many levels below the base as there are open frames, so a direct
        // child of the file counts as 1.
        if (m_limits.baseDepth + m_frames.size() > static_cast<size_t>(kMaxDepth))
            return invalid(fmt::format("the value is nested deeper than {} levels", kMaxDepth));
        Frame& top = m_frames.back();
        // An array is built as an object keyed by index: [7, 8] becomes {"0": 7, "1": 8}.
        key = top.array ? std::to_string(top.next++) : m_key;
        if (m_frames.size() == 1) {
            ++children;
            m_child = key;
        }
        return true;
    }
    bool open(bool array) {
        if (m_frames.empty()) {
            if (array) return invalid("the file must hold a JSON object");
            m_frames.push_back({});
            m_frames.back().split = true;  // the file itself is never one value: its children are
            return true;
        }
        std::string key;
        if (!begin(key)) return false;
        Frame f;
        f.key = std::move(key);
        f.array = array;
        m_frames.push_back(std::move(f));
        return true;
    }
    bool close() {
        Frame& top = m_frames.back();
        std::sort(top.hashes.begin(), top.hashes.end());
        if (std::adjacent_find(top.hashes.begin(), top.hashes.end()) != top.hashes.end()) {
            std::string at;
            for (size_t i = 1; i < m_frames.size(); ++i) at += (i > 1 ? "/" : "") + m_frames[i].key;
            return invalid(fmt::format("a key appears twice in the object at {}", printable(at.empty() ? "/" : at)));
        }
        if (m_frames.size() == 1) {
            m_frames.pop_back();
            return true;
        }
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        // A frame that was split has queued its children already, so it has no value left to pass
        // up.
        if (!f.split) return completed(f.key, std::move(f.value), f.bytes);
        if (m_frames.size() == 1) childDone();  // a child written in pieces has had its last one
        return true;
    }
    bool scalar(json v) {
        std::string key;
        if (!begin(key)) return false;
        size_t bytes = m_send ? v.dump().size() : 0;
        return completed(key, std::move(v), bytes);
    }
    std::string pathOf(size_t frame, const std::string& key) const {
        std::string p;
        for (size_t i = 1; i <= frame; ++i) p += m_frames[i].key + "/";
        return p + key;
    }
    // A value has been read whole: it joins its parent, or, when the parent is written in pieces,
    // goes out as one.
    bool completed(const std::string& key, json v, size_t bytes) {
        if (!m_send) return true;
        Frame& top = m_frames.back();
        if (top.split) return emit(pathOf(m_frames.size() - 1, key), std::move(v), bytes, m_frames.size() == 1);
        top.value[key] = std::move(v);
        // A running estimate of the serialised size: the key name with the value "Ann" adds 5 + 4
        // + 4 = 13.
        top.bytes += bytes + key.size() + 4;
        if (top.bytes <= m_limits.pieceBytes) return true;
        // Too big to go as one: this node and every one above it go out in pieces from now on.
        for (size_t i = 1; i < m_frames.size(); ++i) {
            Frame& f = m_frames[i];
            if (f.split) continue;
            if (i == 1) {
                // The child is replaced: its old value goes first, alone, so no update holds both
                // the removal and a piece below it.
                if (!flush()) return false;
                if (!emit(m_frames[1].key, nullptr, 4, false) || !flush()) return false;
            }
            f.split = true;
            for (auto& [k, value] : f.value.items()) {
                size_t b = value.dump().size();
                if (!emit(pathOf(i, k), std::move(value), b, false)) return false;
            }
            f.value = json::object();
            f.bytes = 0;
        }
        return true;
    }
    bool emit(std::string path, json v, size_t bytes, bool finishes) {
        bytes += path.size() + 4;
        // An entry over the limit by itself still enters an empty queue; deliver() takes it apart
        // if the back end refuses it.
        if (!m_pending.empty() && (m_pendingBytes + bytes > m_limits.updateBytes || m_pending.size() >= m_limits.updatePaths))
            if (!flush()) return false;
        m_pending.push_back({std::move(path), std::move(v), bytes, m_child, finishes});
        m_pendingBytes += bytes;
        return true;
    }
    void childDone() {
        // Entries are sent in order, so the child is whole when its last queued piece is accepted;
        // searching from the back finds that piece.
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
            if (it->child == m_child) {
                it->finishes = true;
                return;
            }
        written(m_child);  // its last piece is already written
    }
    void written(const std::string& child) {
        ++m_progress.whole;
        m_progress.lastWhole = child;
        m_progress.partial.reset();
    }
    bool flush() {
        if (m_pending.empty()) return true;
        std::vector<Entry> batch;
        batch.swap(m_pending);
        m_pendingBytes = 0;
        return deliver(batch, 0, batch.size());
    }
    // Sends the entries [from, to) and calls itself on smaller parts when they are refused as too
    // large. The values are copied into the update because the batch is needed again after a
    // refusal.
    bool deliver(std::vector<Entry>& batch, size_t from, size_t to) {
        ImportUpdate update;
        for (size_t i = from; i < to; ++i) update.emplace_back(batch[i].path, batch[i].value);
        auto refused = (*m_send)(update);
        if (refused && refused->tooLarge && to - from > 1) {
            // The back end takes less than we thought: halves, and smaller updates from now on.
            m_limits.updateBytes = std::max<size_t>(1024, m_limits.updateBytes / 2);
            m_limits.updatePaths = std::max<size_t>(1, m_limits.updatePaths / 2);
            // With updateBytes halved to 4000, pieces are capped at 1000. The lower bounds keep
            // repeated refusals from driving a limit to zero.
            m_limits.pieceBytes = std::max<size_t>(256, std::min(m_limits.pieceBytes, m_limits.updateBytes / 4));
            // Five entries go as two, then three; the second half is not tried if the first fails.
            size_t mid = from + (to - from) / 2;
            return deliver(batch, from, mid) && deliver(batch, mid, to);
        }
        if (refused && refused->tooLarge && batch[from].value.is_object() && !batch[from].value.empty()) {
            // One node too large for the back end: its children go instead (after the removal of
            // the old value when it is a whole child of the file).
            Entry node = std::move(batch[from]);
            m_limits.updateBytes = std::max<size_t>(1024, m_limits.updateBytes / 2);
            m_limits.pieceBytes = std::max<size_t>(256, std::min(m_limits.pieceBytes, m_limits.updateBytes / 4));
            std::vector<Entry> parts;
            // A path without a slash is a direct child of the file whose old value is still in
            // place; for deeper paths the removal went out before the child's first piece.
            if (node.path.find('/') == std::string::npos) {
                std::vector<Entry> removal{{node.path, nullptr, node.path.size() + 8, node.child, false}};
                if (!deliver(removal, 0, 1)) return false;
            }
            for (auto& [k, v] : node.value.items()) {
                size_t b = v.dump().size() + k.size() + node.path.size() + 8;
                parts.push_back({node.path + "/" + k, std::move(v), b, node.child, false});
            }
            // Only the last part can complete the child, and only if the node itself would have.
            // There is at least one part, as the node was tested to be non-empty.
            parts.back().finishes = node.finishes;
            for (size_t i = 0; i < parts.size(); i += m_limits.updatePaths)
                if (!deliver(parts, i, std::min(parts.size(), i + m_limits.updatePaths))) return false;
            return true;
        }
        if (refused) {
            // A child already written in part is reported through partial, not as one from which
            // nothing was written.
            if (!m_progress.partial || *m_progress.partial != batch[from].child) m_progress.notWritten = batch[from].child;
            error = refused->message;
            return false;
        }
        for (size_t i = from; i < to; ++i) {
            if (batch[i].finishes) written(batch[i].child);
            else m_progress.partial = batch[i].child;
        }
        return true;
    }

    // Held by reference and lowered by deliver() after a refusal, so values still to be read are
    // cut smaller too.
    ImportLimits& m_limits;
    const ImportSend* m_send;
    ImportProgress& m_progress;
    std::vector<Frame> m_frames;
    std::string m_key, m_child;
    std::vector<Entry> m_pending;
    size_t m_pendingBytes = 0;
};

}  // namespace

// With whole 2, lastWhole "b" and partial "c" this gives "2 children were written whole (the last:
// b); c was written in part (its old value is gone); nothing after c was written".
std::string ImportProgress::describe() const {
    std::string s = whole == 0 ? "no child was written whole" : whole == 1 ? fmt::format("1 child was written whole ({})", lastWhole)
                                                                           : fmt::format("{} children were written whole (the last: {})", whole, lastWhole);
    if (partial) s += fmt::format("; {} was written in part (its old value is gone)", *partial);
    if (notWritten) s += fmt::format("; nothing from {} on was written", *notWritten);
    else s += fmt::format("; nothing after {} was written", partial ? *partial : lastWhole);
    return printable(s);
}

std::optional<std::string> checkImport(std::istream& in, const ImportLimits& limits) {
    ImportLimits l = limits;
    ImportProgress progress;
    Splitter s(l, nullptr, progress);
    bool ok = json::sax_parse(in, &s);
    if (!ok || s.error) return s.error ? *s.error : std::string("invalid JSON");
    return std::nullopt;
}

std::optional<std::string> streamImport(std::istream& in, ImportLimits limits, const ImportSend& send, size_t& children,
                                        ImportProgress& progress) {
    progress = {};
    Splitter s(limits, &send, progress);
    // The queue is flushed only after a successful parse. On a parse error the waiting entries are
    // dropped, while updates already accepted are not taken back.
    bool ok = json::sax_parse(in, &s) && s.finish();
    // After a failure this is the number of children begun so far, not of those written.
    children = s.children;
    if (!ok || s.error) return s.error ? *s.error : std::string("invalid JSON");
    return std::nullopt;
}

}  // namespace backend
