// Requests from the programs around the scripts: JSON API calls of the C++ runtime, console
// lines, construction scripts, the test runner, the network status line and the catalogue of API
// names. Each has a fixed answer when the service behind it is missing.
#include "scripting/detail/ScriptSystemImpl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorlan::scripting {

namespace {

std::string errorReply(const char* text) {
    nlohmann::json reply = nlohmann::json::object();
    reply["ok"] = false;
    reply["error"] = text;
    return reply.dump();
}

} // namespace

std::string ScriptSystem::handleJsonRequest(const std::string& request) {
    if (!impl_->running) {
        return errorReply("el juego no esta en marcha");
    }
    const nlohmann::json parsed = nlohmann::json::parse(request, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return errorReply("peticion no valida");
    }
    return impl_->api.runJsonRequest(parsed);
}

bool ScriptSystem::runConsoleCommand(const std::string& command, std::string* output,
                                     ecs::World* world) {
    Impl& impl = *impl_;
    if (!impl.console) {
        if (output != nullptr) {
            *output = "La consola no esta disponible";
        }
        return false;
    }
    if (impl.running) {
        return impl.console(command, output, world);
    }
    ecs::World* previous = impl.world;
    if (world != nullptr) {
        impl.world = world;
    }
    bool result = false;
    try {
        result = impl.console(command, output, world);
        // Outside Play nobody flushes the queue: the command's destructions happen now or never.
        if (world != nullptr) {
            impl.flushDestroyedEntities();
        } else {
            impl.destroyQueue.clear();
        }
    } catch (...) {
        impl.world = previous;
        throw;
    }
    impl.world = previous;
    return result;
}

bool ScriptSystem::runConstructionScript(ecs::World&, ecs::Entity, std::string* error) {
    if (impl_->running) {
        if (error != nullptr) {
            *error = "el juego esta en marcha";
        }
        return false;
    }
    // The visual-script runtime is not built yet.
    if (error != nullptr) {
        *error = "Visual Scripting no esta disponible";
    }
    return false;
}

bool ScriptSystem::runTest(const std::string& name, std::string* error) {
    if (!impl_->tests) {
        if (error != nullptr) {
            *error = "Las pruebas automaticas no estan disponibles";
        }
        return false;
    }
    return impl_->tests->run(name, error);
}

std::string ScriptSystem::testCommand(const std::string& command, const std::string& argument) {
    return impl_->tests ? impl_->tests->command(command, argument) : std::string();
}

std::string ScriptSystem::testStatus(double value) {
    if (!impl_->tests) {
        return {};
    }
    // A step that no float can hold adds nothing rather than undefined time.
    const bool fits = std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
    return impl_->tests->poll(fits ? static_cast<float>(value) : 0.0f);
}

std::string ScriptSystem::networkStatusLine() const {
    // No network session exists yet: the line of "no session".
    return {};
}

Api& ScriptSystem::sharedApi() {
    // Deliberately never destroyed: a catalogue asked for during static destruction (or by a
    // thread still running at exit) must not find its system gone.
    static ScriptSystem* shared = new ScriptSystem();
    return shared->api();
}

ApiCatalogue ScriptSystem::apiCatalogue() {
    return catalogueOf(sharedApi());
}

ApiCatalogue ScriptSystem::catalogueOf(const Api& api) {
    ApiCatalogue catalogue;
    std::vector<ApiCatalogueEntry>& root = catalogue[""];
    for (const Api::Entry& entry : api.entries()) {
        const bool member = entry.kind == Api::Entry::Kind::Method ||
                            (entry.kind == Api::Entry::Kind::Property && entry.instance != 0);
        const std::string key = member ? entry.owner + ":" : entry.owner;
        catalogue[key].push_back({entry.name, entry.kind != Api::Entry::Kind::Property});
        if (!member && !entry.owner.empty()) {
            const bool known = std::any_of(root.begin(), root.end(), [&](const auto& item) {
                return item.name == entry.owner;
            });
            if (!known) {
                root.push_back({entry.owner, false});
            }
        }
    }
    for (auto& [key, items] : catalogue) {
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
        items.erase(std::unique(items.begin(), items.end(),
                                [](const auto& a, const auto& b) { return a.name == b.name; }),
                    items.end());
    }
    return catalogue;
}

} // namespace quorlan::scripting
