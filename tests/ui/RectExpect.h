// Rectangle comparison shared by the layout tests.
#pragma once

#include "ui/Components.h"

#include <gtest/gtest.h>

namespace quorlan::ui::test {

inline void expectRect(const Rect& got, const Rect& want, const char* name) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << name;
    EXPECT_NEAR(got.y, want.y, 1e-3) << name;
    EXPECT_NEAR(got.w, want.w, 1e-3) << name;
    EXPECT_NEAR(got.h, want.h, 1e-3) << name;
}

} // namespace quorlan::ui::test
