// Result codes, limits and the data-source interface shared by the engine's sound layer: the
// mixer pulls interleaved 32-bit float frames from data sources and through the node graph.
#pragma once

#include <cstdint>

namespace quorlan::audio {

// Frames, buses and sources never carry more channels than this; nodes and filters keep fixed
// per-channel state for this many.
inline constexpr uint32_t kMaxChannels = 8;

enum class Result {
    Success,
    Error,
    InvalidArgs,
    InvalidOperation,
    OutOfMemory,
    DoesNotExist,
    InvalidFile,
    FormatNotSupported,
    NotImplemented,
    AtEnd,
    // A streamed source has not decoded the frames yet; the reader plays silence meanwhile.
    Busy,
    NoBackend,
    NoDevice,
    DeviceNotInitialized,
};

// A short text for the log, e.g. "[Audio] No se pudo abrir x.wav (" + text + ")".
const char* resultDescription(Result result);

struct DataFormat {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
};

// Source of interleaved float frames for a Sound. Once a sound plays it, every call except
// getDataFormat and getLength (asked once while the sound is created) comes from the mixing
// thread: implementations must not lock or allocate in read and seek.
class DataSource {
public:
    virtual ~DataSource() = default;
    // Writes up to `frames` frames and sets `framesRead`. Fewer frames come with Result::AtEnd
    // at the end of the data, or Result::Busy when a streamed source is not ready yet.
    virtual Result read(float* out, uint64_t frames, uint64_t* framesRead) = 0;
    virtual Result seek(uint64_t frame) = 0;
    virtual Result getDataFormat(DataFormat* format) = 0;
    // NotImplemented where the source has no position or no known length.
    virtual Result getCursor(uint64_t* frame) = 0;
    virtual Result getLength(uint64_t* frames) = 0;
};

} // namespace quorlan::audio
