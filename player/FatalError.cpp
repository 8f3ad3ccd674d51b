#include "player/FatalError.h"

#include "platform/MessageBox.h"
#include "player/Entry.h"
#include "player/Log.h"

#include <unistd.h>

#include <cstdio>

namespace quorlan::player {
namespace {

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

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
        writeAll(consoleError(), line);
    }
}

void showCrashMessage(const char* title, const char* text) {
    if (!runTestsFlag.load(std::memory_order_relaxed)) {
        platform::showErrorMessageBox(title, text);
    }
}

} // namespace quorlan::player
