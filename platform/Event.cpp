// Categories of the event kinds, shared by every producer.
#include "platform/Event.h"

namespace quorlan::dm {

std::uint8_t defaultCategory(EventKind kind) {
    const auto value = static_cast<std::uint8_t>(kind);
    if (value >= 1 && value <= 9) {
        return EventCategory::Window;
    }
    if (kind == EventKind::FilesDropped) {
        return EventCategory::Drop;
    }
    if (value >= 11 && value <= 13) {
        return EventCategory::Input | EventCategory::Keyboard;
    }
    if (value >= 14 && value <= 20) {
        return EventCategory::Input | EventCategory::Mouse;
    }
    if (value >= 24 && value <= 28) {
        return EventCategory::Input;
    }
    return 0;
}

Event makeEvent(EventKind kind) {
    Event event;
    event.kind = kind;
    event.category = defaultCategory(kind);
    return event;
}

} // namespace quorlan::dm
