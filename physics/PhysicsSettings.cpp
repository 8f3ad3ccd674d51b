// Physics.json: the reader checks every value before narrowing it and never updates the caller's
// settings half-way; the writer goes through a temporary file so a crash keeps the old file.
#include "physics/PhysicsSettings.h"

#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <optional>
#include <system_error>

namespace quorlan::physics {

using core::json::Json;

bool PhysicsSettings::layersCollide(std::uint32_t a, std::uint32_t b) const {
    if (a >= kLayerCount || b >= kLayerCount) {
        return false;
    }
    return (collisions[a] >> b & 1u) != 0;
}

void PhysicsSettings::setLayersCollide(std::uint32_t a, std::uint32_t b, bool enabled) {
    if (a >= kLayerCount || b >= kLayerCount) {
        return;
    }
    if (enabled) {
        collisions[a] |= 1u << b;
        collisions[b] |= 1u << a;
    } else {
        collisions[a] &= ~(1u << b);
        collisions[b] &= ~(1u << a);
    }
}

std::int32_t PhysicsSettings::layerIndex(std::string_view name) const {
    if (name.empty()) {
        return -1;
    }
    for (std::uint32_t i = 0; i < kLayerCount; ++i) {
        if (!layers[i].empty() && layers[i] == name) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::uint32_t PhysicsSettings::layerMaskOf(const std::vector<std::string_view>& names) const {
    std::uint32_t mask = 0;
    for (std::string_view name : names) {
        std::int32_t index = layerIndex(name);
        if (index >= 0) {
            mask |= 1u << index;
        }
    }
    return mask;
}

std::string PhysicsSettings::layerName(std::uint32_t index) const {
    if (index >= kLayerCount) {
        return "?";
    }
    if (layers[index].empty()) {
        return "Capa " + std::to_string(index);
    }
    return layers[index];
}

void PhysicsSettings::makeCurrent() const {
    current() = *this;
}

PhysicsSettings& PhysicsSettings::current() {
    static PhysicsSettings settings;
    return settings;
}

namespace {

// The reasons read failures give; worded like the JSON library's own messages.
std::string typeError(const char* wanted, const Json& value) {
    return std::string("type must be ") + wanted + ", but is " + value.type_name();
}

// A number, or a boolean as 0 or 1.
std::optional<double> number(const Json& value, std::string& error) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (!value.is_number()) {
        error = typeError("number", value);
        return std::nullopt;
    }
    double d = value.get<double>();
    if (!std::isfinite(d)) {
        error = "number is not finite";
        return std::nullopt;
    }
    return d;
}

float toFloat(double d) {
    return static_cast<float>(std::clamp(d, double(-FLT_MAX), double(FLT_MAX)));
}

// Narrowing helpers: the value is clamped as a double first, so no conversion is undefined.
std::int32_t clampedInt(double d, std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int32_t>(std::clamp(std::trunc(d), double(lo), double(hi)));
}

std::uint32_t clampedUint(double d, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp(std::trunc(d), 0.0, double(hi)));
}

// A collision row keeps the low 32 bits of an integer, so -1 and 4294967295 both mean every layer.
std::optional<std::uint32_t> rowBits(double d, std::string& error) {
    double t = std::trunc(d);
    if (t < -2147483648.0 || t > 4294967295.0) {
        error = "collision row out of range";
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(t));
}

class Reader {
public:
    explicit Reader(const Json& root) : root_(root) {}

    // The member, or null when missing; a root that is not an object fails here.
    const Json* member(const char* key) {
        if (!root_.is_object()) {
            error = typeError("object", root_);
            return nullptr;
        }
        return core::json::find(root_, key);
    }

    // False with `error` set on a bad value; `out` keeps its value when the key is missing.
    bool readNumber(const char* key, double& out) {
        const Json* value = member(key);
        if (!error.empty()) {
            return false;
        }
        if (value == nullptr) {
            return true;
        }
        std::optional<double> d = number(*value, error);
        if (!d) {
            return false;
        }
        out = *d;
        return true;
    }

    std::string error;

private:
    const Json& root_;
};

bool readDocument(const Json& root, PhysicsSettings& s, std::string& error) {
    Reader r(root);
    if (root.is_object()) {
        const Json* gravity = core::json::find(root, "gravity");
        if (gravity != nullptr && gravity->is_array() && gravity->size() == 3) {
            float g[3];
            for (std::size_t i = 0; i < 3; ++i) {
                std::optional<double> d = number((*gravity)[i], error);
                if (!d) {
                    return false;
                }
                g[i] = toFloat(*d);
            }
            s.gravity = {g[0], g[1], g[2]};
        }
    }

    double fixedStep = s.fixed_step;
    double maxSubsteps = s.max_substeps;
    double collisionSteps = s.collision_steps;
    double sleepThreshold = s.sleep_threshold;
    double maxBodies = s.max_bodies;
    double workerThreads = s.worker_threads;
    if (!r.readNumber("fixed_step", fixedStep) || !r.readNumber("max_substeps", maxSubsteps) ||
        !r.readNumber("collision_steps", collisionSteps)) {
        error = r.error;
        return false;
    }
    if (const Json* triggers = r.member("queries_hit_triggers")) {
        if (!triggers->is_boolean()) {
            error = typeError("boolean", *triggers);
            return false;
        }
        s.queries_hit_triggers = triggers->get<bool>();
    }
    if (!r.readNumber("sleep_threshold", sleepThreshold) ||
        !r.readNumber("max_bodies", maxBodies) || !r.readNumber("worker_threads", workerThreads)) {
        error = r.error;
        return false;
    }
    s.fixed_step = static_cast<float>(std::clamp(fixedStep, 0.001, 0.1));
    s.max_substeps = clampedInt(maxSubsteps, 1, 32);
    s.collision_steps = clampedInt(collisionSteps, 1, 8);
    s.sleep_threshold = toFloat(sleepThreshold);
    s.max_bodies = clampedUint(maxBodies, kMaxBodiesLimit);
    s.worker_threads = clampedUint(workerThreads, kMaxWorkerThreads);

    if (const Json* layers = core::json::find(root, "layers"); layers && layers->is_array()) {
        for (std::size_t i = 0; i < layers->size() && i < kLayerCount; ++i) {
            const Json& name = (*layers)[i];
            if (!name.is_string()) {
                error = typeError("string", name);
                return false;
            }
            s.layers[i] = name.get<std::string>();
        }
    }
    if (const Json* rows = core::json::find(root, "collisions"); rows && rows->is_array()) {
        for (std::size_t i = 0; i < rows->size() && i < kLayerCount; ++i) {
            std::optional<double> d = number((*rows)[i], error);
            std::optional<std::uint32_t> bits = d ? rowBits(*d, error) : std::nullopt;
            if (!bits) {
                return false;
            }
            s.collisions[i] = *bits;
        }
    }
    return true;
}

} // namespace

bool loadPhysicsSettings(const std::filesystem::path& path, PhysicsSettings& out) {
    std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        return false;
    }
    std::string error;
    std::optional<Json> root = core::json::parse(*text, &error);
    PhysicsSettings settings;
    if (!root || !readDocument(*root, settings, error)) {
        std::cerr << "[Fisica] No se pudo leer " << path.string() << ": " << error << '\n';
        return false;
    }
    out = std::move(settings);
    return true;
}

bool savePhysicsSettings(const std::filesystem::path& path, const PhysicsSettings& s) {
    Json root = Json::object();
    root["gravity"] = Json::array({double(s.gravity.x), double(s.gravity.y), double(s.gravity.z)});
    root["fixed_step"] = double(s.fixed_step);
    root["max_substeps"] = std::int64_t(s.max_substeps);
    root["collision_steps"] = std::int64_t(s.collision_steps);
    root["queries_hit_triggers"] = s.queries_hit_triggers;
    root["sleep_threshold"] = double(s.sleep_threshold);
    root["max_bodies"] = std::uint64_t(s.max_bodies);
    root["worker_threads"] = std::uint64_t(s.worker_threads);
    Json layers = Json::array();
    for (const std::string& name : s.layers) {
        layers.push_back(name);
    }
    root["layers"] = std::move(layers);
    Json rows = Json::array();
    for (std::uint32_t row : s.collisions) {
        rows.push_back(std::uint64_t(row));
    }
    root["collisions"] = std::move(rows);

    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return core::writeFileAtomically(path, core::json::dump(root, 2));
}

} // namespace quorlan::physics
