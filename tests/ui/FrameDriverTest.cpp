#include "ecs/World.h"
#include "platform/Event.h"
#include "platform/InputState.h"
#include "ui/UiSystem.h"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

namespace quorlan::ui {
namespace {

using ecs::Entity;
using ecs::EntityId;

RectTransform topLeft(float x, float y, float w, float h) {
    return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
}

template <class F> UiInput with(UiInput in, F set) {
    set(in);
    return in;
}

// An 800 x 600 screen canvas shown at 800 x 600, so canvas units are pixels.
class FrameDriver : public ::testing::Test {
protected:
    ecs::World world;
    UiSystem ui;
    Entity canvas = world.createEntity("canvas");
    float time = 0;

    void SetUp() override {
        Canvas& c = world.registry().emplace<Canvas>(canvas.id);
        c.reference = {800, 600};
    }
    Entity element(const char* name, RectTransform t, Entity parent = {}) {
        Entity e = world.createEntity(name, parent.valid() ? parent : canvas);
        world.registry().emplace<RectTransform>(e.id, t);
        return e;
    }
    template <class T> T& add(Entity e) { return world.registry().emplace<T>(e.id); }
    void frame(const UiInput& in) {
        time += 1.0f / 60;
        ui.update(world, 800, 600, in, true, time);
    }
    static UiInput at(float x, float y) {
        UiInput in;
        in.pointer = {x, y};
        return in;
    }
};

struct ExpectedEvent {
    UiEventKind kind;
    std::string method;
    EntityId target;
    std::string payload;
};

TEST_F(FrameDriver, FrameTable) {
    Entity button = element("button", topLeft(10, 10, 100, 40));
    Button& b = add<Button>(button);
    b.on_click = "Clicked";
    Entity slider = element("slider", topLeft(10, 100, 200, 20));
    Slider& s = add<Slider>(slider);
    s.min = 0;
    s.max = 10;
    s.value = 0;
    s.whole_numbers = true;
    s.on_change = "Volume";
    Entity field = element("field", topLeft(10, 200, 300, 40));
    InputField& f = add<InputField>(field);
    f.on_change = "Typed";
    f.on_submit = "Sent";
    Entity pad = element("pad", topLeft(400, 10, 100, 100));
    EventTrigger& t = add<EventTrigger>(pad);
    t.on_click = "Tap";
    t.on_drag_begin = "Begin";
    t.on_drag = "Drag";
    t.on_drag_end = "End";
    t.drag_threshold = 5;
    Entity receiver = world.createEntity("receiver");
    b.target = receiver.uuid();

    const std::string b1 = std::to_string(ecs::toBits(button.id) + 1);
    const std::string p1 = std::to_string(ecs::toBits(pad.id) + 1);
    struct Step {
        const char* name;
        UiInput input;
        std::vector<ExpectedEvent> events;
        bool overUi;
    };
    const std::vector<Step> steps = {
        {"hover the button", at(20, 20), {}, true},
        {"press the button",
         with(at(20, 20), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }),
         {},
         true},
        {"release on the button clicks",
         with(at(21, 21), [](UiInput& i) { i.primaryReleased = true; }),
         {{UiEventKind::Click, "Clicked", receiver.id, "{\"$e\":" + b1 + "}"}},
         true},
        {"press a quarter along the slider: 2.5 rounds to 3",
         with(at(60, 110), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }),
         {{UiEventKind::Number, "Volume", slider.id, "3.0"}},
         true},
        {"holding still sends nothing",
         with(at(60, 110), [](UiInput& i) { i.primaryDown = true; }),
         {},
         true},
        {"release the slider",
         with(at(60, 110), [](UiInput& i) { i.primaryReleased = true; }),
         {},
         true},
        {"press the field takes the focus",
         with(at(20, 220), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }),
         {},
         true},
        {"release in the field",
         with(at(20, 220), [](UiInput& i) { i.primaryReleased = true; }),
         {},
         true},
        {"typing",
         with(at(20, 220), [](UiInput& i) { i.typedText = "hi\xC3\xB1"; }),
         {{UiEventKind::Text, "Typed", field.id, "\"hi\xC3\xB1\""}},
         true},
        {"enter submits",
         with(at(20, 220), [](UiInput& i) { i.enter = true; }),
         {{UiEventKind::Text, "Sent", field.id, "\"hi\xC3\xB1\""}},
         true},
        {"over nothing", at(700, 500), {}, false},
        {"press the pad",
         with(at(410, 20), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }),
         {},
         true},
        {"3 right and 4 down is exactly the threshold",
         with(at(413, 24), [](UiInput& i) { i.primaryDown = true; }),
         {{UiEventKind::Pointer, "Begin", pad.id,
           "{\"button\":0,\"entity\":{\"$e\":" + p1 +
               "},\"other\":null,\"position\":{\"$v\":[413.0,24.0,0.0]},\"wheel\":0.0}"}},
         true},
        {"moving drags",
         with(at(420, 30), [](UiInput& i) { i.primaryDown = true; }),
         {{UiEventKind::Pointer, "Drag", pad.id, ""}},
         true},
        {"same point sends nothing",
         with(at(420, 30), [](UiInput& i) { i.primaryDown = true; }),
         {},
         true},
        {"release ends the drag without a click",
         with(at(420, 30), [](UiInput& i) { i.primaryReleased = true; }),
         {{UiEventKind::Pointer, "End", pad.id, ""}},
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        frame(step.input);
        std::vector<UiEvent> events = ui.takeEvents();
        ASSERT_EQ(events.size(), step.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, step.events[i].kind);
            EXPECT_EQ(events[i].method, step.events[i].method);
            EXPECT_EQ(events[i].target, step.events[i].target);
            if (!step.events[i].payload.empty()) {
                EXPECT_EQ(nlohmann::json::parse(cppEventPayload(world, events[i])),
                          nlohmann::json::parse(step.events[i].payload));
            }
        }
        EXPECT_EQ(ui.pointerOverUi, step.overUi);
    }
    EXPECT_EQ(f.text, "hi\xC3\xB1");
    EXPECT_TRUE(ecs::isNoEntity(ui.focused));
    EXPECT_TRUE(ui.hitTest(world, 20, 20));
    EXPECT_FALSE(ui.hitTest(world, 700, 500));
}

