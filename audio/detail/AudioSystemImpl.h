// The inside of AudioSystem, shared by its three source files: the system and its frame update,
// the voices (settings, occlusion, the voice limit) and the video voices.
#pragma once

#include "audio/AudioComponents.h"
#include "audio/AudioStream.h"
#include "audio/AudioSystem.h"
#include "audio/Engine.h"
#include "audio/Filters.h"
#include "audio/Sound.h"
#include "audio/WeatherSoundNode.h"
#include "core/Jobs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlan::audio {

struct ClipOpen;

// One sound of the system. The sound is declared after its filter so that it goes first: it
// feeds the filter.
struct AudioVoice {
    AudioVoice() = default;
    AudioVoice(const AudioVoice&) = delete;
    AudioVoice& operator=(const AudioVoice&) = delete;

    VoiceFilterNode filter;
    bool filterReady = false;
    Sound sound;
    bool soundReady = false;
    // The clip text whose file the sound holds.
    std::string clipPath;
    // A clip that failed to open; not tried again until the clip changes or play asks.
    std::string failedClip;
    // The clip the frame update is opening on the disk pool; this voice stays silent meanwhile.
    std::shared_ptr<ClipOpen> opening;
    core::Vec3 previousPosition;
    bool hasPreviousPosition = false;
    float occlusion = 0;
    float occlusionTarget = 0;
    float occlusionTimer = 0;
    bool occlusionMeasured = false;
    // One-shots keep their own settings and position.
    AudioSource settings;
    core::Vec3 position;
    bool isVirtual = false;
    double virtualSince = 0;
    uint64_t virtualCursor = 0;
    float audibility = 0;
    bool resumeOnUnpause = false;
    bool isVideoVoice = false;
};

// A clip opened off the main thread, so that the frame update never waits for the disk. The job
// owns the new voice until `done`; after that the main thread takes it.
struct ClipOpen {
    std::unique_ptr<AudioVoice> voice = std::make_unique<AudioVoice>();
    bool startWhenOpen = false;
    // Release by the job, acquire by the main thread: publishes the opened voice.
    std::atomic<bool> done{false};
};

// Reads one reader slot of a video's stream on the mixing thread, mixed down to mono for a
// positioned route.
class AudioStreamSource final : public DataSource {
public:
    AudioStream* stream = nullptr;
    int32_t slot = -1;
    uint32_t channels = 2;
    uint32_t sampleRate = 48000;

    Result read(float* out, uint64_t frames, uint64_t* framesRead) override;
    Result seek(uint64_t frame) override;
    Result getDataFormat(DataFormat* format) override;
    Result getCursor(uint64_t* frame) override;
    Result getLength(uint64_t* frames) override;
};

// One audio route of a video. Its sound reads `source`, which reads the stream: the destructor
// takes them down in that order, then gives the reader slot back.
struct VideoVoice {
    VideoVoice(std::shared_ptr<AudioStream> s, const VideoVoiceSettings& v)
        : stream(std::move(s)), settings(v) {}
    ~VideoVoice();
    VideoVoice(const VideoVoice&) = delete;
    VideoVoice& operator=(const VideoVoice&) = delete;

    std::shared_ptr<AudioStream> stream;
    int32_t readerSlot = -1;
    VideoVoiceSettings settings;
    AudioStreamSource source;
    bool sourceReady = false;
    bool spatialMode = false;
    std::unique_ptr<AudioVoice> voice;
};

// The AudioSource defaults with the settings of a video route; `entity` is valid or null.
AudioSource videoSourceSettings(const VideoVoiceSettings& settings, ecs::Entity entity);

// Open flags of a clip file: decoded whole up to 2 MiB (or when its size is unknown), streamed
// above.
uint32_t clipOpenFlags(bool sizeKnown, uint64_t size, bool spatial);

// `relative` (either separator) inside `root`, or empty for an empty, absolute or escaping path.
std::filesystem::path resolveInside(const std::filesystem::path& root, const std::string& relative);

struct AudioSystem::Impl {
    Engine engine;
    bool engineReady = false;
    bool started = false;
    bool paused = false;
    std::filesystem::path assetRoot;
    uint32_t channels = 2;
    float sampleRate = 48000;
    LowPassNode lowPass;
    ReverbNode reverb;
    bool lowPassReady = false;
    bool reverbReady = false;
    OcclusionQuery occlusionQuery;
    AudioProfiler* profiler = nullptr;
    AudioListener listener;
    bool listenerFound = false;
    ecs::Entity listenerEntity;
    core::Vec3 listenerPosition;
    std::unordered_map<uint32_t, std::unique_ptr<AudioVoice>> voices;
    double clock = 0;
    uint64_t realVoiceCount = 0;
    uint64_t virtualVoiceCount = 0;
    std::vector<std::unique_ptr<AudioVoice>> oneShots;
    std::unique_ptr<AudioVoice> music;
    core::Vec3 previousListenerPosition;
    bool hasPreviousListenerPosition = false;
    float currentReverbLevel = 0;
    std::unique_ptr<WeatherSoundNode> weatherNode;
    std::unordered_map<int32_t, std::unique_ptr<VideoVoice>> videoVoices;
    int32_t nextVideoVoiceId = 1;
    // Clip opens still on the disk pool; the engine outlives them.
    std::vector<jobs::Counter> openJobs;

    void initGraph();
    void destroy();

    // Voices.
    bool openSound(AudioVoice& voice, const std::filesystem::path& path, bool spatial);
    bool loadClip(AudioVoice& voice, const std::string& clip, bool spatial);
    // Opens the clip for a new voice on the disk pool.
    std::shared_ptr<ClipOpen> openClipAsync(const std::string& clip, bool spatial,
                                            bool startWhenOpen);
    // Takes a finished open into `voice`; false while it runs.
    bool finishOpen(std::unique_ptr<AudioVoice>& voice);
    void waitForOpens();
    void attachVoiceFilter(AudioVoice& voice);
    void applyVoiceSettings(AudioVoice& voice, const AudioSource& s, const core::Vec3& p, float dt,
                            ecs::Entity e);
    void updateVoiceFilters(AudioVoice& voice, const AudioSource& s, const core::Vec3& p, float dt,
                            ecs::Entity e);
    float audibility(ecs::Entity e, const AudioSource& s, const core::Vec3& q) const;
    void limitVoices();
    void unvirtualize(AudioVoice& voice);
    // Some video route takes its settings from this entity's AudioSource.
    bool videoUsesSource(ecs::Entity e) const;
    AudioVoice* voiceOf(ecs::Entity e) const;

    // Video voices.
    void refreshVideoVoice(VideoVoice& record, ecs::Entity entity, float dt);
    bool createVideoVoiceSound(VideoVoice& record, bool spatial);
    // Starts a new video sound, or holds it silenced until the pause ends.
    void startVideoSound(AudioVoice& voice);
};

VoiceInfo describeVoice(const AudioVoice* voice);

} // namespace quorlan::audio
