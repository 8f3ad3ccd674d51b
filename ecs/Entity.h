// The value handle through which every system refers to an entity: its id and the world that
// holds it. Copying a handle copies the reference, not the entity. Operations on a handle that is
// null or no longer alive do nothing and answer the documented "absent" values.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/EntityId.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {

class World;
struct Transform;

struct Entity {
    EntityId id = kNullEntity;
    World* world = nullptr;

    friend bool operator==(const Entity&, const Entity&) = default;

    // Has a world and is alive there (index in use, version matching).
    bool valid() const;
    // Defined in World.h.
    template <class T> bool has() const;

    // Identity, name, tag and flags.
    Uuid uuid() const;
    const std::string& name() const;
    void setName(std::string name) const;
    // "Untagged" for the empty tag.
    const std::string& tag() const;
    // "Untagged" is stored as the empty text.
    void setTag(std::string tag) const;
    // Byte for byte against tag(); the empty text never matches.
    bool compareTag(std::string_view tag) const;
    bool activeSelf() const;
    // False when the entity or an ancestor is inactive.
    bool activeInHierarchy() const;
    void setActive(bool active) const;

    // Hierarchy.
    Entity parent() const;
    const std::vector<EntityId>& children() const;
    Entity child(std::size_t index) const;
    // Some ancestor (not the entity itself) is `other`, in the same world.
    bool isDescendantOf(Entity other) const;
    // Refused (false) for a dead handle, the entity itself, one of its descendants or a parent
    // of another world. A null or dead parent makes a root. `index` as in World::attach.
    bool setParent(Entity newParent, bool keepWorld, std::int32_t index = -1) const;
    // Position in the parent's children (or the world's roots); -1 when not found.
    std::int32_t siblingIndex() const;
    // Clamped to the list: negative moves to the front, past the end to the back.
    void setSiblingIndex(std::int32_t index) const;

    // Transform. The handle must be valid for transform(); the others answer defaults otherwise.
    Transform& transform() const;
    core::Vec3 position() const;
    core::Quat rotation() const;
    core::Vec3 eulerAngles() const;
    core::Vec3 scale() const;
    void setPosition(const core::Vec3& position) const;
    void setScale(const core::Vec3& scale) const;
    // Normalised (identity below length 1e-8); the Euler angles follow.
    void setRotation(const core::Quat& rotation) const;
    // Kept exactly as given (no wrapping); the quaternion follows.
    void setEulerAngles(const core::Vec3& degrees) const;
    void setLocalTransform(const core::Vec3& position, const core::Quat& rotation,
                           const core::Vec3& scale) const;
    const core::Mat4& worldMatrix() const;
    const core::Mat4& localMatrix() const;
    core::Vec3 worldPosition() const;
    // Sets the local transform so that the world matrix becomes `world`. Euler angles the user
    // typed survive when the rotation did not really change, and otherwise stay within whole
    // turns of their previous values (370 turned by 20 reads 390, not 30).
    void setWorldMatrix(const core::Mat4& world) const;
    // Keeps the world rotation and scale.
    void setWorldPosition(const core::Vec3& position) const;
    // World directions of the local axes -Z, +X and +Y, normalised; zero when degenerate.
    core::Vec3 forward() const;
    core::Vec3 right() const;
    core::Vec3 up() const;
};

} // namespace quorlan::ecs