TEST_F(FrameDriver, DrawListOfAFrame) {
    Entity button = element("button", topLeft(10, 10, 100, 40));
    add<Button>(button);
    Entity label = element("label", topLeft(0, 0, 100, 40), button);
    add<Text>(label).text = "OK";
    Entity toggle = element("toggle", topLeft(10, 60, 30, 30));
    add<Toggle>(toggle).on = true;
    frame(at(20, 20));
    const std::vector<UiDrawCmd>& list = ui.drawList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, UiDrawKind::FilledRect);
    EXPECT_EQ(list[0].entity, button.id);
    const Button& b = world.registry().get<Button>(button.id);
    EXPECT_EQ(list[0].color, (Color4{b.hover.x, b.hover.y, b.hover.z, 1}));
    EXPECT_EQ(list[1].kind, UiDrawKind::TextBlock);
    EXPECT_EQ(list[1].text, "OK");
    EXPECT_FALSE(list[1].richText);
    EXPECT_EQ(list[2].entity, toggle.id);
    EXPECT_EQ(list[3].entity, toggle.id); // the check
    EXPECT_EQ(ui.elementAt(20, 20), label.id);
}

TEST_F(FrameDriver, ScrollBarsThenOpenListsAfterEveryElement) {
    Entity view = element("view", topLeft(0, 0, 200, 100));
    ScrollView& sv = add<ScrollView>(view);
    Entity content = element("content", topLeft(0, 0, 200, 400), view);
    add<Image>(content);
    Entity drop = element("drop", topLeft(300, 0, 100, 20));
    Dropdown& d = add<Dropdown>(drop);
    d.on_change = "Picked";
    Entity last = element("last", topLeft(500, 0, 50, 50));
    add<Image>(last);
    frame(at(310, 10));
    frame(with(at(310, 10), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }));
    frame(with(at(310, 10), [](UiInput& i) { i.primaryReleased = true; }));
    ASSERT_TRUE(d.open);
    (void)sv;
    const std::vector<UiDrawCmd>& list = ui.drawList();
    std::vector<EntityId> order;
    for (const UiDrawCmd& c : list) {
        if (order.empty() || order.back() != c.entity) {
            order.push_back(c.entity);
        }
    }
    // content, dropdown box, the last image; then the scroll bar; then the open list.
    EXPECT_EQ(order, (std::vector<EntityId>{content.id, drop.id, last.id, view.id, drop.id}));
    EXPECT_TRUE(ui.hitTest(world, 700, 500)); // anywhere while a list is open

    // Choosing the third option: rows 20 high below the box, starting at y 20.
    frame(with(at(310, 65), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }));
    frame(with(at(310, 65), [](UiInput& i) { i.primaryReleased = true; }));
    std::vector<UiEvent> events = ui.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, UiEventKind::Number);
    EXPECT_EQ(events[0].number, 3);
    EXPECT_EQ(events[0].text, "Opcion C");
    EXPECT_FALSE(d.open);
}

