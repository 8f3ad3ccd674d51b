// Applying a save document to the running world. The whole document is checked first, so a
// malformed save is refused with the world untouched instead of being applied in part.
#include "ecs/SaveDocument.h"
#include "ecs/SaveSystem.h"

#include "ecs/EntityList.h"
#include "ecs/EntityRecord.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace quorlan::gameplay {

namespace {

using core::json::Json;

// A number a float field can hold.
bool isFloatNumber(const Json& value) {
    if (!value.is_number()) {
        return false;
    }
    const double d = value.get<double>();
    return std::isfinite(d) && std::fabs(d) <= FLT_MAX;
}

// Members that apply reads as numbers, texts or objects must be of that type; a member of a
// type apply only skips (an "active" that is not a boolean, a short "p") passes.
class DocumentCheck {
public:
    bool ok() const { return where_.empty(); }
    const std::string& where() const { return where_; }

    void vector(const Json& owner, const char* key, std::size_t count, const std::string& at) {
        const Json* v = core::json::find(owner, key);
        if (v == nullptr || !v->is_array() || v->size() < count) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!isFloatNumber((*v)[i])) {
                return fail(at + "." + key);
            }
        }
    }
    void transform(const Json& t, const std::string& at) {
        if (!t.is_object()) {
            return;
        }
        vector(t, "p", 3, at);
        vector(t, "r", 4, at);
        vector(t, "s", 3, at);
    }
    void record(const Json& record, const std::string& at) {
        if (!record.is_object()) {
            return fail(at);
        }
        if (const Json* id = core::json::find(record, "id"); id != nullptr && !id->is_string()) {
            return fail(at + ".id");
        }
        if (const Json* t = core::json::find(record, "t")) {
            transform(*t, at + ".t");
        }
        if (const Json* children = core::json::getArray(record, "children");
            children != nullptr && children->is_array()) {
            for (std::size_t i = 0; i < children->size(); ++i) {
                transform((*children)[i], at + ".children[" + std::to_string(i) + "]");
            }
        }
        vector(record, "v", 3, at);
        vector(record, "w", 3, at);
    }
    void list(const Json& document, const char* key) {
        const Json* items = core::json::find(document, key);
        if (items == nullptr) {
            return;
        }
        if (!items->is_array()) {
            return fail(key);
        }
        for (std::size_t i = 0; i < items->size() && ok(); ++i) {
            const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
            record((*items)[i], at);
            if (ok() && std::string_view(key) == "spawned") {
                const Json* entity = core::json::find((*items)[i], "entity");
                if (entity != nullptr && !entity->is_string()) {
                    fail(at + ".entity");
                }
            }
        }
    }
    void fail(std::string where) {
        if (where_.empty()) {
            where_ = std::move(where);
        }
    }

private:
    std::string where_;
};

