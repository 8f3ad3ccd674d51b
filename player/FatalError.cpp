#include "player/FatalError.h"

#include "core/RawWrite.h"
#include "platform/MessageBox.h"
#include "player/Entry.h"
#include "player/Log.h"

#include <cstdio>

namespace quorlan::player {

void showFatalError(const std::string& text) {
    if (!runTestsFlag.load(std::memory_order_relaxed) &&
        platform::showErrorMessageBox("Quorlan", text)) {
        return;
    }
    std::string line = "[Juego] Error: " + text + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (logRedirected()) {
        core::writeAll(consoleError(), line);
    }
}

void showCrashMessage(const char* title, const char* text) {
    if (!runTestsFlag.load(std::memory_order_relaxed)) {
        platform::showErrorMessageBox(title, text);
    }
}

} // namespace quorlan::player
