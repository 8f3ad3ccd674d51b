#include "ecs/PropertyJson.h"
#include "ecs/World.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace quorlan::ui {
namespace {

using ecs::Entity;

const std::string kEnye = "\xC3\xB1";             // ñ
const std::string kFourByte = "\xF0\x9F\x98\x80"; // a 4-byte sequence

struct Edit {
    ecs::World world;
    UiSystem ui;
    Entity field = world.createEntity("field");
    InputField& f = world.registry().emplace<InputField>(field.id);
    std::string clipboard = "<untouched>";

    UiInput keys(const std::function<void(UiInput&)>& set) {
        UiInput in;
        in.setClipboard = [this](const std::string& t) { clipboard = t; };
        set(in);
        return in;
    }
    void run(const UiInput& in) {
        ui.focused = field.id;
        ui.editFocusedField(world, field.id, f, in, ecs::kNullEntity);
    }
};

TEST(TextEditing, EditingTable) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t caret, anchor, maxLength;
        bool password;
        std::function<void(UiInput&)> keys;
        std::string text2;
        std::int32_t caret2, anchor2;
        std::string clipboard;
        std::size_t changeEvents;
    };
    const std::string ab = "a" + kEnye + "b"; // 4 bytes, 3 code points
    const std::vector<Case> cases = {
        {"backspace after enye removes both bytes", ab, 3, 3, 0, false,
         [](UiInput& i) { i.backspace = true; }, "ab", 1, 1, "<untouched>", 1},
        {"left steps over enye", ab, 3, -1, 0, false, [](UiInput& i) { i.left = true; }, ab, 1, 1,
         "<untouched>", 0},
        {"right steps over enye", ab, 1, 1, 0, false, [](UiInput& i) { i.right = true; }, ab, 3, 3,
         "<untouched>", 0},
        {"delete removes a 4-byte sequence", "x" + kFourByte + "y", 1, 1, 0, false,
         [](UiInput& i) { i.deleteKey = true; }, "xy", 1, 1, "<untouched>", 1},
        {"caret inside a sequence is pulled back", "x" + kFourByte, 3, 3, 0, false,
         [](UiInput& i) { i.right = true; }, "x" + kFourByte, 5, 5, "<untouched>", 0},
        {"caret past the end goes to the end", "abc", 99, 99, 0, false,
         [](UiInput& i) { i.typedText = "d"; }, "abcd", 4, 4, "<untouched>", 1},
        {"lone continuation bytes count as one character each", "\x80\x80", 2, 2, 0, false,
         [](UiInput& i) { i.backspace = true; }, "", 0, 0, "<untouched>", 1},
        {"typing at the limit is ignored", "ab" + kEnye + "cd", 6, 6, 5, false,
         [](UiInput& i) { i.typedText = "z"; }, "ab" + kEnye + "cd", 6, 6, "<untouched>", 0},
        {"limit takes whole code points whatever their bytes", "ab" + kEnye, 4, 4, 5, false,
         [&](UiInput& i) { i.typedText = kFourByte + kEnye + "q"; },
         "ab" + kEnye + kFourByte + kEnye, 10, 10, "<untouched>", 1},
        {"typing over a selection at the limit", "abcde", 0, 3, 5, false,
         [](UiInput& i) { i.typedText = "WXYZQ"; }, "WXYde", 3, 3, "<untouched>", 1},
        {"paste turns tabs and newlines into blanks and drops CR", "", 0, 0, 0, false,
         [](UiInput& i) {
             i.paste = true;
             i.clipboardText = "a\tb\nc\rd";
         },
         "a b cd", 6, 6, "<untouched>", 1},
        {"typed control bytes are dropped", "", 0, 0, 0, false,
         [](UiInput& i) { i.typedText = "a\tb"; }, "ab", 2, 2, "<untouched>", 1},
        {"paste of only control characters keeps the selection", "abc", 0, 2, 0, false,
         [](UiInput& i) {
             i.paste = true;
             i.clipboardText = "\r";
         },
         "abc", 0, 2, "<untouched>", 0},
        {"copy puts the selection on the clipboard", ab, 0, 3, 0, false,
         [](UiInput& i) { i.copy = true; }, ab, 0, 3, "a" + kEnye, 0},
        {"cut copies and deletes", ab, 1, 4, 0, false, [](UiInput& i) { i.cut = true; }, "a", 1, 1,
         kEnye + "b", 1},
        {"password copy copies nothing", "secret", 0, 6, 0, true, [](UiInput& i) { i.copy = true; },
         "secret", 0, 6, "<untouched>", 0},
        {"password cut neither copies nor deletes", "secret", 0, 6, 0, true,
         [](UiInput& i) { i.cut = true; }, "secret", 0, 6, "<untouched>", 0},
        {"password paste still works", "", 0, 0, 0, true,
         [](UiInput& i) {
             i.paste = true;
             i.clipboardText = "p\tw";
         },
         "p w", 3, 3, "<untouched>", 1},
        {"select all", ab, 1, 1, 0, false, [](UiInput& i) { i.selectAll = true; }, ab, 4, 0,
         "<untouched>", 0},
        {"shift+left extends the selection", ab, 4, 4, 0, false,
         [](UiInput& i) {
             i.left = true;
             i.shift = true;
         },
         ab, 3, 4, "<untouched>", 0},
        {"left collapses a selection to its start", ab, 4, 1, 0, false,
         [](UiInput& i) { i.left = true; }, ab, 1, 1, "<untouched>", 0},
        {"right collapses a selection to its end", ab, 1, 4, 0, false,
         [](UiInput& i) { i.right = true; }, ab, 4, 4, "<untouched>", 0},
        {"home and end", ab, 1, 1, 0, false, [](UiInput& i) { i.home = true; }, ab, 0, 0,
         "<untouched>", 0},
        {"shift+end selects to the end", ab, 1, 1, 0, false,
         [](UiInput& i) {
             i.end = true;
             i.shift = true;
         },
         ab, 4, 1, "<untouched>", 0},
        {"backspace deletes a selection", ab, 1, 4, 0, false,
         [](UiInput& i) { i.backspace = true; }, "a", 1, 1, "<untouched>", 1},
        {"backspace at the start does nothing", ab, 0, 0, 0, false,
         [](UiInput& i) { i.backspace = true; }, ab, 0, 0, "<untouched>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit e;
        e.f.text = c.text;
        e.f.caret = c.caret;
        e.f.anchor = c.anchor;
        e.f.max_length = c.maxLength;
        e.f.password = c.password;
        e.f.on_change = "changed";
        e.run(e.keys(c.keys));
        EXPECT_EQ(e.f.text, c.text2);
        EXPECT_EQ(e.f.caret, c.caret2);
        EXPECT_EQ(e.f.anchor, c.anchor2);
        EXPECT_EQ(e.clipboard, c.clipboard);
        std::vector<UiEvent> events = e.ui.takeEvents();
        ASSERT_EQ(events.size(), c.changeEvents);
        for (const UiEvent& ev : events) {
            EXPECT_EQ(ev.kind, UiEventKind::Text);
            EXPECT_EQ(ev.method, "changed");
            EXPECT_EQ(ev.text, c.text2);
            EXPECT_EQ(ev.target, e.field.id);
        }
    }
}

