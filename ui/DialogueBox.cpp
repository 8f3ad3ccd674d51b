#include "ui/DialogueBox.h"

#include "ecs/World.h"
#include "platform/Accessibility.h"
#include "ui/UiSystem.h"
#include "ui/detail/Common.h"

#include <algorithm>
#include <cmath>

namespace quorlan::ui {

namespace {

ActiveDialogueRunner& activeSlot() {
    static ActiveDialogueRunner slot;
    return slot;
}

// The first `count` code points, stepping by lead bytes and never past the end.
std::string firstCodePoints(const std::string& text, std::int32_t count) {
    std::size_t at = 0;
    for (std::int32_t i = 0; i < count && at < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t step = lead > 0xEF ? 4 : lead > 0xDF ? 3 : lead < 0xC0 ? 1 : 2;
        at = std::min(text.size(), at + step);
    }
    return text.substr(0, at);
}

} // namespace

void setActiveDialogueRunner(ActiveDialogueRunner lookup) {
    activeSlot() = std::move(lookup);
}

DialogueRunnerLink* activeDialogueRunner() {
    return activeSlot() ? activeSlot()() : nullptr;
}

bool drawDialogueBox(const DialogueBox& box, const Rect& rect, float s, const UiInput& input,
                     bool inputAllowed, ecs::EntityId entity, std::vector<UiDrawCmd>& out) {
    DialogueRunnerLink* runner = activeDialogueRunner();
    if (runner == nullptr || !runner->running() ||
        (runner->currentNode() < 0 && runner->choices().empty())) {
        return false;
    }
    const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    const float S = platform::AccessibilitySettings::instance().subtitleScale;

    auto revealed = [&] {
        const std::int32_t n = countCodePoints(runner->line());
        std::int32_t k = n;
        if (box.chars_per_second > 0 && !runner->revealAll()) {
            const float shown =
                std::floor(box.chars_per_second * std::max(0.0f, runner->lineTime()));
            k = std::min<std::int32_t>(n, static_cast<std::int32_t>(std::min(shown, 2.0e9f)));
        }
        return std::pair{k, k == n};
    };
    auto [shown, complete] = revealed();

    const float g = 8 * s;
    const float ch = s * std::max(24.0f, 1.55f * box.font_size);
    const float cw = std::min(std::max(360 * s, 0.55f * w), w);
    std::vector<Rect> choiceRects;
    if (complete) {
        const std::size_t count = runner->choices().size();
        for (std::size_t i = 0; i < count; ++i) {
            const float top = y - g - ch - static_cast<float>(count - 1 - i) * (ch + g);
            choiceRects.push_back({x + w - cw, top, cw, ch});
        }
    }
    int hovered = -1;
    for (std::size_t i = 0; i < choiceRects.size(); ++i) {
        if (detail::inside(choiceRects[i], input.pointer)) {
            hovered = static_cast<int>(i);
            break;
        }
    }
    const bool overPanel = detail::inside(rect, input.pointer);
    const bool over = overPanel || hovered >= 0;

    if (inputAllowed) {
        int chosen = -1;
        bool proceed = false;
        if (input.primaryReleased) {
            if (hovered >= 0) {
                chosen = hovered;
            } else if (overPanel && box.click_to_continue) {
                proceed = true;
            }
        }
        if (input.enter) {
            proceed = true;
        }
        for (char c : input.typedText) {
            if (c == ' ') {
                proceed = true;
            } else if (c >= '1' && c <= '9') {
                chosen = c - '1';
            }
        }
        if (!complete && (chosen >= 0 || proceed)) {
            runner->setRevealAll(true);
        } else if (runner->choices().empty()) {
            if (proceed) {
                runner->next();
            }
        } else if (chosen >= 0 && chosen < static_cast<int>(runner->choices().size())) {
            runner->choose(chosen);
        }
    }

    auto cmd = [&](UiDrawKind kind, Rect r, Color4 color) {
        UiDrawCmd c;
        c.kind = kind;
        c.rect = r;
        c.color = color;
        c.entity = entity;
        return c;
    };
    auto textCmd = [&](Rect r, std::string text, float size, Color4 color, std::int32_t vAlign) {
        UiDrawCmd c = cmd(UiDrawKind::TextBlock, r, color);
        c.text = std::move(text);
        c.fontSize = size;
        c.hAlign = 0;
        c.vAlign = vAlign;
        return c;
    };

    const float p = 22 * s;
    UiDrawCmd panel =
        cmd(UiDrawKind::FilledRect, rect, detail::rgba(box.panel_color, box.panel_alpha));
    panel.rounding = box.corner_radius * s;
    out.push_back(panel);
    float by = y + p;
    if (!runner->speaker().empty()) {
        const Rect sr{x + p, y + 0.7f * p, w - 2 * p, 1.3f * s * box.speaker_size};
        UiDrawCmd speaker = textCmd(sr, runner->speaker(), box.speaker_size * s * S,
                                    detail::rgba(box.speaker_color, 1), 0);
        speaker.shadow = true;
        out.push_back(speaker);
        by = sr.y + sr.h + 6 * s;
    }
    const float bh = std::max(0.0f, y + h - p - by);
    if (platform::AccessibilitySettings::instance().subtitleBackground) {
        UiDrawCmd back = cmd(UiDrawKind::FilledRect, {x + 0.5f * p, by - 4 * s, w - p, bh + 8 * s},
                             {0, 0, 0, 0.85f});
        back.rounding = 6 * s;
        out.push_back(back);
    }
    UiDrawCmd body = textCmd({x + p, by, w - 2 * p, bh}, firstCodePoints(runner->line(), shown),
                             box.font_size * s * S, detail::rgba(box.text_color, 1), 0);
    body.wrap = true;
    out.push_back(body);
    if (complete && box.show_hint && runner->choices().empty()) {
        const float alpha = 0.55f + 0.45f * std::sin(5 * runner->lineTime());
        out.push_back(cmd(UiDrawKind::FilledCircle,
                          {x + w - p - 12 * s, y + h - p - 12 * s, 12 * s, 12 * s},
                          detail::rgba(box.speaker_color, alpha)));
    }
    const auto& choices = runner->choices();
    for (std::size_t i = 0; i < choiceRects.size() && i < choices.size(); ++i) {
        const bool enabled = choices[i].enabled;
        const bool hot = enabled && hovered == static_cast<int>(i);
        UiDrawCmd back =
            cmd(UiDrawKind::FilledRect, choiceRects[i],
                detail::rgba(hot ? box.choice_hover : box.choice_color, enabled ? 0.95f : 0.45f));
        back.rounding = 8 * s;
        out.push_back(back);
        const Rect& r = choiceRects[i];
        out.push_back(textCmd({r.x + 14 * s, r.y, cw - 28 * s, ch},
                              std::to_string(i + 1) + ".  " + choices[i].text,
                              0.85f * box.font_size * s * S,
                              enabled ? Color4{1, 1, 1, 1} : Color4{0.7f, 0.7f, 0.72f, 0.8f}, 1));
    }
    return over;
}

bool UiSystem::wantsKeyboard(ecs::World& world) const {
    if (isTyping()) {
        return true;
    }
    DialogueRunnerLink* runner = activeDialogueRunner();
    if (runner == nullptr || !runner->running()) {
        return false;
    }
    const auto* boxes = world.registry().find<DialogueBox>();
    return boxes != nullptr && boxes->size() > 0;
}

} // namespace quorlan::ui
