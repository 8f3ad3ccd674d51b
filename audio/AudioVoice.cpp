// The voices of the audio system: opening clips inside the asset folder, wiring each voice's
// filter, applying AudioSource settings every frame, measuring and smoothing occlusion, and the
// voice limit that stops the least audible voices while the game still hears them as playing.
#include "audio/detail/AudioSystemImpl.h"

#include "core/CVar.h"
#include "ecs/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

namespace quorlan::audio {

namespace {

cvar::CVar<int> maxVoices(
    "audio.MaxVoices", 32,
    "Fuentes que se mezclan de verdad a la vez: las demas (las que menos se oyen y las que estan "
    "fuera de su alcance) siguen 'sonando' para el juego pero no gastan CPU",
    cvar::CVarFlag::Saved, 1, 512);

constexpr uint64_t kDecodeWholeBytes = 2097152;
constexpr float kEchoSeconds = 2.0f;
constexpr float kLog20000 = 9.903487f;
constexpr float kSilentAudibility = 0.0001f;

} // namespace

uint32_t clipOpenFlags(bool sizeKnown, uint64_t size, bool spatial) {
    uint32_t flags = sizeKnown && size > kDecodeWholeBytes ? kSoundStream : 0;
    return spatial ? flags : flags | kSoundNoSpatialization;
}

std::filesystem::path resolveInside(const std::filesystem::path& root,
                                    const std::string& relative) {
    std::string text = relative;
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::filesystem::path path(text);
    if (text.empty() || path.has_root_path()) {
        return {};
    }
    const std::filesystem::path normal = path.lexically_normal();
    if (normal.empty() || normal == "." || *normal.begin() == "..") {
        return {};
    }
    return root / normal;
}

namespace {

// Any thread: the engine's sounds may be made off the main thread.
bool openSoundFile(Engine& engine, AudioVoice& voice, const std::filesystem::path& path,
                   bool spatial) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    const Result result = voice.sound.initFromFile(engine, path, clipOpenFlags(!ec, size, spatial));
    if (result != Result::Success) {
        std::fprintf(stderr, "[Audio] No se pudo abrir %s (%s)\n", path.string().c_str(),
                     resultDescription(result));
        std::fflush(stderr);
        return false;
    }
    voice.soundReady = true;
    return true;
}

// Any thread: the clip inside the asset folder into the voice's sound; the filter is left to
// the main thread.
bool openClipFile(Engine& engine, const std::filesystem::path& root, AudioVoice& voice,
                  const std::string& clip, bool spatial) {
    const std::filesystem::path path = resolveInside(root, clip);
    if (path.empty()) {
        std::fprintf(stderr, "[Audio] Ruta fuera de Assets, no se abre: %s\n", clip.c_str());
        std::fflush(stderr);
    } else if (openSoundFile(engine, voice, path, spatial)) {
        voice.clipPath = clip;
        voice.failedClip.clear();
        return true;
    }
    voice.failedClip = clip;
    return false;
}

} // namespace

bool AudioSystem::Impl::openSound(AudioVoice& voice, const std::filesystem::path& path,
                                  bool spatial) {
    return engineReady && openSoundFile(engine, voice, path, spatial);
}

bool AudioSystem::Impl::loadClip(AudioVoice& voice, const std::string& clip, bool spatial) {
    if (!engineReady || clip.empty() || !openClipFile(engine, assetRoot, voice, clip, spatial)) {
        return false;
    }
    attachVoiceFilter(voice);
    return true;
}

std::shared_ptr<ClipOpen> AudioSystem::Impl::openClipAsync(const std::string& clip, bool spatial,
                                                           bool startWhenOpen) {
    auto open = std::make_shared<ClipOpen>();
    open->startWhenOpen = startWhenOpen;
    if (!engineReady || clip.empty()) {
        open->done.store(true, std::memory_order_release);
        return open;
    }
    std::erase_if(openJobs, [](const jobs::Counter& c) { return c->complete(); });
    openJobs.push_back(jobs::submitIo(
        [open, engine = &engine, root = assetRoot, clip, spatial]() mutable {
            openClipFile(*engine, root, *open->voice, clip, spatial);
            open->done.store(true, std::memory_order_release);
            // A voice nobody waits for any more goes here, before the job counts as finished.
            open.reset();
        },
        1, "audio clip"));
    return open;
}

