// The game's start-up keys in game.ini (lines of key=value beside the game's assets) and the
// parsing rules they share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::player {

// The value of the first line "key=value" whose key matches exactly (case-sensitive, nothing
// trimmed, one trailing carriage return removed); empty when the file cannot be read or has no
// such key. The file is read again on every call.
std::string readIniValue(const std::filesystem::path& file, std::string_view key);

// Decimal integer: optional leading blanks and sign, then digits up to the first other
// character; no digits give 0, and values past the int range saturate.
int parseIniInt(std::string_view text);

// A flag is on only when the value is exactly "1".
bool parseIniFlag(std::string_view text);

// OpenXR runtime choice: 1 "steamvr", 2 "meta", 3 "system", 0 (automatic) for anything else.
int parseVrRuntime(std::string_view text);

struct GameIni {
    std::string title; // the game's name when missing or empty
    int window = 0;    // 0 maximised, 1 borderless full screen, 2 window, 3 borderless window
    int width = 0;     // 0..16384
    int height = 0;    // 0..16384
    bool showFps = false;
    bool showEngineLoading = false;
    bool vr = false;
    int vrRuntime = 0;
    bool vrMono = false;
    bool graphicsLock = false;
    bool mods = false;
    std::optional<std::uint32_t> steamAppId; // none: Steam is not started; not a number: 0
    std::string scene;                       // below the project's Assets folder; empty: default
};

// All keys of `file`, with the defaults for missing or unreadable ones.
GameIni readGameIni(const std::filesystem::path& file, std::string_view gameName);

// QUORLAN_PERF_LOG: on when set, not empty and not starting with '0'.
bool perfLogRequested();

} // namespace quorlan::player
