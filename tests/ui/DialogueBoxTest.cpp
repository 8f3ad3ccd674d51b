#include "ui/DialogueBox.h"
#include "ecs/World.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

namespace quorlan::ui {
namespace {

class FakeRunner : public DialogueRunnerLink {
public:
    bool isRunning = true;
    int node = 0;
    std::string who = "Ana";
    std::string text = "Hola mundo";
    std::vector<DialogueChoiceView> options;
    float time = 0;
    bool reveal = false;
    int nextCalls = 0;
    std::vector<int> chosen;

    bool running() const override { return isRunning; }
    int currentNode() const override { return node; }
    const std::string& speaker() const override { return who; }
    const std::string& line() const override { return text; }
    const std::vector<DialogueChoiceView>& choices() const override { return options; }
    float lineTime() const override { return time; }
    bool revealAll() const override { return reveal; }
    void setRevealAll(bool r) override { reveal = r; }
    void next() override { ++nextCalls; }
    bool choose(int index) override {
        chosen.push_back(index);
        return options[static_cast<std::size_t>(index)].enabled;
    }
};

class DialogueBoxes : public ::testing::Test {
protected:
    FakeRunner runner;
    DialogueBox box;
    const Rect rect{100, 400, 600, 150};
    std::vector<UiDrawCmd> out;

    void SetUp() override {
        setActiveDialogueRunner([this] { return &runner; });
    }
    void TearDown() override { setActiveDialogueRunner({}); }
    bool draw(const UiInput& in, bool allowed = true) {
        out.clear();
        return drawDialogueBox(box, rect, 1, in, allowed, ecs::kNullEntity, out);
    }
    const UiDrawCmd* body() const {
        for (const UiDrawCmd& c : out) {
            if (c.kind == UiDrawKind::TextBlock && c.wrap) {
                return &c;
            }
        }
        return nullptr;
    }
};

TEST_F(DialogueBoxes, NothingWithoutARunningDialogue) {
    runner.isRunning = false;
    UiInput in;
    in.pointer = {200, 450};
    EXPECT_FALSE(draw(in));
    EXPECT_TRUE(out.empty());
}

TEST_F(DialogueBoxes, RevealsByCodePoints) {
    box.chars_per_second = 10;
    runner.text = "\xC3\xB1"
                  "abc";
    runner.time = 0.25f; // two characters
    draw({});
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->text, "\xC3\xB1"
                            "a");
}

TEST_F(DialogueBoxes, InputWhileRevealingOnlyCompletesTheLine) {
    box.chars_per_second = 10;
    struct Case {
        const char* name;
        UiInput input;
    };
    UiInput click;
    click.pointer = {200, 450};
    click.primaryReleased = true;
    UiInput enter;
    enter.enter = true;
    UiInput space;
    space.typedText = " ";
    UiInput digit;
    digit.typedText = "7";
    for (const Case& c : std::vector<Case>{{"click", click},
                                           {"enter", enter},
                                           {"space", space},
                                           {"digit beyond the choices", digit}}) {
        SCOPED_TRACE(c.name);
        runner.reveal = false;
        draw(c.input);
        EXPECT_TRUE(runner.reveal);
        EXPECT_EQ(runner.nextCalls, 0);
        EXPECT_TRUE(runner.chosen.empty());
    }
    UiInput zero;
    zero.typedText = "0";
    runner.reveal = false;
    draw(zero);
    EXPECT_FALSE(runner.reveal);
}

TEST_F(DialogueBoxes, ChoicesStandAboveThePanel) {
    box.chars_per_second = 0;
    runner.options = {{"Si", true}, {"No", false}, {"Tal vez", true}};
    UiInput over;
    const float ch = std::max(24.0f, 1.55f * box.font_size);
    over.pointer = {650, 400 - 8 - ch / 2}; // the third choice
    over.typedText = "2";                   // disabled: refused by the runner
    EXPECT_TRUE(draw(over));
    EXPECT_EQ(runner.chosen, (std::vector<int>{1}));
    std::vector<std::string> labels;
    std::vector<float> tops;
    for (const UiDrawCmd& c : out) {
        if (c.kind == UiDrawKind::TextBlock && c.vAlign == 1) {
            labels.push_back(c.text);
            tops.push_back(c.rect.y);
        }
    }
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "1.  Si");
    EXPECT_EQ(labels[2], "3.  Tal vez");
    EXPECT_FLOAT_EQ(tops[2], 400 - 8 - ch);
    EXPECT_LT(tops[0], tops[1]);
    // The disabled one: alpha 0.45, grey text, never the hover colour.
    for (const UiDrawCmd& c : out) {
        if (c.kind == UiDrawKind::TextBlock && c.text == "2.  No") {
            EXPECT_EQ(c.color, (Color4{0.7f, 0.7f, 0.72f, 0.8f}));
        }
    }
}

TEST_F(DialogueBoxes, ClickContinuesAndWorldPanelsTakeNoInput) {
    box.chars_per_second = 0;
    UiInput click;
    click.pointer = {200, 450};
    click.primaryReleased = true;
    EXPECT_TRUE(draw(click, false));
    EXPECT_EQ(runner.nextCalls, 0);
    draw(click);
    EXPECT_EQ(runner.nextCalls, 1);
}

TEST_F(DialogueBoxes, KeyboardIsWantedWhileADialogueBoxShows) {
    ecs::World world;
    UiSystem ui;
    ecs::Entity e = world.createEntity("box");
    world.registry().emplace<DialogueBox>(e.id);
    EXPECT_TRUE(ui.wantsKeyboard(world));
    runner.isRunning = false;
    EXPECT_FALSE(ui.wantsKeyboard(world));
}

} // namespace
} // namespace quorlan::ui
