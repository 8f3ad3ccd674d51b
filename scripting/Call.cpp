#include "scripting/Call.h"

#include "scripting/detail/Numbers.h"

namespace quorlan::scripting::api {

namespace {

using Kind = Value::Kind;

} // namespace

const Value& Call::arg(std::size_t index) const {
    return index < args.size() ? args[index] : Value::nil();
}

void Call::argError(std::size_t index, std::string_view expected) const {
    std::string text = "argumento ";
    text += std::to_string(index + 1);
    text += ": se esperaba ";
    text += expected;
    text += " (llego ";
    text += kindWord(arg(index).kind);
    text += ')';
    throw Error(std::move(text));
}

double Call::number(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Number) {
        argError(index, "un numero");
    }
    return v.number;
}

double Call::numberOr(std::size_t index, double fallback) const {
    return arg(index).isNil() ? fallback : number(index);
}

std::int64_t Call::integer(std::size_t index) const {
    const auto rounded = detail::roundToInt64(number(index));
    if (!rounded) {
        // NaN, an infinity or a number past 64 bits has no integer to give.
        argError(index, "un numero entero");
    }
    return *rounded;
}

std::int64_t Call::integerOr(std::size_t index, std::int64_t fallback) const {
    return arg(index).isNil() ? fallback : integer(index);
}

bool Call::boolOr(std::size_t index, bool fallback) const {
    const Value& v = arg(index);
    if (v.isNil()) {
        return fallback;
    }
    return v.kind != Kind::Bool || v.number != 0;
}

std::string Call::string(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Number && v.kind != Kind::Text) {
        argError(index, "un texto");
    }
    return v.kind == Kind::Text ? v.text : v.toString();
}

std::string Call::stringOr(std::size_t index, std::string_view fallback) const {
    return arg(index).isNil() ? std::string(fallback) : string(index);
}

core::Vec3 Call::vec3(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Vec3) {
        argError(index, "un Vec3");
    }
    return {v.vector.x, v.vector.y, v.vector.z};
}

core::Vec3 Call::vec3Or(std::size_t index, const core::Vec3& fallback) const {
    return arg(index).isNil() ? fallback : vec3(index);
}

core::Quat Call::quat(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Quat) {
        argError(index, "un Quat");
    }
    return {v.vector.x, v.vector.y, v.vector.z, v.vector.w};
}

core::Quat Call::quatOr(std::size_t index, const core::Quat& fallback) const {
    return arg(index).isNil() ? fallback : quat(index);
}

const Value& Call::object(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Object && !v.isNil()) {
        argError(index, "un objeto {clave = valor}");
    }
    return v;
}

const Value& Call::list(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::List && !v.isNil()) {
        argError(index, "una lista");
    }
    return v;
}

const Value& Call::function(std::size_t index) const {
    const Value& v = arg(index);
    if (v.kind != Kind::Function && !v.isNil()) {
        argError(index, "una funcion");
    }
    return v;
}

std::uint32_t Call::entity(std::size_t index) const {
    const Value& v = arg(index);
    if (v.isNil()) {
        return 0xFFFFFFFF;
    }
    if (v.kind != Kind::Entity) {
        argError(index, "una entidad");
    }
    return v.entity;
}

std::uint32_t Call::selfEntity() const {
    if (self.kind != Kind::Entity) {
        throw Error("se esperaba una entidad como self");
    }
    return self.entity;
}

} // namespace quorlan::scripting::api
