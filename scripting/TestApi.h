// The test runner: the shared state that the Test.* functions fill while test scripts run, and
// the native test host through which the player's test mode starts a run, polls it every frame
// and reads its cases for the report.
#pragma once

#include "scripting/detail/ScriptSystemImpl.h"

#include <memory>
#include <string>
#include <vector>

namespace quorlan::scripting {

struct TestCase {
    std::string name;
    std::string file;
    std::int32_t assertions = 0;
    std::int32_t failures = 0;
    std::vector<std::string> messages;
    std::string failure; // the first failed check's message
    float start = 0;     // play time when the case began
    float seconds = 0;   // written when the case closes
    bool running = false;
};

struct TestState {
    explicit TestState(ScriptSystem::Impl& owner) : owner(owner) {}

    ScriptSystem::Impl& owner;
    std::vector<TestCase> cases;
    bool done = false;
    std::string file;
    std::string testClass = "QuorlanTests";
    bool aborted = false;
    float elapsed = 0;

    void closeRunningCase();
    void beginCase(std::string name, std::string file);
    // Every case removed; the target (file, class) stays.
    void resetCases();
    std::int32_t passedCount() const;
    // name + ": " + failure of the first failed case, or empty.
    std::string firstFailure() const;
    api::Value casesValue() const;
    api::Value resultsValue() const;
};

class NativeTestHost : public TestHost {
public:
    explicit NativeTestHost(std::shared_ptr<TestState> state) : state_(std::move(state)) {}
    bool run(const std::string& target, std::string* error) override;
    std::string command(const std::string& command, const std::string& argument) override;
    std::string poll(float dt) override;

private:
    std::shared_ptr<TestState> state_;
};

} // namespace quorlan::scripting
