/*
 * Fills and searches a folder listing held in one buffer of names plus an index of records; find()
 * halves the index at each step, so sort() must have run after the last add().
 */
#include <algorithm>

#include "platform/fs.h"

namespace zv::platform {

void DirListing::add(std::string_view name, EntryKind kind) {
    // The offset is the buffer's length before the name goes in.
    items_.push_back({uint32_t(names_.size()), uint32_t(name.size()), kind});
    names_.append(name);
}

void DirListing::sort() {
    std::sort(items_.begin(), items_.end(),
              [this](const Item& a, const Item& b) { return nameOf(a) < nameOf(b); });
}

std::optional<DirEntry> DirListing::find(std::string_view name) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), name,
                               [this](const Item& a, std::string_view n) { return nameOf(a) < n; });
    if (it == items_.end() || nameOf(*it) != name) return std::nullopt;
    return DirEntry{nameOf(*it), it->kind};
}

}  // namespace zv::platform
