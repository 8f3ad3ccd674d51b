#include "assets/CookedData.h"

#include "assets/ModelPayload.h"
#include "assets/detail/BinaryIo.h"
#include "assets/detail/SafeFs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorlan::assets {
namespace {

using detail::BinaryReader;
using detail::writeText;
using detail::writeValue;

constexpr std::array<char, 8> kMagic = {'Q', 'L', 'D', 'A', 'T', 'A', '\0', '\x01'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kKindModel = 1;
constexpr std::uint32_t kKindSky = 2;
// The least a scene node takes: an empty name, parent, matrix and piece.
constexpr std::uint64_t kMinSceneNodeBytes = 8 + 4 + 64 + 4;
// A piece's size field and the smallest payload, that of an empty model.
constexpr std::uint64_t kMinPieceBytes = 8 + 72;

bool readHeader(BinaryReader& in, DataHeader& header) {
    std::array<char, 8> magic{};
    std::uint32_t version = 0;
    return in.bytes(magic.data(), magic.size()) && magic == kMagic && in.value(version) &&
           version == kVersion && in.value(header.kind) && in.value(header.uuid.high) &&
           in.value(header.uuid.low) && in.text(header.name, kMaxDataText) &&
           in.text(header.sourcePath, kMaxDataText) && in.text(header.settings, kMaxDataText) &&
           in.value(header.payloadSize);
}

// A u32 count at most `limit`, of records of at least `unit` bytes that must fit in what is left.
bool readCount(BinaryReader& in, std::uint32_t limit, std::uint64_t unit, std::uint32_t& count) {
    return in.value(count) && count <= limit && in.fits(count, unit);
}

// Header, body, payload size patched in: the whole container as bytes.
template <typename WriteBody>
std::string containerBytes(DataHeader header, std::uint32_t kind, WriteBody&& writeBody) {
    header.kind = kind;
    std::ostringstream out(std::ios::binary);
    const std::streampos sizeAt = writeDataHeader(out, header);
    writeBody(out);
    const std::streampos end = out.tellp();
    out.seekp(sizeAt);
    writeValue(out, static_cast<std::uint64_t>(end - sizeAt - 8));
    out.seekp(end);
    return std::move(out).str();
}

void writeContainer(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    switch (detail::writeSyncedFile(tmp, bytes)) {
    case detail::SyncedWrite::NotCreated:
        throw std::runtime_error("No se pudo crear " + tmp.string());
    case detail::SyncedWrite::NotWritten:
        throw std::runtime_error("Error escribiendo " + tmp.string());
    case detail::SyncedWrite::Done:
        break;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(tmp.c_str());
        throw std::runtime_error("No se pudo guardar " + path.string() + ": " +
                                 std::strerror(error));
    }
    detail::syncFolderOf(path);
}

bool readModel(const std::filesystem::path& path, DataHeader& header, ModelFile& model,
               const std::vector<bool>* mask) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    BinaryReader reader(in);
    if (!readHeader(reader, header) || header.kind != kKindModel) {
        return false;
    }
    ModelFile file;
    std::uint32_t count = 0;
    if (!readCount(reader, kMaxSceneNodes, kMinSceneNodeBytes, count)) {
        return false;
    }
    file.nodes.resize(count);
    for (SceneNode& node : file.nodes) {
        if (!reader.text(node.name, kMaxDataText) || !reader.value(node.parent) ||
            !reader.value(node.matrix.m) || !reader.value(node.piece)) {
            return false;
        }
    }
    std::uint32_t skinned = 0;
    if (!reader.value(skinned) || !readCount(reader, kMaxClipNames, 8, count)) {
        return false;
    }
    file.skinned = skinned != 0;
    file.clipNames.resize(count);
    for (std::string& name : file.clipNames) {
        if (!reader.text(name, kMaxDataText)) {
            return false;
        }
    }
    if (!readCount(reader, kMaxPieces, kMinPieceBytes, count)) {
        return false;
    }
    // Grown piece by piece: a model record is larger than the smallest piece on disk.
    file.pieces.reserve(std::min<std::uint32_t>(count, 1024));
    const bool selective = mask != nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        if (!reader.value(size) || !reader.fits(size, 1)) {
            return false;
        }
        const std::streamoff start = in.tellg();
        const std::streamoff end = start + static_cast<std::streamoff>(size);
        const bool wanted = !selective || mask->empty() || (i < mask->size() && (*mask)[i]);
        file.pieces.emplace_back();
        if (wanted && !readModelPiece(in, file.pieces.back(), selective, end)) {
            return false;
        }
        if (!in.seekg(end)) {
            return false;
        }
    }
    model = std::move(file);
    return true;
}

} // namespace

