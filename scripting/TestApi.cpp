#include "scripting/TestApi.h"

#include <nlohmann/json.hpp>

namespace quorlan::scripting {

namespace {

using api::Value;

// Compact JSON with sorted keys; texts from scripts that are not UTF-8 are replaced, so the reply
// always parses.
std::string jsonText(TestState& state, const Value& value) {
    return state.owner.api.toJson(value, 0).dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace);
}

Value textList(const std::vector<std::string>& texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (const std::string& text : texts) {
        items.emplace_back(text);
    }
    return Value::makeList(std::move(items));
}

Value logLines(const TestState& state) {
    std::vector<std::string> lines;
    for (const TestCase& c : state.cases) {
        for (const std::string& message : c.messages) {
            lines.push_back(c.name + ": " + message);
        }
    }
    return textList(lines);
}

std::int32_t assertionTotal(const TestState& state) {
    std::int32_t total = 0;
    for (const TestCase& c : state.cases) {
        total += c.assertions;
    }
    return total;
}

} // namespace

void TestState::closeRunningCase() {
    if (!cases.empty() && cases.back().running) {
        cases.back().running = false;
        cases.back().seconds = owner.time - cases.back().start;
    }
}

void TestState::beginCase(std::string name, std::string caseFile) {
    closeRunningCase();
    TestCase c;
    c.name = std::move(name);
    c.file = std::move(caseFile);
    c.start = owner.time;
    c.running = true;
    cases.push_back(std::move(c));
}

void TestState::resetCases() {
    cases.clear();
    done = false;
    aborted = false;
    elapsed = 0;
}

std::int32_t TestState::passedCount() const {
    std::int32_t passed = 0;
    for (const TestCase& c : cases) {
        passed += c.failures == 0 ? 1 : 0;
    }
    return passed;
}

std::string TestState::firstFailure() const {
    for (const TestCase& c : cases) {
        if (c.failures > 0) {
            return c.name + ": " + c.failure;
        }
    }
    return {};
}

Value TestState::casesValue() const {
    std::vector<Value> items;
    for (const TestCase& c : cases) {
        Value item = Value::makeObject();
        item.set("name", Value(c.name));
        if (!c.file.empty()) {
            item.set("file", Value(c.file));
        }
        item.set("passed", Value(c.failures == 0));
        item.set("assertions", Value(c.assertions));
        item.set("failures", Value(c.failures));
        item.set("messages", textList(c.messages));
        item.set("seconds", Value(c.running ? owner.time - c.start : c.seconds));
        item.set("failure", Value(c.failure));
        items.push_back(std::move(item));
    }
    return Value::makeList(std::move(items));
}

Value TestState::resultsValue() const {
    const std::int32_t passed = passedCount();
    Value results = Value::makeObject();
    results.set("done", Value(done));
    results.set("passed", Value(passed));
    results.set("failed", Value(static_cast<std::int32_t>(cases.size()) - passed));
    results.set("cases", casesValue());
    return results;
}

bool NativeTestHost::run(const std::string& target, std::string* error) {
    TestState& state = *state_;
    if (!state.owner.running) {
        if (error != nullptr) {
            *error = "no hay Play";
        }
        return false;
    }
    if (target.empty()) {
        state.file.clear();
        return true;
    }
    const std::size_t slash = target.find_last_of("/\\");
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
        name.resize(colon);
    }
    const bool hasExtension =
        name.size() >= 2 && name != ".." && name.find('.', 1) != std::string::npos;
    if (!hasExtension) {
        state.testClass = target;
        return true;
    }
    const std::filesystem::path given(target);
    const std::filesystem::path path =
        given.is_absolute() ? given : state.owner.projectRoot / given;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (error != nullptr) {
            *error = "no existe " + target;
        }
        return false;
    }
    state.file = target;
    return true;
}

std::string NativeTestHost::command(const std::string& command, const std::string&) {
    TestState& state = *state_;
    std::string name = command;
    if (name.starts_with("__quorlan_test_")) {
        name.erase(0, std::string_view("__quorlan_test_").size());
        if (name.starts_with("__quorlan_scene_")) {
            name.erase(0, std::string_view("__quorlan_scene_").size());
        }
    } else if (name.starts_with("__quorlan_scene_")) {
        name.erase(0, std::string_view("__quorlan_scene_").size());
    }
    if (name == "results") {
        return jsonText(state, state.resultsValue());
    }
    if (name == "list" || name == "cases") {
        return jsonText(state, state.casesValue());
    }
    if (name == "done") {
        return state.done ? "true" : "false";
    }
    if (name == "file") {
        return state.file;
    }
    if (name == "class") {
        return state.testClass;
    }
    if (name == "run_edit") {
        return "[]";
    }
    if (name == "begin") {
        state.resetCases();
        return "ok";
    }
    if (name == "abort") {
        state.aborted = true;
        return {};
    }
    if (name == "reset" || name == "reset_cases") {
        state.resetCases();
        return {};
    }
    if (name == "status") {
        Value status = Value::makeObject();
        const bool allPassed = state.passedCount() == static_cast<std::int32_t>(state.cases.size());
        status.set("result", Value(!state.done ? "" : (allPassed ? "passed" : "failed")));
        status.set("message", Value(state.firstFailure()));
        status.set("assertions", Value(assertionTotal(state)));
        status.set("failures",
                   Value(static_cast<std::int32_t>(state.cases.size()) - state.passedCount()));
        status.set("log", logLines(state));
        return jsonText(state, status);
    }
    return {};
}

std::string NativeTestHost::poll(float dt) {
    TestState& state = *state_;
    state.elapsed += dt;
    std::string runState = "running";
    std::string message;
    if (state.aborted) {
        runState = "failed";
        message = "cancelada";
    } else if (state.done) {
        message = state.firstFailure();
        runState = message.empty() ? "passed" : "failed";
    }
    const std::int32_t passed = state.passedCount();
    Value reply = Value::makeObject();
    reply.set("state", Value(runState));
    reply.set("message", Value(message));
    reply.set("assertions", Value(assertionTotal(state)));
    reply.set("passed", Value(passed));
    reply.set("failed", Value(static_cast<std::int32_t>(state.cases.size()) - passed));
    reply.set("cases", state.casesValue());
    reply.set("log", logLines(state));
    reply.set("elapsed", Value(state.elapsed));
    return jsonText(state, reply);
}

} // namespace quorlan::scripting
