// Save game costs: building and serialising the document of 5k saveable entities on the main
// thread (the part of a save a frame pays for), and the writer thread's level-9 compression and
// write of a 50 MB document, from queueing to the file being on disk.
#include "core/Folders.h"
#include "ecs/SaveDocument.h"
#include "ecs/SaveSystem.h"
#include "ecs/Saveable.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace quorlan;

void BM_BuildAndDumpSaveDocument(benchmark::State& state) {
    gameplay::registerSaveable();
    ecs::World world;
    gameplay::SaveSystem saves;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        ecs::Entity e = world.createEntity("Objeto " + std::to_string(i));
        ecs::Entity child = world.createEntity("Hijo", e);
        child.setPosition({1, 2, 3});
        gameplay::Saveable& s = world.registry().emplace<gameplay::Saveable>(e.id);
        s.save_id = "obj" + std::to_string(i);
        s.save_children = i % 4 == 0;
        if (i % 8 == 0) {
            world.registry().emplace<ecs::Light>(e.id);
            s.components = "Light";
        }
        e.setPosition({float(i), 0, float(-i)});
    }
    saves.setCurrentScene(world, "Banco", "");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = core::json::dump(gameplay::buildSaveJson(saves, world));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndDumpSaveDocument)->Arg(5000)->Unit(benchmark::kMillisecond);

// A 50 MB save-like text: records of ids, transforms and component fields.
std::string largeDocument(std::size_t target) {
    std::string text = R"({"format":"QuorlanSave","version":1,"entities":[)";
    for (std::size_t i = 0; text.size() < target; ++i) {
        text += (i ? "," : "");
        text += R"({"id":"objeto-)" + std::to_string(i) + R"(","active":true,"t":{"p":[)" +
                std::to_string(i * 0.37) + "," + std::to_string(i % 97) + "," +
                std::to_string(-double(i) * 1.5) +
                R"(],"r":[0.0,0.7071067690849304,0.0,0.7071067690849304],"s":[1.0,1.0,1.0]},)"
                R"("c":{"Light":{"intensity":)" +
                std::to_string(i % 13) + R"(,"color":[1.0,0.85,0.6]}}})";
    }
    return text + "]}";
}

void BM_WriterCompresses50MB(benchmark::State& state) {
    const std::string text = largeDocument(50u << 20);
    const std::filesystem::path folder =
        core::userTempDir() / ("save-bench-" + std::to_string(::getpid()));
    gameplay::SaveSystem saves;
    std::size_t written = 0;
    for (auto _ : state) {
        saves.queueWrite({folder / "grande.qlsave", text, true});
        saves.waitForWrites();
        written = std::filesystem::file_size(folder / "grande.qlsave");
    }
    if (!saves.lastMessage().empty()) {
        state.SkipWithError("the write failed");
    }
    state.counters["text_MB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["ratio"] = static_cast<double>(text.size()) / static_cast<double>(written);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_WriterCompresses50MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