bool AudioSystem::Impl::finishOpen(std::unique_ptr<AudioVoice>& voice) {
    const std::shared_ptr<ClipOpen> open = voice->opening;
    if (!open->done.load(std::memory_order_acquire)) {
        return false;
    }
    voice = std::move(open->voice);
    if (voice->soundReady) {
        attachVoiceFilter(*voice);
        if (open->startWhenOpen && paused) {
            // A pause that came while the clip opened holds it like the sounds it stopped.
            if (voice->filterReady) {
                voice->filter.setSilenced(true);
            }
            voice->resumeOnUnpause = true;
        } else if (open->startWhenOpen) {
            voice->sound.start();
        }
    }
    return true;
}

void AudioSystem::Impl::waitForOpens() {
    for (const jobs::Counter& counter : openJobs) {
        jobs::wait(counter);
    }
    openJobs.clear();
}

void AudioSystem::Impl::attachVoiceFilter(AudioVoice& voice) {
    if (!lowPassReady) {
        return;
    }
    if (voice.filter.init(engine.graph(), channels, sampleRate, kEchoSeconds) != Result::Success) {
        return;
    }
    voice.filterReady = true;
    voice.filter.attachOutputBus(0, lowPass, 0);
    if (reverbReady) {
        voice.filter.attachOutputBus(1, reverb, 0);
    }
    voice.sound.attachOutputBus(0, voice.filter, 0);
}

bool AudioSystem::Impl::videoUsesSource(ecs::Entity e) const {
    if (videoVoices.empty() || e == ecs::Entity{}) {
        return false;
    }
    for (const auto& [id, record] : videoVoices) {
        if (record->settings.useAudioSource && record->settings.entity == e) {
            return true;
        }
    }
    return false;
}

void AudioSystem::Impl::applyVoiceSettings(AudioVoice& voice, const AudioSource& s,
                                           const core::Vec3& p, float dt, ecs::Entity e) {
    float volume = 0.0f;
    if (!s.mute && (voice.isVideoVoice || !videoUsesSource(e))) {
        volume = std::max(0.0f, s.volume);
    }
    Sound& sound = voice.sound;
    sound.setVolume(volume);
    sound.setPitch(std::max(0.01f, s.pitch));
    sound.setLooping(s.loop);
    sound.setSpatializationEnabled(s.spatial);
    if (s.spatial) {
        sound.setPosition(p);
        sound.setMinDistance(std::max(0.01f, s.min_distance));
        sound.setMaxDistance(std::max(s.min_distance + 0.01f, s.max_distance));
        sound.setAttenuationModel(s.rolloff == 1 ? AttenuationModel::Linear
                                                 : AttenuationModel::Inverse);
        sound.setDopplerFactor(std::max(0.0f, s.doppler));
        if (dt > 0.00001f && voice.hasPreviousPosition) {
            sound.setVelocity((p - voice.previousPosition) * (1.0f / dt));
        }
        voice.previousPosition = p;
        voice.hasPreviousPosition = true;
    } else {
        sound.setPan(std::clamp(s.pan, -1.0f, 1.0f));
    }
    updateVoiceFilters(voice, s, p, dt, e);
}

