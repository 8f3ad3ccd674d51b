// Helpers shared by the scene, entity list and loader tests: capturing the lines a reader writes
// to standard error, and small worlds to write.
#pragma once

#include "ecs/World.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quorlan::ecs::test {

// The lines written to standard error while `body` runs.
template <class F> std::vector<std::string> stderrLines(F&& body) {
    ::testing::internal::CaptureStderr();
    body();
    std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> rootNames(World& world) {
    std::vector<std::string> names;
    for (EntityId id : world.roots()) {
        names.push_back(Entity{id, &world}.name());
    }
    return names;
}

inline std::string uuidText(int n) {
    char text[37];
    std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-%012x", n);
    return text;
}

} // namespace quorlan::ecs::test
