// Sets a console variable for the life of one test and puts its old value back afterwards.
#pragma once

#include "core/CVarRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlan::test {

class ScopedCVar {
public:
    ScopedCVar(const char* name, const char* value) : name_(name) {
        cvar::CVarBase* var = cvar::CVarRegistry::instance().find(name);
        EXPECT_NE(var, nullptr) << name;
        if (var != nullptr) {
            previous_ = var->valueText();
            EXPECT_TRUE(var->setFromText(value));
        }
    }
    ~ScopedCVar() {
        if (cvar::CVarBase* var = cvar::CVarRegistry::instance().find(name_)) {
            var->setFromText(previous_);
        }
    }
    ScopedCVar(const ScopedCVar&) = delete;
    ScopedCVar& operator=(const ScopedCVar&) = delete;

private:
    const char* name_;
    std::string previous_;
};

} // namespace quorlan::test
