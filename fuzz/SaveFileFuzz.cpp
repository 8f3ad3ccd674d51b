// Arbitrary bytes as a save file: the "QLSV" container reader, then the text it yields applied as
// a save document to a small world. Neither may throw or crash; a refused document changes
// nothing, and every text the writer encodes must decode to itself.
// Fuzz areas: ecs
#include "ecs/SaveDocument.h"
#include "ecs/SaveFile.h"
#include "ecs/SaveSystem.h"
#include "ecs/Saveable.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quorlan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (gameplay::registerSaveable(), true);
    (void)registered;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string text;
    std::string error;
    if (!gameplay::decodeSaveFile(bytes, text, &error) && error.empty()) {
        std::abort(); // a refusal always names its reason
    }

    std::string container;
    if (gameplay::encodeSaveContainer(bytes, container)) {
        std::string back;
        if (!gameplay::decodeSaveFile(container, back) || back != bytes) {
            std::abort();
        }
    }

    std::optional<core::json::Json> document = core::json::parse(text);
    if (!document) {
        return 0;
    }
    ecs::World world;
    ecs::Entity scene = world.createEntity("Escena");
    world.registry().emplace<gameplay::Saveable>(scene.id).save_id = "e";
    ecs::Entity child = world.createEntity("Hijo", scene);
    world.registry().emplace<gameplay::Saveable>(child.id).components = "*";
    gameplay::SaveSystem saves;
    saves.setCurrentScene(world, "Escena", "");
    const std::uint64_t changes = world.changeCounter();
    saves.playtime = 1;
    if (!saves.apply(world, *document, &error)) {
        if (error.empty() || world.changeCounter() != changes || saves.playtime != 1) {
            std::abort();
        }
    }
    (void)gameplay::buildSaveJson(saves, world);
    return 0;
}