TEST_F(FrameDriver, PressesThatBeginOverTheUiAreHiddenFromTheGame) {
    Entity button = element("button", topLeft(10, 10, 100, 40));
    add<Button>(button);
    platform::InputState input;
    auto mouse = [&](dm::EventKind kind) {
        dm::Event e;
        e.kind = kind;
        e.button = 0;
        input.handleEvent(e);
    };
    // Frame 1: the pointer is over the button.
    frame(at(20, 20));
    // Frame 2: the press arrives; the previous frame's answer hides it.
    input.beginFrame();
    mouse(dm::EventKind::MouseButtonDown);
    input.wheelY = 1;
    ui.blockGameInput(input);
    EXPECT_FALSE(input.mousePressed(0));
    EXPECT_FALSE(input.mouseDown(0));
    EXPECT_EQ(input.wheelY, 0);
    frame(at(700, 500)); // the pointer moves off the UI while held
    input.beginFrame();
    ui.blockGameInput(input);
    EXPECT_FALSE(input.mouseDown(0));
    input.beginFrame();
    mouse(dm::EventKind::MouseButtonUp);
    ui.blockGameInput(input);
    EXPECT_FALSE(input.mouseReleased(0)); // the release frame stays hidden too
    // A press over the game world released over the UI is seen whole.
    input.beginFrame();
    mouse(dm::EventKind::MouseButtonDown);
    ui.blockGameInput(input);
    EXPECT_TRUE(input.mousePressed(0));
    frame(at(20, 20));
    input.beginFrame();
    mouse(dm::EventKind::MouseButtonUp);
    ui.blockGameInput(input);
    EXPECT_TRUE(input.mouseReleased(0));
}

TEST_F(FrameDriver, ZeroViewKeepsEventsAndResetClearsPressState) {
    Entity button = element("button", topLeft(10, 10, 100, 40));
    add<Button>(button).on_click = "Clicked";
    frame(with(at(20, 20), [](UiInput& i) { i.primaryDown = i.primaryPressed = true; }));
    EXPECT_EQ(ui.pressedElement, button.id);
    ui.activate(world, button.id);
    ui.update(world, 0, 0, at(20, 20), true, 5);
    EXPECT_TRUE(ui.drawList().empty());
    EXPECT_FALSE(ui.screenRect(button.id).has_value());
    EXPECT_EQ(ui.queuedEvents().size(), 1u);
    ui.reset();
    EXPECT_TRUE(ecs::isNoEntity(ui.pressedElement));
    EXPECT_TRUE(ecs::isNoEntity(ui.primaryTrigger));
    EXPECT_TRUE(ui.takeEvents().empty());
    // The press before the reset does not click on the next release.
    frame(with(at(20, 20), [](UiInput& i) { i.primaryReleased = true; }));
    EXPECT_TRUE(ui.takeEvents().empty());
}

TEST_F(FrameDriver, FrameStepIsClampedAndStartsAtZero) {
    Entity view = element("view", topLeft(0, 0, 200, 100));
    ScrollView& sv = add<ScrollView>(view);
    sv.velocity = {0, 100};
    sv.deceleration = 6;
    ui.update(world, 800, 600, at(-1, -1), true, 10);
    EXPECT_EQ(sv.velocity.y, 100); // first frame: dt 0
    ui.update(world, 800, 600, at(-1, -1), true, 11);
    EXPECT_NEAR(sv.velocity.y, 100 * std::exp(-0.6f), 1e-3); // dt clamped to 0.1
}

TEST_F(FrameDriver, SetFocusSkipsTheFirstEnter) {
    Entity field = element("field", topLeft(10, 200, 300, 40));
    InputField& f = add<InputField>(field);
    f.text = "abc";
    f.on_submit = "Sent";
    Entity locked = element("locked", topLeft(10, 300, 300, 40));
    add<InputField>(locked).interactable = false;
    EXPECT_TRUE(ui.setFocus(world, field.id));
    EXPECT_EQ(f.caret, 3);
    EXPECT_FALSE(ui.setFocus(world, locked.id));
    EXPECT_EQ(ui.focused, field.id);
    frame(with(at(-1, -1), [](UiInput& i) { i.enter = true; }));
    EXPECT_TRUE(ui.takeEvents().empty());
    EXPECT_EQ(ui.focused, field.id);
    frame(with(at(-1, -1), [](UiInput& i) { i.enter = true; }));
    EXPECT_EQ(ui.takeEvents().size(), 1u);
    EXPECT_TRUE(ecs::isNoEntity(ui.focused));
}

} // namespace
} // namespace quorlan::ui
