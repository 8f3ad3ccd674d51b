#include "ui/UiSystem.h"

#include "ui/detail/Common.h"

#include "core/Json.h"
#include "ecs/World.h"
#include "platform/InputState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quorlan::ui {

using ecs::EntityId;
using ecs::World;

namespace detail {

bool alive(World& world, EntityId id) {
    return !ecs::isNoEntity(id) && world.registry().valid(id);
}

bool inside(const Rect& r, core::Vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

bool holds(const UiElementRect& e, core::Vec2 p) {
    return inside(e.rect, p) && (!e.clipped || inside(e.clipRect, p));
}

namespace {

template <class T> T* component(World& world, EntityId id) {
    return alive(world, id) ? world.registry().tryGet<T>(id) : nullptr;
}

EntityId parentOf(World& world, EntityId id) {
    const ecs::Hierarchy* h = component<ecs::Hierarchy>(world, id);
    return h ? h->parent : ecs::kNullEntity;
}

bool isWidget(World& world, EntityId id) {
    auto& r = world.registry();
    return r.has<Button>(id) || r.has<Slider>(id) || r.has<InputField>(id) || r.has<Toggle>(id) ||
           r.has<Dropdown>(id);
}

bool takesPointer(World& world, EntityId id) {
    auto& r = world.registry();
    if (isWidget(world, id) || r.has<ScrollView>(id) || r.has<EventTrigger>(id)) {
        return true;
    }
    const Image* image = r.tryGet<Image>(id);
    return image != nullptr && image->raycast_target && image->alpha > 0;
}

// The nearest entity from `id` up that passes `test`; the walk ends at the first canvas.
template <class Test> EntityId walkUp(World& world, EntityId id, Test test) {
    while (alive(world, id)) {
        if (test(id)) {
            return id;
        }
        if (world.registry().has<Canvas>(id)) {
            break;
        }
        id = parentOf(world, id);
    }
    return ecs::kNullEntity;
}

EntityId widgetOf(World& world, EntityId id) {
    return walkUp(world, id, [&](EntityId e) { return isWidget(world, e); });
}

EntityId triggerOf(World& world, EntityId id) {
    return walkUp(world, id, [&](EntityId e) { return world.registry().has<EventTrigger>(e); });
}

int visibleRows(const Dropdown& d) {
    int n = static_cast<int>(d.options.size());
    return std::min(std::max(n, 1), std::max(d.max_visible, 1));
}

} // namespace
} // namespace detail

using namespace detail;

struct UiSystem::Frame {
    float dt = 0;
    EntityId widgetUnder = ecs::kNullEntity;
    EntityId triggerUnder = ecs::kNullEntity;
    EntityId scrollUnder = ecs::kNullEntity;
    bool insideList = false;
    bool listConsumed = false;
    bool scrollMayStart = true;
};

EntityId resolveEventTarget(World& world, EntityId element, const Uuid& target) {
    if (!target.isNull()) {
        ecs::Entity found = world.findByUuid(target);
        if (found.valid()) {
            return found.id;
        }
    }
    return element;
}

std::string cppEventPayload(World& world, const UiEvent& event) {
    using core::json::Json;
    auto entityJson = [&](EntityId id) {
        std::uint32_t value = alive(world, id) ? ecs::toBits(id) + 1 : 0;
        return Json{{"$e", value}};
    };
    Json payload;
    switch (event.kind) {
    case UiEventKind::Click:
        payload = entityJson(event.element);
        break;
    case UiEventKind::Number:
        payload = event.number;
        break;
    case UiEventKind::Text:
        payload = event.text;
        break;
    case UiEventKind::Bool:
        payload = event.flag;
        break;
    case UiEventKind::Pointer:
        payload = Json::object();
        payload["entity"] = entityJson(event.element);
        payload["position"] = Json{{"$v", Json::array({event.position.x, event.position.y, 0.0f})}};
        payload["button"] = event.button;
        payload["wheel"] = event.number;
        payload["other"] = alive(world, event.other) ? entityJson(event.other) : Json(nullptr);
        break;
    }
    return core::json::dump(payload);
}

const UiElementRect* UiSystem::recordOf(EntityId entity) const {
    for (const UiElementRect& e : elements_) {
        if (e.entity == entity) {
            return &e;
        }
    }
    return nullptr;
}

void UiSystem::update(World& world, float width, float height, const UiInput& input,
                      bool pointerEnabled, float time) {
    elements_.clear();
    drawList_.clear();
    if (!(width > 0) || !(height > 0)) {
        return;
    }
    viewSize = {width, height};
    Frame frame;
    if (lastTime >= 0) {
        frame.dt = std::clamp(time - lastTime, 0.0f, 0.1f);
    }
    lastTime = time;

    UiLayout::layoutScreen(world, width, height, elements_);

    const InputField* field = component<InputField>(world, focused);
    if (field == nullptr || !field->interactable || recordOf(focused) == nullptr) {
        focused = kNone;
        skipEnter = false;
    }
    pointerOverUi = false;

    if (pointerEnabled) {
        routePointer(world, input, frame.dt, frame);
    } else {
        focused = pressedElement = draggedSlider = scrollDrag = dragTrigger = hoveredTrigger =
            secondaryTrigger = kNone;
        listPressed = dragging = false;
    }
    if (frame.dt > 0) {
        scrollInertia(world, frame.dt);
    }
    UiPointerState pointer;
    pointer.hovered[0] = frame.widgetUnder;
    pointer.pressed[0] = pressedElement;
    pointer.focused = focused;
    buildDrawList(world, elements_, pointer, input, pointerEnabled, time, drawList_);
}

void UiSystem::routeDropdownList(World& world, const UiInput& input, Frame& frame) {
    if (ecs::isNoEntity(openDropdown)) {
        return;
    }
    Dropdown* dropdown = component<Dropdown>(world, openDropdown);
    const UiElementRect* record = recordOf(openDropdown);
    if (dropdown == nullptr || !dropdown->open || record == nullptr) {
        if (dropdown != nullptr) {
            dropdown->open = false;
        }
        openDropdown = kNone;
        listPressed = false;
        return;
    }
    const core::Vec2 p = input.pointer;
    const Rect& R = record->rect;
    const float h = R.h;
    const int n = static_cast<int>(dropdown->options.size());
    const int v = visibleRows(*dropdown);
    const float top = dropdownItemRect(R, *dropdown, 0).y + h * dropdown->first_visible;
    const float most = static_cast<float>(std::max(n - v, 0));
    const bool in = p.x >= R.x && p.x < R.x + R.w && p.y >= top && p.y < top + h * v;
    frame.insideList = in;

    auto close = [&] {
        listPressed = false;
        dropdown->open = false;
        openDropdown = kNone;
        pressedElement = kNone;
        frame.listConsumed = true;
    };
    if (in) {
        pointerOverUi = true;
        if (input.wheel != 0) {
            dropdown->first_visible = std::clamp(dropdown->first_visible - input.wheel, 0.0f, most);
        }
    }
    if (input.primaryPressed && in) {
        listPressed = true;
        listDragged = false;
        listPressY = listLastY = p.y;
    } else if (!listPressed) {
        if (input.primaryPressed) {
            close();
        }
        return;
    }
    pointerOverUi = true;
    const float dy = p.y - listLastY;
    listLastY = p.y;
    const float H = std::max(1.0f, h);
    if (std::fabs(p.y - listPressY) > std::max(8.0f, 0.3f * H)) {
        listDragged = true;
    }
    if (listDragged && n - v > 0) {
        dropdown->first_visible = std::clamp(dropdown->first_visible - dy / H, 0.0f, most);
    }
    frame.listConsumed = true;
    if (!input.primaryReleased && input.primaryDown) {
        return;
    }
    listPressed = false;
    if (listDragged || !in) {
        return;
    }
    const int row = static_cast<int>(std::floor((p.y - top) / H + dropdown->first_visible));
    if (row >= 0 && row < n) {
        dropdown->value = row;
        if (!dropdown->on_change.empty()) {
            UiEvent e;
            e.element = openDropdown;
            e.target = resolveEventTarget(world, openDropdown, dropdown->target);
            e.method = dropdown->on_change;
            e.kind = UiEventKind::Number;
            e.number = static_cast<float>(row + 1);
            e.text = dropdown->options[static_cast<std::size_t>(row)];
            queue(std::move(e));
        }
    }
    close();
}

Rect UiSystem::dropdownItemRect(const Rect& R, const Dropdown& dropdown, int index) const {
    const float h = R.h;
    const float g = h * static_cast<float>(visibleRows(dropdown));
    float top = R.y + h;
    if (viewSize.y > 0 && R.y + h + g > viewSize.y && R.y - g >= 0) {
        top = R.y - g;
    }
    return {R.x, top + h * (static_cast<float>(index) - dropdown.first_visible), R.w, h};
}

EntityId UiSystem::triggerAt(World& world, float x, float y, EntityId exclude) const {
    const bool excluding = alive(world, exclude);
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!holds(*it, {x, y}) || !alive(world, it->entity)) {
            continue;
        }
        if (excluding && (it->entity == exclude ||
                          ecs::Entity{it->entity, &world}.isDescendantOf({exclude, &world}))) {
            continue;
        }
        if (takesPointer(world, it->entity)) {
            return triggerOf(world, it->entity);
        }
    }
    return kNone;
}

