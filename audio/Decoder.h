// Sound files through the system's decoder library (WAV, FLAC, Ogg Vorbis, MP3): whole-file
// decoding into memory, a streaming decoder for large files, and a writer used by tests and
// offline renders.
#pragma once

#include "audio/AudioTypes.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorlan::audio {

struct DecodedAudio {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    std::vector<float> samples; // interleaved
    uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Decodes the whole file. DoesNotExist, InvalidFile, or FormatNotSupported for more than
// kMaxChannels channels.
Result decodeFile(const std::filesystem::path& path, DecodedAudio& out);

// Reads a file a piece at a time; one thread at a time.
class FileDecoder {
public:
    FileDecoder() = default;
    ~FileDecoder();
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    Result open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    DataFormat format() const { return format_; }
    // Frames in the file as its header tells them.
    uint64_t length() const { return length_; }
    Result seek(uint64_t frame);
    // Frames decoded into `out` (interleaved); fewer than asked only at the end of the file.
    uint64_t read(float* out, uint64_t frames);

private:
    void* handle_ = nullptr;
    DataFormat format_;
    uint64_t length_ = 0;
};

enum class SoundFileFormat { Wav, Flac, OggVorbis, Mp3 };

// Writes interleaved float frames (16-bit PCM for WAV and FLAC).
Result writeSoundFile(const std::filesystem::path& path, SoundFileFormat format,
                      const float* samples, uint64_t frames, uint32_t channels,
                      uint32_t sampleRate);

} // namespace quorlan::audio
