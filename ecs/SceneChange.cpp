#include "ecs/SceneChange.h"

#include "ecs/EntityList.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"

namespace quorlan::ecs {

namespace {

EntityInfo* rootInfo(Entity entity) {
    if (!entity.valid()) {
        return nullptr;
    }
    for (Entity parent = entity.parent(); parent.valid(); parent = entity.parent()) {
        entity = parent;
    }
    return entity.world->registry().tryGet<EntityInfo>(entity.id);
}

} // namespace

void setDontDestroyOnLoad(Entity entity, bool keep) {
    if (EntityInfo* info = rootInfo(entity)) {
        info->dontDestroyOnLoad = keep;
    }
}

bool isDontDestroyOnLoad(Entity entity) {
    const EntityInfo* info = rootInfo(entity);
    return info != nullptr && info->dontDestroyOnLoad;
}

bool changeScene(World& world, const std::filesystem::path& path, std::string* error,
                 std::vector<Entity>* kept) {
    std::vector<std::string> carried;
    for (EntityId id : world.roots()) {
        const EntityInfo* info = world.registry().tryGet<EntityInfo>(id);
        if (info != nullptr && info->dontDestroyOnLoad) {
            carried.push_back(entitiesToJson(world, Entity{id, &world}));
        }
    }
    if (!loadSceneFile(world, path, error)) {
        return false;
    }
    for (const std::string& text : carried) {
        Entity root = entitiesFromText(world, text, Entity{});
        if (root.valid()) {
            setDontDestroyOnLoad(root, true);
            if (kept != nullptr) {
                kept->push_back(root);
            }
        }
    }
    return true;
}

} // namespace quorlan::ecs
