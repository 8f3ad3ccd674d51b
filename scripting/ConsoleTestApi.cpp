// The developer console and the Test area of the script API, with the native test host.
#include "scripting/Console.h"
#include "scripting/NativeApis.h"
#include "scripting/TestApi.h"

namespace quorlan::scripting::native {

namespace {

using api::Value;

// The arguments from `first` on, each in its text form, joined by one blank.
std::string joinArgs(const api::Call& call, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < call.args.size(); ++i) {
        if (i > first) {
            text += ' ';
        }
        text += call.args[i].toString();
    }
    return text;
}

} // namespace

void registerConsole(Impl& impl) {
    auto variables = std::make_shared<ConsoleVariables>();
    impl.console = [&impl, variables](const std::string& input, std::string* output, ecs::World*) {
        return runConsoleText(impl.api, *variables, input, output);
    };
    impl.addStopHook([variables](bool) { variables->clear(); });
}

void registerTestApi(Impl& impl) {
    auto state = std::make_shared<TestState>(impl);
    impl.tests = std::make_shared<NativeTestHost>(state);
    impl.addStartHook([state] {
        state->resetCases();
        state->file.clear();
        state->testClass = "QuorlanTests";
    });

    impl.api.add("Test.begin",
                 [state](const api::Call& call) {
                     state->beginCase(call.string(0), call.stringOr(1, ""));
                     return Value();
                 },
                 {"\"nombre\", archivo", "empieza un caso de prueba (termina el anterior)", ""});
    impl.api.add(
        "Test.check",
        [state](const api::Call& call) {
            const Value& ok = call.arg(0);
            if (state->cases.empty() || !state->cases.back().running) {
                state->beginCase("(sin caso)", "");
            }
            TestCase& current = state->cases.back();
            current.assertions += 1;
            if (!ok.isNil() && !(ok.kind == Value::Kind::Bool && ok.number == 0)) {
                return Value(true);
            }
            std::string message = joinArgs(call, 1);
            if (message.empty()) {
                message = "comprobacion fallida";
            }
            if (current.failures++ == 0) {
                current.failure = message;
            }
            current.messages.push_back(message);
            state->owner.log(kLogWarning, "[Test] " + current.name + ": " + message);
            return Value(false);
        },
        {"ok, \"mensaje\"", "una comprobacion del caso (false = fallo con ese mensaje)", "bool"});
    impl.api.add("Test.finish",
                 [state](const api::Call&) {
                     if (state->cases.empty() || !state->cases.back().running) {
                         return Value();
                     }
                     state->closeRunningCase();
                     return Value(state->cases.back().failures == 0);
                 },
                 {"", "termina el caso (true si fue bien)", "bool"});
    impl.api.add("Test.done",
                 [state](const api::Call&) {
                     state->closeRunningCase();
                     if (!state->done) {
                         const std::int32_t passed = state->passedCount();
                         const auto failed =
                             static_cast<std::int32_t>(state->cases.size()) - passed;
                         state->owner.log(kLogInfo, "[Test] " + std::to_string(passed) + " bien, " +
                                                        std::to_string(failed) + " mal");
                         state->done = true;
                     }
                     return Value();
                 },
                 {"", "ya terminaron todos los casos", ""});
    impl.api.add("Test.log",
                 [state](const api::Call& call) {
                     const std::string text = joinArgs(call, 0);
                     if (!state->cases.empty()) {
                         state->cases.back().messages.push_back(text);
                     }
                     state->owner.log(kLogInfo, "[Test] " + text);
                     return Value();
                 },
                 {"\"texto\"", "una linea en la salida del caso", ""});
    impl.api.add("Test.results", [state](const api::Call&) { return state->resultsValue(); },
                 {"",
                  "{done, passed, failed, cases = {name, passed, assertions, failures, messages, "
                  "seconds}}",
                  "objeto"});
}

} // namespace quorlan::scripting::native