void AudioSystem::Impl::updateVoiceFilters(AudioVoice& voice, const AudioSource& s,
                                           const core::Vec3& p, float dt, ecs::Entity e) {
    if (!voice.filterReady) {
        return;
    }
    if (listener.occlusion && s.occlusion && s.spatial && occlusionQuery && !voice.isVirtual) {
        if (voice.sound.isPlaying()) {
            voice.occlusionTimer -= dt;
            if (voice.occlusionTimer <= 0.0f || !voice.occlusionMeasured) {
                // Voices re-measure on different frames.
                const auto stagger = static_cast<float>(reinterpret_cast<uintptr_t>(&voice) % 7);
                voice.occlusionTimer = 0.08f + 0.006f * stagger;
                const float reach = 1.25f * std::max(s.min_distance, s.max_distance);
                if (core::length(p - listenerPosition) <= reach) {
                    const float cap = listener.occlusion_max_walls >= 2
                                          ? static_cast<float>(listener.occlusion_max_walls)
                                          : 1.0f;
                    const float walls = occlusionQuery(listenerPosition, p, e, listenerEntity);
                    voice.occlusionTarget =
                        std::isfinite(walls) ? std::clamp(walls, 0.0f, cap) : 0.0f;
                }
                if (!voice.occlusionMeasured) {
                    voice.occlusion = voice.occlusionTarget;
                }
                voice.occlusionMeasured = true;
            }
        } else {
            voice.occlusionTarget = 0;
            voice.occlusionMeasured = false;
        }
    } else {
        voice.occlusionTarget = 0;
        voice.occlusionMeasured = false;
    }

    const float rate = dt * std::max(0.1f, listener.occlusion_speed);
    if (dt > 0.0f && rate < 1.0f) {
        voice.occlusion += (voice.occlusionTarget - voice.occlusion) * rate;
    } else {
        voice.occlusion = voice.occlusionTarget;
    }

    const float o = voice.occlusion;
    float lowPassCutoff = s.low_pass ? s.low_pass_cutoff : 0.0f;
    float gain = 1.0f;
    if (o > 0.01f) {
        // From 20 kHz with no wall to the listener's cutoff at one, lower still past the first.
        float c = std::exp(kLog20000 +
                           std::min(1.0f, o) *
                               (std::log(std::max(50.0f, listener.occlusion_cutoff)) - kLog20000));
        c /= 1.0f + 0.6f * std::max(0.0f, o - 1.0f);
        lowPassCutoff = lowPassCutoff > 0.0f && lowPassCutoff <= c ? lowPassCutoff : c;
        gain = std::pow(std::clamp(listener.occlusion_volume, 0.0f, 1.0f), o);
    }
    VoiceFilterNode& f = voice.filter;
    f.setLowPassCutoff(lowPassCutoff);
    f.setHighPassCutoff(s.high_pass ? s.high_pass_cutoff : 0.0f);
    f.setGain(gain);
    f.setEchoWet(s.echo ? std::clamp(s.echo_wet, 0.0f, 1.0f) : 0.0f);
    f.setEchoDelay(std::clamp(s.echo_delay, 0.01f, 2.0f));
    f.setEchoDecay(s.echo_decay);
    f.setReverbSend(std::clamp(s.reverb_send, 0.0f, 1.0f));
}

float AudioSystem::Impl::audibility(ecs::Entity e, const AudioSource& s,
                                    const core::Vec3& q) const {
    if (videoUsesSource(e) || s.mute) {
        return 0.0f;
    }
    const float v = std::max(0.0f, s.volume);
    if (!s.spatial) {
        return v;
    }
    // Starts from the clamped inner distance, unlike the sound's own maximum distance.
    const float inner = std::max(0.01f, s.min_distance);
    const float outer = std::max(inner + 0.01f, s.max_distance);
    const float d = core::length(listenerPosition - q);
    if (d >= outer) {
        return 0.0f;
    }
    return v * std::min(1.0f, inner / std::max(inner, d));
}

void AudioSystem::Impl::limitVoices() {
    const auto limit = static_cast<size_t>(std::max(1, maxVoices.value()));
    std::vector<AudioVoice*> candidates;
    candidates.reserve(voices.size());
    for (const auto& [id, voice] : voices) {
        if (voice->soundReady && (voice->isVirtual || voice->sound.isPlaying())) {
            candidates.push_back(voice.get());
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const AudioVoice* a, const AudioVoice* b) {
        return a->audibility > b->audibility;
    });
    realVoiceCount = 0;
    virtualVoiceCount = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        AudioVoice& voice = *candidates[i];
        if (i < limit && voice.audibility > kSilentAudibility) {
            if (voice.isVirtual) {
                unvirtualize(voice);
            }
            ++realVoiceCount;
        } else {
            if (!voice.isVirtual) {
                voice.virtualCursor = voice.sound.cursorInPcmFrames();
                voice.sound.stop();
                voice.isVirtual = true;
                voice.virtualSince = clock;
            }
            ++virtualVoiceCount;
        }
    }
}

// Where a virtual voice would be now had it kept playing, in frames of its source.
static uint64_t virtualTarget(const AudioVoice& voice, double clock) {
    const uint32_t rate = voice.sound.sampleRate() != 0 ? voice.sound.sampleRate() : 1;
    const double elapsed = std::max(0.0, clock - voice.virtualSince) * rate;
    return voice.virtualCursor + static_cast<uint64_t>(elapsed);
}

