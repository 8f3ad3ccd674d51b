// Engine-wide services for sounds.
#include "audio/detail/EngineState.h"

#include "audio/NodeGraph.h"

namespace quorlan::audio::detail {

void EngineState::init(uint32_t channelCount, uint32_t rate, bool threadedLoader) {
    std::lock_guard lock(mutex_);
    channels = channelCount;
    sampleRate = rate;
    threadedLoader_ = threadedLoader;
    scratch.assign(size_t{kBlockFrames} * kMaxChannels, 0.0f);
    listenerPosition.store({});
    listenerDirection.store({0, 0, -1});
    listenerUp.store({0, 1, 0});
    listenerVelocity.store({});
}

void EngineState::shutdown() {
    std::lock_guard lock(mutex_);
    loader_.reset();
    cache_.clear();
}

StreamLoader& EngineState::loader() {
    std::lock_guard lock(mutex_);
    if (!loader_) {
        loader_ = std::make_unique<StreamLoader>(threadedLoader_);
    }
    return *loader_;
}

std::shared_ptr<const DecodedAudio> EngineState::loadDecoded(const std::filesystem::path& path,
                                                             Result& result) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        key = path;
    }
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key.string());
        if (it != cache_.end()) {
            if (auto shared = it->second.lock()) {
                result = Result::Success;
                return shared;
            }
        }
    }
    // Decode outside the lock: a long file must not hold up other sounds.
    auto decoded = std::make_shared<DecodedAudio>();
    result = decodeFile(path, *decoded);
    if (result != Result::Success) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
        it = it->second.expired() ? cache_.erase(it) : std::next(it);
    }
    auto& slot = cache_[key.string()];
    if (auto shared = slot.lock()) {
        return shared; // another thread decoded the same file meanwhile
    }
    std::shared_ptr<const DecodedAudio> shared = std::move(decoded);
    slot = shared;
    return shared;
}

} // namespace quorlan::audio::detail
