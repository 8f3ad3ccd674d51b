// The visitors behind animated property paths: a base that tracks where in a description a field
// stands, and one visitor each to list, access, bind and mark fields. None of them visits the
// fields a component shows only to tools that see everything, and none of them enters strings,
// assets, entity references or layer masks.
#include "anim/PropertyPaths.h"

#include "anim/detail/PropertyVisits.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace quorlan::anim {

namespace {

using detail::PathBuffers;

std::int32_t channelCount(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Vec2:
        return 2;
    case PropertyKind::Vec3:
        return 3;
    default:
        return 1;
    }
}

std::int32_t lastOption(ecs::EnumOptions options) {
    return options.count == 0 ? 0
                              : static_cast<std::int32_t>(std::min<std::uint64_t>(
                                    options.count - 1, std::numeric_limits<std::int32_t>::max()));
}

// One visited field with everything the visitors need of it. `address` is the field's first
// float, int or bool.
struct Field {
    const ecs::PropertyDesc& desc;
    PropertyKind kind;
    void* address;
    float floatMin = 0;
    float floatMax = 0;
    std::int32_t intMin = 0;
    std::int32_t intMax = 0;
};

// Keeps the key and label stacks. Its own answers are those of a visitor that sees every field;
// the visitors built on it see only what tools see.
class PathVisitor : public ecs::PropertyVisitor {
public:
    PathVisitor(PathBuffers& buffers, bool labels) : buffers_(buffers), labels_(labels) {
        buffers_.keys.clear();
        buffers_.labels.clear();
        buffers_.keyMarks.clear();
        buffers_.labelMarks.clear();
    }

    bool visitsAllFields() override { return true; }
    bool beginGroup(const char* label, bool) override {
        push(label ? label : "", label ? label : "");
        return true;
    }
    void endGroup() override { pop(); }
    bool visitString(const ecs::PropertyDesc&, std::string&) override { return false; }
    bool visitAsset(const ecs::PropertyDesc&, ecs::AssetRef&, std::int32_t) override {
        return false;
    }
    bool visitEntity(const ecs::PropertyDesc&, Uuid&) override { return false; }
    bool visitLayerMask(const ecs::PropertyDesc&, std::uint32_t&) override { return false; }
    bool beginArray(const ecs::PropertyDesc& desc, std::uint64_t&) override {
        push(desc.key ? desc.key : "", desc.label ? desc.label : "");
        return true;
    }
    bool beginElement(std::uint64_t index) override {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, index);
        std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
        push(text, text);
        return true;
    }
    void endElement() override { pop(); }
    std::int32_t endArray() override {
        pop();
        return -1;
    }

    bool visitVec2(const ecs::PropertyDesc& d, core::Vec2& v, float) override {
        return field({d, PropertyKind::Vec2, &v.x});
    }
    bool visitVec3(const ecs::PropertyDesc& d, core::Vec3& v, std::int32_t) override {
        return field({d, PropertyKind::Vec3, &v.x});
    }
    bool visitBool(const ecs::PropertyDesc& d, bool& v) override {
        return field({d, PropertyKind::Bool, &v});
    }
    bool visitInt(const ecs::PropertyDesc& d, std::int32_t& v, std::int32_t min,
                  std::int32_t max) override {
        return field({d, PropertyKind::Int, &v, 0, 0, min, max});
    }
    bool visitFloat(const ecs::PropertyDesc& d, float& v, const ecs::FloatHint& hint) override {
        return field({d, PropertyKind::Float, &v, hint.min, hint.max});
    }
    bool visitEnum(const ecs::PropertyDesc& d, std::int32_t& v, ecs::EnumOptions options) override {
        return field({d, PropertyKind::Enum, &v, 0, 0, 0, lastOption(options)});
    }

protected:
    // An animatable field; the result is the field operation's.
    virtual bool field(const Field& f) = 0;

    // Whether `path` names the field with this key at the current place.
    bool matches(std::string_view path, const char* key) const {
        const std::string& prefix = buffers_.keys;
        std::string_view k = key ? key : "";
        return path.size() == prefix.size() + k.size() && path.starts_with(prefix) &&
               path.substr(prefix.size()) == k;
    }
    std::string pathOf(const char* key) const { return buffers_.keys + (key ? key : ""); }
    std::string labelOf(const char* label) const { return buffers_.labels + (label ? label : ""); }

private:
    void push(std::string_view key, std::string_view label) {
        buffers_.keyMarks.push_back(static_cast<std::uint32_t>(buffers_.keys.size()));
        buffers_.keys.append(key);
        buffers_.keys += '/';
        if (labels_) {
            buffers_.labelMarks.push_back(static_cast<std::uint32_t>(buffers_.labels.size()));
            buffers_.labels.append(label);
            buffers_.labels += " / ";
        }
    }
    void pop() {
        // A description that closes more than it opened must not take the walk below the root.
        if (!buffers_.keyMarks.empty()) {
            buffers_.keys.resize(buffers_.keyMarks.back());
            buffers_.keyMarks.pop_back();
        }
        if (labels_ && !buffers_.labelMarks.empty()) {
            buffers_.labels.resize(buffers_.labelMarks.back());
            buffers_.labelMarks.pop_back();
        }
    }

    PathBuffers& buffers_;
    bool labels_;
};

