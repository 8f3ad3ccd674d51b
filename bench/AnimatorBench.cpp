// One frame of 1,000 animated actors with 60 bones each: every animator either plays one clip
// (clock step and evaluation) or blends two clips, as render sync does for a controller's
// crossfade or a 1D blend state. The counter gives the cost per animator per frame.
#include "anim/Animator.h"
#include "tests/anim/Skeleton.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace quorlan;

constexpr int kAnimators = 1000;
constexpr int kBones = 60;
constexpr int kKeysPerSecond = 30;

// Every node moves and turns, with a key every frame of a one-second take.
asset::AnimationClip take(float phase) {
    asset::AnimationClip clip;
    clip.duration = 1;
    for (int node = 0; node < kBones; ++node) {
        asset::AnimationChannel c;
        c.node = node;
        for (int k = 0; k <= kKeysPerSecond; ++k) {
            const float t = static_cast<float>(k) / kKeysPerSecond;
            const float angle = std::sin(6.2831853f * t + phase + 0.1f * static_cast<float>(node));
            c.positions.push_back({t, {0.01f * angle, 1, 0}});
            c.rotations.push_back({t, {0, 0, std::sin(angle * 0.25f), std::cos(angle * 0.25f)}});
        }
        clip.channels.push_back(std::move(c));
    }
    return clip;
}

asset::ModelData actorModel() {
    asset::ModelData model = test::chainModel(kBones, kBones);
    model.animations.push_back(take(0));
    model.animations.push_back(take(1.5f));
    return model;
}

void setCounter(benchmark::State& state) {
    state.counters["per_animator"] = benchmark::Counter(
        kAnimators, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OneClip(benchmark::State& state) {
    const asset::ModelData model = actorModel();
    std::vector<anim::Animator> animators(kAnimators, anim::Animator(model));
    for (int i = 0; i < kAnimators; ++i) {
        animators[static_cast<std::size_t>(i)].play(0, true);
        animators[static_cast<std::size_t>(i)].setTime(0.001f * static_cast<float>(i));
    }
    for (auto _ : state) {
        for (anim::Animator& a : animators) {
            a.advance(1.0f / 60);
        }
        benchmark::DoNotOptimize(animators.back().skinMatrices.data());
    }
    setCounter(state);
}
BENCHMARK(BM_OneClip)->Unit(benchmark::kMillisecond);

void BM_TwoSourceBlend(benchmark::State& state) {
    const asset::ModelData model = actorModel();
    std::vector<anim::Animator> animators(kAnimators, anim::Animator(model));
    float time = 0;
    for (auto _ : state) {
        time = std::fmod(time + 1.0f / 60, 1.0f);
        const anim::ClipSample samples[] = {{0, time, 0.7f}, {1, time, 0.3f}};
        for (anim::Animator& a : animators) {
            a.evaluateBlend(samples, 2);
        }
        benchmark::DoNotOptimize(animators.back().skinMatrices.data());
    }
    setCounter(state);
}
BENCHMARK(BM_TwoSourceBlend)->Unit(benchmark::kMillisecond);

} // namespace
