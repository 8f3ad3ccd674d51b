#include "player/GameIni.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace quorlan::player {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::uint32_t parseIniUnsigned(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value =
            std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[i] - '0'), kMax);
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::string readIniValue(const std::filesystem::path& file, std::string_view key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (std::string_view(line).substr(0, equals) == key) {
            return line.substr(equals + 1);
        }
    }
    return {};
}

int parseIniInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the int range, so a long run of digits
    // saturates instead of wrapping.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) {
        return static_cast<int>(-value);
    }
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

bool parseIniFlag(std::string_view text) {
    return text == "1";
}

int parseVrRuntime(std::string_view text) {
    if (text == "steamvr") {
        return 1;
    }
    if (text == "meta") {
        return 2;
    }
    if (text == "system") {
        return 3;
    }
    return 0;
}

GameIni readGameIni(const std::filesystem::path& file, std::string_view gameName) {
    GameIni ini;
    ini.title = readIniValue(file, "title");
    if (ini.title.empty()) {
        ini.title = gameName;
    }
    int window = parseIniInt(readIniValue(file, "window"));
    ini.window = window < 1 ? 0 : std::min(window, 3);
    ini.width = std::clamp(parseIniInt(readIniValue(file, "width")), 0, 16384);
    ini.height = std::clamp(parseIniInt(readIniValue(file, "height")), 0, 16384);
    ini.showFps = parseIniFlag(readIniValue(file, "show_fps"));
    ini.showEngineLoading = parseIniFlag(readIniValue(file, "show_engine_loading"));
    ini.vr = parseIniFlag(readIniValue(file, "vr"));
    ini.vrRuntime = parseVrRuntime(readIniValue(file, "vr_runtime"));
    ini.vrMono = parseIniFlag(readIniValue(file, "vr_mono"));
    ini.graphicsLock = parseIniFlag(readIniValue(file, "graphics_lock"));
    ini.mods = parseIniFlag(readIniValue(file, "mods"));
    if (std::string steam = readIniValue(file, "steam_app_id"); !steam.empty()) {
        ini.steamAppId = parseIniUnsigned(steam);
    }
    ini.scene = readIniValue(file, "scene");
    return ini;
}

bool perfLogRequested() {
    const char* value = std::getenv("QUORLAN_PERF_LOG");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

} // namespace quorlan::player
