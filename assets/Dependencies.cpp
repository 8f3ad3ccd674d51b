#include "assets/Dependencies.h"

#include "assets/AssetPaths.h"
#include "assets/AssetRegistry.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 19> kTextExtensions = {
    ".qlscene",   ".qlprefab", ".qlmat", ".qlrt",  ".qlpaint", ".qlshader",     ".cpp",
    ".h",         ".qlgraph",  ".json",  ".txt",   ".ini",     ".qlcontroller", ".qlanim",
    ".qlterrain", ".qlui",     ".csv",   ".qlfsm", ".qlmmdb"};

constexpr std::size_t kMaxQuoted = 260;
constexpr std::size_t kMaxBareName = 127;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUuidAt(const std::string& text, std::size_t at) {
    if (at + 36 > text.size()) {
        return false;
    }
    for (std::size_t k = 0; k < 36; ++k) {
        char c = text[at + k];
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? c != '-' : !isHex(c)) {
            return false;
        }
    }
    auto joins = [](char c) { return isHex(c) || c == '-'; };
    return (at == 0 || !joins(text[at - 1])) && (at + 36 == text.size() || !joins(text[at + 36]));
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    return text.str();
}

// The closed quoted strings of two bytes or more, in text order.
std::vector<std::string> quotedStrings(const std::string& text) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while (i < text.size()) {
        const char quote = text[i];
        if (quote != '"' && quote != '\'') {
            ++i;
            continue;
        }
        std::string value;
        std::size_t j = i + 1;
        bool closed = false;
        while (j < text.size()) {
            char c = text[j];
            if (c == quote) {
                closed = true;
                break;
            }
            if (c == '\n') {
                ++j; // resume behind the line feed
                break;
            }
            if (c == '\\') {
                if (j + 1 >= text.size()) {
                    j = text.size();
                    break;
                }
                // A doubled backslash is JSON's way of writing one separator.
                value.push_back(text[j + 1] == '\\' ? '/' : text[j + 1]);
                j += 2;
            } else {
                value.push_back(c);
                ++j;
            }
            if (value.size() > kMaxQuoted) {
                break;
            }
        }
        if (closed) {
            if (value.size() >= 2) {
                found.push_back(std::move(value));
            }
            i = j + 1;
        } else {
            i = j;
        }
    }
    return found;
}

} // namespace

DependencyCollector::DependencyCollector(const fs::path& assetsFolder,
                                         const AssetRegistry& registry)
    : registry_(registry) {
    std::error_code ec;
    assets_ = fs::weakly_canonical(assetsFolder, ec);
    if (ec) {
        assets_ = assetsFolder;
    }
}

bool DependencyCollector::collect(const fs::path& file) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (ec) {
        return false;
    }
    fs::file_status status = fs::status(canonical, ec);
    if (ec || fs::is_directory(status) || !isPathInside(canonical, assets_)) {
        return false;
    }
    if (visited_.insert(genericUtf8Path(canonical)).second) {
        std::uint64_t size = fs::file_size(canonical, ec);
        result_.totalBytes += ec ? 0 : size;
        result_.files.push_back(canonical);
        queue_.push_back(canonical);
    }
    return true;
}

void DependencyCollector::buildNameIndex() {
    detail::walkSorted(assets_, [this](const fs::path& item) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::status(item, ec))) {
            return;
        }
        std::string extension = detail::asciiLower(item.extension().string());
        if (extension == ".qlprefab" || extension == ".qlscene") {
            names_[detail::asciiLower(genericUtf8Path(item.stem()))].push_back(item);
        }
    });
}

void DependencyCollector::followUuids(const fs::path& file, const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isHex(text[i]) || !isUuidAt(text, i)) {
            ++i;
            continue;
        }
        Uuid id = Uuid::fromString(std::string_view(text).substr(i, 36));
        i += 36;
        if (id.isNull()) {
            continue;
        }
        std::optional<AssetEntry> entry = registry_.find(id);
        if (!entry || entry->path.empty()) {
            continue;
        }
        if (!collect(entry->path)) {
            result_.missing.push_back(genericUtf8Path(file.filename()) + ": " +
                                      genericUtf8Path(entry->path));
        }
    }
}

void DependencyCollector::followQuoted(const std::string& quoted) {
    std::string candidate = quoted;
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    while (candidate.size() > 1 && candidate.compare(0, 2, "./") == 0) {
        candidate.erase(0, 2);
    }
    if (candidate.compare(0, 7, "Assets/") == 0) {
        candidate.erase(0, 7);
    }
    if (candidate.empty() || candidate.find("..") != std::string::npos ||
        candidate.find(':') != std::string::npos) {
        return;
    }
    const fs::path joined = assets_ / pathFromUtf8(candidate);
    std::error_code ec;
    fs::file_status status = fs::status(joined, ec);
    if (!ec && !fs::is_directory(status)) {
        collect(joined);
        return;
    }
    std::size_t slash = candidate.rfind('/');
    std::string last = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    if (last.find('.', 1) != std::string::npos || candidate.size() > kMaxBareName) {
        return;
    }
    fs::path scene = joined;
    scene += ".qlscene";
    fs::path prefab = joined;
    prefab += ".qlprefab";
    if (collect(scene) || collect(prefab)) {
        return;
    }
    auto named = names_.find(detail::asciiLower(last));
    if (named != names_.end()) {
        for (const fs::path& file : named->second) {
            collect(file);
        }
    }
}

void DependencyCollector::scan(const fs::path& file) {
    std::string extension = detail::asciiLower(file.extension().string());
    if (std::find(kTextExtensions.begin(), kTextExtensions.end(), extension) ==
        kTextExtensions.end()) {
        return;
    }
    const std::string text = readWhole(file);
    followUuids(file, text);
    for (const std::string& quoted : quotedStrings(text)) {
        followQuoted(quoted);
    }
}

DependencySet DependencyCollector::run(const std::vector<fs::path>& roots) {
    buildNameIndex();
    for (const fs::path& root : roots) {
        if (!collect(root)) {
            result_.missing.push_back(genericUtf8Path(root));
        }
    }
    while (!queue_.empty()) {
        fs::path file = std::move(queue_.front());
        queue_.pop_front();
        scan(file);
    }
    return std::move(result_);
}

DependencySet collectAssetDependencies(const std::vector<fs::path>& roots,
                                       const fs::path& assetsFolder,
                                       const AssetRegistry& registry) {
    DependencyCollector collector(assetsFolder, registry);
    return collector.run(roots);
}

} // namespace quorlan::assets