void UiSystem::routePointer(World& world, const UiInput& input, float dt, Frame& frame) {
    const core::Vec2 p = input.pointer;
    auto& reg = world.registry();

    // 1. The open dropdown list.
    routeDropdownList(world, input, frame);

    // 2. Picking.
    if (!frame.listConsumed) {
        for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
            if (holds(*it, p) && alive(world, it->entity) && takesPointer(world, it->entity)) {
                pointerOverUi = true;
                frame.widgetUnder = widgetOf(world, it->entity);
                break;
            }
        }
    }

    // 3. The EventTrigger under the pointer.
    if (!frame.insideList) {
        frame.triggerUnder = triggerAt(world, p.x, p.y, kNone);
        if (const EventTrigger* t = component<EventTrigger>(world, frame.triggerUnder)) {
            if (!t->on_drag_begin.empty() || !t->on_drag.empty() || !t->on_drag_end.empty()) {
                frame.scrollMayStart = false;
            }
        }
        if (dragging) {
            pointerOverUi = true;
        }
    }

    // 4. The wheel over a ScrollView.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!holds(*it, p)) {
            continue;
        }
        ScrollView* view = component<ScrollView>(world, it->entity);
        if (view == nullptr) {
            continue;
        }
        frame.scrollUnder = it->entity;
        if (input.wheel != 0 && ecs::isNoEntity(openDropdown)) {
            if (view->vertical) {
                view->scroll.y -= input.wheel * view->wheel_speed;
            } else if (view->horizontal) {
                view->scroll.x -= input.wheel * view->wheel_speed;
            }
            view->velocity = {0, 0};
        }
        break;
    }

    // 5. A press that may start a ScrollView drag.
    if (input.primaryPressed && !frame.listConsumed && frame.scrollMayStart &&
        !ecs::isNoEntity(frame.scrollUnder) &&
        (ecs::isNoEntity(frame.widgetUnder) || !reg.has<Slider>(frame.widgetUnder))) {
        scrollDrag = frame.scrollUnder;
        scrollDragStart = scrollDragLast = p;
        scrollDragActive = false;
        reg.get<ScrollView>(scrollDrag).velocity = {0, 0};
    }

    // 6. The ScrollView drag.
    if (!ecs::isNoEntity(scrollDrag)) {
        ScrollView* view = component<ScrollView>(world, scrollDrag);
        if (view == nullptr || !input.primaryDown) {
            scrollDrag = kNone;
        } else {
            bool moving = true;
            if (!scrollDragActive) {
                const core::Vec2 d{p.x - scrollDragStart.x, p.y - scrollDragStart.y};
                float distance = std::fabs(d.x) + std::fabs(d.y);
                if (view->vertical && !view->horizontal) {
                    distance = std::fabs(d.y);
                } else if (view->horizontal && !view->vertical) {
                    distance = std::fabs(d.x);
                }
                if (distance <= 10) {
                    moving = false;
                } else {
                    scrollDragActive = true;
                    scrollDragLast = p;
                    pressedElement = draggedSlider = kNone;
                }
            }
            if (moving) {
                const float s = std::max(0.001f, scaleOf(scrollDrag));
                const core::Vec2 delta{(p.x - scrollDragLast.x) / s, (p.y - scrollDragLast.y) / s};
                scrollDragLast = p;
                if (view->horizontal) {
                    view->scroll.x -= delta.x;
                }
                if (view->vertical) {
                    view->scroll.y -= delta.y;
                }
                if (dt > 0) {
                    view->velocity.x =
                        0.4f * view->velocity.x + (view->horizontal ? -0.6f * delta.x / dt : 0.0f);
                    view->velocity.y =
                        0.4f * view->velocity.y + (view->vertical ? -0.6f * delta.y / dt : 0.0f);
                }
            }
        }
    }

    // 7. A press on a widget.
    if (input.primaryPressed && !frame.listConsumed) {
        const EntityId w = frame.widgetUnder;
        pressedElement = w;
        InputField* field = component<InputField>(world, w);
        if (field == nullptr) {
            focused = kNone;
        } else if (field->interactable) {
            const bool extend = focused == w && input.shift;
            focused = w;
            placeCaret(world, w, *field, input, extend);
        }
        const Slider* slider = component<Slider>(world, w);
        if (slider != nullptr && slider->interactable) {
            draggedSlider = w;
        }
    }

    // 8. Drag-selection in the focused field.
    if (input.primaryDown && !input.primaryPressed && !ecs::isNoEntity(pressedElement) &&
        pressedElement == focused) {
        if (InputField* field = component<InputField>(world, focused)) {
            placeCaret(world, focused, *field, input, true);
        }
    }

    // 9. A release, or else the slider drag.
    if (input.primaryReleased) {
        if (!ecs::isNoEntity(pressedElement) && pressedElement == frame.widgetUnder &&
            alive(world, pressedElement)) {
            activate(world, pressedElement);
        }
        pressedElement = draggedSlider = kNone;
    } else if (alive(world, draggedSlider) && input.primaryDown) {
        const UiElementRect* record = recordOf(draggedSlider);
        if (record != nullptr && record->rect.w > 1) {
            setSliderFraction(world, draggedSlider,
                              std::clamp((p.x - record->rect.x) / record->rect.w, 0.0f, 1.0f));
        }
    }

    // 10. EventTrigger routing.
    routeTriggerEvents(world, input, frame.triggerUnder, frame.listConsumed);

    // 11. Keyboard editing of the focused field.
    if (!ecs::isNoEntity(focused)) {
        if (InputField* field = component<InputField>(world, focused)) {
            editFocusedField(world, focused, *field, input, frame.widgetUnder);
            skipEnter = false;
        } else {
            focused = kNone;
        }
    }
}

