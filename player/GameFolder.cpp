#include "player/GameFolder.h"

#include "core/Folders.h"

namespace quorlan::player {

GameFolder gameFolderFor(const std::filesystem::path& programPath) {
    GameFolder folder;
    folder.programPath = programPath;
    folder.programFolder = programPath.parent_path();
    folder.gameFolder = folder.programFolder / "Game";
    folder.gameName = programPath.filename().string();
    return folder;
}

std::filesystem::path logFilePathFor(const std::string& gameName) {
    return core::engineDataDir("Logs") / (gameName + ".log");
}

std::filesystem::path prefsFilePathFor(const std::string& gameName) {
    return core::engineDataDir("Saves") / (gameName + ".prefs");
}

} // namespace quorlan::player
