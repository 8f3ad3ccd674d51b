// The built-in post-processing volume component.
#pragma once

#include "ecs/PropertyVisitor.h"

namespace quorlan::ecs {

// Their fields are not described yet: the describe functions visit nothing.
struct PostProcessing {};

void describePostProcessing(PostProcessing& component, PropertyVisitor& visitor);

inline void describeComponent(PostProcessing& c, PropertyVisitor& v) {
    describePostProcessing(c, v);
}

} // namespace quorlan::ecs
