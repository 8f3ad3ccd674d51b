// Cost of one frame of input actions: 200 actions bound in each of 3 active contexts (600
// mappings, a mix of keys, pad controls, modifiers and triggers), and the built-in set.
#include "platform/ControlTable.h"
#include "platform/DefaultActionSet.h"
#include "platform/InputActions.h"
#include "platform/InputState.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quorlan::input;
using quorlan::platform::InputState;

InputActionSet largeSet() {
    const std::vector<std::pair<ControlSource, std::string>>& controls = controlTable().allControls;
    InputActionSet set;
    for (int i = 0; i < 200; ++i) {
        const auto type = static_cast<ActionValueType>(i % 4);
        set.addAction("Action" + std::to_string(i), type, "");
        if (i % 10 == 0) {
            InputTrigger hold;
            hold.kind = TriggerKind::Hold;
            set.actions.back().triggers.push_back(hold);
        }
    }
    for (int c = 0; c < 3; ++c) {
        MappingContext& context = set.contexts.emplace_back();
        context.name = "Context" + std::to_string(c);
        context.priority = c;
        for (int i = 0; i < 200; ++i) {
            const std::string& key = controls[(i * 7 + c * 13) % controls.size()].second;
            InputModifier swizzle;
            swizzle.kind = ModifierKind::Swizzle;
            InputModifier deadZone;
            deadZone.kind = ModifierKind::DeadZone;
            switch (i % 3) {
            case 0:
                context.addMapping(set.actions[i].name, key);
                break;
            case 1:
                context.addMapping(set.actions[i].name, key, {swizzle, InputModifier{}});
                break;
            default:
                context.addMapping(set.actions[i].name, key, {deadZone});
                break;
            }
            if (i % 5 == 0) {
                InputTrigger pressed;
                pressed.kind = TriggerKind::Pressed;
                context.mappings.back().triggers.push_back(pressed);
            }
        }
    }
    return set;
}

InputState busyInput() {
    InputState input;
    for (std::uint16_t key : {0x41, 0x44, 0x53, 0x57, 0x20, 0xA0}) {
        quorlan::dm::Event event = quorlan::dm::makeEvent(quorlan::dm::EventKind::KeyDown);
        event.key = key;
        input.handleEvent(event);
    }
    input.mouseDeltaX = 3;
    input.mouseDeltaY = -2;
    input.setPadButton(0, 0, true);
    input.touchStick = {0.5f, 0.5f};
    return input;
}

void runFrames(benchmark::State& state, const InputActionSet& set) {
    InputActions actions;
    actions.initialize(set);
    actions.resetForPlay();
    const InputState input = busyInput();
    for (auto _ : state) {
        actions.update(&input, 1.0f / 60.0f);
        benchmark::DoNotOptimize(actions.actionStates().data());
    }
}

void update200Actions3Contexts(benchmark::State& state) {
    runFrames(state, largeSet());
}
BENCHMARK(update200Actions3Contexts)->Unit(benchmark::kMicrosecond);

void updateBuiltInSet(benchmark::State& state) {
    runFrames(state, defaultActionSet());
}
BENCHMARK(updateBuiltInSet)->Unit(benchmark::kMicrosecond);

} // namespace
