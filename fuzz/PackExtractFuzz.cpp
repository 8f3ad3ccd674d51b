// Extraction of arbitrary packs: whatever the bytes, files only land inside the destination
// folder, and no entry grows past the size its index gave.
// Fuzz areas: assets
#include "assets/PackFile.h"
#include "assets/detail/TempFiles.h"
#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using quorlan::assets::PackFile;
using quorlan::assets::PackIndexEntry;

namespace {

// One private folder per run (in the user's cache folder, which tools/fuzz.sh points into
// build-fuzz/): out/ receives the entries, nothing else may appear next to it.
const fs::path& sandbox() {
    static const fs::path folder = [] {
        fs::path made = quorlan::assets::detail::makeTempFolder("fuzz_extract_");
        if (made.empty()) {
            std::abort();
        }
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorlan::fuzz::MemoryFile file(data, size);
    if (!file.valid()) {
        return 0;
    }
    const fs::path out = sandbox() / "out";
    std::string error;
    PackFile::extractAll(file.path(), out, {}, &error);

    std::vector<PackIndexEntry> index;
    if (PackFile::readIndex(file.path(), index)) {
        // Each lookup reads the index again: a few entries are enough.
        index.resize(std::min<std::size_t>(index.size(), 16));
        for (const PackIndexEntry& entry : index) {
            std::string bytes;
            if (PackFile::extract(file.path(), entry.name, bytes) &&
                bytes.size() != entry.uncompressedSize) {
                std::abort();
            }
        }
    }
    std::error_code ec;
    for (const fs::directory_entry& item : fs::directory_iterator(sandbox(), ec)) {
        if (item.path() != out) {
            std::abort(); // something was written beside the destination
        }
    }
    for (fs::recursive_directory_iterator it(out, ec), end; it != end; it.increment(ec)) {
        if (it->is_symlink()) {
            std::abort(); // extraction makes files and folders only
        }
    }
    fs::remove_all(out, ec);
    return 0;
}
