// Arbitrary text as a console input over a small native table: every answer is a flag and a
// text, never a crash, and a refused text runs nothing before its error.
// Fuzz areas: scripting
#include "fuzz/ScriptApiFixture.h"
#include "scripting/Console.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorlan::fuzz::Api api;
    quorlan::fuzz::fillApi(api);
    quorlan::scripting::ConsoleVariables variables;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string output;
    quorlan::scripting::runConsoleText(api, variables, input, &output);
    // Variables carry over: a second text reads what the first one left.
    quorlan::scripting::runConsoleText(api, variables, input, &output);
    return 0;
}