std::streampos writeDataHeader(std::ostream& out, const DataHeader& header) {
    out.write(kMagic.data(), kMagic.size());
    writeValue(out, kVersion);
    writeValue(out, header.kind);
    writeValue(out, header.uuid.high);
    writeValue(out, header.uuid.low);
    writeText(out, header.name);
    writeText(out, header.sourcePath);
    writeText(out, header.settings);
    const std::streampos sizeAt = out.tellp();
    writeValue(out, std::uint64_t{0});
    return sizeAt;
}

bool readDataHeader(std::istream& in, DataHeader& header) {
    BinaryReader reader(in);
    return readHeader(reader, header);
}

std::optional<DataHeader> readDataHeaderFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    DataHeader header;
    if (!in || !readDataHeader(in, header)) {
        return std::nullopt;
    }
    return header;
}

void saveModelData(const std::filesystem::path& path, const DataHeader& header,
                   const ModelFile& model) {
    writeContainer(path, containerBytes(header, kKindModel, [&](std::ostream& out) {
                       writeValue(out, static_cast<std::uint32_t>(model.nodes.size()));
                       for (const SceneNode& node : model.nodes) {
                           writeText(out, node.name);
                           writeValue(out, node.parent);
                           writeValue(out, node.matrix.m);
                           writeValue(out, node.piece);
                       }
                       writeValue(out, static_cast<std::uint32_t>(model.skinned ? 1 : 0));
                       writeValue(out, static_cast<std::uint32_t>(model.clipNames.size()));
                       for (const std::string& name : model.clipNames) {
                           writeText(out, name);
                       }
                       writeValue(out, static_cast<std::uint32_t>(model.pieces.size()));
                       for (const asset::ModelData& piece : model.pieces) {
                           const std::streampos sizeAt = out.tellp();
                           writeValue(out, std::uint64_t{0});
                           writeModelPayloadChecked(out, piece);
                           const std::streampos end = out.tellp();
                           out.seekp(sizeAt);
                           writeValue(out, static_cast<std::uint64_t>(end - sizeAt - 8));
                           out.seekp(end);
                       }
                   }));
}

void saveSkyData(const std::filesystem::path& path, const DataHeader& header,
                 std::string_view extension, const std::vector<std::uint8_t>& bytes) {
    writeContainer(path, containerBytes(header, kKindSky, [&](std::ostream& out) {
                       writeText(out, extension);
                       detail::writeBlock(out, bytes);
                   }));
}

bool readModelData(const std::filesystem::path& path, DataHeader& header, ModelFile& model) {
    return readModel(path, header, model, nullptr);
}

bool readModelDataSelected(const std::filesystem::path& path, DataHeader& header, ModelFile& model,
                           const std::vector<bool>& mask) {
    return readModel(path, header, model, &mask);
}

bool readSkyData(const std::filesystem::path& path, DataHeader& header, std::string& extension,
                 std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    BinaryReader reader(in);
    std::uint64_t count = 0;
    if (!readHeader(reader, header) || header.kind != kKindSky ||
        !reader.text(extension, kMaxDataText) || !reader.value(count) ||
        count > header.payloadSize || !reader.fits(count, 1)) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(count));
    return reader.bytes(bytes.data(), count);
}

std::filesystem::path uniqueFilePath(const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view extension) {
    for (std::uint64_t n = 0;; ++n) {
        std::string name(stem);
        if (n > 0) {
            name += " " + std::to_string(n);
        }
        name += extension;
        const std::filesystem::path candidate = folder / name;
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
        if (status.type() == std::filesystem::file_type::not_found ||
            ec == std::errc::filename_too_long) {
            return candidate;
        }
        if (ec) {
            throw std::filesystem::filesystem_error("exists", candidate, ec);
        }
    }
}

} // namespace quorlan::assets