void setTransformFrom(ecs::Entity entity, const Json& t) {
    core::Vec3 position = entity.position();
    core::Quat rotation = entity.rotation();
    core::Vec3 scale = entity.scale();
    if (const Json* p = core::json::find(t, "p"); p && p->is_array() && p->size() >= 3) {
        position = {(*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>()};
    }
    if (const Json* r = core::json::find(t, "r"); r && r->is_array() && r->size() >= 4) {
        rotation = {(*r)[0].get<float>(), (*r)[1].get<float>(), (*r)[2].get<float>(),
                    (*r)[3].get<float>()};
    }
    if (const Json* s = core::json::find(t, "s"); s && s->is_array() && s->size() >= 3) {
        scale = {(*s)[0].get<float>(), (*s)[1].get<float>(), (*s)[2].get<float>()};
    }
    entity.setLocalTransform(position, rotation, scale);
}

std::optional<core::Vec3> vec3Of(const Json& record, const char* key) {
    const Json* v = core::json::find(record, key);
    if (v == nullptr || !v->is_array() || v->size() < 3) {
        return std::nullopt;
    }
    return core::Vec3{(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

void warn(ecs::Entity entity, std::string_view component, std::string_view error) {
    std::fprintf(stderr, "[Save] %s.%.*s: %.*s\n", entity.name().c_str(),
                 static_cast<int>(component.size()), component.data(),
                 static_cast<int>(error.size()), error.data());
}

} // namespace

void applySaveableEntity(SaveSystem& saves, ecs::World& world, ecs::Entity entity,
                         const Json& record) {
    if (!entity.valid() || !record.is_object()) {
        return;
    }
    if (const Json* t = core::json::find(record, "t"); t != nullptr && t->is_object()) {
        setTransformFrom(entity, *t);
    }
    if (const Json* children = core::json::find(record, "children");
        children != nullptr && children->is_array()) {
        const std::vector<ecs::EntityId>& own = entity.children();
        std::vector<ecs::EntityId> stack(own.rbegin(), own.rend());
        std::size_t index = 0;
        while (!stack.empty() && index < children->size()) {
            ecs::Entity child{stack.back(), &world};
            stack.pop_back();
            if (!child.valid()) {
                continue;
            }
            const Json& element = (*children)[index++];
            if (element.is_object()) {
                setTransformFrom(child, element);
                if (const Json* active = core::json::find(element, "active");
                    active != nullptr && active->is_boolean()) {
                    child.setActive(active->get<bool>());
                }
            } else {
                child.setLocalTransform(child.position(), child.rotation(), child.scale());
            }
            const std::vector<ecs::EntityId>& below = child.children();
            stack.insert(stack.end(), below.rbegin(), below.rend());
        }
    }
    if (const Json* active = core::json::find(record, "active");
        active != nullptr && active->is_boolean()) {
        entity.setActive(active->get<bool>());
    }
    if (const Json* components = core::json::find(record, "c");
        components != nullptr && components->is_object()) {
        for (const auto& [name, fields] : components->items()) {
            // A save sets data, never identity, scripts or prefab links.
            if (isExcludedFromSave(name)) {
                warn(entity, name, "no se restaura desde una partida");
                continue;
            }
            std::string error;
            if (!ecs::setComponentFromJson(world, entity, name, core::json::dump(fields), &error)) {
                warn(entity, name, error);
            }
        }
    }
    if (saves.physics != nullptr && saves.physics->hasBody(entity)) {
        if (std::optional<core::Vec3> v = vec3Of(record, "v")) {
            saves.physics->setVelocity(entity, *v);
        }
        if (std::optional<core::Vec3> w = vec3Of(record, "w")) {
            saves.physics->setAngularVelocity(entity, *w);
        }
    }
}

bool SaveSystem::apply(ecs::World& world, const Json& document, std::string* error) {
    auto refuse = [&](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    const Json* format = document.is_object() ? core::json::find(document, "format") : nullptr;
    if (!document.is_object() || (format != nullptr && !format->is_string()) ||
        core::json::getString(document, "format") != "QuorlanSave") {
        return refuse("no es una partida de Quorlan");
    }
    const Json* version = core::json::find(document, "version");
    if (version != nullptr && !isFloatNumber(*version)) {
        return refuse("la partida esta danada (tipo incorrecto en version)");
    }
    if (version != nullptr && version->get<double>() >= 2) {
        return refuse("la partida es de una version mas nueva del juego");
    }
    DocumentCheck check;
    if (const Json* played = core::json::find(document, "playtime");
        played != nullptr && !(played->is_number() && std::isfinite(played->get<double>()))) {
        check.fail("playtime");
    }
    check.list(document, "entities");
    check.list(document, "spawned");
    if (const Json* destroyed = core::json::find(document, "destroyed");
        destroyed != nullptr && !destroyed->is_array()) {
        check.fail("destroyed");
    }
    if (!check.ok()) {
        return refuse("la partida esta danada (tipo incorrecto en " + check.where() + ")");
    }

    const Json* loose = core::json::getObject(document, "values");
    values = loose != nullptr && loose->is_object() ? *loose : Json::object();
    if (const Json* played = core::json::find(document, "playtime")) {
        playtime = played->get<double>();
    }
    if (extraReader) {
        if (const Json* extra = core::json::find(document, "extra")) {
            extraReader(*extra);
        }
    }

    std::map<std::string, ecs::Entity> byId;
    for (SaveableEntry& entry : collectSaveables(world)) {
        byId[std::move(entry.saveId)] = entry.entity;
    }
    auto destroy = [&](ecs::Entity entity) {
        if (destroyEntityHook) {
            destroyEntityHook(entity);
        } else {
            world.destroyEntity(entity);
        }
    };
    if (const Json* destroyed = core::json::find(document, "destroyed")) {
        for (const Json& id : *destroyed) {
            if (!id.is_string()) {
                continue;
            }
            auto it = byId.find(id.get_ref<const std::string&>());
            if (it != byId.end() && it->second.valid()) {
                destroy(it->second);
                byId.erase(it);
            }
        }
    }
    // Saveable entities created during this play: the save's spawned records stand for them.
    for (auto it = byId.begin(); it != byId.end();) {
        if (!sceneSaveIds.contains(it->first) && it->second.valid()) {
            destroy(it->second);
            it = byId.erase(it);
        } else {
            ++it;
        }
    }

    std::vector<std::pair<ecs::Entity, const Json*>> restored;
    if (const Json* records = core::json::find(document, "entities")) {
        for (const Json& record : *records) {
            auto it = byId.find(core::json::getString(record, "id"));
            if (it != byId.end() && it->second.valid()) {
                applySaveableEntity(*this, world, it->second, record);
                restored.emplace_back(it->second, &record);
            }
        }
    }
    if (const Json* records = core::json::find(document, "spawned")) {
        for (const Json& record : *records) {
            const std::string text = core::json::getString(record, "entity");
            if (text.empty()) {
                continue;
            }
            ecs::Entity parent;
            if (const Json* p = core::json::find(record, "parent"); p && p->is_string()) {
                const std::string& key = p->get_ref<const std::string&>();
                if (auto it = byId.find(key); it != byId.end() && it->second.valid()) {
                    parent = it->second;
                } else if (Uuid uuid = Uuid::fromString(key)) {
                    parent = world.findByUuid(uuid);
                }
            }
            ecs::Entity root = ecs::copyEntitiesFromText(world, text, parent);
            if (!root.valid()) {
                continue;
            }
            applySaveableEntity(*this, world, root, record);
            byId[core::json::getString(record, "id")] = root;
            if (spawnedEntityHook) {
                spawnedEntityHook(root);
            }
            restored.emplace_back(root, &record);
        }
    }
    if (scriptStateReader) {
        for (const auto& [entity, record] : restored) {
            const Json* script = core::json::find(*record, "script");
            if (entity.valid() && script != nullptr) {
                scriptStateReader(entity, *script);
            }
        }
    }
    return true;
}

} // namespace quorlan::gameplay