class ListVisitor final : public PathVisitor {
public:
    ListVisitor(PathBuffers& buffers, std::vector<AnimatableProperty>& out)
        : PathVisitor(buffers, true), out_(out) {}
    bool visitsAllFields() override { return false; }

protected:
    bool field(const Field& f) override {
        out_.push_back({pathOf(f.desc.key), labelOf(f.desc.label), f.kind, channelCount(f.kind)});
        return false;
    }

private:
    std::vector<AnimatableProperty>& out_;
};

class AccessVisitor final : public PathVisitor {
public:
    AccessVisitor(PathBuffers& buffers, std::span<PropertyAccess> requests, bool write)
        : PathVisitor(buffers, false), requests_(requests), write_(write) {}
    bool visitsAllFields() override { return false; }

protected:
    bool field(const Field& f) override {
        bool changed = false;
        std::int32_t channels = channelCount(f.kind);
        for (PropertyAccess& r : requests_) {
            if (!matches(r.path, f.desc.key)) {
                continue;
            }
            r.channels = channels;
            if (r.channel < 0 || r.channel >= channels) {
                continue;
            }
            if (write_) {
                changed = store(f, r.channel, r.value) || changed;
            } else {
                r.value = load(f, r.channel);
            }
        }
        return changed;
    }

private:
    static float load(const Field& f, std::int32_t channel) {
        switch (f.kind) {
        case PropertyKind::Bool:
            return *static_cast<const bool*>(f.address) ? 1.0f : 0.0f;
        case PropertyKind::Int:
        case PropertyKind::Enum:
            return static_cast<float>(*static_cast<const std::int32_t*>(f.address));
        default:
            return static_cast<const float*>(f.address)[channel];
        }
    }

    static bool store(const Field& f, std::int32_t channel, float value) {
        switch (f.kind) {
        case PropertyKind::Bool: {
            bool& field = *static_cast<bool*>(f.address);
            bool v = value >= 0.5f;
            return std::exchange(field, v) != v;
        }
        case PropertyKind::Int:
        case PropertyKind::Enum: {
            std::int32_t& field = *static_cast<std::int32_t*>(f.address);
            std::int32_t v = f.kind == PropertyKind::Int
                                 ? detail::intFieldValue(value, f.intMin, f.intMax)
                                 : detail::enumFieldValue(value, f.intMax);
            return std::exchange(field, v) != v;
        }
        case PropertyKind::Float:
            value = detail::floatFieldValue(value, f.floatMin, f.floatMax);
            [[fallthrough]];
        default: {
            float& field = static_cast<float*>(f.address)[channel];
            if (!detail::floatsDiffer(field, value)) {
                return false;
            }
            field = value;
            return true;
        }
        }
    }

    std::span<PropertyAccess> requests_;
    bool write_;
};

class BindVisitor final : public PathVisitor {
public:
    BindVisitor(PathBuffers& buffers, std::span<BindRequest> requests, const void* component,
                std::uint64_t size)
        : PathVisitor(buffers, false), requests_(requests),
          begin_(reinterpret_cast<std::uintptr_t>(component)), size_(size) {}
    bool visitsAllFields() override { return false; }

protected:
    bool field(const Field& f) override {
        std::int32_t channels = channelCount(f.kind);
        for (BindRequest& r : requests_) {
            if (!matches(r.path, f.desc.key)) {
                continue;
            }
            if (r.channel < 0 || r.channel >= channels) {
                r.status = BindStatus::BadChannel;
                continue;
            }
            r.kind = f.kind;
            if (f.kind == PropertyKind::Float) {
                r.floatMin = f.floatMin;
                r.floatMax = f.floatMax;
            } else if (f.kind == PropertyKind::Int || f.kind == PropertyKind::Enum) {
                r.intMin = f.intMin;
                r.intMax = f.intMax;
            }
            // A vector's floats are consecutive.
            std::uintptr_t address = reinterpret_cast<std::uintptr_t>(f.address) +
                                     sizeof(float) * static_cast<std::uintptr_t>(r.channel);
            std::uint64_t width = f.kind == PropertyKind::Bool ? sizeof(bool) : 4;
            if (address >= begin_ && address - begin_ + width <= size_) {
                r.status = BindStatus::Direct;
                r.offset = static_cast<std::int32_t>(address - begin_);
            } else {
                r.status = BindStatus::Indirect;
            }
        }
        return false;
    }

private:
    std::span<BindRequest> requests_;
    std::uintptr_t begin_;
    std::uint64_t size_;
};

// Not a PathVisitor: it matches addresses, not paths.
class MarkVisitor final : public ecs::PropertyVisitor {
public:
    explicit MarkVisitor(std::span<const void* const> written) : written_(written) {}

