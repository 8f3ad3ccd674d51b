#include "ecs/World.h"
#include "platform/Accessibility.h"
#include "ui/UiSystem.h"

#include <cmath>

namespace quorlan::ui {

namespace {

bool isContinuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

std::int32_t length(const std::string& text) {
    return static_cast<std::int32_t>(text.size());
}

// Back to the start of the code point; past the end goes to the end.
std::int32_t toBoundary(const std::string& text, std::int32_t offset) {
    if (offset >= length(text)) {
        return length(text);
    }
    while (offset > 0 && !isCodePointBoundary(text, offset)) {
        --offset;
    }
    return offset;
}

} // namespace

bool isCodePointBoundary(const std::string& text, std::int32_t offset) {
    if (offset <= 0 || offset >= length(text)) {
        return offset == 0 || offset == length(text);
    }
    return !isContinuation(static_cast<unsigned char>(text[static_cast<std::size_t>(offset)]));
}

std::int32_t previousBoundary(const std::string& text, std::int32_t offset) {
    if (offset <= 0) {
        return 0;
    }
    return toBoundary(text, offset - 1);
}

std::int32_t nextBoundary(const std::string& text, std::int32_t offset) {
    if (offset >= length(text)) {
        return length(text);
    }
    ++offset;
    while (offset < length(text) && !isCodePointBoundary(text, offset)) {
        ++offset;
    }
    return offset;
}

std::int32_t countCodePoints(std::string_view text) {
    std::int32_t n = 0;
    for (char c : text) {
        n += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    }
    return n;
}

bool deleteFieldSelection(FieldEditState& edit) {
    if (edit.caret == edit.anchor) {
        return false;
    }
    std::int32_t lo = std::min(edit.caret, edit.anchor);
    std::int32_t hi = std::max(edit.caret, edit.anchor);
    edit.text.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    edit.caret = edit.anchor = lo;
    return true;
}

bool insertFieldText(FieldEditState& edit, std::string_view text, bool isPaste) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32) {
            kept.push_back(c);
        } else if (isPaste && (byte == '\t' || byte == '\n')) {
            kept.push_back(' ');
        }
    }
    if (kept.empty()) {
        return false;
    }
    bool changed = deleteFieldSelection(edit);
    if (edit.maxLength > 0) {
        std::int32_t room = edit.maxLength - countCodePoints(edit.text);
        if (room < 1) {
            return changed;
        }
        // Cut after `room` code points: at the lead byte of the next one.
        std::size_t end = 0;
        std::int32_t seen = 0;
        for (; end < kept.size(); ++end) {
            if (!isContinuation(static_cast<unsigned char>(kept[end]))) {
                if (seen == room) {
                    break;
                }
                ++seen;
            }
        }
        kept.resize(end);
    }
    if (kept.empty()) {
        return changed;
    }
    edit.text.insert(static_cast<std::size_t>(edit.caret), kept);
    edit.caret += static_cast<std::int32_t>(kept.size());
    edit.anchor = edit.caret;
    return true;
}