void AudioSystem::Impl::unvirtualize(AudioVoice& voice) {
    const uint64_t length = voice.sound.lengthInPcmFrames();
    uint64_t target = virtualTarget(voice, clock);
    voice.isVirtual = false;
    // Unsigned on purpose: a length of 0 (not known) never counts as passed.
    if (target > length - 1) {
        if (!voice.sound.isLooping()) {
            return; // it ended while virtual
        }
        target %= length;
    }
    voice.sound.seekToPcmFrame(target);
    voice.sound.start();
}

AudioVoice* AudioSystem::Impl::voiceOf(ecs::Entity e) const {
    auto it = voices.find(ecs::toBits(e.id));
    return it == voices.end() ? nullptr : it->second.get();
}

void AudioSystem::play(ecs::Entity entity) {
    Impl& s = *impl_;
    if (!entity.valid() || !s.engineReady) {
        return;
    }
    const AudioSource* source = entity.world->registry().tryGet<AudioSource>(entity.id);
    if (source == nullptr) {
        return;
    }
    std::unique_ptr<AudioVoice>& slot = s.voices[ecs::toBits(entity.id)];
    if (!slot || slot->clipPath != source->clip) {
        slot.reset();
        slot = std::make_unique<AudioVoice>();
        if (!s.loadClip(*slot, source->clip, source->spatial)) {
            return;
        }
    }
    AudioVoice& voice = *slot;
    if (!voice.soundReady) {
        return;
    }
    voice.occlusionMeasured = false;
    voice.isVirtual = false;
    s.applyVoiceSettings(voice, *source, entity.worldPosition(), 0.0f, entity);
    voice.sound.seekToPcmFrame(0);
    voice.sound.start();
}

void AudioSystem::stop(ecs::Entity entity) {
    AudioVoice* voice = impl_->voiceOf(entity);
    if (voice == nullptr || !voice->soundReady) {
        return;
    }
    voice->isVirtual = false;
    voice->sound.stop();
    voice->sound.seekToPcmFrame(0);
}

void AudioSystem::pauseVoice(ecs::Entity entity) {
    AudioVoice* voice = impl_->voiceOf(entity);
    if (voice == nullptr || !voice->soundReady) {
        return;
    }
    if (voice->isVirtual) {
        voice->sound.seekToPcmFrame(virtualTarget(*voice, impl_->clock));
        voice->isVirtual = false;
    }
    voice->sound.stop();
}

bool AudioSystem::isPlaying(ecs::Entity entity) const {
    const AudioVoice* voice = impl_->voiceOf(entity);
    return voice != nullptr && voice->soundReady && (voice->isVirtual || voice->sound.isPlaying());
}

float AudioSystem::soundOcclusion(ecs::Entity entity) const {
    const AudioVoice* voice = impl_->voiceOf(entity);
    if (voice == nullptr || !voice->soundReady || !voice->sound.isPlaying()) {
        return -1.0f;
    }
    return voice->occlusion;
}

VoiceInfo describeVoice(const AudioVoice* voice) {
    VoiceInfo info;
    if (voice == nullptr) {
        return info;
    }
    info.exists = true;
    info.soundReady = voice->soundReady;
    info.isVirtual = voice->isVirtual;
    info.filterReady = voice->filterReady;
    info.clip = voice->clipPath;
    info.occlusion = voice->occlusion;
    info.audibility = voice->audibility;
    if (voice->soundReady) {
        const Sound& sound = voice->sound;
        info.playing = sound.isPlaying();
        info.volume = sound.volume();
        info.pitch = sound.pitch();
        info.spatial = sound.isSpatializationEnabled();
        info.position = sound.position();
        info.cursor = sound.cursorInPcmFrames();
        info.sourceChannels = sound.sourceChannels();
    }
    if (voice->filterReady) {
        const VoiceFilterNode& f = voice->filter;
        info.silenced = f.isSilenced();
        info.lowPassCutoff = f.lowPassCutoff();
        info.highPassCutoff = f.highPassCutoff();
        info.gain = f.gain();
        info.echoWet = f.echoWet();
        info.reverbSend = f.reverbSend();
    }
    return info;
}

VoiceInfo AudioSystem::voiceInfo(ecs::Entity entity) const {
    return describeVoice(impl_->voiceOf(entity));
}

} // namespace quorlan::audio
