#include "assets/ModelPayload.h"

#include "assets/detail/BinaryIo.h"
#include "assets/detail/SafeFs.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorlan::assets {
namespace {

using asset::AnimationChannel;
using asset::AnimationClip;
using asset::ModelData;
using asset::ModelMaterial;
using asset::ModelNode;
using asset::TextureData;
using detail::BinaryReader;
using detail::writeBlock;
using detail::writeText;
using detail::writeValue;

constexpr char kCacheMagic[4] = {'Q', 'L', 'M', 'C'};
constexpr std::uint32_t kCacheVersion = 13;
constexpr char kColorTag[4] = {'V', 'C', 'O', 'L'};

// The least each record takes on disk: a count is refused when even records this small could not
// fit in the bytes left.
constexpr std::uint64_t kMinMaterialBytes = 8 + 70;
constexpr std::uint64_t kMinTextureBytes = 8 + 4 + 4 + 1 + 4 + 8 + 8 + 8 + 1;
constexpr std::uint64_t kMinNodeBytes = 8 + 4 + 64;
constexpr std::uint64_t kMinClipBytes = 8 + 4 + 8;
constexpr std::uint64_t kMinChannelBytes = 4 + 8 + 8 + 8;

[[noreturn]] void truncated() {
    throw std::runtime_error("datos del modelo truncados");
}

// Every read of the payload either succeeds or throws the truncation error.
class PayloadReader {
public:
    PayloadReader(std::istream& in, std::streamoff end) : reader_(in, end) {}

