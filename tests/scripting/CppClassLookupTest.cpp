// Lookups over the class list and a component's stored values.
#include "scripting/CppClassInfo.h"
#include "scripting/CppScript.h"

#include <gtest/gtest.h>

namespace quorlan::scripting {
namespace {

// Puts the list back as it was when the test ends.
struct ClassList {
    std::vector<CppClassInfo> saved = cppClassList();
    explicit ClassList(std::vector<CppClassInfo> classes) { cppClassList() = std::move(classes); }
    ~ClassList() { cppClassList() = std::move(saved); }
};

std::vector<std::string> namesOf(const std::vector<const CppClassInfo*>& found) {
    std::vector<std::string> out;
    for (const CppClassInfo* info : found) {
        out.push_back(info->className);
    }
    return out;
}

TEST(CppClassLookup, ClassesByFileFoldOnlyAsciiLetters) {
    {
        ClassList empty({});
        EXPECT_TRUE(findCppClassesByFile("Scripts/Player.cpp").empty());
    }
    ClassList list({{"A", "Scripts/Player.cpp", {}},
                    {"Sin", "", {}},
                    {"B", "Scripts/Player.cpp", {}},
                    {"Acento", "Scripts/árbol.cpp", {}},
                    {"C", "Scripts/Player.cpp", {}}});
    struct Case {
        const char* file;
        std::vector<std::string> classes;
    };
    const std::vector<Case> cases = {
        {"Scripts/Player.cpp", {"A", "B", "C"}},
        {"scripts/player.cpp", {"A", "B", "C"}},
        {"SCRIPTS/PLAYER.CPP", {"A", "B", "C"}},
        {"Scripts\\Player.cpp", {}},
        {"Scripts/Player.cpp ", {}},
        {"Scripts/Árbol.cpp", {}},
        {"Scripts/árbol.cpp", {"Acento"}},
        {"", {"Sin"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(findCppClassesByFile(c.file)), c.classes) << c.file;
    }
}

TEST(CppClassLookup, ValuesAreFoundByTheirExactName) {
    CppScript script;
    EXPECT_EQ(script.findValue("Speed"), nullptr);
    script.values = {{"speed", "1"}, {"Speed", "2"}, {"Speed", "3"}, {"", "4"}};
    ASSERT_NE(script.findValue("Speed"), nullptr);
    EXPECT_EQ(script.findValue("Speed")->second, "2");
    EXPECT_EQ(script.findValue("speed")->second, "1");
    EXPECT_EQ(script.findValue("")->second, "4");
    EXPECT_EQ(script.findValue("SPEED"), nullptr);
}

} // namespace
} // namespace quorlan::scripting
