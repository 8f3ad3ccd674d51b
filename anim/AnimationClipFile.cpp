#include "anim/AnimationClipFile.h"

#include "anim/AssetIdentity.h"
#include "anim/Humanoid.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace quorlan::anim {
namespace {

using core::json::Json;
using NameTable = std::unordered_map<std::string_view, std::int32_t>;

// Anything in a file that cannot be what its key holds; the whole file then counts as damaged.
struct Damaged {};

constexpr float kConversionRate = 30;

void require(bool ok) {
    if (!ok) {
        throw Damaged{};
    }
}

float number(const Json& value) {
    require(value.is_number());
    const double d = value.get<double>();
    // A value beyond the float range would become an infinity in the pose.
    require(std::fabs(d) <= std::numeric_limits<float>::max());
    return static_cast<float>(d);
}

std::string text(const Json& object, const char* key) {
    const Json* value = core::json::find(object, key);
    if (value == nullptr) {
        return {};
    }
    require(value->is_string());
    return value->get<std::string>();
}

float numberOr(const Json& object, const char* key, float fallback) {
    const Json* value = core::json::find(object, key);
    return value == nullptr ? fallback : number(*value);
}

// First of several equal names wins.
NameTable nameTable(const std::vector<asset::ModelNode>& nodes) {
    NameTable table;
    table.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        table.emplace(nodes[i].name, static_cast<std::int32_t>(i));
    }
    return table;
}

std::int32_t lookup(const NameTable& table, const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? -1 : it->second;
}

template <typename Key, std::size_t Width>
void decodeKeys(const Json& entry, const char* key, std::vector<Key>& keys) {
    const Json* list = core::json::find(entry, key);
    if (list == nullptr || !list->is_array()) {
        return;
    }
    keys.reserve(list->size());
    for (const Json& item : *list) {
        if (!item.is_array() || item.size() != Width) {
            continue;
        }
        Key k;
        k.time = number(item[0]);
        float* components = &k.value.x;
        for (std::size_t c = 1; c < Width; ++c) {
            components[c - 1] = number(item[c]);
        }
        keys.push_back(k);
    }
}

asset::AnimationChannel decodeChannel(const Json& entry, std::int32_t node) {
    asset::AnimationChannel channel;
    channel.node = node;
    decodeKeys<asset::Vec3Key, 4>(entry, "p", channel.positions);
    decodeKeys<asset::QuatKey, 5>(entry, "r", channel.rotations);
    decodeKeys<asset::Vec3Key, 4>(entry, "s", channel.scales);
    return channel;
}

// The channels whose node names a node of `table`, in file order.
void readChannels(const Json& entries, const NameTable& table, asset::AnimationClip& clip) {
    clip.channels.clear();
    for (const Json& entry : entries) {
        const std::int32_t node = lookup(table, text(entry, "node"));
        if (node >= 0) {
            clip.channels.push_back(decodeChannel(entry, node));
        }
    }
}

// A parent must come before its node, as in a model's list; the conversion follows parent
// chains and would otherwise run off the list or in a circle.
std::vector<asset::ModelNode> readSkeleton(const Json& entries) {
    std::vector<asset::ModelNode> skeleton;
    skeleton.reserve(entries.size());
    for (const Json& entry : entries) {
        require(entry.is_object());
        asset::ModelNode node;
        node.name = text(entry, "n");
        if (const Json* parent = core::json::find(entry, "p")) {
            const std::optional<std::int64_t> p = core::json::toInt64(*parent);
            require(p && *p >= -1 && *p < static_cast<std::int64_t>(skeleton.size()));
            node.index = static_cast<std::int32_t>(*p);
        }
        const Json* m = core::json::find(entry, "m");
        if (m != nullptr && m->is_array() && m->size() == 16) {
            for (int i = 0; i < 16; ++i) {
                node.matrix[i] = number((*m)[static_cast<std::size_t>(i)]);
            }
        }
        skeleton.push_back(std::move(node));
    }
    return skeleton;
}

// Fills `clip` from the parsed file; throws Damaged for a value of the wrong kind.
void readClip(const Json& header, const Json& body, const asset::ModelData& model,
              asset::AnimationClip& clip, std::string* error) {
    require(header.is_object());
    const Json& entries = body["channels"];
    require(entries.is_null() || entries.is_array());
    for (const Json& entry : entries) {
        require(entry.is_object());
    }
    clip.name = text(header, "name");
    clip.duration = numberOr(header, "duration", 0);
    if (const Json* id = core::json::find(header, "uuid"); id != nullptr && id->is_string()) {
        clip.uuid = Uuid::fromString(id->get_ref<const std::string&>());
    }

    const NameTable modelNames = nameTable(model.nodes);
    const std::size_t total = entries.size();
    std::size_t matched = 0;
    for (const Json& entry : entries) {
        matched += lookup(modelNames, text(entry, "node")) >= 0 ? 1 : 0;
    }
    const Json* skeletonEntries = core::json::find(body, "skeleton");
    // Fewer than 80 % of the channels fit the model: the clip was likely made on another rig.
    if (total > 0 && matched * 10 < total * 8 && skeletonEntries != nullptr &&
        skeletonEntries->is_array()) {
        const std::vector<asset::ModelNode> skeleton = readSkeleton(*skeletonEntries);
        asset::AnimationClip source;
        source.name = clip.name;
        source.duration = clip.duration;
        readChannels(entries, nameTable(skeleton), source);
        std::string refusal;
        if (retargetHumanoidClip(skeleton, source, model.nodes, clip, &refusal, kConversionRate)) {
            std::printf("[Animacion] %s: convertido de otro humanoide (%zu huesos)\n",
                        clip.name.c_str(), clip.channels.size());
            std::fflush(stdout);
            return;
        }
        if (error != nullptr) {
            *error = refusal;
        }
    }
    readChannels(entries, modelNames, clip);
}