TEST(TextEditing, EnterSubmitsOnceAndEndsEditing) {
    Edit e;
    e.f.text = "hola";
    e.f.on_submit = "sent";
    e.run(e.keys([](UiInput& i) { i.enter = true; }));
    std::vector<UiEvent> events = e.ui.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "sent");
    EXPECT_EQ(events[0].text, "hola");
    EXPECT_TRUE(ecs::isNoEntity(e.ui.focused));
}

TEST(TextEditing, SkippedEnterKeepsTheFocus) {
    Edit e;
    e.f.on_submit = "sent";
    e.ui.skipEnter = true;
    e.run(e.keys([](UiInput& i) { i.enter = true; }));
    EXPECT_TRUE(e.ui.takeEvents().empty());
    EXPECT_EQ(e.ui.focused, e.field.id);
}

TEST(TextEditing, DoubleClickOnTheFieldSelectsAll) {
    Edit e;
    e.f.text = "abc";
    e.f.caret = e.f.anchor = 1;
    UiInput in = e.keys([](UiInput& i) { i.doubleClick = true; });
    e.ui.focused = e.field.id;
    e.ui.editFocusedField(e.world, e.field.id, e.f, in, e.field.id);
    EXPECT_EQ(e.f.anchor, 0);
    EXPECT_EQ(e.f.caret, 3);
}

TEST(TextEditing, PasswordDisplayMasksPerCodePoint) {
    InputField f;
    f.text = "a" + kEnye + kFourByte;
    f.password = true;
    InputFieldDisplay d = makeInputFieldDisplay(f);
    EXPECT_EQ(d.shown, "***");
    EXPECT_EQ(d.sourceOffsets, (std::vector<std::int32_t>{0, 1, 3, 7}));
    EXPECT_EQ(d.shownOffsets, (std::vector<std::int32_t>{0, 1, 2, 3}));
    UiInput in; // no measure: half the size per code point
    EXPECT_FLOAT_EQ(d.caretX(in, 3, 20), 20);
    EXPECT_FLOAT_EQ(d.caretX(in, 2, 20), 30); // not a boundary: the whole text
}

TEST(TextEditing, PasswordTextIsNotWrittenToFiles) {
    InputField f;
    f.text = "hunter2";
    f.password = true;
    core::json::Json file = core::json::Json::object();
    ecs::detail::JsonWriter toFile(file, true);
    describeComponent(f, toFile);
    EXPECT_EQ(core::json::find(file, "text"), nullptr);
    EXPECT_NE(core::json::find(file, "password"), nullptr);
    // Scripts reading the component still see the text.
    core::json::Json forScripts = core::json::Json::object();
    ecs::detail::JsonWriter toScripts(forScripts);
    describeComponent(f, toScripts);
    ASSERT_NE(core::json::find(forScripts, "text"), nullptr);
    f.password = false;
    core::json::Json plain = core::json::Json::object();
    ecs::detail::JsonWriter plainWriter(plain, true);
    describeComponent(f, plainWriter);
    EXPECT_NE(core::json::find(plain, "text"), nullptr);
}

} // namespace
} // namespace quorlan::ui