void UiSystem::activate(World& world, EntityId entity) {
    auto& reg = world.registry();
    if (!alive(world, entity)) {
        return;
    }
    if (Dropdown* d = reg.tryGet<Dropdown>(entity); d != nullptr && d->interactable) {
        d->open = !d->open;
        if (d->open) {
            if (openDropdown != entity) {
                if (Dropdown* other = component<Dropdown>(world, openDropdown)) {
                    other->open = false;
                }
            }
            openDropdown = entity;
            const int n = static_cast<int>(d->options.size());
            const int v = visibleRows(*d);
            d->first_visible = static_cast<float>(std::max(0, std::min(d->value - v / 2, n - v)));
        } else if (openDropdown == entity) {
            openDropdown = kNone;
        }
    }
    if (const Button* b = reg.tryGet<Button>(entity);
        b != nullptr && b->interactable && !b->on_click.empty()) {
        UiEvent e;
        e.element = entity;
        e.target = resolveEventTarget(world, entity, b->target);
        e.method = b->on_click;
        e.kind = UiEventKind::Click;
        queue(std::move(e));
    }
    if (Toggle* t = reg.tryGet<Toggle>(entity); t != nullptr && t->interactable) {
        t->on = !t->on;
        if (!t->on_change.empty()) {
            UiEvent e;
            e.element = entity;
            e.target = resolveEventTarget(world, entity, t->target);
            e.method = t->on_change;
            e.kind = UiEventKind::Bool;
            e.flag = t->on;
            queue(std::move(e));
        }
    }
}

