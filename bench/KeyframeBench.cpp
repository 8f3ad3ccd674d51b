// One frame of the keyframe system driving 10,000 animated properties, by how the channels are
// reached: transform fields written by offset, rotations (whose quaternion the transform rebuilds)
// and fields that a description hands over as temporaries, written by path.
#include "anim/KeyframeAnimationSystem.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quorlan;

constexpr int kProperties = 10000;
constexpr int kPerEntity = 4;

// Fields visited through temporaries, so the system reaches them only by path.
struct Dial {
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
};

void describeComponent(Dial& dial, ecs::PropertyVisitor& v) {
    for (auto [key, field] : {std::pair{"a", &dial.a}, std::pair{"b", &dial.b},
                              std::pair{"c", &dial.c}, std::pair{"d", &dial.d}}) {
        float value = *field;
        if (v.visitFloat({key, key, nullptr}, value, {})) {
            *field = value;
        }
    }
}

anim::KeyframeCurve curve(const char* component, const char* property, std::int32_t channel,
                          float phase) {
    anim::KeyframeCurve c;
    c.component = component;
    c.property = property;
    c.channel = channel;
    c.setKey(0, phase, anim::KeyInterpolation::Bezier);
    c.setKey(1, phase + 2, anim::KeyInterpolation::Bezier);
    c.setKey(2, phase - 1, anim::KeyInterpolation::Bezier);
    c.setKey(4, phase, anim::KeyInterpolation::Bezier);
    return c;
}

struct Channel {
    const char* component;
    const char* property;
    std::int32_t channel;
};

void frame(benchmark::State& state, const Channel (&channels)[kPerEntity]) {
    ecs::ComponentRegistry::instance().registerComponent<Dial>("BenchDial", "Dial", "Bench", true,
                                                               true);
    ecs::World world;
    for (int i = 0; i < kProperties / kPerEntity; ++i) {
        ecs::Entity e = world.createEntity("animado");
        world.registry().emplace<Dial>(e.id);
        anim::KeyframeAnimation& a = world.registry().emplace<anim::KeyframeAnimation>(e.id);
        for (const Channel& ch : channels) {
            a.curves.push_back(curve(ch.component, ch.property, ch.channel, 0.001f * i));
        }
        a.bumpRevision();
    }
    anim::KeyframeAnimationSystem system;
    system.update(world, 0);
    for (auto _ : state) {
        system.update(world, 1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * kProperties);
}

void transformByOffset(benchmark::State& state) {
    const Channel channels[kPerEntity] = {{"Transform", "position", 0},
                                          {"Transform", "position", 1},
                                          {"Transform", "position", 2},
                                          {"Transform", "scale", 1}};
    frame(state, channels);
}

void rotationByOffset(benchmark::State& state) {
    const Channel channels[kPerEntity] = {{"Transform", "rotation", 0},
                                          {"Transform", "rotation", 1},
                                          {"Transform", "rotation", 2},
                                          {"Transform", "position", 1}};
    frame(state, channels);
}

void temporariesByPath(benchmark::State& state) {
    const Channel channels[kPerEntity] = {
        {"BenchDial", "a", 0}, {"BenchDial", "b", 0}, {"BenchDial", "c", 0}, {"BenchDial", "d", 0}};
    frame(state, channels);
}

} // namespace

BENCHMARK(transformByOffset)->Unit(benchmark::kMicrosecond);
BENCHMARK(rotationByOffset)->Unit(benchmark::kMicrosecond);
BENCHMARK(temporariesByPath)->Unit(benchmark::kMicrosecond);
