#include "gfx/TextureChanges.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace quorlan::gfx {
namespace {

struct Entry {
    std::string path;
    std::uint64_t count;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries; // never shrinks
    // Set once the first entry exists (release), so readers skip the lock until then.
    std::atomic<bool> any{false};
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

std::string normalizeTexturePath(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

void noteTextureChanged(std::string_view path) {
    std::string normalized = normalizeTexturePath(path);
    if (normalized.empty()) {
        return;
    }
    Registry& changes = registry();
    std::lock_guard lock(changes.mutex);
    bool found = false;
    for (Entry& entry : changes.entries) {
        if (entry.path == normalized) {
            ++entry.count;
            found = true;
            break;
        }
    }
    if (!found) {
        changes.entries.push_back({std::move(normalized), 1});
    }
    changes.any.store(true, std::memory_order_release);
}

void forEachTextureChange(
    const std::function<void(const std::string& path, std::uint64_t count)>& visit) {
    Registry& changes = registry();
    if (!changes.any.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(changes.mutex);
    for (const Entry& entry : changes.entries) {
        visit(entry.path, entry.count);
    }
}

} // namespace quorlan::gfx