void UiSystem::setSliderFraction(World& world, EntityId entity, float t) {
    Slider* s = component<Slider>(world, entity);
    if (s == nullptr || !s->interactable) {
        return;
    }
    float value = s->min + (s->max - s->min) * t;
    if (s->whole_numbers) {
        value = std::round(value); // halves away from zero
    }
    if (value == s->value) {
        return;
    }
    s->value = value;
    if (!s->on_change.empty()) {
        UiEvent e;
        e.element = entity;
        e.target = resolveEventTarget(world, entity, s->target);
        e.method = s->on_change;
        e.kind = UiEventKind::Number;
        e.number = value;
        queue(std::move(e));
    }
}

void UiSystem::pushTriggerEvent(World& world, EntityId entity, std::string EventTrigger::*handler,
                                const UiInput& input, std::int32_t button, EntityId other) {
    const EventTrigger* t = component<EventTrigger>(world, entity);
    if (t == nullptr || (t->*handler).empty()) {
        return;
    }
    UiEvent e;
    e.element = entity;
    e.target = resolveEventTarget(world, entity, t->target);
    e.method = t->*handler;
    e.kind = UiEventKind::Pointer;
    e.position = input.pointer;
    e.button = button;
    e.other = alive(world, other) ? other : kNone;
    queue(std::move(e));
}

