#include "platform/InputActions.h"

#include "platform/DefaultActionSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorlan::input {
namespace {

using Names = std::vector<std::string>;

// The built-in set installed and play started, as the script system leaves it.
InputActions playing() {
    InputActions actions;
    actions.initialize(defaultActionSet());
    actions.resetForPlay();
    return actions;
}

std::vector<std::string> keysOf(const InputActions& actions, const char* action) {
    std::vector<std::string> keys;
    for (const Binding& binding : actions.bindingsOf(action)) {
        keys.push_back(binding.key);
    }
    return keys;
}

TEST(MappingContexts, EvaluationOrder) {
    InputActions actions = playing();
    EXPECT_EQ(actions.mappingContexts(), Names{"Default"});
    ASSERT_TRUE(actions.addMappingContext("Vuelo")); // its own priority, 1
    EXPECT_EQ(actions.mappingContexts(), (Names{"Vuelo", "Default"}));
    ASSERT_TRUE(actions.addMappingContext("Default", 5));
    EXPECT_EQ(actions.mappingContexts(), (Names{"Default", "Vuelo"}));
    ASSERT_TRUE(actions.addMappingContext("Vuelo", 5)); // equal priority: newest first
    EXPECT_EQ(actions.mappingContexts(), (Names{"Vuelo", "Default"}));
    ASSERT_TRUE(actions.addMappingContext("Default", 5));
    EXPECT_EQ(actions.mappingContexts(), (Names{"Default", "Vuelo"}));
}

TEST(MappingContexts, NamesIgnoreCaseAndUnknownNamesChangeNothing) {
    InputActions actions = playing();
    ASSERT_TRUE(actions.addMappingContext("vUELO"));
    EXPECT_EQ(actions.mappingContexts(), (Names{"Vuelo", "Default"})); // as written in the set
    EXPECT_TRUE(actions.hasMappingContext("VUELO"));

    EXPECT_FALSE(actions.addMappingContext("Menu"));
    EXPECT_FALSE(actions.addMappingContext("Menu", 3));
    EXPECT_EQ(actions.mappingContexts(), (Names{"Vuelo", "Default"}));

    actions.removeMappingContext("default");
    EXPECT_EQ(actions.mappingContexts(), Names{"Vuelo"});
    actions.removeMappingContext("Menu"); // not active: nothing happens
    actions.clearMappingContexts();
    EXPECT_TRUE(actions.mappingContexts().empty());
    EXPECT_FALSE(actions.hasMappingContext("Vuelo"));
}

TEST(MappingContexts, ResetForPlaySwitchesOnTheStartContexts) {
    InputActions actions = playing();
    actions.clearMappingContexts();
    actions.addMappingContext("Vuelo");
    actions.resetForPlay();
    EXPECT_EQ(actions.mappingContexts(), Names{"Default"});
}

TEST(MappingContexts, RebindCountsOnlyThatActionsMappings) {
    InputActions actions = playing();
    EXPECT_EQ(keysOf(actions, "Move")[2], "D");
    ASSERT_TRUE(actions.rebindKey("Default", "Move", 2, "I"));
    const std::vector<Binding> bindings = actions.bindingsOf("move");
    ASSERT_EQ(bindings.size(), 15u);
    EXPECT_EQ(bindings[2], (Binding{"Default", "I"}));
    EXPECT_EQ(actions.projectSet().contexts[0].mappings[2].key, "D"); // the project's stays

    EXPECT_TRUE(actions.rebindKey("Default", "Move", 14, "J"));
    EXPECT_FALSE(actions.rebindKey("Default", "Move", 15, "J")); // one past the last
    EXPECT_FALSE(actions.rebindKey("Default", "Move", -1, "J"));
    EXPECT_FALSE(actions.rebindKey("Menu", "Move", 0, "J"));
    EXPECT_FALSE(actions.rebindKey("Default", "Move", 0, "NoSuchKey"));
    EXPECT_EQ(keysOf(actions, "Move")[0], "W");

    ASSERT_TRUE(actions.rebindKey("default", "JUMP", 0, "space")); // the saved key stays as given
    EXPECT_EQ(actions.savedRebinds().back(), (SavedRebind{"Default", "Jump", 0, "space"}));
    EXPECT_EQ(actions.bindingsOf("Fly").front(), (Binding{"Vuelo", "W"})); // inactive contexts too
    EXPECT_TRUE(actions.bindingsOf("Nothing").empty());
}

TEST(MappingContexts, MappingsThePlayerMayNotChangeKeepTheirKey) {
    InputActionSet set = defaultActionSet();
    set.contexts[0].mappings[18].playerMappable = false; // Jump on Space
    InputActions actions;
    actions.initialize(set);
    EXPECT_FALSE(actions.rebindKey("Default", "Jump", 0, "F"));
    EXPECT_EQ(keysOf(actions, "Jump")[0], "Space");
    EXPECT_EQ(actions.saveBindings(), "[]");
}

TEST(MappingContexts, SavedBindingsText) {
    InputActions actions = playing();
    EXPECT_EQ(actions.saveBindings(), "[]");
    ASSERT_TRUE(actions.rebindKey("Default", "Jump", 0, "F"));
    EXPECT_EQ(actions.saveBindings(),
              R"([{"action":"Jump","context":"Default","index":0,"key":"F"}])");

    ASSERT_TRUE(actions.rebindKey("Default", "Fire", 0, "G"));
    ASSERT_TRUE(actions.rebindKey("Default", "Jump", 0, "H")); // same slot: one record, at the end
    EXPECT_EQ(actions.saveBindings(),
              R"([{"action":"Fire","context":"Default","index":0,"key":"G"},)"
              R"({"action":"Jump","context":"Default","index":0,"key":"H"}])");
}

TEST(MappingContexts, LoadingBindings) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> jumpKeys; // after loading
    };
    const Case cases[] = {
        {"empty object", "{}", {"Space", "Gamepad A", "XR Right Primary"}},
        {"not JSON", "[{", {"Space", "Gamepad A", "XR Right Primary"}},
        {"a failing element does not stop the others",
         R"([{"context":"Default","action":"Jump","index":0,"key":"F"},
             {"context":"Default","action":"Jump","index":1,"key":"NoSuchKey"},
             5,
             {"context":"Default","action":"Jump","index":2,"key":"G"}])",
         {"F", "Gamepad A", "G"}},
        {"a mistyped member ends the loading",
         R"([{"context":"Default","action":"Jump","index":0,"key":"F"},
             {"context":"Default","action":"Jump","index":"1","key":"H"},
             {"context":"Default","action":"Jump","index":2,"key":"G"}])",
         {"F", "Gamepad A", "XR Right Primary"}},
        {"defaults for missing members",
         R"([{"context":"Default","action":"Jump","key":"K"}])",
         {"K", "Gamepad A", "XR Right Primary"}},
    };
    for (const Case& c : cases) {
        InputActions actions = playing();
        actions.loadBindings(c.text);
        EXPECT_EQ(keysOf(actions, "Jump"), c.jumpKeys) << c.name;
    }
}

