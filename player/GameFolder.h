// Everything the player finds from its own file: the folder it lies in, the Game folder beside
// it and the game's name, which is the program's whole file name.
#pragma once

#include <filesystem>
#include <string>

namespace quorlan::player {

struct GameFolder {
    std::filesystem::path programPath;
    std::filesystem::path programFolder;
    std::filesystem::path gameFolder; // programFolder / "Game"
    std::string gameName;
};

GameFolder gameFolderFor(const std::filesystem::path& programPath);

// engineDataDir("Logs") / <game name>.log
std::filesystem::path logFilePathFor(const std::string& gameName);

// The scripts' preferences: engineDataDir("Saves") / <game name>.prefs
std::filesystem::path prefsFilePathFor(const std::string& gameName);

} // namespace quorlan::player
