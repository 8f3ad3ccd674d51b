#include "player/Entry.h"

#include <string_view>
#include <system_error>

namespace quorlan::player {

std::filesystem::path junitReportPath;
std::atomic<bool> runTestsFlag{false};
std::atomic<int> testStatus{-1};

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--junit") {
            if (i + 1 >= argc) {
                continue;
            }
            std::filesystem::path path = argv[++i];
            std::error_code ec;
            std::filesystem::path absolute = std::filesystem::absolute(path, ec);
            options.junitReportPath = ec ? path : absolute;
        } else if (arg == "--run-tests") {
            options.runTests = true;
        }
    }
    return options;
}

int playerMain(int argc, const char* const* argv, int (*run)()) {
    CommandLine options = parseCommandLine(argc, argv);
    junitReportPath = options.junitReportPath;
    runTestsFlag.store(options.runTests, std::memory_order_relaxed);
    int result = run();
    if (!options.runTests) {
        return result;
    }
    int status = testStatus.load(std::memory_order_acquire);
    return status < 0 ? 3 : status;
}

} // namespace quorlan::player