TEST(MappingContexts, ResetBindingsKeepsTheActiveContexts) {
    InputActions actions = playing();
    actions.addMappingContext("Vuelo");
    ASSERT_TRUE(actions.rebindKey("Vuelo", "Fly", 0, "I"));
    actions.resetBindings();
    EXPECT_EQ(keysOf(actions, "Fly")[0], "W");
    EXPECT_EQ(actions.saveBindings(), "[]");
    EXPECT_EQ(actions.mappingContexts(), (Names{"Vuelo", "Default"}));
}

// Play start as the script system does it, with a plain map for the preference store.
TEST(MappingContexts, PlayStartAppliesStoredBindingsThatStillFit) {
    std::map<std::string, std::string> preferences;
    {
        InputActions previousRun = playing();
        ASSERT_TRUE(previousRun.rebindKey("Default", "Jump", 0, "F"));
        ASSERT_TRUE(previousRun.rebindKey("Vuelo", "Fly", 0, "I"));
        preferences["__input_bindings"] = previousRun.saveBindings();
    }

    InputActionSet project = defaultActionSet();
    project.contexts.pop_back(); // this version of the game has no "Vuelo"
    InputActions actions;
    actions.initialize(project);
    if (auto stored = preferences.find("__input_bindings"); stored != preferences.end()) {
        actions.loadBindings(stored->second);
    }
    actions.resetForPlay();
    EXPECT_EQ(keysOf(actions, "Jump")[0], "F");
    EXPECT_EQ(actions.saveBindings(),
              R"([{"action":"Jump","context":"Default","index":0,"key":"F"}])");
}

TEST(MappingContexts, InstallingASetReappliesRebindingsAndDropsVanishedContexts) {
    InputActions actions = playing();
    actions.addMappingContext("Vuelo");
    ASSERT_TRUE(actions.rebindKey("Default", "Jump", 0, "F"));
    ASSERT_TRUE(actions.rebindKey("Vuelo", "Fly", 0, "I"));

    InputActionSet next = defaultActionSet();
    next.contexts.pop_back();
    actions.initialize(next);
    EXPECT_EQ(keysOf(actions, "Jump")[0], "F");
    EXPECT_EQ(actions.savedRebinds().size(), 1u);
    EXPECT_EQ(actions.mappingContexts(), Names{"Default"});

    // What the script system does while playing: switch the remembered contexts on again, last
    // first, each with its own priority; contexts of equal priority keep their order.
    InputActionSet twoEqual = defaultActionSet();
    twoEqual.contexts[1].priority = 0;
    actions.initialize(twoEqual);
    ASSERT_TRUE(actions.addMappingContext("Vuelo", 7)); // a script's own priority
    const Names remembered = actions.mappingContexts();
    ASSERT_EQ(remembered, (Names{"Vuelo", "Default"}));
    actions.initialize(twoEqual);
    actions.clearMappingContexts();
    for (auto name = remembered.rbegin(); name != remembered.rend(); ++name) {
        ASSERT_TRUE(actions.addMappingContext(*name));
    }
    EXPECT_EQ(actions.mappingContexts(), remembered);
}

} // namespace
} // namespace quorlan::input
