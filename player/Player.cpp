#include "player/Player.h"

#include "assets/Localization.h"
#include "assets/ModManager.h"
#include "assets/Project.h"
#include "audio/AudioSystem.h"
#include "core/CrashHandler.h"
#include "core/Folders.h"
#include "player/ComponentRegistration.h"
#include "player/FatalError.h"
#include "player/GameFolder.h"
#include "player/GameIni.h"
#include "player/Log.h"
#include "scripting/ScriptSystem.h"
#include "ui/Draw.h"
#include "ui/UiSystem.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quorlan::player {
namespace {

void logLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int startAndRun() {
    GameFolder folder = gameFolderFor(core::programPath());
    crash::install(folder.gameName);
    crash::setMessageHook(showCrashMessage);

    std::filesystem::path logPath = logFilePathFor(folder.gameName);
    openLogFile(logPath);
    crash::setLogFilePath(logPath);

    GameIni ini = readGameIni(folder.gameFolder / "game.ini", folder.gameName);

    std::error_code ec;
    if (!std::filesystem::is_directory(folder.gameFolder, ec)) {
        showFatalError("No se encontro el juego (carpeta Game).");
        return 1;
    }

    // Before any scene, prefab or save is read.
    registerEngineComponents();
    // One UI for the whole run; its per-frame calls come with the main loop.
    auto uiSystem = std::make_unique<ui::UiSystem>();

    // The game folder is the project; a game shipped without a project file still has its
    // Assets and ProjectSettings there.
    project::Project gameProject;
    if (std::optional<project::Project> found = project::Project::read(folder.gameFolder)) {
        gameProject = std::move(*found);
    } else {
        gameProject.name = folder.gameName;
        gameProject.root = folder.gameFolder;
    }

    // After physics, whose ray casts its occlusion query will use once physics runs.
    std::unique_ptr<audio::AudioSystem> audio = audio::AudioSystem::create();
    audio->setAssetRoot(folder.gameFolder / "Assets");

    // After audio and video; stopped first at shutdown.
    auto scripts = std::make_unique<scripting::ScriptSystem>();
    scripts->setProjectRoot(gameProject.root);
    scripts->setDataPacksJournal(gameProject.libraryDir() / "DataPacks.journal");
    scripts->setAudio(audio.get());

    const mods::ModPaths modPaths = mods::modPathsFor(folder.programFolder, folder.gameName);
    mods::ModManager modManager;
    mods::startMods(modManager, ini.mods, gameProject.assetsDir(), modPaths);
    std::string localizationError;
    if (!loc::Localization::instance().load(gameProject.settingsDir() / "Localization",
                                            &localizationError)) {
        std::fprintf(stderr, "[Localizacion] %s\n", localizationError.c_str());
        std::fflush(stderr);
    }
    // Text components show the current language; a missing key stands for itself.
    ui::setLocalizedTextLookup(
        [](const std::string& key) { return loc::Localization::instance().get(key); });
    scripts->setPrefsPath(prefsFilePathFor(folder.gameName));
    scripts->setSavesFolder(core::engineDataDir("Saves") / folder.gameName);

    logLine("[Juego] Cerrando...");
    scripts->stop();
    scripts->unmountDataPacks();
    scripts->shutdownNetwork();
    audio.reset(); // after video, before physics
    mods::stopMods(modManager, gameProject.assetsDir(), modPaths);
    uiSystem.reset();
    scripts.reset();
    logLine("[Juego] Cerrado");
    return 0;
}

} // namespace

int runPlayer() {
    try {
        return startAndRun();
    } catch (const std::exception& e) {
        std::string text = e.what();
        std::fprintf(stderr, "[Juego] Error: %s\n", text.c_str());
        std::fflush(stderr);
        if (text.find("OutOfDeviceMemory") != std::string::npos ||
            text.find("OutOfHostMemory") != std::string::npos) {
            text = "La tarjeta grafica se quedo sin memoria de video al cargar la escena.\n\nLa "
                   "escena tiene demasiados modelos o texturas para esta GPU. Prueba a bajar la "
                   "resolucion de las texturas, usar menos modelos de alta resolucion (escaneos) o "
                   "partir la escena.\n\nDetalle: " +
                   std::string(e.what());
        }
        showFatalError(text);
        return 1;
    }
}

} // namespace quorlan::player
