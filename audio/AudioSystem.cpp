// The audio system's life, its signal graph, one-shots, music, pause, origin shifts and the
// per-frame update: the listener, the reverb zone, the weather ambience, the entity voices and
// the voice limit.
#include "audio/detail/AudioSystemImpl.h"

#include "ecs/World.h"
#include "world/Environment.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>

namespace quorlan::audio {

namespace {

// Shared by every system of the process; installed at start-up, read on the main thread.
std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}
OneShotHook& oneShotHook() {
    static OneShotHook hook;
    return hook;
}

// Closes the frame zone on every way out of update.
class ZoneScope {
public:
    ZoneScope(AudioProfiler* profiler, const char* name) : profiler_(profiler) {
        if (profiler_ != nullptr) {
            profiler_->beginZone(name);
        }
    }
    ~ZoneScope() {
        if (profiler_ != nullptr) {
            profiler_->endZone();
        }
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    AudioProfiler* profiler_;
};

// The scene's environment: the first one the storage walk meets.
environment::Environment* findEnvironment(ecs::World& world) {
    ecs::Storage<environment::Environment>* storage =
        world.registry().find<environment::Environment>();
    if (storage == nullptr || storage->empty()) {
        return nullptr;
    }
    return &storage->at(storage->size() - 1);
}

constexpr float kThunderLateSeconds = 2.0f;
constexpr float kWindForFullGusts = 16.0f;

} // namespace

bool isSupportedAudioFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".wav" || ext == ".mp3" || ext == ".ogg" || ext == ".flac";
}

AudioSystem::AudioSystem() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<AudioSystem> AudioSystem::create() {
    std::unique_ptr<AudioSystem> system(new AudioSystem());
    EngineConfig config;
    if (system->impl_->engine.init(config) != Result::Success) {
        std::fputs("[Audio] Sin dispositivo de audio: el juego sonara en silencio\n", stderr);
        std::fflush(stderr);
        return system;
    }
    system->impl_->engineReady = true;
    system->impl_->initGraph();
    return system;
}

std::unique_ptr<AudioSystem> AudioSystem::createOffline() {
    std::unique_ptr<AudioSystem> system(new AudioSystem());
    EngineConfig config;
    config.noDevice = true;
    config.channels = 2;
    config.sampleRate = 48000;
    if (system->impl_->engine.init(config) == Result::Success) {
        system->impl_->engineReady = true;
        system->impl_->initGraph();
    }
    return system;
}

void AudioSystem::Impl::initGraph() {
    channels = engine.channels();
    sampleRate = static_cast<float>(engine.sampleRate());
    if (lowPass.init(engine.graph(), channels, sampleRate) == Result::Success) {
        lowPassReady = true;
        lowPass.attachOutputBus(0, engine.endpoint(), 0);
    }
    Node& mixInput = lowPassReady ? static_cast<Node&>(lowPass) : engine.endpoint();
    if (reverb.init(engine.graph(), channels, sampleRate) == Result::Success) {
        reverbReady = true;
        reverb.attachOutputBus(0, mixInput, 0);
    }
    weatherNode = std::make_unique<WeatherSoundNode>();
    weatherNode->create(&engine.graph(), &mixInput, channels, sampleRate);
}

AudioSystem::~AudioSystem() {
    try {
        impl_->destroy();
    } catch (...) {
        std::terminate();
    }
}

void AudioSystem::Impl::destroy() {
    waitForOpens();
    // Everything that feeds the nodes goes before them, and they go before the engine.
    videoVoices.clear();
    voices.clear();
    oneShots.clear();
    music.reset();
    if (engineReady) {
        if (weatherNode) {
            weatherNode->destroy();
        }
        weatherNode.reset();
        if (reverbReady) {
            reverb.uninit();
            reverbReady = false;
        }
        if (lowPassReady) {
            lowPass.uninit();
            lowPassReady = false;
        }
        engine.uninit();
        engineReady = false;
    }
}

void AudioSystem::readMix(float* out, uint32_t frames) {
    if (impl_->engineReady) {
        impl_->engine.readPcmFrames(out, frames);
    }
}

bool AudioSystem::hasDevice() const {
    return impl_->engineReady;
}
bool AudioSystem::isStarted() const {
    return impl_->started;
}
bool AudioSystem::isPaused() const {
    return impl_->paused;
}
uint32_t AudioSystem::sampleRate() const {
    return impl_->engineReady ? impl_->engine.sampleRate()
                              : static_cast<uint32_t>(impl_->sampleRate);
}
uint32_t AudioSystem::channels() const {
    return impl_->engineReady ? impl_->engine.channels() : impl_->channels;
}