    bool visitsAllFields() override { return false; }
    bool beginGroup(const char*, bool) override { return true; }
    bool visitVec2(const ecs::PropertyDesc&, core::Vec2& v, float) override { return any(&v.x, 2); }
    bool visitVec3(const ecs::PropertyDesc&, core::Vec3& v, std::int32_t) override {
        return any(&v.x, 3);
    }
    bool visitString(const ecs::PropertyDesc&, std::string&) override { return false; }
    bool visitBool(const ecs::PropertyDesc&, bool& v) override { return contains(&v); }
    bool visitInt(const ecs::PropertyDesc&, std::int32_t& v, std::int32_t, std::int32_t) override {
        return contains(&v);
    }
    bool visitFloat(const ecs::PropertyDesc&, float& v, const ecs::FloatHint&) override {
        return contains(&v);
    }
    bool visitEnum(const ecs::PropertyDesc&, std::int32_t& v, ecs::EnumOptions) override {
        return contains(&v);
    }
    bool visitAsset(const ecs::PropertyDesc&, ecs::AssetRef&, std::int32_t) override {
        return false;
    }
    bool visitEntity(const ecs::PropertyDesc&, Uuid&) override { return false; }
    bool beginArray(const ecs::PropertyDesc&, std::uint64_t&) override { return false; }
    std::int32_t endArray() override { return -1; }
    bool visitLayerMask(const ecs::PropertyDesc&, std::uint32_t&) override { return false; }

private:
    bool contains(const void* address) const {
        return std::find(written_.begin(), written_.end(), address) != written_.end();
    }
    bool any(const float* first, int count) const {
        for (int i = 0; i < count; ++i) {
            if (contains(first + i)) {
                return true;
            }
        }
        return false;
    }

    std::span<const void* const> written_;
};

// The registry entry of a component the entity has, or none.
const ecs::ComponentInfo* componentOf(ecs::World& world, ecs::Entity entity,
                                      std::string_view component) {
    if (entity.world != &world || !entity.valid()) {
        return nullptr;
    }
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find(component);
    if (info == nullptr || !info->has || !info->has(world, entity.id)) {
        return nullptr;
    }
    return info;
}

bool access(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
            std::span<PropertyAccess> requests, bool write, PathBuffers& buffers) {
    AccessVisitor visitor(buffers, requests, write);
    return info.visit(world, entity, visitor);
}

} // namespace

std::vector<AnimatableProperty> listAnimatableProperties(ecs::World& world, ecs::Entity entity,
                                                         std::string_view component) {
    std::vector<AnimatableProperty> out;
    if (const ecs::ComponentInfo* info = componentOf(world, entity, component)) {
        PathBuffers buffers;
        ListVisitor visitor(buffers, out);
        info->visit(world, entity.id, visitor);
    }
    return out;
}

bool accessAnimatedProperties(ecs::World& world, ecs::Entity entity, std::string_view component,
                              std::span<PropertyAccess> requests, bool write) {
    const ecs::ComponentInfo* info = componentOf(world, entity, component);
    if (info == nullptr) {
        return false;
    }
    PathBuffers buffers;
    return access(world, entity.id, *info, requests, write, buffers);
}

bool readAnimatedProperty(ecs::World& world, ecs::Entity entity, std::string_view component,
                          std::string_view path, std::int32_t channel, float& out) {
    PropertyAccess request{path, channel};
    accessAnimatedProperties(world, entity, component, {&request, 1}, false);
    if (channel < 0 || channel >= request.channels) {
        return false;
    }
    out = request.value;
    return true;
}

std::int32_t propertyChannelCount(ecs::World& world, ecs::Entity entity, std::string_view component,
                                  std::string_view path) {
    PropertyAccess request{path, 0};
    accessAnimatedProperties(world, entity, component, {&request, 1}, false);
    return request.channels;
}

bool writeAnimatedProperties(ecs::World& world, ecs::Entity entity, std::string_view component,
                             std::span<const PropertyWrite> writes) {
    if (writes.empty()) {
        return false;
    }
    const ecs::ComponentInfo* info = componentOf(world, entity, component);
    if (info == nullptr) {
        return false;
    }
    detail::PathWriteScratch scratch;
    return detail::writeByPath(world, entity.id, *info, writes, scratch);
}

namespace detail {

void bindProperties(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                    std::span<BindRequest> requests, const void* component, std::uint64_t size,
                    PathBuffers& buffers) {
    BindVisitor visitor(buffers, requests, component, size);
    info.visit(world, entity, visitor);
}

bool markWrittenFields(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                       std::span<const void* const> written) {
    MarkVisitor visitor(written);
    return info.visit(world, entity, visitor);
}

bool writeByPath(ecs::World& world, ecs::EntityId entity, const ecs::ComponentInfo& info,
                 std::span<const PropertyWrite> writes, PathWriteScratch& scratch) {
    if (writes.empty()) {
        return false;
    }
    scratch.accesses.clear();
    for (const PropertyWrite& w : writes) {
        scratch.accesses.push_back({w.path, w.channel, w.value, 0});
    }
    return access(world, entity, info, scratch.accesses, true, scratch.path);
}

} // namespace detail

} // namespace quorlan::anim
