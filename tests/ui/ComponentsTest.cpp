#include "ui/Components.h"
#include "ecs/ComponentRegistry.h"
#include "tests/ecs/TestVisitors.h"
#include "tests/support/TempDir.h"
#include "ui/AssetPath.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorlan::ui {
namespace {

using ecs::ComponentRegistry;
using ecs::test::RecordingVisitor;
using ecs::test::TableReader;

const char* const kNames[] = {"UICanvas",      "RectTransform", "UIImage",       "UIText",
                              "UIButton",      "UISlider",      "UIInputField",  "UIToggle",
                              "UIDropdown",    "UIScrollView",  "UILayoutGroup", "UIMask",
                              "UIEventTrigger"};

std::size_t uiEntries() {
    std::size_t n = 0;
    for (const ecs::ComponentInfo& info : ComponentRegistry::instance().components()) {
        n += info.category == "UI" ? 1 : 0;
    }
    return n;
}

TEST(UiRegistration, ThirteenInOrderOnce) {
    registerUiComponents();
    registerUiComponents();
    EXPECT_EQ(uiEntries(), 13u);
    const ComponentRegistry& registry = ComponentRegistry::instance();
    std::int32_t previous = -1;
    for (const char* name : kNames) {
        const ecs::ComponentInfo* info = registry.find(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_TRUE(info->removable && info->addable) << name;
        EXPECT_GT(registry.indexOf(name), previous) << name;
        previous = registry.indexOf(name);
    }
    EXPECT_EQ(registry.find("UIText")->displayName, "Texto");
    EXPECT_EQ(registry.find("UIText")->size, sizeof(Text));
}

TEST(UiRegistration, OperationsKeepRegistrySemantics) {
    registerUiComponents();
    const ComponentRegistry& registry = ComponentRegistry::instance();
    ecs::World world;
    ecs::Entity a = world.createEntity("a");
    ecs::Entity b = world.createEntity("b");
    for (const char* name : kNames) {
        EXPECT_EQ(registry.find(name)->storage(world), nullptr) << name << " storage is lazy";
    }
    const ecs::ComponentInfo& text = *registry.find("UIText");
    std::uint64_t before = world.changeCounter();
    text.add(world, a.id);
    EXPECT_EQ(world.changeCounter(), before + 1);
    EXPECT_NE(text.storage(world), nullptr);
    auto* added = static_cast<Text*>(text.get(world, a.id));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text, "Texto");
    EXPECT_EQ(text.get(world, b.id), nullptr);
    added->text = "Hola";
    text.add(world, a.id);
    EXPECT_EQ(static_cast<Text*>(text.get(world, a.id))->text, "Hola");
    EXPECT_EQ(world.changeCounter(), before + 1) << "add on an existing component";

    const ecs::ComponentInfo& slider = *registry.find("UISlider");
    before = world.changeCounter();
    slider.remove(world, a.id);
    EXPECT_EQ(world.changeCounter(), before) << "remove of a missing component";
    slider.add(world, b.id);
    static_cast<Slider*>(slider.get(world, b.id))->value = 0.9f;
    before = world.changeCounter();
    slider.copy(world, a.id, b.id);
    EXPECT_FLOAT_EQ(static_cast<Slider*>(slider.get(world, b.id))->value, 0.9f);
    text.copy(world, a.id, b.id);
    EXPECT_EQ(static_cast<Text*>(text.get(world, b.id))->text, "Hola");
    EXPECT_EQ(world.changeCounter(), before) << "copy leaves the counter";

    RecordingVisitor recorder;
    EXPECT_FALSE(registry.find("UICanvas")->visit(world, a.id, recorder));
    EXPECT_TRUE(recorder.fields.empty());
    registry.find("UICanvas")->add(world, a.id);
    TableReader nothing;
    EXPECT_FALSE(registry.find("UICanvas")->visit(world, a.id, nothing));
}

TEST(UiComponents, CanvasVisitOrder) {
    struct Case {
        const char* name;
        bool allFields;
        RenderMode render;
        ScaleMode scale;
        MatchMode match;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"writer sees all",
         true,
         RenderMode::World,
         ScaleMode::ScaleWithScreen,
         MatchMode::Expand,
         {"render_mode", "reference", "scale_mode", "match_mode", "match", "pixels_per_meter",
          "sort_order"}},
        {"world canvas",
         false,
         RenderMode::World,
         ScaleMode::ScaleWithScreen,
         MatchMode::Expand,
         {"render_mode", "reference", "pixels_per_meter", "sort_order"}},
        {"screen defaults",
         false,
         RenderMode::Screen,
         ScaleMode::ScaleWithScreen,
         MatchMode::Expand,
         {"render_mode", "reference", "scale_mode", "match_mode", "sort_order"}},
        {"constant size still offers match",
         false,
         RenderMode::Screen,
         ScaleMode::ConstantPixelSize,
         MatchMode::MatchWidthOrHeight,
         {"render_mode", "reference", "scale_mode", "match", "sort_order"}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.render_mode = static_cast<std::int32_t>(c.render);
        canvas.scale_mode = static_cast<std::int32_t>(c.scale);
        canvas.match_mode = static_cast<std::int32_t>(c.match);
        RecordingVisitor recorder(c.allFields);
        describeComponent(canvas, recorder);
        EXPECT_EQ(recorder.keys(), c.keys) << c.name;
    }
}

TEST(UiComponents, ReaderChangingRenderModeDecidesTheWalk) {
    Canvas canvas;
    class Switcher : public RecordingVisitor {
    public:
        Switcher() : RecordingVisitor(false) {}
        bool visitEnum(const ecs::PropertyDesc& d, std::int32_t& v, ecs::EnumOptions o) override {
            RecordingVisitor::visitEnum(d, v, o);
            if (std::string(d.key) == "render_mode") {
                v = 1;
                return true;
            }
            return false;
        }
    } switcher;
    describeComponent(canvas, switcher);
    EXPECT_EQ(switcher.keys(), (std::vector<std::string>{"render_mode", "reference",
                                                         "pixels_per_meter", "sort_order"}));
    EXPECT_EQ(canvas.render_mode, 1);
}

TEST(UiComponents, DropdownOptionsArray) {
    struct Case {
        const char* name;
        std::int64_t storedCount; // -1: the key is missing
        std::int32_t erase;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"five stored grows the list", 5, -1, {"Opcion A", "Opcion B", "Opcion C", "", ""}},
        {"empty stored", 0, -1, {}},
        {"missing keeps defaults", -1, -1, {"Opcion A", "Opcion B", "Opcion C"}},
        {"erase one", -1, 1, {"Opcion A", "Opcion C"}},
        {"erase past the end", -1, 3, {"Opcion A", "Opcion B", "Opcion C"}},
    };
    for (const Case& c : cases) {
        Dropdown dropdown;
        TableReader reader;
        if (c.storedCount >= 0) {
            reader.arrayCounts["options"] = static_cast<std::uint64_t>(c.storedCount);
        }
        reader.eraseIndex = c.erase;
        describeComponent(dropdown, reader);
        EXPECT_EQ(dropdown.options, c.want) << c.name;
    }
    // The value's range follows the list; an empty list offers 0..0.
    class RangeRecorder : public RecordingVisitor {
    public:
        std::int32_t max = -1;
        bool visitInt(const ecs::PropertyDesc& d, std::int32_t& v, std::int32_t lo,
                      std::int32_t hi) override {
            if (std::string(d.key) == "value") {
                max = hi;
            }
            return RecordingVisitor::visitInt(d, v, lo, hi);
        }
    };
    Dropdown dropdown;
    RangeRecorder ranges;
    describeComponent(dropdown, ranges);
    EXPECT_EQ(ranges.max, 2);
    dropdown.options.clear();
    describeComponent(dropdown, ranges);
    EXPECT_EQ(ranges.max, 0);
}

