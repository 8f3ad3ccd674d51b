#include "player/SceneLoading.h"

#include "ecs/Components.h"
#include "ecs/SceneChange.h"
#include "ecs/SceneComponents.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"
#include "player/Entry.h"
#include "player/Player.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <mutex>
#include <stdexcept>

namespace quorlan::player {
namespace {

const Uuid kRock{1, 1};
const Uuid kTree{2, 2};
const Uuid kHidden{3, 3};
const Uuid kBatched{4, 4};

void addModel(ecs::World& world, ecs::Entity entity, const Uuid& model) {
    world.registry().emplace<ecs::MeshRenderer>(entity.id).model.uuid = model;
}

// A scene, saved to a file, whose models are: two rocks, a tree under a parent, a model below an
// inactive parent and a statically batched one.
std::filesystem::path writeScene(const test::TempDir& dir) {
    ecs::World world;
    addModel(world, world.createEntity("Roca"), kRock);
    ecs::Entity parent = world.createEntity("Bosque");
    addModel(world, world.createEntity("Arbol", parent), kTree);
    addModel(world, world.createEntity("Roca 2"), kRock);
    ecs::Entity off = world.createEntity("Apagado");
    off.setActive(false);
    addModel(world, world.createEntity("Oculto", off), kHidden);
    ecs::Entity batched = world.createEntity("Lote");
    addModel(world, batched, kBatched);
    world.registry().get<ecs::EntityInfo>(batched.id).static_batched = true;
    std::filesystem::path path = dir / "Bosque.qlscene";
    std::string error;
    EXPECT_TRUE(ecs::saveSceneFile(world, path, &error)) << error;
    return path;
}

struct Recorder {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::unordered_map<Uuid, ecs::GpuModelState, UuidHash> gpu;
    std::int64_t time = 0;
    std::function<void(const Uuid&)> read = [](const Uuid&) {};

    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

SceneLoadHooks hooksFor(Recorder& r) {
    SceneLoadHooks hooks;
    hooks.stopSystems = [&r] { r.note("stop"); };
    hooks.resetWorld = [&r] { r.note("reset"); };
    hooks.shiftRenderer = [&r](const core::Vec3&) { r.note("shift"); };
    hooks.prepareScene = [&r](const std::filesystem::path& p) {
        r.note("prepare " + p.filename().string());
    };
    hooks.setActiveScene = [&r](const std::string& name) { r.note("active " + name); };
    hooks.modelName = [](const Uuid& model) { return model == kTree ? "Arbol" : ""; };
    hooks.readModel = [&r](const Uuid& model) {
        r.read(model);
        r.note("read " + model.toString());
    };
    hooks.uploadStep = [&r] {
        r.time += 10'000'000;
        for (auto& [model, state] : r.gpu) {
            if (state == ecs::GpuModelState::Pending && model == kTree) {
                state = ecs::GpuModelState::Uploaded;
            }
        }
    };
    hooks.gpuModelState = [&r](const Uuid& model) {
        auto it = r.gpu.find(model);
        return it == r.gpu.end() ? ecs::GpuModelState::Uploaded : it->second;
    };
    hooks.startScene = [&r] { r.note("start"); };
    hooks.now = [&r] { return r.time; };
    return hooks;
}

// Steps through the phases; the preload task is waited for instead of polled.
void runToReady(SceneLoading& loading, int maxFrames = 50) {
    for (int i = 0; i < maxFrames && loading.phase() != 5; ++i) {
        if (loading.phase() == 2) {
            loading.waitForPreload();
        }
        loading.step();
    }
}

TEST(SceneLoading, ListsEachShownModelOnceAndReachesReady) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    Recorder r;
    SceneLoading loading(world, hooksFor(r));
    loading.request(scene);
    EXPECT_EQ(loading.stageText(), "Leyendo la escena");
    EXPECT_FLOAT_EQ(loading.progress(), 0.02f);
    testing::internal::CaptureStdout();
    loading.step();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Juego] Cargando Bosque: 2 modelos\n");
    EXPECT_EQ(loading.models(), (std::vector<Uuid>{kRock, kTree}));
    EXPECT_EQ(loading.phase(), 2);

