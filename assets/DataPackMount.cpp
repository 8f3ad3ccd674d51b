// Mounting data packs into the project's Assets folder, unmounting them, and the start-up
// recovery from a journal left by a run that ended without unmounting.
#include "assets/AssetPaths.h"
#include "assets/DataPack.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/TempFiles.h"
#include "assets/detail/Text.h"
#include "core/RawWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;
using detail::UniqueFd;

namespace {

// The journal's lines: one trailing carriage return dropped, empty lines skipped.
std::vector<std::string> readJournal(const fs::path& journal) {
    std::vector<std::string> lines;
    std::ifstream in(journal, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

void writeJournal(const fs::path& journal, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text.push_back('\n');
    }
    detail::writeFileAtomic(journal, text);
}

// What a journal line may print: no control characters from an untrusted file.
std::string printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

enum class Placement { Placed, Existing, Failed };

// Moves source/parts into assets/parts without replacing anything and never through a link.
Placement placeFile(int sourceRoot, int assets, const std::vector<std::string>& parts) {
    const std::string& name = parts.back();
    const std::size_t folders = parts.size() - 1;
    struct stat info {};
    {
        // Anything at the target, even a dangling link, belongs to the project.
        UniqueFd parent = detail::openSubfolder(assets, parts, folders, false);
        if (parent && ::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            return Placement::Existing;
        }
    }
    UniqueFd parent = detail::openSubfolder(assets, parts, folders, true);
    UniqueFd source = detail::openSubfolder(sourceRoot, parts, folders, false);
    if (!parent || !source ||
        ::fstatat(source.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return Placement::Failed;
    }
    if (detail::moveNoReplace(source.get(), name, parent.get(), name)) {
        return Placement::Placed;
    }
    return errno == EEXIST ? Placement::Existing : Placement::Failed;
}

} // namespace

bool DataPack::install(const fs::path& packPath, const fs::path& assetsFolder, DataPackMount& mount,
                       std::string* error, const fs::path& journalPath) {
    DataPackManifest manifest;
    if (!readManifest(packPath, manifest, error)) {
        return false;
    }
    std::error_code ec;
    const fs::path extractDir = detail::makeTempFolder("quorlan_datapack_");
    if (extractDir.empty()) {
        detail::setError(error, "No se pudo crear la carpeta temporal del paquete");
        return false;
    }
    if (!PackFile::extractAll(packPath, extractDir, {}, error, 0, 0)) {
        fs::remove_all(extractDir, ec);
        return false;
    }
    mount = DataPackMount{};
    mount.name = manifest.name;
    mount.packPath = packPath;
    mount.scenes = manifest.scenes;
    mount.objects = manifest.objects;

    UniqueFd journal;
    if (!journalPath.empty()) {
        if (journalPath.has_parent_path()) {
            fs::create_directories(journalPath.parent_path(), ec);
        }
        journal =
            UniqueFd(::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    }
    fs::create_directories(assetsFolder, ec);
    UniqueFd assets = detail::openFolder(assetsFolder);
    UniqueFd source = detail::openFolder(extractDir / "Assets");
    for (const std::string& entry : manifest.files) {
        if (entry.find("..") != std::string::npos || !PackFile::isValidEntryName(entry)) {
            continue;
        }
        const std::vector<std::string> parts = *detail::splitRelative(entry);
        // Journal lines and installed paths use one spelling, so unmount finds its own lines.
        const std::string relative = detail::joinParts(parts);
        const fs::path target = assetsFolder / pathFromUtf8(relative);
        Placement placed = Placement::Existing;
        if (!parts.empty()) {
            placed = assets ? placeFile(source.get(), assets.get(), parts) : Placement::Failed;
        }
        if (placed == Placement::Existing) {
            mount.existingFiles.push_back(entry);
            continue;
        }
        if (placed == Placement::Failed) {
            detail::setError(error, "No se pudo escribir " + genericUtf8Path(target));
            journal.reset();
            unmount(mount, assetsFolder, journalPath);
            fs::remove_all(extractDir, ec);
            return false;
        }
        mount.installedFiles.push_back(target);
        // Each line reaches the file before the next file is placed: a crash loses none.
        std::string line = relative + "\n";
        if (journal && !core::writeAll(journal.get(), line)) {
            journal.reset();
        }
    }
    journal.reset();
    fs::remove_all(extractDir, ec);
    return true;
}

void DataPack::unmount(const DataPackMount& mount, const fs::path& assetsFolder,
                       const fs::path& journalPath) {
    UniqueFd assets = detail::openFolder(assetsFolder);
    std::set<std::vector<std::string>> folders;
    std::set<std::string> lines;
    for (const fs::path& file : mount.installedFiles) {
        auto parts = detail::partsBelow(file, assetsFolder);
        if (!parts) {
            continue;
        }
        lines.insert(detail::joinParts(*parts));
        if (assets) {
            // unlinkat removes a link itself, never what it points to.
            UniqueFd parent = detail::openSubfolder(assets.get(), *parts, parts->size() - 1, false);
            if (parent) {
                ::unlinkat(parent.get(), parts->back().c_str(), 0);
            }
        }
        parts->pop_back();
        if (!parts->empty()) {
            folders.insert(*parts);
        }
    }
    // From the greatest down: every sub-folder goes before the folder holding it.
    for (auto it = folders.rbegin(); it != folders.rend() && assets; ++it) {
        std::vector<std::string> folder = *it;
        while (!folder.empty()) {
            UniqueFd parent = detail::openSubfolder(assets.get(), folder, folder.size() - 1, false);
            if (!parent || ::unlinkat(parent.get(), folder.back().c_str(), AT_REMOVEDIR) != 0) {
                break;
            }
            folder.pop_back();
        }
    }
    std::error_code ec;
    if (journalPath.empty() || !fs::exists(journalPath, ec)) {
        return;
    }
    std::vector<std::string> kept;
    for (std::string& line : readJournal(journalPath)) {
        if (!lines.count(line)) {
            kept.push_back(std::move(line));
        }
    }
    writeJournal(journalPath, kept);
}

void DataPack::unmountAll(const fs::path& journalPath, const fs::path& assetsFolder) {
    std::error_code ec;
    if (journalPath.empty() || !fs::exists(journalPath, ec)) {
        return;
    }
    UniqueFd assets = detail::openFolder(assetsFolder);
    DataPackMount left;
    for (const std::string& line : readJournal(journalPath)) {
        // The journal is a file on disk like any other: each line must name a file below Assets.
        std::optional<std::vector<std::string>> parts;
        if (line.find("..") == std::string::npos && PackFile::isValidEntryName(line)) {
            parts = detail::splitRelative(line);
        }
        bool inside = parts && !parts->empty();
        if (inside && assets) {
            errno = 0;
            UniqueFd parent = detail::openSubfolder(assets.get(), *parts, parts->size() - 1, false);
            // A missing folder only means the file is gone already; a link is not followed.
            inside = parent || errno == ENOENT;
        }
        if (!inside) {
            detail::printLine(stderr, "[DataPack] AVISO: se ignora una linea del diario que no "
                                      "nombra un archivo de Assets: " +
                                          printable(line));
            continue;
        }
        left.installedFiles.push_back(assetsFolder / pathFromUtf8(detail::joinParts(*parts)));
    }
    if (!left.installedFiles.empty()) {
        detail::printLine(stdout, "[DataPack] Se desmontan " +
                                      std::to_string(left.installedFiles.size()) +
                                      " archivos de paquetes que quedaron montados");
    }
    unmount(left, assetsFolder, {});
    fs::remove(journalPath, ec);
}

} // namespace quorlan::assets
