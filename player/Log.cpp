#include "player/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quorlan::player {
namespace {

int gConsoleOut = STDOUT_FILENO;
int gConsoleErr = STDERR_FILENO;
bool gRedirected = false;

} // namespace

bool openLogFile(const std::filesystem::path& path) {
    if (gRedirected) {
        return true;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    int consoleOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int consoleErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) {
        // Undo a half redirection so output keeps going where it went before.
        if (consoleOut >= 0) {
            dup2(consoleOut, STDOUT_FILENO);
        }
        if (consoleErr >= 0) {
            dup2(consoleErr, STDERR_FILENO);
        }
        close(fd);
        return false;
    }
    close(fd);
    gConsoleOut = consoleOut >= 0 ? consoleOut : STDOUT_FILENO;
    gConsoleErr = consoleErr >= 0 ? consoleErr : STDERR_FILENO;
    // A file makes stdout fully buffered; lines from several threads must land whole and in order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gRedirected = true;
    return true;
}

void logLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logErrorLine(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool logRedirected() {
    return gRedirected;
}

int consoleOutput() {
    return gConsoleOut;
}

int consoleError() {
    return gConsoleErr;
}

} // namespace quorlan::player