void AudioSystem::setAssetRoot(const std::filesystem::path& root) {
    impl_->assetRoot = root;
}
void AudioSystem::setOcclusionQuery(OcclusionQuery query) {
    impl_->occlusionQuery = std::move(query);
}
void AudioSystem::setOneShotHook(OneShotHook hook) {
    std::lock_guard lock(hookMutex());
    oneShotHook() = std::move(hook);
}
void AudioSystem::setProfiler(AudioProfiler* profiler) {
    impl_->profiler = profiler;
}

void AudioSystem::start(ecs::World& world) {
    stopAll();
    impl_->started = true;
    impl_->hasPreviousListenerPosition = false;
    const ecs::Storage<AudioSource>* sources = world.registry().find<AudioSource>();
    if (sources == nullptr) {
        return;
    }
    // From the last stored source to the first, as every walk of a storage goes.
    for (size_t i = sources->size(); i > 0; --i) {
        const ecs::EntityId id = sources->entities()[i - 1];
        ecs::Entity entity{id, &world};
        if (sources->at(i - 1).play_on_awake && entity.activeInHierarchy()) {
            play(entity);
        }
    }
}

void AudioSystem::stopAll() {
    Impl& s = *impl_;
    s.videoVoices.clear();
    s.voices.clear();
    s.oneShots.clear();
    s.started = false;
    s.paused = false;
    if (s.weatherNode) {
        s.weatherNode->setPaused(false);
    }
    if (s.reverbReady) {
        s.reverb.setSilenced(false);
    }
    s.hasPreviousListenerPosition = false;
    s.currentReverbLevel = 0;
    s.clock = 0;
    s.realVoiceCount = 0;
    s.virtualVoiceCount = 0;
    if (s.engineReady) {
        if (s.weatherNode) {
            s.weatherNode->reset();
        }
        if (s.reverbReady) {
            s.reverb.setWet(0);
            s.reverb.clearTail();
        }
        if (s.lowPassReady) {
            s.lowPass.setCutoff(0);
        }
        s.engine.setVolume(1);
    }
}

