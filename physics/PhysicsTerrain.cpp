// Terrain height fields. Terrain data comes from a provider (the engine's terrain system, or a
// fake in tests); each terrain becomes one static height-field piece whose corner sits at its
// entity, never rotated or scaled.
#include "physics/detail/PhysicsImpl.h"

#include "ecs/World.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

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

void PhysicsSystem::setTerrainProvider(TerrainProvider provider) {
    impl_->terrainProvider = std::move(provider);
}

} // namespace quorlan::physics
