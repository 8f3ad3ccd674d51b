// The decoder library stays inside this file: everything else sees DecodedAudio and FileDecoder.
#include "audio/Decoder.h"

#include <sndfile.h>

#include <mutex>
#include <system_error>

namespace quorlan::audio {

namespace {

// The library writes the text of an open's error into one process-wide buffer, so opens on
// different threads (clip loads, the stream loader, writers) take turns; using an open file is
// free.
SNDFILE* openFile(const std::filesystem::path& path, int mode, SF_INFO& info) {
    static std::mutex openMutex;
    std::lock_guard lock(openMutex);
    return sf_open(path.c_str(), mode, &info);
}

SNDFILE* openForReading(const std::filesystem::path& path, SF_INFO& info, Result& result) {
    info = SF_INFO{};
    SNDFILE* file = openFile(path, SFM_READ, info);
    if (file == nullptr) {
        std::error_code ec;
        result =
            std::filesystem::is_regular_file(path, ec) ? Result::InvalidFile : Result::DoesNotExist;
        return nullptr;
    }
    if (info.channels <= 0 || static_cast<uint32_t>(info.channels) > kMaxChannels ||
        info.samplerate <= 0) {
        sf_close(file);
        result = info.channels <= 0 || info.samplerate <= 0 ? Result::InvalidFile
                                                            : Result::FormatNotSupported;
        return nullptr;
    }
    result = Result::Success;
    return file;
}

} // namespace

Result decodeFile(const std::filesystem::path& path, DecodedAudio& out) {
    out = DecodedAudio{};
    SF_INFO info;
    Result result;
    SNDFILE* file = openForReading(path, info, result);
    if (file == nullptr) {
        return result;
    }
    const uint32_t channels = static_cast<uint32_t>(info.channels);
    std::vector<float> samples;
    // The header's frame count is a hint only: compressed formats may deliver a few more or less.
    if (info.frames > 0 && info.frames < (int64_t{1} << 31)) {
        samples.reserve(static_cast<size_t>(info.frames) * channels);
    }
    constexpr sf_count_t kChunk = 4096;
    std::vector<float> chunk(static_cast<size_t>(kChunk) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kChunk);
        if (got <= 0) {
            break;
        }
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR && samples.empty()) {
        return Result::InvalidFile;
    }
    out.channels = channels;
    out.sampleRate = static_cast<uint32_t>(info.samplerate);
    out.samples = std::move(samples);
    return Result::Success;
}

FileDecoder::~FileDecoder() {
    close();
}

Result FileDecoder::open(const std::filesystem::path& path) {
    close();
    SF_INFO info;
    Result result;
    SNDFILE* file = openForReading(path, info, result);
    if (file == nullptr) {
        return result;
    }
    handle_ = file;
    format_ =
        DataFormat{static_cast<uint32_t>(info.channels), static_cast<uint32_t>(info.samplerate)};
    length_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    return Result::Success;
}

void FileDecoder::close() {
    if (handle_ != nullptr) {
        sf_close(static_cast<SNDFILE*>(handle_));
        handle_ = nullptr;
    }
    format_ = DataFormat{};
    length_ = 0;
}

Result FileDecoder::seek(uint64_t frame) {
    if (handle_ == nullptr) {
        return Result::InvalidOperation;
    }
    if (length_ > 0 && frame > length_) {
        frame = length_;
    }
    return sf_seek(static_cast<SNDFILE*>(handle_), static_cast<sf_count_t>(frame), SEEK_SET) < 0
               ? Result::InvalidArgs
               : Result::Success;
}

uint64_t FileDecoder::read(float* out, uint64_t frames) {
    if (handle_ == nullptr || out == nullptr || frames == 0) {
        return 0;
    }
    const sf_count_t got =
        sf_readf_float(static_cast<SNDFILE*>(handle_), out, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<uint64_t>(got) : 0;
}

Result writeSoundFile(const std::filesystem::path& path, SoundFileFormat format,
                      const float* samples, uint64_t frames, uint32_t channels,
                      uint32_t sampleRate) {
    if ((samples == nullptr && frames > 0) || channels == 0 || channels > kMaxChannels ||
        sampleRate == 0) {
        return Result::InvalidArgs;
    }
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = static_cast<int>(sampleRate);
    switch (format) {
    case SoundFileFormat::Wav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case SoundFileFormat::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case SoundFileFormat::OggVorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case SoundFileFormat::Mp3:
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        break;
    }
    SNDFILE* file = openFile(path, SFM_WRITE, info);
    if (file == nullptr) {
        return Result::FormatNotSupported;
    }
    // Clip instead of wrapping when float samples leave [-1, 1].
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(file, samples, static_cast<sf_count_t>(frames));
    const int closeResult = sf_close(file);
    return written == static_cast<sf_count_t>(frames) && closeResult == 0 ? Result::Success
                                                                          : Result::Error;
}

} // namespace quorlan::audio