void appendKeys(Json& out, const std::vector<asset::Vec3Key>& keys) {
    out = Json::array();
    for (const asset::Vec3Key& k : keys) {
        out.push_back({double{k.time}, double{k.value.x}, double{k.value.y}, double{k.value.z}});
    }
}

void appendKeys(Json& out, const std::vector<asset::QuatKey>& keys) {
    out = Json::array();
    for (const asset::QuatKey& k : keys) {
        out.push_back({double{k.time}, double{k.value.x}, double{k.value.y}, double{k.value.z},
                       double{k.value.w}});
    }
}

} // namespace

bool loadAnimationClip(const std::filesystem::path& path, const asset::ModelData& model,
                       asset::AnimationClip& clip, std::string* error) {
    const std::optional<std::string> bytes = core::readWholeFile(path);
    if (!bytes) {
        if (error != nullptr) {
            *error = "no se pudo abrir " + path.string();
        }
        return false;
    }
    auto damaged = [&] {
        if (error != nullptr) {
            *error = "clip danado: " + path.string();
        }
        return false;
    };
    const std::size_t lineEnd = bytes->find('\n');
    if (lineEnd == std::string::npos) {
        return damaged();
    }
    const std::string_view all(*bytes);
    const std::optional<Json> header = core::json::parse(all.substr(0, lineEnd));
    const std::optional<Json> body = core::json::parse(all.substr(lineEnd + 1));
    if (!header || !body || !body->is_object() || !body->contains("channels")) {
        return damaged();
    }
    // Read aside: a file that turns out damaged halfway leaves the caller's clip as it was.
    asset::AnimationClip result;
    std::string refusal;
    const bool hadRefusal = error != nullptr;
    try {
        readClip(*header, *body, model, result, hadRefusal ? &refusal : nullptr);
    } catch (const Damaged&) {
        return damaged();
    } catch (const Json::exception&) {
        return damaged();
    }
    if (hadRefusal && !refusal.empty()) {
        *error = std::move(refusal);
    }
    clip = std::move(result);
    return true;
}

bool saveAnimationClip(const asset::ModelData& model, const asset::AnimationClip& clip,
                       const std::filesystem::path& path, std::string* error) {
    Json header = Json::object();
    header["uuid"] = (clip.uuid ? clip.uuid : newAssetUuid()).toString();
    header["type"] = "animation_clip";
    header["version"] = 1;
    header["name"] = clip.name;
    header["duration"] = double{clip.duration};
    header["channels"] = clip.channels.size();
    header["humanoid"] = humanoidBoneTable(model.nodes).humanoid;

    Json channels = Json::array();
    for (const asset::AnimationChannel& channel : clip.channels) {
        if (channel.node < 0 || static_cast<std::size_t>(channel.node) >= model.nodes.size()) {
            continue;
        }
        Json entry = Json::object();
        entry["node"] = model.nodes[static_cast<std::size_t>(channel.node)].name;
        appendKeys(entry["p"], channel.positions);
        appendKeys(entry["r"], channel.rotations);
        appendKeys(entry["s"], channel.scales);
        channels.push_back(std::move(entry));
    }
    Json skeleton = Json::array();
    for (const asset::ModelNode& node : model.nodes) {
        Json matrix = Json::array();
        for (float v : node.matrix.m) {
            matrix.push_back(double{v});
        }
        skeleton.push_back({{"m", std::move(matrix)}, {"n", node.name}, {"p", node.index}});
    }
    Json body = Json::object();
    body["channels"] = std::move(channels);
    body["skeleton"] = std::move(skeleton);

    std::string bytes;
    try {
        // Strict: a name that is not UTF-8 stops the save before the disk is touched.
        bytes = header.dump(-1, ' ', false, Json::error_handler_t::strict);
        bytes += '\n';
        bytes += body.dump(-1, ' ', false, Json::error_handler_t::strict);
        bytes += '\n';
    } catch (const Json::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
    return core::writeJsonFileAtomic(path, bytes, error);
}

} // namespace quorlan::anim
