// The shape of every native function of the script API: it receives one Call and returns one
// Value, and fails by throwing Error. The typed accessors hold the argument rules and messages
// that every script-facing failure shares.
#pragma once

#include "core/Math.h"
#include "scripting/Value.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::scripting::api {

// Its text reaches the caller behind the called name, a colon and a blank.
class Error : public std::exception {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    explicit Error(const char* text) : text_(text ? text : "") {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Borrows the self value and the arguments of one call; owns nothing. A missing argument reads
// as nil.
struct Call {
    const Value& self;
    const std::vector<Value>& args;

    const Value& arg(std::size_t index) const;
    // "argumento N: se esperaba <expected> (llego <kind>)".
    [[noreturn]] void argError(std::size_t index, std::string_view expected) const;

    // Accessors without "Or" fail on nil; those with "Or" give the fallback for nil only. A value
    // of the wrong kind always fails.
    double number(std::size_t index) const;
    double numberOr(std::size_t index, double fallback) const;
    // Rounded, halves away from zero; a number that does not fit 64 bits fails.
    std::int64_t integer(std::size_t index) const;
    std::int64_t integerOr(std::size_t index, std::int64_t fallback) const;
    // Only false is false: the number 0 and an empty text are true. Never fails.
    bool boolOr(std::size_t index, bool fallback) const;
    // A number or a text, as its text form.
    std::string string(std::size_t index) const;
    std::string stringOr(std::size_t index, std::string_view fallback) const;
    core::Vec3 vec3(std::size_t index) const;
    core::Vec3 vec3Or(std::size_t index, const core::Vec3& fallback) const;
    core::Quat quat(std::size_t index) const;
    core::Quat quatOr(std::size_t index, const core::Quat& fallback) const;
    // The argument itself, or nil; no error for nil.
    const Value& object(std::size_t index) const;
    const Value& list(std::size_t index) const;
    const Value& function(std::size_t index) const;
    // The packed id; 0xFFFFFFFF for nil.
    std::uint32_t entity(std::size_t index) const;

    // The packed id of an entity self; anything else fails.
    std::uint32_t selfEntity() const;
};

} // namespace quorlan::scripting::api
