// The model payload, the one binary form of a model (inside cooked .qldata pieces and model
// caches), and the model cache that sits beside a source model so that its second load skips the
// import. Little-endian, no padding; a string or an array is a u64 count and the bytes.
#pragma once

#include "assets/ModelData.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>

namespace quorlan::assets {

// Writes the payload; the stream's state is the caller's to check.
void writeModelPayload(std::ostream& out, const asset::ModelData& model);

// The same, throwing std::runtime_error "Error escribiendo los datos del modelo" when the stream
// failed on the way.
void writeModelPayloadChecked(std::ostream& out, const asset::ModelData& model);

// Reads one payload into `model` (a fresh one). With `skipTextureData` the pixels and file bytes
// of every texture are passed over. `end` is where the payload ends in the stream; negative means
// the end of the stream. Throws std::runtime_error "datos del modelo truncados" when the data
// ends early or a count claims more than is left, "datos del modelo corruptos" for a negative
// skipped size.
void readModelPayload(std::istream& in, asset::ModelData& model, bool skipTextureData,
                      std::streamoff end);

// readModelPayload into a fresh model moved into `model` on success. False on any failure, with
// `model` unchanged.
bool readModelPiece(std::istream& in, asset::ModelData& model, bool skipTextureData,
                    std::streamoff end);

struct SourceStamp {
    std::uint64_t size = 0;
    std::int64_t time = 0; // the file system's native time stamp, compared only for equality

    friend bool operator==(const SourceStamp&, const SourceStamp&) = default;
};

// Size and last-write time of a source file; throws std::filesystem::filesystem_error when
// either cannot be read.
SourceStamp sourceFileStamp(const std::filesystem::path& source);

// Writes the cache through "<cache>.tmp", synced and renamed over the old cache. Throws
// std::runtime_error ("No se pudo crear la cache ", "Error escribiendo la cache " + path) or the
// file-system error of the source's stamp or of the rename; the old cache then stays.
void writeModelCache(const std::filesystem::path& cache, const std::filesystem::path& source,
                     const asset::ModelData& model);

// True when the cache matches the source's current size and time exactly and was read into
// `model`. False, never throwing, for a missing, stale, foreign or damaged cache or a missing
// source; `model` is then unchanged.
bool readModelCache(const std::filesystem::path& cache, const std::filesystem::path& source,
                    asset::ModelData& model);

} // namespace quorlan::assets
