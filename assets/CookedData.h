// Cooked .qldata containers: a fixed header that identifies the asset (kind, Uuid, name, source
// path, import settings) and a body per kind: a model's scene nodes and pieces (each a model
// payload), or a sky's source image. Indexing a project reads only the header.
#pragma once

#include "assets/ModelData.h"
#include "core/Math.h"
#include "core/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::assets {

struct DataHeader {
    std::uint32_t kind = 0; // 1 model, 2 sky
    Uuid uuid;
    std::string name;              // the stem of the source file
    std::string sourcePath;        // UTF-8, the file the container was imported from
    std::string settings;          // the import settings as compact JSON
    std::uint64_t payloadSize = 0; // bytes after this field to the end of the file
};

// Longest text a container may hold; a longer one fails the read.
constexpr std::uint64_t kMaxDataText = 0x4000000;
constexpr std::uint32_t kMaxSceneNodes = 16777216;
constexpr std::uint32_t kMaxClipNames = 1048576;
constexpr std::uint32_t kMaxPieces = 1048576;

struct SceneNode {
    std::string name;
    std::int32_t parent = -1;
    core::Mat4 matrix; // local transform, column-major
    std::int32_t piece = -1;

    friend bool operator==(const SceneNode&, const SceneNode&) = default;
};

struct ModelFile {
    std::vector<SceneNode> nodes;
    bool skinned = false;
    std::vector<std::string> clipNames;
    std::vector<asset::ModelData> pieces;
};

// Writes the header with a payload size of 0 and returns the stream position of that field, for
// the caller to patch once the body is written.
std::streampos writeDataHeader(std::ostream& out, const DataHeader& header);

// Reads and checks a header at the stream's position. False for a wrong magic or version, a text
// that is too long or longer than the data, or a stream that ends early; never throws.
bool readDataHeader(std::istream& in, DataHeader& header);

// Opens the file and reads its header; nothing when it cannot be opened or read.
std::optional<DataHeader> readDataHeaderFile(const std::filesystem::path& file);

// Writes a model container (kind 1) through "<path>.tmp", synced and renamed into place. Throws
// std::runtime_error: "No se pudo crear " / "Error escribiendo " + the temporary path, "No se
// pudo guardar " + path + ": " + the system's reason, or a piece's "Error escribiendo los datos
// del modelo".
void saveModelData(const std::filesystem::path& path, const DataHeader& header,
                   const ModelFile& model);

// The same for a sky (kind 2): its lower-case source extension and the source image's bytes.
void saveSkyData(const std::filesystem::path& path, const DataHeader& header,
                 std::string_view extension, const std::vector<std::uint8_t>& bytes);

// Reads a whole model container. False, with `model` unchanged, for anything but an intact model
// container; `header` may be filled already.
bool readModelData(const std::filesystem::path& path, DataHeader& header, ModelFile& model);

// Reads only the pieces whose bit is set in `mask` (an empty mask selects all) and none of their
// texture bytes; the other pieces stay empty models in their places.
bool readModelDataSelected(const std::filesystem::path& path, DataHeader& header, ModelFile& model,
                           const std::vector<bool>& mask);

bool readSkyData(const std::filesystem::path& path, DataHeader& header, std::string& extension,
                 std::vector<std::uint8_t>& bytes);

// The first of stem + extension, stem + " 1" + extension, stem + " 2" + extension ... that does
// not exist in `folder`. Throws std::filesystem::filesystem_error when a path's status cannot be
// read for another reason than its absence.
std::filesystem::path uniqueFilePath(const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view extension);

} // namespace quorlan::assets
