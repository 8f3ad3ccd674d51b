// Built-in components of a scene's sky and surface weather.
#pragma once

#include "ecs/PropertyVisitor.h"

namespace quorlan::ecs {

// Their fields are not described yet: the describe functions visit nothing.
struct Sky {};
struct Weather {};

void describeSky(Sky& component, PropertyVisitor& visitor);
void describeWeather(Weather& component, PropertyVisitor& visitor);

inline void describeComponent(Sky& c, PropertyVisitor& v) {
    describeSky(c, v);
}
inline void describeComponent(Weather& c, PropertyVisitor& v) {
    describeWeather(c, v);
}

} // namespace quorlan::ecs
