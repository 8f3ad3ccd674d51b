#include "ui/Draw.h"

#include "ecs/World.h"
#include "platform/Accessibility.h"
#include "ui/DialogueBox.h"
#include "ui/UiSystem.h"
#include "ui/detail/Common.h"

#include <algorithm>
#include <cmath>

namespace quorlan::ui {

using ecs::EntityId;
using ecs::World;

using detail::rgba;

namespace {

LocalizedTextLookup& lookupSlot() {
    static LocalizedTextLookup lookup;
    return lookup;
}

bool isSelected(EntityId e, const std::array<EntityId, 2>& slots) {
    return !ecs::isNoEntity(e) && (slots[0] == e || slots[1] == e);
}

Rect clipTo(const Rect& r, const UiElementRect& e) {
    if (!e.clipped) {
        return r;
    }
    Rect out = intersect(r, e.clipRect);
    out.w = std::max(0.0f, out.w);
    out.h = std::max(0.0f, out.h);
    return out;
}

} // namespace

void setLocalizedTextLookup(LocalizedTextLookup lookup) {
    lookupSlot() = std::move(lookup);
}

std::string localizedText(const std::string& key) {
    return lookupSlot() ? lookupSlot()(key) : key;
}

void UiSystem::buildDrawList(World& world, const std::vector<UiElementRect>& list,
                             const UiPointerState& pointer, const UiInput& input,
                             bool dialogueInput, float time, std::vector<UiDrawCmd>& out) {
    auto& reg = world.registry();
    const platform::AccessibilitySettings& access = platform::AccessibilitySettings::instance();
    const float T = access.textScale;
    std::vector<UiDrawCmd> main, bars, lists;

    for (const UiElementRect& el : list) {
        const EntityId e = el.entity;
        if (ecs::isNoEntity(e) || !reg.valid(e)) {
            continue;
        }
        const float x = el.rect.x, y = el.rect.y, w = el.rect.w, h = el.rect.h, s = el.scale;
        const bool hovered = isSelected(e, pointer.hovered);
        auto base = [&] {
            UiDrawCmd c;
            c.rect = el.rect;
            c.scale = s;
            c.clipped = el.clipped;
            c.clipRect = el.clipRect;
            c.entity = e;
            return c;
        };
        auto text = [&](Rect r, std::string t, float size, std::int32_t hAlign, std::int32_t vAlign,
                        Color4 color) {
            UiDrawCmd c = base();
            c.kind = UiDrawKind::TextBlock;
            c.rect = r;
            c.text = std::move(t);
            c.fontSize = size;
            c.hAlign = hAlign;
            c.vAlign = vAlign;
            c.color = color;
            return c;
        };

        if (ScrollView* v = reg.tryGet<ScrollView>(e)) {
            if (v->background_alpha > 0) {
                UiDrawCmd c = base();
                c.color = rgba(v->background, v->background_alpha);
                main.push_back(c);
            }
            if (v->show_scrollbar) {
                const float t = 6 * s;
                const float viewW = w / std::max(0.001f, s), viewH = h / std::max(0.001f, s);
                auto bar = [&](Rect r) {
                    UiDrawCmd c = base();
                    c.rect = r;
                    c.color = rgba(v->scrollbar_color, 0.75f);
                    c.rounding = t / 2;
                    bars.push_back(c);
                };
                if (v->vertical && v->content_size.y > viewH + 0.5f) {
                    const float L = h * viewH / v->content_size.y;
                    const float f = v->scroll.y / std::max(1.0f, v->content_size.y - viewH);
                    bar({x + w - t - 2 * s, y + f * (h - L), t, L});
                }
                if (v->horizontal && v->content_size.x > viewW + 0.5f) {
                    const float L = w * viewW / v->content_size.x;
                    const float f = v->scroll.x / std::max(1.0f, v->content_size.x - viewW);
                    bar({x + f * (w - L), y + h - t - 2 * s, L, t});
                }
            }
        }

        if (Dropdown* d = reg.tryGet<Dropdown>(e)) {
            UiDrawCmd box = base();
            box.color = rgba(d->background, d->interactable ? 1.0f : 0.5f);
            if (hovered && d->interactable) {
                box.color.r *= 1.25f;
                box.color.g *= 1.25f;
                box.color.b *= 1.25f;
            }
            box.rounding = d->corner_radius * s;
            main.push_back(box);
            const bool valid = d->value >= 0 && d->value < static_cast<int>(d->options.size());
            main.push_back(text(
                {x + 10 * s, y, w - 10 * s - h, h},
                valid ? d->options[static_cast<std::size_t>(d->value)] : std::string{},
                d->font_size * s * T, 0, 1, rgba(d->text_color, d->interactable ? 1.0f : 0.5f)));
            const float a = 0.28f * h;
            UiDrawCmd arrow = base();
            arrow.kind = UiDrawKind::Triangle;
            arrow.rect = {x + w - 0.5f * h - 0.5f * a, y + 0.5f * (h - 0.6f * a), a, 0.6f * a};
            arrow.rounding = d->open ? 1.0f : 0.0f;
            arrow.color = rgba(d->text_color, 0.9f);
            main.push_back(arrow);

            if (d->open && openDropdown == e) {
                const int n = static_cast<int>(d->options.size());
                const int v = std::min(std::max(n, 1), std::max(d->max_visible, 1));
                const float L = static_cast<float>(v) * h;
                float top = y + h;
                if (viewSize.y > 0 && y + h + L > viewSize.y && y - L >= 0) {
                    top = y - L;
                }
                const Rect R{x, top, w, L};
                auto listCmd = [&](Rect r, Color4 c, bool clip) {
                    UiDrawCmd cmd = base();
                    cmd.rect = r;
                    cmd.color = c;
                    cmd.scale = 1;
                    cmd.clipped = clip;
                    cmd.clipRect = clip ? R : Rect{};
                    cmd.rounding = clip ? 0 : d->corner_radius * s;
                    return cmd;
                };
                lists.push_back(listCmd({x - 1, top - 1, w + 2, L + 2}, {0, 0, 0, 0.45f}, false));
                lists.push_back(listCmd(R,
                                        {d->background.x * 0.85f, d->background.y * 0.85f,
                                         d->background.z * 0.85f, 0.98f},
                                        false));
                const float k = d->first_visible;
                for (int j = 0; j < n; ++j) {
                    const float r = top + (static_cast<float>(j) - k) * h;
                    if (!(r + h > top + 0.5f && r < top + L - 0.5f)) {
                        continue;
                    }
                    const core::Vec2 p = input.pointer;
                    const bool under = detail::inside({x, r, w, h}, p);
                    if (under || j == d->value) {
                        lists.push_back(
                            listCmd({x, r, w, h}, rgba(d->highlight, under ? 0.9f : 0.45f), true));
                    }
                    UiDrawCmd label = text({x + 10 * s, r, w - 20 * s, h},
                                           d->options[static_cast<std::size_t>(j)],
                                           d->font_size * s * T, 0, 1, rgba(d->text_color, 1));
                    label.scale = 1;
                    label.clipped = true;
                    label.clipRect = R;
                    lists.push_back(label);
                }
                if (v < n) {
                    const float m =
                        std::max(12 * s, L * static_cast<float>(v) / static_cast<float>(n));
                    const float f =
                        std::clamp(k / std::max(0.001f, static_cast<float>(n - v)), 0.0f, 1.0f);
                    UiDrawCmd thumb = listCmd({x + w - 5 * s, top + f * (L - m), 3 * s, m},
                                              rgba(d->text_color, 0.45f), false);
                    thumb.rounding = 1.5f * s;
                    lists.push_back(thumb);
                }
            }
        }

        const Button* button = reg.tryGet<Button>(e);
        if (button != nullptr) {
            UiDrawCmd c = base();
            core::Vec3 color = button->normal;
            const bool pressed = (pointer.pressed[0] == e && pointer.hovered[0] == e) ||
                                 (pointer.pressed[1] == e && pointer.hovered[1] == e);
            if (!button->interactable) {
                color = button->disabled;
            } else if (pressed && !ecs::isNoEntity(e)) {
                color = button->pressed;
            } else if (hovered) {
                color = button->hover;
            }
            c.color = rgba(color, 1);
            c.rounding = button->corner_radius * s;
            main.push_back(c);
        }

        if (const Image* image = reg.tryGet<Image>(e)) {
            UiDrawCmd c = base();
            c.kind = image->texture.empty() ? UiDrawKind::FilledRect : UiDrawKind::TexturedRect;
            c.color = rgba(image->color, image->alpha);
            c.rounding = image->corner_radius * s;
            c.texture = image->texture;
            c.preserveAspect = image->preserve_aspect;
            c.uvMin = image->uv_rect_pos;
            c.uvMax = {image->uv_rect_pos.x + image->uv_rect_size.x,
                       image->uv_rect_pos.y + image->uv_rect_size.y};
            c.slice = {std::max(0.0f, image->slice_left_top.x),
                       std::max(0.0f, image->slice_left_top.y),
                       std::max(0.0f, image->slice_right_bottom.x),
                       std::max(0.0f, image->slice_right_bottom.y)};
            c.sliceScale = s * std::max(0.0f, image->slice_scale);
            c.sliceFillCenter = image->slice_fill_center;
            if (button != nullptr && !main.empty() && main.back().entity == e &&
                main.back().kind == UiDrawKind::FilledRect) {
                const Color4 tint = main.back().color;
                main.pop_back();
                c.color.r *= tint.r * 1.6f;
                c.color.g *= tint.g * 1.6f;
                c.color.b *= tint.b * 1.6f;
            }
            main.push_back(c);
        }

        if (const Slider* slider = reg.tryGet<Slider>(e)) {
            const float p =
                slider->min == slider->max
                    ? 0.0f
                    : std::clamp((slider->value - slider->min) / (slider->max - slider->min), 0.0f,
                                 1.0f);
            const float th = std::max(3.0f, 0.28f * h);
            UiDrawCmd track = base();
            track.rect = {x, y + (h - th) / 2, w, th};
            track.color = rgba(slider->track, 1);
            track.rounding = th / 2;
            main.push_back(track);
            UiDrawCmd fill = track;
            fill.rect.w = p * w;
            fill.color = rgba(slider->fill, 1);
            main.push_back(fill);
            const float r = 0.42f * h;
            UiDrawCmd handle = base();
            handle.kind = UiDrawKind::FilledCircle;
            handle.rect = {x + p * w - r, y + h / 2 - r, 2 * r, 2 * r};
            handle.color = rgba(slider->handle, slider->interactable ? 1.0f : 0.5f);
            main.push_back(handle);
        }

        if (InputField* field = reg.tryGet<InputField>(e)) {
            const float f = field->font_size * s * T;
            const float tx = x + 10 * s;
            const float aw = std::max(0.0f, w - 20 * s);
            const bool isFocused = !ecs::isNoEntity(e) && pointer.focused == e;
            UiDrawCmd box = base();
            box.color = rgba(field->background, 1);
            box.rounding = 6 * s;
            main.push_back(box);
            if (isFocused) {
                box.kind = UiDrawKind::RectOutline;
                box.color = {0.25f, 0.55f, 1, 1};
                main.push_back(box);
            }
            const Rect F = clipTo(el.rect, el);
            const Rect textClip = clipTo({tx, F.y, aw, F.h}, el);
            auto clippedTo = [](UiDrawCmd c, const Rect& r) {
                c.clipped = true;
                c.clipRect = r;
                return c;
            };
            float cx = 0;
            float scroll = 0;
            if (!field->text.empty()) {
                const InputFieldDisplay display = makeInputFieldDisplay(*field);
                const std::int32_t len = static_cast<std::int32_t>(field->text.size());
                auto repair = [&](std::int32_t v, std::int32_t fallback) {
                    if (v < 0) {
                        return fallback;
                    }
                    if (v > len) {
                        return len;
                    }
                    while (v > 0 && !isCodePointBoundary(field->text, v)) {
                        --v;
                    }
                    return v;
                };
                const std::int32_t caret = field->caret < 0 ? len : repair(field->caret, len);
                const std::int32_t anchor = repair(field->anchor, caret);
                const float W = measureUiText(input, display.shown, f);
                cx = display.caretX(input, caret, f);
                if (isFocused) {
                    scroll = field->text_scroll;
                    if (cx - scroll > aw) {
                        scroll = cx - aw;
                    } else if (cx < scroll) {
                        scroll = cx;
                    }
                    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, W - aw) + 2 * s);
                    field->text_scroll = scroll;
                    if (caret != anchor) {
                        const float a =
                            tx + display.caretX(input, std::min(caret, anchor), f) - scroll;
                        const float b =
                            tx + display.caretX(input, std::max(caret, anchor), f) - scroll;
                        UiDrawCmd sel = base();
                        sel.rect = {a, y + (h - 1.2f * f) / 2, b - a, 1.2f * f};
                        sel.color = {0.25f, 0.5f, 1, 0.45f};
                        main.push_back(clippedTo(sel, textClip));
                    }
                } else {
                    field->text_scroll = 0;
                }
                main.push_back(clippedTo(text({tx - scroll, y, f + std::max(aw, W) + scroll, h},
                                              display.shown, f, 0, 1, rgba(field->text_color, 1)),
                                         textClip));
            } else {
                field->text_scroll = 0;
                if (!isFocused) {
                    main.push_back(clippedTo(
                        text({tx, y, aw, h}, field->placeholder, f, 0, 1, {0.55f, 0.55f, 0.6f, 1}),
                        textClip));
                }
            }
            if (isFocused && time - std::floor(time) < 0.55f) {
                UiDrawCmd caretCmd = base();
                caretCmd.rect = {tx + cx - scroll, y + (h - 1.1f * f) / 2, std::max(1.0f, 1.5f * s),
                                 1.1f * f};
                caretCmd.color = rgba(field->text_color, 1);
                main.push_back(clippedTo(caretCmd, F));
            }
        }

