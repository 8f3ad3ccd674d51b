// The action file InputActions.json: reading it into an InputActionSet and writing a set back in
// the layout tools expect (keys sorted, two blanks of indentation). The player only reads it;
// InputActions::load and InputActions::save wrap these with the file itself.
#pragma once

#include "core/Json.h"
#include "platform/InputActionSet.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorlan::input {

// Replaces both lists of `set` when the text is an acceptable action file; false, `set`
// untouched, when it is not JSON, not an object, or any single-valued member anywhere has the
// wrong JSON type. Unknown texts get defaults and numbers are limited to their ranges.
bool parseInputActions(std::string_view text, InputActionSet& set);

// One "modifiers" or "triggers" value; anything but an array gives an empty list. A member of
// the wrong type throws std::runtime_error, which parseInputActions turns into a rejection.
std::vector<InputModifier> parseModifiers(const core::json::Json& value);
std::vector<InputTrigger> parseTriggers(const core::json::Json& value);

std::string serializeInputActions(const InputActionSet& set);
// Only the keys each kind uses are written.
core::json::Json modifiersToJson(const std::vector<InputModifier>& modifiers);
core::json::Json triggersToJson(const std::vector<InputTrigger>& triggers);

} // namespace quorlan::input
