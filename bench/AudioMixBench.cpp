// Mixing cost of a busy scene: 256 looping spatialised voices, each through its own voice filter,
// into one shared reverb and the master low-pass, mixed offline on the calling thread. The
// "realtime_factor" counter is seconds of sound mixed per second of one core.
#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "audio/Filters.h"
#include "audio/Sound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace quorlan::audio;

void BM_Mix256SpatialVoicesWithReverb(benchmark::State& state) {
    const auto voiceCount = static_cast<size_t>(state.range(0));
    char pattern[] = "/tmp/quorlan-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<float> clip(48000);
    for (float& v : clip) {
        v = noise(random);
    }
    writeSoundFile(dir / "clip.wav", SoundFileFormat::Wav, clip.data(), clip.size(), 1, 44100);

    Engine engine;
    EngineConfig config;
    config.noDevice = true;
    engine.init(config);
    LowPassNode lowPass;
    ReverbNode reverb;
    lowPass.init(engine.graph(), engine.channels(), float(engine.sampleRate()));
    lowPass.attachOutputBus(0, engine.endpoint(), 0);
    reverb.init(engine.graph(), engine.channels(), float(engine.sampleRate()));
    reverb.attachOutputBus(0, lowPass, 0);
    reverb.setWet(0.3f);
    lowPass.setCutoff(8000.0f);

    struct Voice {
        Sound sound;
        VoiceFilterNode filter;
    };
    std::vector<std::unique_ptr<Voice>> voices;
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    for (size_t i = 0; i < voiceCount; ++i) {
        auto voice = std::make_unique<Voice>();
        voice->sound.initFromFile(engine, dir / "clip.wav", 0);
        voice->filter.init(engine.graph(), engine.channels(), float(engine.sampleRate()));
        voice->filter.attachOutputBus(0, lowPass, 0);
        voice->filter.attachOutputBus(1, reverb, 0);
        voice->sound.attachOutputBus(0, voice->filter, 0);
        voice->filter.setLowPassCutoff(2000.0f + 30.0f * i);
        voice->filter.setReverbSend(0.5f);
        voice->sound.setLooping(true);
        voice->sound.setPitch(0.9f + 0.001f * i);
        voice->sound.setPosition({place(random), 0.0f, place(random)});
        voice->sound.setMaxDistance(60.0f);
        voice->sound.start();
        voices.push_back(std::move(voice));
    }
    std::vector<float> out(kBlockFrames * engine.channels());
    for (auto _ : state) {
        engine.readPcmFrames(out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kBlockFrames / engine.sampleRate(),
                           benchmark::Counter::kIsRate);
    voices.clear();
    reverb.uninit();
    lowPass.uninit();
    engine.uninit();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Mix256SpatialVoicesWithReverb)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