void UiSystem::routeTriggerEvents(World& world, const UiInput& input, EntityId a, bool blocked) {
    const core::Vec2 p = input.pointer;
    if (!alive(world, hoveredTrigger)) {
        hoveredTrigger = kNone;
    }
    if (a != hoveredTrigger) {
        pushTriggerEvent(world, hoveredTrigger, &EventTrigger::on_exit, input, 0, kNone);
        hoveredTrigger = a;
        pushTriggerEvent(world, a, &EventTrigger::on_hover, input, 0, kNone);
    }
    if (input.wheel != 0 || std::isnan(input.wheel)) {
        for (EntityId e = a; alive(world, e); e = parentOf(world, e)) {
            const EventTrigger* t = world.registry().tryGet<EventTrigger>(e);
            if (t != nullptr && !t->on_scroll.empty()) {
                const std::size_t before = events_.size();
                pushTriggerEvent(world, e, &EventTrigger::on_scroll, input, 0, kNone);
                if (events_.size() > before) {
                    events_.back().number = input.wheel;
                }
                break;
            }
            if (world.registry().has<Canvas>(e)) {
                break;
            }
        }
    }
    const EntityId h = blocked ? kNone : a;
    if (input.primaryPressed) {
        primaryTrigger = h;
    }
    if (input.primaryReleased) {
        if (!ecs::isNoEntity(a) && a == primaryTrigger && !(dragging && a == dragTrigger)) {
            pushTriggerEvent(world, a, &EventTrigger::on_click, input, 0, kNone);
        }
        primaryTrigger = kNone;
    }
    if (input.secondaryPressed) {
        secondaryTrigger = h;
    }
    if (input.secondaryReleased) {
        if (!ecs::isNoEntity(a) && a == secondaryTrigger) {
            pushTriggerEvent(world, a, &EventTrigger::on_right_click, input, 1, kNone);
        }
        secondaryTrigger = kNone;
    }
    if (!blocked && input.doubleClick) {
        pushTriggerEvent(world, a, &EventTrigger::on_double_click, input, 0, kNone);
    }
    if (!blocked && input.primaryPressed && !ecs::isNoEntity(a)) {
        const EventTrigger* t = component<EventTrigger>(world, a);
        if (t != nullptr &&
            (!t->on_drag_begin.empty() || !t->on_drag.empty() || !t->on_drag_end.empty())) {
            dragTrigger = a;
            dragging = false;
            dragStart = dragLast = p;
        }
    }
    if (ecs::isNoEntity(dragTrigger)) {
        return;
    }
    if (const EventTrigger* t = component<EventTrigger>(world, dragTrigger)) {
        if (input.primaryDown) {
            if (!dragging) {
                const float dx = p.x - dragStart.x;
                const float dy = p.y - dragStart.y;
                const float T = std::max(0.0f, t->drag_threshold);
                if (!(dx * dx + dy * dy >= T * T) || (dx == 0 && dy == 0)) {
                    return;
                }
                dragging = true;
                pointerOverUi = true;
                pressedElement = kNone;
                scrollDrag = kNone;
                pushTriggerEvent(world, dragTrigger, &EventTrigger::on_drag_begin, input, 0, kNone);
                dragLast = p;
                return;
            }
            if (p.x == dragLast.x && p.y == dragLast.y) {
                return;
            }
            pushTriggerEvent(world, dragTrigger, &EventTrigger::on_drag, input, 0, kNone);
            dragLast = p;
            return;
        }
        if (dragging) {
            EntityId drop = triggerAt(world, p.x, p.y, dragTrigger);
            const EventTrigger* d = component<EventTrigger>(world, drop);
            if (d == nullptr || d->on_drop.empty()) {
                drop = kNone;
            }
            pushTriggerEvent(world, drop, &EventTrigger::on_drop, input, 0, dragTrigger);
            pushTriggerEvent(world, dragTrigger, &EventTrigger::on_drag_end, input, 0, drop);
        }
    }
    dragTrigger = kNone;
    dragging = false;
}