void UiSystem::editFocusedField(ecs::World& world, ecs::EntityId focusedEntity, InputField& field,
                                const UiInput& input, ecs::EntityId widgetUnderPointer) {
    std::string& t = field.text;
    std::int32_t c = field.caret < 0 ? length(t) : toBoundary(t, field.caret);
    std::int32_t a = field.anchor < 0 ? c : toBoundary(t, field.anchor);
    FieldEditState edit{t, c, a, field.max_length};

    if ((input.doubleClick && widgetUnderPointer == focusedEntity) || input.selectAll) {
        a = 0;
        c = length(t);
    }
    if ((input.copy || input.cut) && c != a && !field.password && input.setClipboard) {
        std::int32_t lo = std::min(c, a);
        input.setClipboard(
            t.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(std::max(c, a) - lo)));
    }
    bool changed = false;
    if (input.cut && !field.password && c != a) {
        changed |= deleteFieldSelection(edit);
    }
    if (input.paste) {
        changed |= insertFieldText(edit, input.clipboardText, true);
    }
    if (!input.typedText.empty()) {
        changed |= insertFieldText(edit, input.typedText, false);
    }
    if (input.backspace) {
        if (c == a && c > 0) {
            std::int32_t from = previousBoundary(t, c);
            t.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(c - from));
            c = a = from;
            changed = true;
        } else {
            changed |= deleteFieldSelection(edit);
        }
    }
    if (input.deleteKey) {
        if (c == a && c < length(t)) {
            std::int32_t to = nextBoundary(t, c);
            t.erase(static_cast<std::size_t>(c), static_cast<std::size_t>(to - c));
            a = c;
            changed = true;
        } else {
            changed |= deleteFieldSelection(edit);
        }
    }
    if (input.left) {
        if (input.shift || c == a) {
            c = previousBoundary(t, c);
            if (!input.shift) {
                a = c;
            }
        } else {
            c = a = std::min(c, a);
        }
    }
    if (input.right) {
        if (input.shift || c == a) {
            c = nextBoundary(t, c);
            if (!input.shift) {
                a = c;
            }
        } else {
            c = a = std::max(c, a);
        }
    }
    if (input.home) {
        c = 0;
        if (!input.shift) {
            a = 0;
        }
    }
    if (input.end) {
        c = length(t);
        if (!input.shift) {
            a = length(t);
        }
    }
    field.caret = c;
    field.anchor = a;

    auto textEvent = [&](const std::string& method) {
        UiEvent e;
        e.element = focusedEntity;
        e.target = resolveEventTarget(world, focusedEntity, field.target);
        e.method = method;
        e.kind = UiEventKind::Text;
        e.text = t;
        queue(std::move(e));
    };
    if (changed && !field.on_change.empty()) {
        textEvent(field.on_change);
    }
    if (input.enter && !skipEnter) {
        if (!field.on_submit.empty()) {
            textEvent(field.on_submit);
        }
        field.anchor = field.caret;
        focused = kNone;
    }
}

void UiSystem::placeCaret(ecs::World& world, ecs::EntityId entity, InputField& field,
                          const UiInput& input, bool extend) {
    (void)world;
    const UiElementRect* record = recordOf(entity);
    if (record == nullptr) {
        return;
    }
    const float s = record->scale;
    const float size = field.font_size * s * platform::AccessibilitySettings::instance().textScale;
    const float g = input.pointer.x - (record->rect.x + 10 * s) + field.text_scroll;
    const std::int32_t before =
        field.caret < 0 ? length(field.text) : toBoundary(field.text, field.caret);

    InputFieldDisplay display = makeInputFieldDisplay(field);
    std::int32_t best = 0;
    float bestDistance = 0;
    for (std::size_t i = 0; i < display.sourceOffsets.size(); ++i) {
        float width = measureUiText(
            input, display.shown.substr(0, static_cast<std::size_t>(display.shownOffsets[i])),
            size);
        float distance = std::fabs(width - g);
        if (i == 0 || distance < bestDistance) {
            best = display.sourceOffsets[i];
            bestDistance = distance;
        } else if (width > g) {
            break;
        }
    }
    field.caret = best;
    if (!extend) {
        field.anchor = best;
    } else if (field.anchor < 0) {
        field.anchor = before;
    }
}

InputFieldDisplay makeInputFieldDisplay(const InputField& field) {
    InputFieldDisplay d;
    const std::string& t = field.text;
    for (std::int32_t i = 0; i <= length(t); ++i) {
        if (isCodePointBoundary(t, i)) {
            d.sourceOffsets.push_back(i);
            d.shownOffsets.push_back(
                field.password ? static_cast<std::int32_t>(d.sourceOffsets.size()) - 1 : i);
        }
    }
    d.shown = field.password ? std::string(static_cast<std::size_t>(countCodePoints(t)), '*') : t;
    return d;
}

float measureUiText(const UiInput& input, const std::string& text, float fontSize) {
    if (text.empty()) {
        return 0;
    }
    if (input.measureText) {
        return input.measureText(text, fontSize);
    }
    return static_cast<float>(countCodePoints(text)) * 0.5f * fontSize;
}

float InputFieldDisplay::caretX(const UiInput& input, std::int32_t sourceOffset,
                                float fontSize) const {
    for (std::size_t i = 0; i < sourceOffsets.size(); ++i) {
        if (sourceOffsets[i] == sourceOffset) {
            return measureUiText(input, shown.substr(0, static_cast<std::size_t>(shownOffsets[i])),
                                 fontSize);
        }
    }
    return measureUiText(input, shown, fontSize);
}

} // namespace quorlan::ui