TEST(UiComponents, DefaultsAndKeys) {
    Text text;
    EXPECT_EQ(text.text, "Texto");
    EXPECT_EQ(text.h_align, 1);
    EXPECT_EQ(text.v_align, 1);
    EXPECT_FLOAT_EQ(text.font_size, 32);
    EXPECT_TRUE(text.rich_text);
    RectTransform rect;
    EXPECT_EQ(rect.size, (core::Vec2{200, 60}));
    InputField field;
    EXPECT_EQ(field.placeholder, "Escribe...");
    EXPECT_EQ(field.caret, -1);
    EXPECT_EQ(field.anchor, -1);

    struct Case {
        const char* name;
        std::size_t keys;
        const char* first;
        const char* last;
    };
    auto keysOf = [](auto component) {
        RecordingVisitor recorder;
        describeComponent(component, recorder);
        return recorder.keys();
    };
    const std::pair<const char*, std::vector<std::string>> described[] = {
        {"RectTransform", keysOf(RectTransform{})},
        {"Image", keysOf(Image{})},
        {"Text", keysOf(Text{})},
        {"Mask", keysOf(Mask{})},
        {"LayoutGroup", keysOf(LayoutGroup{})},
        {"Button", keysOf(Button{})},
        {"Slider", keysOf(Slider{})},
        {"Toggle", keysOf(Toggle{})},
        {"Dropdown", keysOf(Dropdown{})},
        {"InputField", keysOf(InputField{})},
        {"ScrollView", keysOf(ScrollView{})},
        {"EventTrigger", keysOf(EventTrigger{})},
    };
    const Case cases[] = {
        {"RectTransform", 5, "anchor_min", "size"},
        {"Image", 12, "color", "slice_fill_center"},
        {"Text", 16, "text", "line_spacing"},
        {"Mask", 1, "enabled", "enabled"},
        {"LayoutGroup", 10, "type", "fit_content"},
        {"Button", 8, "interactable", "on_click"},
        {"Slider", 10, "interactable", "on_change"},
        {"Toggle", 6, "interactable", "on_change"},
        {"Dropdown", 11, "interactable", "on_change"},
        {"InputField", 11, "interactable", "on_submit"},
        {"ScrollView", 10, "vertical", "scrollbar_color"},
        {"EventTrigger", 12, "target", "drag_threshold"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::vector<std::string>& keys = described[i].second;
        // Dropdown: the options array and its one element's "text" per option.
        ASSERT_FALSE(keys.empty()) << c.name;
        EXPECT_EQ(keys.size(), c.keys + (std::string(c.name) == "Dropdown" ? 3 : 0)) << c.name;
        EXPECT_EQ(keys.front(), c.first) << c.name;
        EXPECT_EQ(keys.back(), c.last) << c.name;
    }
}

TEST(UiAssetPath, StaysInsideTheAssetsFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Assets" / "ui");
    std::ofstream(dir.path() / "Assets" / "ui" / "a.png") << "x";
    std::ofstream(dir.path() / "secret.txt") << "x";
    std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "Assets" / "link.txt");
    const std::filesystem::path assets = dir.path() / "Assets";
    struct Case {
        const char* name;
        const char* relative;
        bool ok;
    };
    const Case cases[] = {
        {"plain file", "ui/a.png", true},
        {"dot segments inside", "ui/../ui/a.png", true},
        {"empty", "", false},
        {"absolute", "/etc/passwd", false},
        {"climbs out", "../secret.txt", false},
        {"link out", "link.txt", false},
        {"the folder itself", ".", false},
    };
    for (const Case& c : cases) {
        auto resolved = resolveUiAssetPath(assets, c.relative);
        EXPECT_EQ(resolved.has_value(), c.ok) << c.name;
    }
}

} // namespace
} // namespace quorlan::ui
