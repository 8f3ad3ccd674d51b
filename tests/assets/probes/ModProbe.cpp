// A player's mod steps in a process of its own, so tests can kill it with SIGKILL after mounting
// and start it again, as a crash or `kill -9` would.
//   mod_probe <kill|stop> <program folder> <assets folder> <mods 0|1>
#include "assets/ModManager.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "uso: mod_probe <kill|stop> <programa> <assets> <0|1>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto paths = quorlan::mods::modPathsFor(argv[2], "ModGame");
    quorlan::mods::ModManager manager;
    quorlan::mods::startMods(manager, std::string(argv[4]) == "1", argv[3], paths);
    std::fflush(stdout);
    std::fflush(stderr);
    if (mode == "kill") {
        std::raise(SIGKILL);
    }
    quorlan::mods::stopMods(manager, argv[3], paths);
    return 0;
}