        if (const Toggle* toggle = reg.tryGet<Toggle>(e)) {
            const float m = std::min(w, h);
            UiDrawCmd box = base();
            box.rect = {x, y + (h - m) / 2, m, m};
            box.color = rgba(toggle->box, 1);
            box.rounding = 0.2f * m;
            main.push_back(box);
            if (toggle->on) {
                UiDrawCmd check = box;
                check.rect = {x + 0.22f * m, box.rect.y + 0.22f * m, m - 0.44f * m, m - 0.44f * m};
                check.color = rgba(toggle->check, 1);
                check.rounding = 0.12f * m;
                main.push_back(check);
            }
        }

        if (const Text* t = reg.tryGet<Text>(e)) {
            UiDrawCmd c = base();
            c.kind = UiDrawKind::TextBlock;
            c.text = t->localization_key.empty() ? t->text : localizedText(t->localization_key);
            c.fontSize = t->font_size * s * T;
            c.color = rgba(t->color, t->alpha);
            c.hAlign = t->h_align;
            c.vAlign = t->v_align;
            c.wrap = t->wrap;
            c.shadow = t->shadow;
            c.bold = t->bold;
            c.italic = t->italic;
            c.font = t->font;
            c.lineSpacing = t->line_spacing;
            c.richText = t->rich_text && c.text.find('<') != std::string::npos;
            c.outlineWidth = t->outline * s;
            c.outlineColor = rgba(t->outline_color, t->alpha);
            if (access.highContrastUi) {
                c.outlineWidth = std::max(1.5f * s, c.outlineWidth);
                c.outlineColor = {0, 0, 0, t->alpha};
            }
            main.push_back(c);
        }

        if (const DialogueBox* dialogue = reg.tryGet<DialogueBox>(e)) {
            if (drawDialogueBox(*dialogue, el.rect, s, input, dialogueInput, e, main)) {
                pointerOverUi = true;
            }
        }
    }
    out.insert(out.end(), main.begin(), main.end());
    out.insert(out.end(), bars.begin(), bars.end());
    out.insert(out.end(), lists.begin(), lists.end());
}

} // namespace quorlan::ui