void AudioSystem::update(ecs::World& world, float dt, const core::Vec3& cameraPosition,
                         const core::Vec3& cameraForward) {
    Impl& s = *impl_;
    ZoneScope zone(s.profiler, "Audio");
    if (!s.engineReady) {
        return;
    }

    // Listener: the first active AudioListener met, else the camera with default settings.
    s.listener = AudioListener{};
    s.listenerFound = false;
    s.listenerEntity = {};
    core::Vec3 position = cameraPosition;
    core::Vec3 forward = cameraForward;
    if (const ecs::Storage<AudioListener>* listeners = world.registry().find<AudioListener>()) {
        for (size_t i = listeners->size(); i > 0; --i) {
            ecs::Entity entity{listeners->entities()[i - 1], &world};
            if (entity.activeInHierarchy()) {
                position = entity.worldPosition();
                forward = entity.forward();
                s.listener = listeners->at(i - 1);
                s.listenerFound = true;
                s.listenerEntity = entity;
                break;
            }
        }
    }
    s.listenerPosition = position;
    s.engine.setListenerPosition(position);
    s.engine.setListenerDirection(forward);
    s.engine.setListenerWorldUp({0, 1, 0});
    if (dt > 0.00001f && s.hasPreviousListenerPosition) {
        s.engine.setListenerVelocity((position - s.previousListenerPosition) * (1.0f / dt));
    }
    s.previousListenerPosition = position;
    s.hasPreviousListenerPosition = true;
    s.engine.setVolume(std::max(0.0f, s.listener.volume));
    if (s.lowPassReady) {
        s.lowPass.setCutoff(s.listener.low_pass ? s.listener.low_pass_cutoff : 0.0f);
    }

    // Reverb: the zone of greatest weight, the first met on a tie; zones are not mixed.
    float best = 0;
    ReverbParams chosen;
    if (const ecs::Storage<AudioReverbZone>* zones = world.registry().find<AudioReverbZone>()) {
        for (size_t i = zones->size(); i > 0; --i) {
            ecs::Entity entity{zones->entities()[i - 1], &world};
            if (!entity.activeInHierarchy()) {
                continue;
            }
            const AudioReverbZone& zone = zones->at(i - 1);
            const float d = core::length(s.listenerPosition - entity.worldPosition());
            const float inner = std::max(0.0f, zone.min_distance);
            float w = 1.0f;
            if (d > inner) {
                const float outer = std::max(zone.max_distance, inner + 0.01f);
                w = d >= outer ? 0.0f : 1.0f - (d - inner) / (outer - inner);
            }
            if (w > best) {
                best = w;
                chosen = presetParams(zone.preset, zone.room_size, zone.damping, zone.level);
                chosen.level *= w;
            }
        }
    }
    s.currentReverbLevel = chosen.level;
    if (s.reverbReady) {
        s.reverb.setRoomSize(chosen.roomSize);
        s.reverb.setDamping(chosen.damping);
        s.reverb.setWet(chosen.level);
    }

    // Weather ambience; audio consumes the environment's thunder queue.
    if (s.weatherNode) {
        environment::Environment* env = findEnvironment(world);
        if (env != nullptr && env->state.initialized) {
            environment::WeatherState& state = env->state;
            const bool active = s.started && env->ambient_audio;
            if (active) {
                s.weatherNode->setParams(
                    state.params.rain, std::clamp(state.windSpeed / kWindForFullGusts, 0.0f, 1.5f),
                    state.params.gustiness, state.params.sand, std::max(0.0f, env->audio_volume));
            } else {
                s.weatherNode->setParams(0, 0, 0, 0, 0);
            }
            std::vector<environment::ThunderEvent>& queue = state.thunderEvents;
            auto kept = queue.begin();
            for (const environment::ThunderEvent& event : queue) {
                if (event.time > state.clock) {
                    *kept++ = event;
                    continue;
                }
                if (active && state.clock - event.time < kThunderLateSeconds) {
                    s.weatherNode->pushThunder(
                        std::clamp(std::max(0.0f, env->thunder_volume) * event.intensity, 0.0f,
                                   2.0f),
                        event.distance);
                }
            }
            queue.erase(kept, queue.end());
        } else {
            s.weatherNode->setParams(0, 0, 0, 0, 0);
        }
    }

    for (auto& [id, record] : s.videoVoices) {
        ecs::Entity entity = record->settings.entity;
        if (entity.world != &world || !entity.valid()) {
            entity = {};
        }
        s.refreshVideoVoice(*record, entity, dt);
    }

    if (!s.started) {
        return;
    }
    for (auto it = s.voices.begin(); it != s.voices.end();) {
        ecs::Entity entity{ecs::EntityId{it->first}, &world};
        const AudioSource* source =
            entity.valid() ? world.registry().tryGet<AudioSource>(entity.id) : nullptr;
        if (source == nullptr || !entity.activeInHierarchy()) {
            it = s.voices.erase(it);
            continue;
        }
        std::unique_ptr<AudioVoice>& voice = it->second;
        if (voice->opening && !s.finishOpen(voice)) {
            ++it; // still opening: silent until the disk pool is done
            continue;
        }
        // A clip that failed stays failed until the clip changes or play asks again, so a
        // broken path is not reopened (and logged) every frame. The new clip opens on the disk
        // pool: the frame never waits for the disk.
        if (voice->clipPath != source->clip && voice->failedClip != source->clip) {
            const bool wasPlaying = voice->soundReady && voice->sound.isPlaying();
            voice.reset();
            voice = std::make_unique<AudioVoice>();
            // Taken by a later frame, however fast the disk pool is.
            voice->opening = s.openClipAsync(source->clip, source->spatial, wasPlaying);
            ++it;
            continue;
        }
        if (voice->soundReady) {
            const core::Vec3 q = entity.worldPosition();
            s.applyVoiceSettings(*voice, *source, q, dt, entity);
            voice->audibility = s.audibility(entity, *source, q);
        }
        ++it;
    }
    s.clock += dt;
    if (!s.paused) {
        s.limitVoices();
    }
    if (s.profiler != nullptr) {
        s.profiler->counter("Voces de audio", static_cast<double>(s.realVoiceCount));
        s.profiler->counter("Voces virtuales", static_cast<double>(s.virtualVoiceCount));
    }
    auto kept = s.oneShots.begin();
    for (auto& oneShot : s.oneShots) {
        if (oneShot->soundReady && !oneShot->sound.atEnd()) {
            s.updateVoiceFilters(*oneShot, oneShot->settings, oneShot->position, dt, {});
            *kept++ = std::move(oneShot);
        }
    }
    s.oneShots.erase(kept, s.oneShots.end());
}