    template <typename T> T value() {
        T out{};
        if (!reader_.value(out)) {
            truncated();
        }
        return out;
    }
    bool flag() { return value<std::uint8_t>() != 0; }
    std::string text() {
        std::string out;
        if (!reader_.text(out, UINT64_MAX)) {
            truncated();
        }
        return out;
    }
    template <typename T> void block(std::vector<T>& out) {
        if (!reader_.block(out)) {
            truncated();
        }
    }
    template <typename T> void block(asset::SharedVector<T>& out) {
        block(asset::makeUniqueVector(out));
    }
    // A count of records of at least `unit` bytes each.
    std::size_t count(std::uint64_t unit) {
        const auto n = value<std::uint64_t>();
        if (!reader_.fits(n, unit)) {
            truncated();
        }
        return static_cast<std::size_t>(n);
    }
    void skipBytes() {
        const auto n = value<std::uint64_t>();
        if (n == 0) {
            return;
        }
        if (static_cast<std::int64_t>(n) < 0) {
            throw std::runtime_error("datos del modelo corruptos");
        }
        if (!reader_.fits(n, 1) ||
            !reader_.stream().seekg(static_cast<std::streamoff>(n), std::ios::cur)) {
            truncated();
        }
    }
    BinaryReader& raw() { return reader_; }

private:
    BinaryReader reader_;
};

void writeNode(std::ostream& out, const ModelNode& node) {
    writeText(out, node.name);
    writeValue(out, node.index);
    writeValue(out, node.matrix.m);
}

void readNodes(PayloadReader& in, std::vector<ModelNode>& nodes) {
    nodes.resize(in.count(kMinNodeBytes));
    for (ModelNode& node : nodes) {
        node.name = in.text();
        node.index = in.value<std::int32_t>();
        node.matrix.m = in.value<std::array<float, 16>>();
    }
}

void writeMaterial(std::ostream& out, const ModelMaterial& m) {
    writeText(out, m.name);
    writeValue(out, m.baseColor);
    writeValue(out, m.emissive);
    writeValue(out, m.metallic);
    writeValue(out, m.roughness);
    writeValue(out, m.occlusionStrength);
    writeValue(out, m.normalStrength);
    writeValue(out, m.reflectance);
    // On disk the transparency byte comes first.
    writeValue(out, static_cast<std::uint8_t>(m.transparent));
    writeValue(out, static_cast<std::uint8_t>(m.normalDirectX));
    writeValue(out, m.baseColorTexture);
    writeValue(out, m.metallicRoughnessTexture);
    writeValue(out, m.normalTexture);
    writeValue(out, m.occlusionTexture);
    writeValue(out, m.emissiveTexture);
}

void readMaterial(PayloadReader& in, ModelMaterial& m) {
    m.name = in.text();
    m.baseColor = in.value<core::Vec4>();
    m.emissive = in.value<core::Vec3>();
    m.metallic = in.value<float>();
    m.roughness = in.value<float>();
    m.occlusionStrength = in.value<float>();
    m.normalStrength = in.value<float>();
    m.reflectance = in.value<float>();
    m.transparent = in.flag();
    m.normalDirectX = in.flag();
    m.baseColorTexture = in.value<std::int32_t>();
    m.metallicRoughnessTexture = in.value<std::int32_t>();
    m.normalTexture = in.value<std::int32_t>();
    m.occlusionTexture = in.value<std::int32_t>();
    m.emissiveTexture = in.value<std::int32_t>();
}

void writeTexture(std::ostream& out, const TextureData& t) {
    writeText(out, t.name);
    writeValue(out, t.width);
    writeValue(out, t.height);
    writeValue(out, static_cast<std::uint8_t>(t.format));
    writeValue(out, t.mipLevels);
    writeBlock(out, t.pixels);
    // A texture that names its file is read from there; its bytes are not kept twice.
    writeBlock(out, t.sourcePath.empty() ? t.fileBytes : std::vector<std::uint8_t>{});
    writeText(out, t.sourcePath);
    writeValue(out, static_cast<std::uint8_t>(t.isBumpMap));
}

void readTexture(PayloadReader& in, TextureData& t, bool skipTextureData) {
    t.name = in.text();
    t.width = in.value<std::uint32_t>();
    t.height = in.value<std::uint32_t>();
    t.format = static_cast<asset::TextureFormat>(in.value<std::uint8_t>());
    t.mipLevels = in.value<std::uint32_t>();
    if (skipTextureData) {
        in.skipBytes();
        in.skipBytes();
    } else {
        in.block(t.pixels);
        in.block(t.fileBytes);
    }
    t.sourcePath = in.text();
    t.isBumpMap = in.flag();
}

void writeClip(std::ostream& out, const AnimationClip& clip) {
    writeText(out, clip.name);
    writeValue(out, clip.duration);
    writeValue(out, static_cast<std::uint64_t>(clip.channels.size()));
    for (const AnimationChannel& channel : clip.channels) {
        writeValue(out, channel.node);
        writeBlock(out, channel.positions);
        writeBlock(out, channel.rotations);
        writeBlock(out, channel.scales);
    }
}

void readClip(PayloadReader& in, AnimationClip& clip) {
    clip.name = in.text();
    clip.duration = in.value<float>();
    clip.channels.resize(in.count(kMinChannelBytes));
    for (AnimationChannel& channel : clip.channels) {
        channel.node = in.value<std::int32_t>();
        in.block(channel.positions);
        in.block(channel.rotations);
        in.block(channel.scales);
    }
}

// Optional blocks after the clips; an unknown tag or too little room ends them quietly.
void readTrailingBlocks(PayloadReader& in, ModelData& model) {
    while (in.raw().left() >= 12) {
        char tag[4];
        if (!in.raw().bytes(tag, sizeof tag) || std::memcmp(tag, kColorTag, 4) != 0) {
            return;
        }
        in.block(model.colors);
        if (model.colors->size() != model.vertexCount()) {
            model.colors = std::make_shared<std::vector<std::uint32_t>>();
        }
    }
}

} // namespace

void writeModelPayload(std::ostream& out, const ModelData& model) {
    writeText(out, model.name);
    writeBlock(out, asset::itemsOf(model.vertices));
    writeBlock(out, asset::itemsOf(model.indices));
    writeBlock(out, model.parts);
    writeValue(out, static_cast<std::uint64_t>(model.materials.size()));
    for (const ModelMaterial& material : model.materials) {
        writeMaterial(out, material);
    }
    writeValue(out, static_cast<std::uint64_t>(model.textures.size()));
    for (const TextureData& texture : model.textures) {
        writeTexture(out, texture);
    }
    for (const std::vector<ModelNode>* list : {&model.nodes, &model.bones}) {
        writeValue(out, static_cast<std::uint64_t>(list->size()));
        for (const ModelNode& node : *list) {
            writeNode(out, node);
        }
    }
    writeValue(out, static_cast<std::uint64_t>(model.animations.size()));
    for (const AnimationClip& clip : model.animations) {
        writeClip(out, clip);
    }
    const std::vector<std::uint32_t>& colors = asset::itemsOf(model.colors);
    if (!colors.empty() && colors.size() == model.vertexCount()) {
        out.write(kColorTag, sizeof kColorTag);
        writeBlock(out, colors);
    }
}

