// Terrain height fields. Terrain data comes from a provider (the engine's terrain system, or a
// fake in tests); each terrain becomes one static height-field piece whose corner sits at its
// entity, never rotated or scaled.
#include "physics/detail/PhysicsImpl.h"

#include "core/Jobs.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsCVars.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace quorlan::physics {

void TerrainSnapshot::resample(float scale, std::uint32_t n, std::vector<float>& out) const {
    const std::uint32_t m = std::max<std::uint32_t>(n, 2);
    out.assign(std::size_t(m) * m, 0.0f);
    const std::uint32_t r = resolution;
    if (r < 2 || heights.size() < std::size_t(r) * r) {
        return;
    }
    auto at = [&](std::uint32_t row, std::uint32_t column) {
        return heights[std::size_t(row) * r + column];
    };
    for (std::uint32_t i = 0; i < m; ++i) {
        double z = double(i) / (m - 1) * (r - 1);
        std::uint32_t z0 = std::min(std::uint32_t(z), r - 2);
        double fz = z - z0;
        for (std::uint32_t j = 0; j < m; ++j) {
            double x = double(j) / (m - 1) * (r - 1);
            std::uint32_t x0 = std::min(std::uint32_t(x), r - 2);
            double fx = x - x0;
            double low = at(z0, x0) * (1 - fx) + at(z0, x0 + 1) * fx;
            double high = at(z0 + 1, x0) * (1 - fx) + at(z0 + 1, x0 + 1) * fx;
            out[std::size_t(i) * m + j] = float((low * (1 - fz) + high * fz) * scale);
        }
    }
}

HeightField buildHeightField(const TerrainSnapshot* snapshot, float height, float size,
                             std::string& error) {
    HeightField field;
    const std::uint32_t n = snapshot ? snapshot->resolution : 0;
    if (n < 3 || snapshot->heights.size() < std::size_t(n) * n) {
        error = "sin alturas";
        return field;
    }
    // A zero or negative spacing folds the field into nothing.
    if (!std::isfinite(size) || size <= 0 || !std::isfinite(height)) {
        error = "tamano no valido";
        return field;
    }
    const std::uint32_t d = n - 1 >= 5 ? n - 1 : 4;
    auto samples = std::make_shared<std::vector<float>>();
    snapshot->resample(height, d, *samples);
    if (samples->size() < std::size_t(d) * d) {
        error = "remuestreo incompleto";
        return field;
    }
    // A single non-finite height would poison every contact on the field.
    auto bad = std::find_if(samples->begin(), samples->end(),
                            [](float h) { return !std::isfinite(h); });
    if (bad != samples->end()) {
        error = "alturas no finitas";
        return field;
    }
    auto [low, high] = std::minmax_element(samples->begin(), samples->end());
    const float minHeight = *low;
    const float maxHeight = *high;
    // Rows run along Z and columns along X; the library centres the field on its bounds.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(
        int(d), int(d), samples->data(), btScalar(1), btScalar(minHeight), btScalar(maxHeight), 1,
        PHY_FLOAT, false);
    const float spacing = size / float(d - 1);
    shape->setLocalScaling(btVector3(spacing, 1, spacing));
    field.offset = btVector3(size / 2, (minHeight + maxHeight) / 2, size / 2);
    field.shape = std::move(shape);
    field.samples = std::move(samples);
    field.sampleCount = d;
    return field;
}

void PhysicsSystem::Impl::gatherTerrains(ecs::World& w) {
    terrains.clear();
    if (!terrainProvider) {
        return;
    }
    for (TerrainCollider& t : terrainProvider(w)) {
        if (w.registry().valid(t.entity)) {
            terrains[ecs::toBits(t.entity)] = std::move(t);
        }
    }
}

const TerrainCollider* PhysicsSystem::Impl::terrainOf(ecs::EntityId id) const {
    auto it = terrains.find(ecs::toBits(id));
    return it == terrains.end() ? nullptr : &it->second;
}

bool TerrainBuild::run() {
    std::int32_t expected = 0;
    if (!state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        return false;
    }
    if (!cancel.load(std::memory_order_acquire)) {
        field = buildHeightField(snapshot.get(), height, size, error);
    }
    snapshot.reset();
    state.store(2, std::memory_order_release);
    return true;
}

void TerrainBuild::finish() {
    if (!run()) {
        while (state.load(std::memory_order_acquire) != 2) {
            std::this_thread::yield();
        }
    }
}

bool PhysicsSystem::Impl::asyncTerrainEligible(ecs::World& w, ecs::EntityId id) const {
    const ecs::Registry& reg = w.registry();
    if (terrainOf(id) == nullptr || reg.has<BoxCollider>(id) || reg.has<SphereCollider>(id) ||
        reg.has<CapsuleCollider>(id) || reg.has<MeshCollider>(id) || reg.has<PlaneCollider>(id)) {
        return false;
    }
    const Rigidbody* rb = reg.tryGet<Rigidbody>(id);
    return rb == nullptr || rb->type != 1;
}

