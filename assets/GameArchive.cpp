#include "assets/GameArchive.h"

#include "assets/PackFile.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"
#include "core/Folders.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;

namespace {

std::string readStoredIdentity(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string word;
    in >> word;
    return word;
}

} // namespace

fs::path unpackGameArchive(const fs::path& gameDir, std::string_view gameName,
                           const UnpackProgress& splash) {
    // Listings come in hash order: sorted, "the last" pack is the same on every run.
    std::vector<fs::path> items;
    if (!detail::listSorted(gameDir, items)) {
        items.clear();
    }
    fs::path pack;
    for (const fs::path& item : items) {
        if (item.extension() == ".qlpack") {
            pack = item;
        }
    }
    if (pack.empty()) {
        return gameDir;
    }
    const std::string id = PackFile::identity(pack);
    const fs::path unpackDir = core::engineDataDir("Games") / std::string(gameName);
    const fs::path idFile = unpackDir / kPackIdFile;
    const std::string stored = readStoredIdentity(idFile);
    if (!stored.empty() && stored == id) {
        return unpackDir;
    }
    std::vector<PackIndexEntry> index;
    std::string message;
    if (!PackFile::readIndex(pack, index, &message, 0, 0)) {
        throw std::runtime_error(message);
    }
    std::uint64_t total = 0;
    for (const PackIndexEntry& entry : index) {
        total += entry.uncompressedSize;
    }
    std::error_code ec;
    fs::remove_all(unpackDir, ec);
    fs::create_directories(unpackDir, ec);
    const auto started = std::chrono::steady_clock::now();
    PackProgress progress = [&](std::uint64_t bytesDone, const std::string&) {
        float fraction =
            total == 0
                ? 1.0f
                : static_cast<float>(static_cast<double>(bytesDone) / static_cast<double>(total));
        if (splash) {
            splash(fraction, "Descomprimiendo assets");
        }
        return true;
    };
    if (!PackFile::extractAll(pack, unpackDir, progress, &message, 0, 0)) {
        throw std::runtime_error("No se pudieron descomprimir los assets: " + message);
    }
    const double seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now() - started)
                                                   .count()) /
                           1e9;
    std::ostringstream line;
    line << "[Juego] Assets descomprimidos: " << total / 1048576 << " MB en " << seconds << " s";
    detail::printLine(stdout, line.str());
    detail::writeFileAtomic(idFile, id); // a failure only means unpacking again next time
    return unpackDir;
}

} // namespace quorlan::assets
