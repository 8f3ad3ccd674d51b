// The pack index reader and identity on arbitrary bytes: every record it accepts must keep the
// promises the extractors rely on.
// Fuzz areas: assets
#include "assets/PackFile.h"
#include "fuzz/FuzzInput.h"

#include <cstdlib>
#include <set>

using quorlan::assets::PackFile;
using quorlan::assets::PackIndexEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorlan::fuzz::MemoryFile file(data, size);
    if (!file.valid()) {
        return 0;
    }
    std::vector<PackIndexEntry> index;
    std::string error;
    bool ok = PackFile::readIndex(file.path(), index, &error);
    if (!ok && error.empty()) {
        std::abort(); // every refusal says why
    }
    if (ok) {
        for (const PackIndexEntry& entry : index) {
            if (!PackFile::isValidEntryName(entry.name) || entry.offset < 20 ||
                entry.offset + entry.storedSize > size ||
                entry.uncompressedSize > quorlan::assets::kMaxPackEntryBytes) {
                std::abort();
            }
        }
        if (PackFile::identity(file.path()).size() != 16) {
            std::abort();
        }
    } else if (!PackFile::identity(file.path()).empty()) {
        std::abort();
    }
    // A pack inside a larger file: the same bytes seen from an offset.
    if (size > 8) {
        PackFile::readIndex(file.path(), index, nullptr, data[0] % 8, size - data[0] % 8);
    }
    return 0;
}
