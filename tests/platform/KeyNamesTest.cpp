#include "platform/KeyNames.h"

#include <gtest/gtest.h>

namespace quorlan::platform {
namespace {

TEST(KeyNames, TableNamesExactly103Keys) {
    int named = 0;
    for (int key = 0; key < 65536; ++key) {
        named += keyName(static_cast<std::uint16_t>(key)) != "Unknown" ? 1 : 0;
    }
    EXPECT_EQ(named, 103);
}

TEST(KeyNames, NamesOfCodes) {
    struct Case {
        std::uint16_t key;
        const char* name;
    };
    const Case cases[] = {
        {8, "Backspace"},    {13, "Enter"},      {27, "Escape"},    {48, "0"},
        {57, "9"},           {65, "A"},          {90, "Z"},         {96, "Keypad0"},
        {106, "Keypad*"},    {111, "Keypad/"},   {112, "F1"},       {123, "F12"},
        {124, "Unknown"},    {160, "LeftShift"}, {165, "RightAlt"}, {186, ";"},
        {192, "`"},          {220, "\\"},        {222, "'"},        {0x10, "Unknown"},
        {0x11, "Unknown"},   {0x12, "Unknown"},  {7, "Unknown"},    {223, "Unknown"},
        {0x1234, "Unknown"}, {108, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyName(c.key), c.name) << c.key;
    }
}

TEST(KeyNames, ParsesNamesAndAliases) {
    struct Case {
        const char* text;
        std::uint16_t key;
    };
    const Case cases[] = {
        {"SHIFT", 160},    {"leftshift", 160}, {"Return", 13}, {"enter", 13}, {"Keypad*", 106},
        {"", 0},           {"unknown", 0},     {"alt", 164},   {"ESC", 27},   {"ctrl", 162},
        {"control", 162},  {"space", 32},      {"f12", 123},   {"a", 65},     {"\\", 220},
        {"RightAlt", 165}, {"Shift ", 0},      {"mouse0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseKeyName(c.text), c.key) << '"' << c.text << '"';
    }
}

TEST(KeyNames, EveryNameParsesBackToItsCode) {
    for (int key = 1; key < 256; ++key) {
        const std::string_view name = keyName(static_cast<std::uint16_t>(key));
        if (name != "Unknown") {
            EXPECT_EQ(parseKeyName(name), key) << name;
        }
    }
}

TEST(KeyNames, PadNames) {
    EXPECT_EQ(padButtonName(0), "a");
    EXPECT_EQ(padButtonName(6), "ls");
    EXPECT_EQ(padButtonName(13), "right");
    EXPECT_EQ(padButtonName(14), "unknown");
    EXPECT_EQ(padAxisName(0), "leftx");
    EXPECT_EQ(padAxisName(5), "rt");
    EXPECT_EQ(padAxisName(6), "unknown");
    EXPECT_EQ(padKindName(0), "unknown");
    EXPECT_EQ(padKindName(1), "xbox");
    EXPECT_EQ(padKindName(2), "playstation");
    EXPECT_EQ(padKindName(3), "nintendo");
    EXPECT_EQ(padKindName(4), "generic");
    EXPECT_EQ(padKindName(5), "unknown");
}

} // namespace
} // namespace quorlan::platform
