// The sound of the entity world: one voice per playing AudioSource, fire-and-forget one-shots,
// one music track and the sound of videos, all mixed by the engine's node graph through the
// master low-pass, the shared reverberator and the weather ambience. The main thread runs every
// operation; the mixing thread reads only atomics that these operations write.
#pragma once

#include "audio/OcclusionQuery.h"
#include "core/Math.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorlan::ecs {
class World;
}

namespace quorlan::audio {

class AudioStream;

// Where the system reports its frame zone and voice counts; the player connects the profiler.
class AudioProfiler {
public:
    virtual ~AudioProfiler() = default;
    virtual void beginZone(const char* name) = 0;
    virtual void endZone() = 0;
    virtual void counter(const char* name, double value) = 0;
};

// (clip, position, volume, spatial) of every one-shot asked for, played or not.
using OneShotHook = std::function<void(const std::string&, const core::Vec3&, float, bool)>;

// One audio route of a video, as the video system describes it.
struct VideoVoiceSettings {
    ecs::Entity entity;
    // Take the sound settings from the entity's AudioSource.
    bool useAudioSource = false;
    // The next three apply when the settings do not come from an AudioSource.
    bool spatial = false;
    float minDistance = 1;
    float maxDistance = 50;
    float volume = 1;
    // The video's playback speed.
    float pitch = 1;
    // The route's reader paces the stream and gives the video's clock.
    bool primary = false;
};

// A snapshot of one voice for tools and tests.
struct VoiceInfo {
    bool exists = false;
    bool soundReady = false;
    bool playing = false;
    bool isVirtual = false;
    bool filterReady = false;
    bool silenced = false;
    std::string clip;
    float occlusion = 0;
    float audibility = 0;
    float volume = 0;
    float pitch = 0;
    bool spatial = false;
    core::Vec3 position;
    uint64_t cursor = 0;
    uint32_t sourceChannels = 0;
    float lowPassCutoff = 0;
    float highPassCutoff = 0;
    float gain = 1;
    float echoWet = 0;
    float reverbSend = 0;
};

// What the last update chose for the whole mix.
struct MixState {
    bool listenerFound = false;
    ecs::Entity listenerEntity;
    core::Vec3 listenerPosition;
    float reverbRoomSize = 0.5f;
    float reverbDamping = 0.5f;
    float reverbLevel = 0;
    float lowPassCutoff = 0;
    float masterVolume = 1;
    double clock = 0;
    uint64_t realVoices = 0;
    uint64_t virtualVoices = 0;
    size_t oneShots = 0;
    // Thunder handed to the weather sound and not yet taken by the mixer.
    uint32_t pendingThunder = 0;
};

// ".wav", ".mp3", ".ogg" or ".flac", in any case.
bool isSupportedAudioFile(const std::filesystem::path& path);

class AudioSystem {
public:
    // On the default playback device; without one the system runs silent (and says so once).
    static std::unique_ptr<AudioSystem> create();
    // Without a device, 2 channels at 48000 Hz; the caller pulls the mix with readMix.
    static std::unique_ptr<AudioSystem> createOffline();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Device-less systems: mixes `frames` interleaved frames into `out`.
    void readMix(float* out, uint32_t frames);
    // The engine runs (a device or the offline mixer).
    bool hasDevice() const;
    bool isStarted() const;
    bool isPaused() const;
    uint32_t sampleRate() const;
    uint32_t channels() const;

    // Folder that clip and music paths are relative to; they may not leave it.
    void setAssetRoot(const std::filesystem::path& root);
    void setOcclusionQuery(OcclusionQuery query);
    // Shared by every AudioSystem of the process.
    static void setOneShotHook(OneShotHook hook);
    // Null for none; borrowed.
    void setProfiler(AudioProfiler* profiler);

    // Plays every active AudioSource with play_on_awake.
    void start(ecs::World& world);
    // Ends every voice but the music's.
    void stopAll();
    void update(ecs::World& world, float dt, const core::Vec3& cameraPosition,
                const core::Vec3& cameraForward);
    void shiftOrigin(const core::Vec3& offset);
    // Pauses or resumes everything but the music.
    void setPaused(bool paused);
    // Waits for the clips that the frame update is opening on the disk pool (a clip changed on
    // a playing source); the next update starts them.
    void waitForClips();

    void play(ecs::Entity entity);
    void stop(ecs::Entity entity);
    void pauseVoice(ecs::Entity entity);
    // Also true while the voice limit keeps the voice silent.
    bool isPlaying(ecs::Entity entity) const;
    // The smoothed walls of a playing voice, -1 without one.
    float soundOcclusion(ecs::Entity entity) const;
    float reverbLevel() const;

    void playOneShot(const std::string& clip, const core::Vec3& position, float volume,
                     bool spatial);
    void playMusic(const std::filesystem::path& path);
    void stopMusic();
    bool isMusicPlaying() const;

    // -1 when the engine does not run, the stream is empty, its reader slots are taken or the
    // sound cannot be made.
    int32_t addVideoVoice(std::shared_ptr<AudioStream> stream, const VideoVoiceSettings& settings);
    void updateVideoVoice(int32_t id, const VideoVoiceSettings& settings);
    bool removeVideoVoice(int32_t id);
    // Seconds the device buffers ahead of what is heard; 0 without a device.
    double outputLatency() const;

    VoiceInfo voiceInfo(ecs::Entity entity) const;
    VoiceInfo musicInfo() const;
    VoiceInfo videoVoiceInfo(int32_t id) const;
    MixState mixState() const;

    struct Impl;

private:
    AudioSystem();
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::audio