void AudioSystem::shiftOrigin(const core::Vec3& offset) {
    Impl& s = *impl_;
    s.previousListenerPosition = s.previousListenerPosition - offset;
    s.listenerPosition = s.listenerPosition - offset;
    for (auto& [id, voice] : s.voices) {
        voice->previousPosition = voice->previousPosition - offset;
    }
    for (auto& [id, record] : s.videoVoices) {
        if (record->voice) {
            record->voice->previousPosition = record->voice->previousPosition - offset;
        }
    }
    for (auto& oneShot : s.oneShots) {
        if (oneShot->soundReady) {
            oneShot->sound.setPosition(oneShot->sound.position() - offset);
            oneShot->position = oneShot->position - offset;
        }
    }
}

namespace {

void pauseOne(AudioVoice& voice, bool pausing) {
    if (pausing) {
        if (voice.filterReady) {
            voice.filter.setSilenced(true);
        }
        if (voice.soundReady && voice.sound.isPlaying()) {
            voice.sound.stop();
            voice.resumeOnUnpause = true;
        }
    } else {
        if (voice.filterReady) {
            voice.filter.setSilenced(false);
        }
        if (voice.soundReady && voice.resumeOnUnpause) {
            voice.sound.start();
            voice.resumeOnUnpause = false;
        }
    }
}

} // namespace

void AudioSystem::setPaused(bool value) {
    Impl& s = *impl_;
    if (value == s.paused) {
        return;
    }
    s.paused = value;
    for (auto& [id, voice] : s.voices) {
        pauseOne(*voice, value);
    }
    for (auto& oneShot : s.oneShots) {
        pauseOne(*oneShot, value);
    }
    for (auto& [id, record] : s.videoVoices) {
        if (record->voice) {
            pauseOne(*record->voice, value);
        }
    }
    if (s.weatherNode) {
        s.weatherNode->setPaused(value);
    }
    if (s.reverbReady) {
        s.reverb.setSilenced(value);
    }
}

void AudioSystem::waitForClips() {
    impl_->waitForOpens();
}

float AudioSystem::reverbLevel() const {
    return impl_->currentReverbLevel;
}

void AudioSystem::playOneShot(const std::string& clip, const core::Vec3& position, float volume,
                              bool spatial) {
    OneShotHook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = oneShotHook();
    }
    // Called outside the lock: a hook may replace itself.
    if (hook) {
        hook(clip, position, volume, spatial);
    }
    Impl& s = *impl_;
    auto voice = std::make_unique<AudioVoice>();
    if (!s.loadClip(*voice, clip, spatial)) {
        return;
    }
    AudioSource settings;
    settings.clip.clear();
    settings.volume = volume;
    settings.spatial = spatial;
    settings.max_distance = 100;
    voice->settings = settings;
    voice->position = position;
    s.applyVoiceSettings(*voice, settings, position, 0.0f, {});
    voice->sound.start();
    s.oneShots.push_back(std::move(voice));
}

void AudioSystem::playMusic(const std::filesystem::path& path) {
    Impl& s = *impl_;
    s.music.reset();
    const std::filesystem::path resolved = resolveInside(s.assetRoot, path.string());
    if (resolved.empty()) {
        std::fprintf(stderr, "[Audio] Ruta fuera de Assets, no se abre: %s\n",
                     path.string().c_str());
        std::fflush(stderr);
        return;
    }
    auto voice = std::make_unique<AudioVoice>();
    if (!s.openSound(*voice, resolved, false)) {
        return;
    }
    voice->sound.start();
    s.music = std::move(voice);
}

void AudioSystem::stopMusic() {
    impl_->music.reset();
}

bool AudioSystem::isMusicPlaying() const {
    const AudioVoice* music = impl_->music.get();
    return music != nullptr && music->soundReady && music->sound.isPlaying();
}

VoiceInfo AudioSystem::musicInfo() const {
    return describeVoice(impl_->music.get());
}

MixState AudioSystem::mixState() const {
    const Impl& s = *impl_;
    MixState state;
    state.listenerFound = s.listenerFound;
    state.listenerEntity = s.listenerEntity;
    state.listenerPosition = s.listenerPosition;
    state.reverbLevel = s.currentReverbLevel;
    if (s.reverbReady) {
        state.reverbRoomSize = s.reverb.roomSize();
        state.reverbDamping = s.reverb.damping();
    }
    state.lowPassCutoff = s.lowPassReady ? s.lowPass.cutoff() : 0.0f;
    state.masterVolume = s.engineReady ? s.engine.volume() : 0.0f;
    state.clock = s.clock;
    state.realVoices = s.realVoiceCount;
    state.virtualVoices = s.virtualVoiceCount;
    state.oneShots = s.oneShots.size();
    state.pendingThunder = s.weatherNode ? s.weatherNode->pendingThunder() : 0;
    return state;
}

} // namespace quorlan::audio