    loading.waitForPreload();
    loading.step();
    EXPECT_EQ(loading.phase(), 3);
    EXPECT_EQ(loading.stageText(), "Subiendo modelos y texturas a la GPU");
    loading.step(); // the first frame of a phase only shows its text
    EXPECT_EQ(loading.phase(), 3);
    loading.step();
    EXPECT_EQ(loading.phase(), 4);
    EXPECT_EQ(loading.stageText(), "Preparando fisica, navegacion y scripts");
    loading.step();
    testing::internal::CaptureStdout();
    loading.step();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Juego] Escena lista\n");
    EXPECT_EQ(loading.phase(), 5);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stop", "reset", "prepare Bosque.qlscene",
                                                 "active Bosque", "read " + kRock.toString(),
                                                 "read " + kTree.toString(), "start"}));
}

TEST(SceneLoading, AnEmptyPathStillEndsReady) {
    ecs::World world;
    Recorder r;
    SceneLoading loading(world, hooksFor(r));
    loading.request({});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loading.step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Juego] No se pudo abrir la escena  \n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Juego] Cargando : 0 modelos\n");
    EXPECT_EQ(loading.stageText(), "Cargando modelos (1/1)");
    EXPECT_FLOAT_EQ(loading.progress(), 0.05f);
    runToReady(loading);
    EXPECT_EQ(loading.phase(), 5);
}

TEST(SceneLoading, KeepsDontDestroyOnLoadTreesAcrossTheChange) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    ecs::Entity keeper = world.createEntity("Jugador");
    world.createEntity("Espada", keeper);
    ecs::setDontDestroyOnLoad(keeper, true);
    world.createEntity("Se va");
    Recorder r;
    SceneLoadHooks hooks = hooksFor(r);
    hooks.resetWorld = [&world] { world.clear(); };
    SceneLoading loading(world, hooks);
    loading.request(scene);
    testing::internal::CaptureStdout();
    runToReady(loading);
    testing::internal::GetCapturedStdout();
    ecs::Entity kept = world.findByName("Jugador");
    ASSERT_TRUE(kept.valid());
    EXPECT_TRUE(ecs::isDontDestroyOnLoad(kept));
    ASSERT_EQ(kept.children().size(), 1u);
    EXPECT_FALSE(world.findByName("Se va").valid());
    EXPECT_TRUE(world.findByName("Roca").valid());
}

// A model that never reaches the GPU no longer holds the load forever: the others are waited
// for, and after the limit the load goes on and names the missing ones.
TEST(SceneLoading, AModelThatNeverUploadsEndsTheWaitAtTheLimit) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    Recorder r;
    r.gpu[kRock] = ecs::GpuModelState::Pending;
    r.gpu[kTree] = ecs::GpuModelState::Pending;
    SceneLoading loading(world, hooksFor(r));
    loading.request(scene);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loading.step();
    loading.waitForPreload();
    loading.step();
    loading.step(); // phase 3, first frame
    int frames = 0;
    while (loading.phase() == 3 && frames++ < 1000) {
        loading.step();
    }
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loading.phase(), 4);
    // Each frame drives uploads for a quarter second; the limit takes that many frames.
    EXPECT_EQ(frames, static_cast<int>(SceneLoading::kUploadLimitNs / SceneLoading::kUploadSliceNs));
    EXPECT_EQ(loading.failedUploads(), std::vector<Uuid>{kRock});
    EXPECT_EQ(err, "[Juego] 1 de 2 modelos no llegaron a la GPU: " + kRock.toString() + "\n");
}

