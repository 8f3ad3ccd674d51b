// How the player's start-up settles the graphics settings: the window's mode and size from the
// game and the user's file, then, once the renderer knows its hardware tier, the project's
// "Graphics.ini", the adaptation to this PC, the tier's switch-offs and the user's file; and the
// save procedure that the settings host calls.
#pragma once

#include "platform/RendererGraphicsHost.h"

#include <filesystem>
#include <string>

namespace quorlan::platform {

class GraphicsRenderer;

struct StartupWindow {
    int mode = 0;
    int width = 0;
    int height = 0;
};

// The game's own window mode and size, overridden by the user's file where it has valid keys;
// widths below 320 become 1600 and heights below 240 become 900.
StartupWindow startupWindow(int gameMode, int gameWidth, int gameHeight,
                            const std::filesystem::path& userFile);

struct StartupGraphics {
    int userVersion = 0; // 0 without a user file
    std::string summary; // the line written to standard output, without its line end
};

// Applies the project's file, adapts to the PC (unless locked), switches off what the tier cannot
// afford, applies the user's file and, for a version-1 user file, adapts again. refreshHz is the
// monitor's refresh rate or 0. Writes the summary line to standard output.
StartupGraphics applyStartupGraphics(GraphicsRenderer& renderer,
                                     const std::filesystem::path& projectFile,
                                     const std::filesystem::path& userFile, bool locked,
                                     int refreshHz);

// The settings host's save procedure: the renderer's settings and the host's window state and
// cap, written to the user's file. Both objects must outlive the procedure; the host may be the
// one being constructed with it, since the procedure only reads it when called.
editor::RendererGraphicsHost::SaveProcedure
makeSaveProcedure(std::filesystem::path userFile, const GraphicsRenderer& renderer,
                  const editor::RendererGraphicsHost& host);

} // namespace quorlan::platform
