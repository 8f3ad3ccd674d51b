#include "platform/GraphicsStartup.h"

#include "platform/GraphicsRenderer.h"
#include "platform/QualityTables.h"
#include "platform/detail/SettingsText.h"

#include <cstdio>

namespace quorlan::platform {
namespace {

// The PC adaptation and the tier's switch-offs; run again for an old user file.
void adaptToThisPc(GraphicsRenderer& renderer, bool locked, int refreshHz) {
    const int tier = renderer.hardwareTier();
    renderer.applyGraphicsSettings(GraphicsSettings::adaptToPc(
        renderer.graphicsSettings(), tier, static_cast<float>(refreshHz), locked));
    if (tier >= 2 || locked) {
        return;
    }
    setRayTracing(renderer, false);
    if (tier == 0) {
        RendererSwitches& switches = renderer.switches();
        if (switches.reflectionProbe) {
            renderer.resetGovernor();
        }
        switches.reflectionProbe = false;
    }
}

std::string sizeOrAuto(int value) {
    return value < 1 ? "auto" : std::to_string(value);
}

std::string summaryLine(const GraphicsRenderer& renderer, bool locked, int refreshHz,
                        int userVersion) {
    const GraphicsSettings& s = renderer.graphicsSettings();
    const RendererSwitches& sw = renderer.switches();
    std::string line = "[Rendimiento] Ajustes del juego: ";
    line += locked ? "los del proyecto tal cual (graphics_lock=1)" : "adaptados a este PC";
    line += " (gama ";
    line += gfx::qualityLevelName(renderer.hardwareTier());
    line += ", pantalla " + (refreshHz > 0 ? std::to_string(refreshHz) : std::string("?")) + " Hz";
    line += ", ini del jugador " +
            (userVersion > 0 ? "v" + std::to_string(userVersion) : std::string("no"));
    line += "): presupuesto ";
    line += s.adaptive ? "activo" : "apagado";
    line += ", objetivo " + detail::formatFloat(s.targetFps) + " FPS, sombras " +
            sizeOrAuto(s.shadowResolution) + ", texturas " + sizeOrAuto(s.textureMaxSize) +
            ", filtrado " + sizeOrAuto(s.textureFiltering) + ", trazado de rayos ";
    line += renderer.rayTracingSupported() && sw.rayTracing ? "encendido" : "apagado";
    line += ", sonda ";
    line += sw.reflectionProbe ? "encendida" : "apagada";
    return line;
}

} // namespace

StartupWindow startupWindow(int gameMode, int gameWidth, int gameHeight,
                            const std::filesystem::path& userFile) {
    StartupWindow window{gameMode, gameWidth, gameHeight};
    GraphicsSettings::readWindowKeys(userFile, window.mode, window.width, window.height);
    if (window.width < 320) {
        window.width = 1600;
    }
    if (window.height < 240) {
        window.height = 900;
    }
    return window;
}

StartupGraphics applyStartupGraphics(GraphicsRenderer& renderer,
                                     const std::filesystem::path& projectFile,
                                     const std::filesystem::path& userFile, bool locked,
                                     int refreshHz) {
    const int refresh = refreshHz > 1 ? refreshHz : 0;
    GraphicsSettings::apply(renderer, projectFile, false);
    adaptToThisPc(renderer, locked, refresh);
    StartupGraphics result;
    result.userVersion = GraphicsSettings::apply(renderer, userFile, true);
    // A version-1 file predates the adaptation; a current one holds the player's own choices.
    if (result.userVersion == 1) {
        adaptToThisPc(renderer, locked, refresh);
    }
    result.summary = summaryLine(renderer, locked, refresh, result.userVersion);
    std::printf("%s\n", result.summary.c_str());
    std::fflush(stdout);
    return result;
}

editor::RendererGraphicsHost::SaveProcedure
makeSaveProcedure(std::filesystem::path userFile, const GraphicsRenderer& renderer,
                  const editor::RendererGraphicsHost& host) {
    return [userFile = std::move(userFile), &renderer, &host](std::string& error) {
        const WindowKeys window{host.windowMode(), host.windowWidth(), host.windowHeight(),
                                host.fpsLimit()};
        if (!writeUserGraphicsFile(userFile, renderer, window)) {
            error = "no se pudo escribir " + userFile.string();
            return false;
        }
        return true;
    };
}

} // namespace quorlan::platform