bool PhysicsSystem::Impl::terrainBusy(const core::Vec3& p, float size, float height) const {
    if (!dynamics) {
        return false;
    }
    btVector3 low(p.x, p.y - 50, p.z);
    btVector3 high(p.x + size, p.y + std::max(0.0f, height) + 500, p.z + size);
    for (const auto& [id, entry] : bodies) {
        if (entry.type != 1 && entry.type != 2) {
            continue;
        }
        if (const BodyRecord* r = record(entry.body)) {
            btVector3 a;
            btVector3 b;
            r->body->getAabb(a, b);
            if (TestAabbAgainstAabb2(a, b, low, high)) {
                return true;
            }
        }
    }
    for (const auto& [id, c] : characters) {
        const btVector3& q = c.character->position;
        if (q.x() >= low.x() && q.x() <= high.x() && q.y() >= low.y() && q.y() <= high.y() &&
            q.z() >= low.z() && q.z() <= high.z()) {
            return true;
        }
    }
    return false;
}

void PhysicsSystem::Impl::syncTerrainAsync(ecs::World& w, ecs::EntityId id, std::uint64_t digest,
                                           const core::Mat4& matrix, const core::Vec3& position,
                                           bool simulating) {
    ecs::Entity e{id, &w};
    const std::uint32_t bits = ecs::toBits(id);
    const TerrainCollider& terrain = *terrainOf(id);
    auto existing = bodies.find(bits);
    const bool hadBody = existing != bodies.end() && record(existing->second.body) != nullptr;
    const std::uint64_t generation = w.generation();

    auto it = terrainBuilds.find(bits);
    if (it != terrainBuilds.end() &&
        (it->second.key != digest || it->second.generation != generation)) {
        it->second.build->cancel.store(true, std::memory_order_release);
        terrainBuilds.erase(it);
        it = terrainBuilds.end();
    }
    if (it == terrainBuilds.end()) {
        auto build = std::make_shared<TerrainBuild>();
        build->snapshot = terrain.snapshot;
        build->height = terrain.height;
        build->size = terrain.size;
        if (firstSync) {
            build->run();
        } else {
            // Ground that something needs goes first.
            int priority = !hadBody || terrainBusy(position, terrain.size, terrain.height) ? 0 : 1;
            jobs::submit([build] { build->run(); }, nullptr, priority, "campo de alturas");
        }
        it = terrainBuilds.emplace(bits, TerrainBuildRecord{digest, build, 0, 0, generation}).first;
    }
    TerrainBuildRecord& rec = it->second;
    rec.lastSeenPass = frameCount;
    TerrainBuild& build = *rec.build;
    if (build.state.load(std::memory_order_acquire) != 2) {
        rec.waitedPasses += 1;
        if (firstSync) {
            build.finish();
        } else if (hadBody || rec.waitedPasses <= cvars::asyncTerrainMaxWaitFrames.value() ||
                   !terrainBusy(position, terrain.size, terrain.height)) {
            // The old body, if any, stays until the new ground is ready.
            return;
        } else {
            std::cerr << "[Fisica] " << e.name()
                      << ": collider del terreno sin terminar con algo encima: se hace ya\n";
            build.finish();
        }
    } else if (!firstSync) {
        auto now = std::chrono::steady_clock::now();
        if (terrainsApplied == 0) {
            terrainApplyStart = now;
        } else {
            std::chrono::duration<double, std::milli> spent = now - terrainApplyStart;
            if (spent.count() >= double(cvars::asyncTerrainBudgetMs.value())) {
                return; // a later pass takes it
            }
        }
    }
    ++terrainsApplied;
    std::shared_ptr<TerrainBuild> done = rec.build;
    terrainBuilds.erase(it);
    BodyEntry& entry = bodies[bits];
    resetEntry(entry, bits, digest, matrix, position, core::kIdentityQuat, {1, 1, 1});
    prebuiltTerrain = done.get();
    buildEntry(w, id, entry, simulating, nullptr);
    prebuiltTerrain = nullptr;
}

void PhysicsSystem::Impl::dropUnaskedTerrainBuilds() {
    for (auto it = terrainBuilds.begin(); it != terrainBuilds.end();) {
        if (it->second.lastSeenPass != frameCount) {
            it->second.build->cancel.store(true, std::memory_order_release);
            it = terrainBuilds.erase(it);
        } else {
            ++it;
        }
    }
}

void PhysicsSystem::Impl::clearTerrainBuilds() {
    for (auto& [id, rec] : terrainBuilds) {
        rec.build->cancel.store(true, std::memory_order_release);
    }
    terrainBuilds.clear();
}

void PhysicsSystem::setTerrainProvider(TerrainProvider provider) {
    impl_->terrainProvider = std::move(provider);
}

} // namespace quorlan::physics
