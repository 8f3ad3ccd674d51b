#include "ecs/AnimatorController.h"

#include <algorithm>

namespace quorlan::ecs {

void AnimatorController::removeState(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= states.size()) {
        return;
    }
    states.erase(states.begin() + index);
    std::erase_if(transitions, [index](const AnimatorTransition& t) {
        return t.from == index || t.to == index;
    });
    for (AnimatorTransition& t : transitions) {
        if (t.from > index) {
            --t.from;
        }
        if (t.to > index) {
            --t.to;
        }
    }
    if (defaultState == index) {
        defaultState = 0;
    } else if (defaultState > index) {
        --defaultState;
    }
    const std::int32_t last =
        std::max<std::int32_t>(static_cast<std::int32_t>(states.size()) - 1, 0);
    defaultState = std::clamp(defaultState, 0, last);
}

} // namespace quorlan::ecs
