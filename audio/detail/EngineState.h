// What an engine shares with its sounds: format, listener, the mixer's scratch space, the stream
// loader and the cache of decoded files.
#pragma once

#include "audio/AudioTypes.h"
#include "audio/Decoder.h"
#include "audio/detail/AtomicVec3.h"
#include "audio/detail/StreamedSource.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlan::audio::detail {

struct EngineState {
    uint32_t channels = 2;
    uint32_t sampleRate = 48000;
    AtomicVec3 listenerPosition;
    AtomicVec3 listenerDirection{core::Vec3{0, 0, -1}};
    AtomicVec3 listenerUp{core::Vec3{0, 1, 0}};
    AtomicVec3 listenerVelocity;
    // Mixer only: one block of resampled source frames, shared by every sound of the engine
    // because one thread mixes them all.
    std::vector<float> scratch;

    void init(uint32_t channelCount, uint32_t rate, bool threadedLoader);
    void shutdown();
    // Created on first use; its thread runs only for engines with a device.
    StreamLoader& loader();
    // The decoded file, shared with every live sound that has the same path open.
    std::shared_ptr<const DecodedAudio> loadDecoded(const std::filesystem::path& path,
                                                    Result& result);

private:
    std::mutex mutex_; // guards loader_ and cache_
    bool threadedLoader_ = false;
    std::unique_ptr<StreamLoader> loader_;
    std::unordered_map<std::string, std::weak_ptr<const DecodedAudio>> cache_;
};

} // namespace quorlan::audio::detail
