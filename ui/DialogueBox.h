// The dialogue panel: shows the active dialogue runner's line and choices and lets the player go
// on or choose. The runner lives in the dialogue system; the UI reaches it through a small
// interface and a settable lookup of the active one.
#pragma once

#include "core/Math.h"
#include "ecs/EntityId.h"
#include "ui/Draw.h"

#include <functional>
#include <string>
#include <vector>

namespace quorlan::ui {

struct DialogueBox {
    core::Vec3 panel_color{0.05f, 0.05f, 0.08f};
    float panel_alpha = 0.85f;
    float corner_radius = 12;
    core::Vec3 speaker_color{1.0f, 0.85f, 0.4f};
    core::Vec3 text_color{1, 1, 1};
    core::Vec3 choice_color{0.16f, 0.36f, 0.72f};
    core::Vec3 choice_hover{0.22f, 0.46f, 0.88f};
    float font_size = 26;
    float speaker_size = 28;
    float chars_per_second = 40; // 0 = the whole line at once
    bool click_to_continue = true;
    bool show_hint = true;
};

struct DialogueChoiceView {
    std::string text;
    bool enabled = true;
};

// What the box reads and drives of a dialogue runner.
class DialogueRunnerLink {
public:
    virtual ~DialogueRunnerLink() = default;
    virtual bool running() const = 0;
    virtual int currentNode() const = 0; // negative = none
    virtual const std::string& speaker() const = 0;
    virtual const std::string& line() const = 0; // localised and interpolated
    virtual const std::vector<DialogueChoiceView>& choices() const = 0;
    virtual float lineTime() const = 0;
    virtual bool revealAll() const = 0;
    virtual void setRevealAll(bool reveal) = 0;
    virtual void next() = 0;
    virtual bool choose(int index) = 0;
};

// The runner dialogue boxes show (the one last made active), or null. None until set.
using ActiveDialogueRunner = std::function<DialogueRunnerLink*()>;
void setActiveDialogueRunner(ActiveDialogueRunner lookup);
DialogueRunnerLink* activeDialogueRunner();

// Draws the box into `out` and, when `inputAllowed`, applies its clicks and keys; true when the
// pointer is over the panel or a choice.
bool drawDialogueBox(const DialogueBox& box, const Rect& rect, float scale, const UiInput& input,
                     bool inputAllowed, ecs::EntityId entity, std::vector<UiDrawCmd>& out);

} // namespace quorlan::ui
