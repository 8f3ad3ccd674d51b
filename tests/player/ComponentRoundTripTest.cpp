// Every type the player registers keeps every field through the file encoding: a component whose
// fields all differ from their defaults is written, read into a new component and written again,
// and both texts must be the same and differ from the default's.
#include "player/ComponentRegistration.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/PropertyJson.h"
#include "ui/Components.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quorlan::player {
namespace {

// Moves every field off its current value, staying inside ranges and option lists, and grows
// every array by one element so that element fields are covered too.
class Perturber final : public ecs::PropertyVisitor {
public:
    bool visitVec2(const ecs::PropertyDesc&, core::Vec2& value, float) override {
        value = {value.x + next(), value.y - next()};
        return true;
    }
    bool visitVec3(const ecs::PropertyDesc&, core::Vec3& value, std::int32_t) override {
        value = {value.x + next(), value.y - next(), value.z + next()};
        return true;
    }
    bool visitString(const ecs::PropertyDesc&, std::string& value) override {
        value += "x\xc3\xa9" + std::to_string(static_cast<int>(next()));
        return true;
    }
    bool visitBool(const ecs::PropertyDesc&, bool& value) override {
        value = !value;
        return true;
    }
    bool visitInt(const ecs::PropertyDesc&, std::int32_t& value, std::int32_t min,
                  std::int32_t max) override {
        if (min == max) {
            value += static_cast<std::int32_t>(next());
        } else {
            value = value == max ? min : max;
        }
        return true;
    }
    bool visitFloat(const ecs::PropertyDesc&, float& value, const ecs::FloatHint&) override {
        value += next();
        return true;
    }
    bool visitEnum(const ecs::PropertyDesc&, std::int32_t& value,
                   ecs::EnumOptions options) override {
        if (options.count < 2) {
            return false;
        }
        value = static_cast<std::int32_t>((static_cast<std::uint64_t>(value) + 1) % options.count);
        return true;
    }
    bool visitAsset(const ecs::PropertyDesc&, ecs::AssetRef& value, std::int32_t kind) override {
        value = {Uuid::generate(), kind};
        return true;
    }
    bool visitEntity(const ecs::PropertyDesc&, Uuid& value) override {
        value = Uuid::generate();
        return true;
    }
    bool beginArray(const ecs::PropertyDesc&, std::uint64_t& count) override {
        ++count;
        return true;
    }
    bool visitLayerMask(const ecs::PropertyDesc&, std::uint32_t& mask) override {
        mask ^= 0xa5a5'0005u;
        return true;
    }

private:
    // Small steps that floats hold exactly.
    float next() { return static_cast<float>(++step_ % 64) + 0.5f; }

    int step_ = 0;
};

std::string writeComponent(const ecs::ComponentInfo& info, ecs::World& world, ecs::EntityId e) {
    core::json::Json object = core::json::Json::object();
    ecs::detail::JsonWriter writer(object);
    info.visit(world, e, writer);
    return core::json::dump(object);
}

TEST(ComponentRoundTrip, EveryRegisteredTypeKeepsEveryFieldThroughTheFileEncoding) {
    registerEngineComponents();
    ecs::World world;
    for (const ecs::ComponentInfo& info : ecs::ComponentRegistry::instance().components()) {
        SCOPED_TRACE(info.name);
        ecs::EntityId source = world.createEntity(info.name).id;
        info.add(world, source);
        std::string defaults = writeComponent(info, world, source);
        Perturber perturb;
        info.visit(world, source, perturb);
        std::string written = writeComponent(info, world, source);

        ecs::EntityId target = world.createEntity(info.name).id;
        info.add(world, target);
        core::json::Json parsed = core::json::parse(written).value();
        ecs::detail::JsonReader reader(parsed);
        info.visit(world, target, reader);

        EXPECT_EQ(writeComponent(info, world, target), written);
        if (defaults != "{}") {
            EXPECT_NE(written, defaults);
        }
    }
}

// Entity records go into scene, prefab and save files: a password field's text is not among them,
// while the component access of scripts still reads it.
TEST(ComponentRoundTrip, EntityRecordsLeaveOutPasswordText) {
    registerEngineComponents();
    ecs::World world;
    ecs::Entity entity = world.createEntity("Acceso");
    for (bool password : {false, true}) {
        ui::InputField& field = world.registry().emplace<ui::InputField>(entity.id);
        field.text = "s3creto";
        field.password = password;
        std::string record = core::json::dump(ecs::writeEntity(world, entity, false));
        EXPECT_EQ(record.find("s3creto") == std::string::npos, password) << record;
        EXPECT_NE(ecs::componentToJson(world, entity, "UIInputField").find("s3creto"),
                  std::string::npos);
        world.registry().remove<ui::InputField>(entity.id);
    }
}

} // namespace
} // namespace quorlan::player
