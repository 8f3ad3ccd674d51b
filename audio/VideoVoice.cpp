// Video voices: each audio route of a video claims a reader slot of the video's stream and plays
// it through an ordinary voice, so video sound is attenuated, occluded, filtered and paused like
// any other.
#include "audio/detail/AudioSystemImpl.h"

#include "ecs/World.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <exception>

namespace quorlan::audio {

namespace {
constexpr uint32_t kScratchSamples = 2048;
}

// ---- mixing thread ----------------------------------------------------------------------------

Result AudioStreamSource::read(float* out, uint64_t frames, uint64_t* framesRead) {
    if (stream == nullptr) {
        std::fill(out, out + frames * channels, 0.0f);
    } else if (stream->channels() == channels) {
        stream->read(static_cast<uint32_t>(slot), out, frames);
    } else if (stream->channels() > kScratchSamples) {
        // Not one frame fits the scratch space: no sound, rather than a write past it.
        std::fill(out, out + frames * channels, 0.0f);
    } else {
        // Mixed down: every output channel of a frame gets the mean of the stream's channels.
        const uint32_t inChannels = stream->channels();
        const uint64_t chunk = kScratchSamples / inChannels;
        std::array<float, kScratchSamples> scratch;
        const float scale = 1.0f / static_cast<float>(inChannels);
        for (uint64_t done = 0; done < frames;) {
            const uint64_t n = std::min(chunk, frames - done);
            stream->read(static_cast<uint32_t>(slot), scratch.data(), n);
            for (uint64_t f = 0; f < n; ++f) {
                float sum = 0.0f;
                for (uint32_t c = 0; c < inChannels; ++c) {
                    sum += scratch[f * inChannels + c];
                }
                float* frame = out + (done + f) * channels;
                std::fill(frame, frame + channels, sum * scale);
            }
            done += n;
        }
    }
    *framesRead = frames;
    return Result::Success;
}

Result AudioStreamSource::seek(uint64_t) {
    return Result::Success; // a stream cannot seek
}

Result AudioStreamSource::getDataFormat(DataFormat* format) {
    *format = DataFormat{channels, sampleRate};
    return Result::Success;
}

Result AudioStreamSource::getCursor(uint64_t* frame) {
    *frame = 0;
    return Result::NotImplemented;
}

Result AudioStreamSource::getLength(uint64_t* frames) {
    *frames = 0;
    return Result::NotImplemented;
}

// ---- main thread ------------------------------------------------------------------------------

VideoVoice::~VideoVoice() {
    voice.reset();
    sourceReady = false;
    if (readerSlot >= 0 && stream) {
        try {
            stream->closeReader(static_cast<uint32_t>(readerSlot));
        } catch (...) {
            std::terminate();
        }
    }
    stream.reset();
}

AudioSource videoSourceSettings(const VideoVoiceSettings& settings, ecs::Entity entity) {
    AudioSource s;
    const AudioSource* source = settings.useAudioSource && entity.valid()
                                    ? entity.world->registry().tryGet<AudioSource>(entity.id)
                                    : nullptr;
    if (source != nullptr) {
        s = *source;
        s.volume = std::max(0.0f, source->volume) * std::max(0.0f, settings.volume);
    } else {
        s.volume = std::max(0.0f, settings.volume);
        s.spatial = settings.spatial;
        s.min_distance = settings.minDistance;
        s.max_distance = settings.maxDistance;
    }
    s.clip.clear();
    s.pitch = settings.pitch;
    s.loop = false;
    s.doppler = 0;
    return s;
}

void AudioSystem::Impl::startVideoSound(AudioVoice& voice) {
    if (!voice.soundReady) {
        return;
    }
    if (paused) {
        if (voice.filterReady) {
            voice.filter.setSilenced(true);
        }
        voice.resumeOnUnpause = true;
    } else {
        voice.sound.start();
    }
}

bool AudioSystem::Impl::createVideoVoiceSound(VideoVoice& record, bool spatial) {
    record.voice.reset();
    record.sourceReady = false;
    if (!engineReady || !record.stream) {
        return false;
    }
    AudioStreamSource& source = record.source;
    source.stream = record.stream.get();
    source.slot = record.readerSlot;
    source.channels = spatial ? 1 : std::max(1u, record.stream->channels());
    source.sampleRate = std::max(1u, record.stream->sampleRate());
    record.sourceReady = true;
    auto voice = std::make_unique<AudioVoice>();
    voice->isVideoVoice = true;
    const Result result =
        voice->sound.initFromDataSource(engine, source, spatial ? 0 : kSoundNoSpatialization);
    if (result != Result::Success) {
        std::fprintf(stderr, "[Audio] No se pudo crear la voz del video (%s)\n",
                     resultDescription(result));
        std::fflush(stderr);
        return false;
    }
    voice->soundReady = true;
    attachVoiceFilter(*voice);
    record.voice = std::move(voice);
    record.spatialMode = spatial;
    return true;
}

int32_t AudioSystem::addVideoVoice(std::shared_ptr<AudioStream> stream,
                                   const VideoVoiceSettings& settings) {
    Impl& s = *impl_;
    if (!s.engineReady || !stream) {
        return -1;
    }
    auto record = std::make_unique<VideoVoice>(std::move(stream), settings);
    record->readerSlot = record->stream->openReader(settings.primary);
    if (record->readerSlot < 0) {
        return -1;
    }
    if (settings.primary) {
        record->stream->setOutputLatency(outputLatency());
    }
    const ecs::Entity entity = settings.entity.valid() ? settings.entity : ecs::Entity{};
    const AudioSource source = videoSourceSettings(settings, entity);
    if (!s.createVideoVoiceSound(*record, source.spatial)) {
        return -1;
    }
    AudioVoice& voice = *record->voice;
    voice.occlusionMeasured = false;
    s.applyVoiceSettings(voice, source, entity.valid() ? entity.worldPosition() : core::Vec3{},
                         0.0f, entity);
    s.startVideoSound(voice);
    const int32_t id = s.nextVideoVoiceId;
    s.nextVideoVoiceId = id == INT32_MAX ? 1 : id + 1;
    s.videoVoices[id] = std::move(record);
    return id;
}

void AudioSystem::updateVideoVoice(int32_t id, const VideoVoiceSettings& settings) {
    Impl& s = *impl_;
    auto it = s.videoVoices.find(id);
    if (it == s.videoVoices.end()) {
        return;
    }
    VideoVoice& record = *it->second;
    const bool primary = record.settings.primary;
    record.settings = settings;
    record.settings.primary = primary;
    const ecs::Entity entity = settings.entity.valid() ? settings.entity : ecs::Entity{};
    s.refreshVideoVoice(record, entity, 0.0f);
}

bool AudioSystem::removeVideoVoice(int32_t id) {
    return impl_->videoVoices.erase(id) != 0;
}

void AudioSystem::Impl::refreshVideoVoice(VideoVoice& record, ecs::Entity entity, float dt) {
    if (!record.voice) {
        return;
    }
    const AudioSource s = videoSourceSettings(record.settings, entity);
    if (s.spatial != record.spatialMode) {
        const core::Vec3 previous = record.voice->previousPosition;
        const bool hadPrevious = record.voice->hasPreviousPosition;
        if (!createVideoVoiceSound(record, s.spatial)) {
            return;
        }
        record.voice->previousPosition = previous;
        record.voice->hasPreviousPosition = hadPrevious;
        startVideoSound(*record.voice);
    }
    AudioVoice& voice = *record.voice;
    core::Vec3 position;
    if (entity.valid()) {
        position = entity.worldPosition();
    } else if (voice.hasPreviousPosition) {
        position = voice.previousPosition;
    }
    applyVoiceSettings(voice, s, position, dt, entity);
}

double AudioSystem::outputLatency() const {
    const Engine& engine = impl_->engine;
    if (!impl_->engineReady || !engine.hasDevice() || engine.deviceSampleRate() == 0) {
        return 0.0;
    }
    const uint32_t count = engine.devicePeriodCount() != 0 ? engine.devicePeriodCount() : 1;
    return static_cast<double>(engine.devicePeriodFrames()) * count / engine.deviceSampleRate();
}

VoiceInfo AudioSystem::videoVoiceInfo(int32_t id) const {
    auto it = impl_->videoVoices.find(id);
    return describeVoice(it == impl_->videoVoices.end() ? nullptr : it->second->voice.get());
}

} // namespace quorlan::audio