TEST(SceneLoading, AFailedUploadIsReportedWithoutWaiting) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    Recorder r;
    r.gpu[kTree] = ecs::GpuModelState::Failed;
    SceneLoading loading(world, hooksFor(r));
    loading.request(scene);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loading.step();
    loading.waitForPreload();
    loading.step();
    loading.step();
    loading.step();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Juego] 1 de 2 modelos no llegaron a la GPU: Arbol\n");
    EXPECT_EQ(loading.phase(), 4);
    EXPECT_EQ(r.time, 0); // no upload pass was needed
}

// One unreadable model is logged and counted; the others are still read and the scene loads.
TEST(SceneLoading, AModelThatThrowsIsSkipped) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    Recorder r;
    r.read = [](const Uuid& model) {
        if (model == kRock) {
            throw std::runtime_error("archivo danado");
        }
    };
    SceneLoading loading(world, hooksFor(r));
    loading.request(scene);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runToReady(loading);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Juego] No se pudo cargar el modelo " + kRock.toString() + ": archivo danado\n");
    EXPECT_EQ(loading.phase(), 5);
    EXPECT_EQ(loading.failedReads(), 1u);
    EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "read " + kTree.toString()),
              r.calls.end());
}

// Running out of GPU memory ends the load and the player, with the text that explains it.
TEST(SceneLoading, OutOfDeviceMemoryEndsThePlayerWithTheGpuMemoryText) {
    test::TempDir dir;
    std::filesystem::path scene = writeScene(dir);
    ecs::World world;
    Recorder r;
    r.read = [](const Uuid& model) {
        if (model == kTree) {
            throw std::runtime_error("vk::Device::allocateMemory: ErrorOutOfDeviceMemory");
        }
    };
    SceneLoading loading(world, hooksFor(r));
    runTestsFlag = true; // no message box
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = runGuarded([&] {
        loading.request(scene);
        runToReady(loading);
        return 0;
    });
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    runTestsFlag = false;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(loading.phase(), 2);
    EXPECT_EQ(err,
              "[Juego] Error: vk::Device::allocateMemory: ErrorOutOfDeviceMemory\n"
              "[Juego] Error: La tarjeta grafica se quedo sin memoria de video al cargar la "
              "escena.\n\nLa escena tiene demasiados modelos o texturas para esta GPU. Prueba a "
              "bajar la resolucion de las texturas, usar menos modelos de alta resolucion "
              "(escaneos) o partir la escena.\n\nDetalle: vk::Device::allocateMemory: "
              "ErrorOutOfDeviceMemory\n");
}

TEST(SceneLoading, TheStartSceneIsAskedForOnTheSecondFrame) {
    ecs::World world;
    Recorder r;
    SceneLoading loading(world, hooksFor(r));
    loading.startTrigger("x.qlscene");
    EXPECT_FALSE(loading.loadStarted());
    EXPECT_EQ(loading.phase(), 0);
    loading.startTrigger("x.qlscene");
    EXPECT_TRUE(loading.loadStarted());
    EXPECT_EQ(loading.phase(), 1);
}

TEST(SceneLoading, TheGamePlaysOnceTheStartOverlayFades) {
    ecs::World world;
    Recorder r;
    SceneLoading loading(world, hooksFor(r));
    loading.startTrigger({});
    loading.startTrigger({});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runToReady(loading);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loading.phase(), 5);
    // Ready after one second: the overlay holds until 2.5 s.
    loading.updateStartOverlay(1.0, 0.1f);
    EXPECT_FALSE(loading.playing());
    loading.updateStartOverlay(2.5, 0.1f);
    EXPECT_TRUE(loading.playing());
    for (int i = 0; i < 10; ++i) {
        loading.updateStartOverlay(2.6 + i * 0.1, 0.1f);
    }
    EXPECT_TRUE(loading.playing());
    // A later load stops the game until it is ready again.
    loading.request({});
    EXPECT_FALSE(loading.playing());
}

} // namespace
} // namespace quorlan::player