void writeModelPayloadChecked(std::ostream& out, const ModelData& model) {
    writeModelPayload(out, model);
    if (!out) {
        throw std::runtime_error("Error escribiendo los datos del modelo");
    }
}

void readModelPayload(std::istream& in, ModelData& model, bool skipTextureData,
                      std::streamoff end) {
    PayloadReader reader(in, end);
    model.name = reader.text();
    reader.block(model.vertices);
    reader.block(model.indices);
    reader.block(model.parts);
    model.materials.resize(reader.count(kMinMaterialBytes));
    for (ModelMaterial& material : model.materials) {
        readMaterial(reader, material);
    }
    model.textures.resize(reader.count(kMinTextureBytes));
    for (TextureData& texture : model.textures) {
        readTexture(reader, texture, skipTextureData);
    }
    readNodes(reader, model.nodes);
    readNodes(reader, model.bones);
    model.animations.resize(reader.count(kMinClipBytes));
    for (AnimationClip& clip : model.animations) {
        readClip(reader, clip);
    }
    readTrailingBlocks(reader, model);
}

bool readModelPiece(std::istream& in, ModelData& model, bool skipTextureData, std::streamoff end) {
    try {
        ModelData fresh;
        readModelPayload(in, fresh, skipTextureData, end);
        model = std::move(fresh);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SourceStamp sourceFileStamp(const std::filesystem::path& source) {
    SourceStamp stamp;
    stamp.size = std::filesystem::file_size(source);
    stamp.time = static_cast<std::int64_t>(
        std::filesystem::last_write_time(source).time_since_epoch().count());
    return stamp;
}

void writeModelCache(const std::filesystem::path& cache, const std::filesystem::path& source,
                     const ModelData& model) {
    std::filesystem::path tmp = cache;
    tmp += ".tmp";
    // The stamp first: a missing source fails before anything is written.
    const SourceStamp stamp = sourceFileStamp(source);
    std::ostringstream out(std::ios::binary);
    out.write(kCacheMagic, sizeof kCacheMagic);
    writeValue(out, kCacheVersion);
    writeValue(out, stamp.size);
    writeValue(out, stamp.time);
    writeModelPayload(out, model);
    switch (detail::writeSyncedFile(tmp, out.view())) {
    case detail::SyncedWrite::NotCreated:
        throw std::runtime_error("No se pudo crear la cache " + tmp.string());
    case detail::SyncedWrite::NotWritten:
        throw std::runtime_error("Error escribiendo la cache " + tmp.string());
    case detail::SyncedWrite::Done:
        break;
    }
    std::filesystem::rename(tmp, cache);
    detail::syncFolderOf(cache);
}

bool readModelCache(const std::filesystem::path& cache, const std::filesystem::path& source,
                    ModelData& model) {
    std::error_code ec;
    if (!std::filesystem::exists(cache, ec)) {
        return false;
    }
    std::ifstream in(cache, std::ios::binary);
    if (!in) {
        return false;
    }
    try {
        char magic[4];
        std::uint32_t version = 0;
        SourceStamp stored;
        BinaryReader head(in);
        if (!head.bytes(magic, sizeof magic) || !head.value(version) || !head.value(stored.size) ||
            !head.value(stored.time)) {
            truncated();
        }
        const SourceStamp current = sourceFileStamp(source);
        if (std::memcmp(magic, kCacheMagic, 4) != 0 || version != kCacheVersion ||
            stored != current) {
            return false;
        }
        ModelData fresh;
        readModelPayload(in, fresh, false, -1);
        model = std::move(fresh);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quorlan::assets