void UiSystem::scrollInertia(World& world, float dt) {
    world.registry().view<ScrollView>().each([&](EntityId id, ScrollView& view) {
        if (id == scrollDrag) {
            return;
        }
        if (!view.inertia) {
            view.velocity = {0, 0};
        } else if (std::fabs(view.velocity.x) + std::fabs(view.velocity.y) >= 1) {
            view.scroll.x += view.velocity.x * dt;
            view.scroll.y += view.velocity.y * dt;
            const float k = std::exp(-std::max(view.deceleration, 0.1f) * dt);
            view.velocity.x *= k;
            view.velocity.y *= k;
        }
    });
}

void UiSystem::reset() {
    elements_.clear();
    drawList_.clear();
    events_.clear();
    lastTime = -1;
    openDropdown = scrollDrag = dragTrigger = hoveredTrigger = primaryTrigger = secondaryTrigger =
        pressedElement = draggedSlider = focused = kNone;
    listPressed = listDragged = dragging = skipEnter = pointerOverUi = scrollDragActive = false;
    gameCapture = {};
    pointerPresses = {};
}

void UiSystem::blockGameInput(platform::InputState& input) {
    for (std::uint8_t button = 0; button < 3; ++button) {
        if (input.mousePressed(button)) {
            gameCapture[button] = pointerOverUi;
        }
        const bool held = input.mouseRawDown(button);
        if (gameCapture[button]) {
            input.consumeMouseButton(button);
        }
        if (!held) {
            gameCapture[button] = false;
        }
    }
    if (pointerOverUi) {
        input.wheelX = input.wheelY = 0;
    }
}

std::vector<UiEvent> UiSystem::takeEvents() {
    std::vector<UiEvent> out;
    out.swap(events_);
    return out;
}

bool UiSystem::hitTest(World& world, float x, float y) const {
    auto& reg = world.registry();
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!holds(*it, {x, y}) || !alive(world, it->entity)) {
            continue;
        }
        const EntityId e = it->entity;
        auto usable = [&](auto* c) { return c != nullptr && c->interactable; };
        if (usable(reg.tryGet<Button>(e)) || usable(reg.tryGet<Slider>(e)) ||
            usable(reg.tryGet<Toggle>(e)) || usable(reg.tryGet<InputField>(e)) ||
            usable(reg.tryGet<Dropdown>(e)) || reg.has<ScrollView>(e) || reg.has<EventTrigger>(e)) {
            return true;
        }
    }
    return !ecs::isNoEntity(openDropdown);
}

std::optional<Rect> UiSystem::screenRect(EntityId entity) const {
    if (const UiElementRect* r = recordOf(entity)) {
        return r->rect;
    }
    return std::nullopt;
}

float UiSystem::scaleOf(EntityId entity) const {
    const UiElementRect* r = recordOf(entity);
    return r ? r->scale : 1.0f;
}

EntityId UiSystem::elementAt(float x, float y) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (holds(*it, {x, y})) {
            return it->entity;
        }
    }
    return kNone;
}

float UiSystem::canvasScale(World& world, EntityId entity) const {
    if (!ecs::isNoEntity(entity)) {
        if (const UiElementRect* r = recordOf(entity)) {
            return r->scale;
        }
    }
    EntityId canvas = kNone;
    if (ecs::isNoEntity(entity)) {
        std::vector<EntityId> screens = UiLayout::collectCanvases(world, false);
        if (!screens.empty()) {
            canvas = screens.front();
        }
    } else {
        for (EntityId e = entity; alive(world, e); e = parentOf(world, e)) {
            if (world.registry().has<Canvas>(e)) {
                canvas = e;
            }
        }
    }
    const Canvas* c = component<Canvas>(world, canvas);
    if (c == nullptr || c->render_mode == static_cast<std::int32_t>(RenderMode::World)) {
        return 1;
    }
    return c->scaleFactor(viewSize.x, viewSize.y);
}

bool UiSystem::setFocus(World& world, EntityId entity) {
    if (ecs::isNoEntity(entity)) {
        focused = kNone;
        return true;
    }
    InputField* field = component<InputField>(world, entity);
    if (field == nullptr || !field->interactable) {
        return false;
    }
    focused = entity;
    field->caret = field->anchor = static_cast<std::int32_t>(field->text.size());
    skipEnter = true;
    return true;
}

EntityId UiSystem::draggedElement(World& world) const {
    return dragging && alive(world, dragTrigger) ? dragTrigger : kNone;
}

} // namespace quorlan::ui
