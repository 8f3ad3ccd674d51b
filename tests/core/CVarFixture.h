// Shared by the console variable tests. The registry is process-wide, so every test leaves it as
// it found it, and the fixture checks that nothing saved or kept is left behind.
#pragma once

#include "core/CVarRegistry.h"

#include <gtest/gtest.h>

namespace quorlan::cvar::test {

class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        registry.releaseScriptVars();
        registry.setCheatsAllowed(true);
        EXPECT_EQ(registry.toJson(), "{}") << "a test left values in the process-wide registry";
    }

    CVarRegistry& registry = CVarRegistry::instance();
};

// Drops the value kept for `name`: a variable of that name takes it as it registers.
inline void dropPending(const char* name) {
    CVar<std::string> sink(name, "", nullptr, 0);
}

} // namespace quorlan::cvar::test
