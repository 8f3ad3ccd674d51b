// The per-game log file: standard output and error of the whole process go into it, and the
// console the player was started from stays reachable for the lines that must be seen there too.
#pragma once

#include <filesystem>
#include <string>

namespace quorlan::player {

// Creates (replacing) the log file and redirects standard output and error into it, line by
// line. False, with nothing redirected, when the file cannot be created. Once per process.
bool openLogFile(const std::filesystem::path& path);

// One whole line (a line end is added) on standard output or standard error, flushed at once so
// that lines of several threads land whole and in order.
void logLine(const std::string& line);
void logErrorLine(const std::string& line);

// Whether the streams now go to the log file.
bool logRedirected();

// The descriptors of the standard output and error the process was started with (the console or
// whatever the parent gave); the current ones when nothing was redirected.
int consoleOutput();
int consoleError();

} // namespace quorlan::player
