// Mesh collider shapes: the triangles of a model as a static mesh where the collider may keep
// one, its convex hull otherwise and a box when even the hull has no volume; shared by every
// entity showing the same model with the same material. Large triangle meshes are cooked on the
// job pool while the body goes on without them, and bodies are rebuilt when the shape arrives.
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsCVars.h"
#include "physics/detail/PhysicsImpl.h"

#include "core/Jobs.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <thread>

namespace quorlan::physics {

namespace {

bool finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Hulls take at most this many points, whatever the model's size.
constexpr std::size_t kHullSampleDivisor = 4000;

} // namespace

bool PendingMeshShape::cook() {
    std::uint32_t expected = 0;
    // Exactly one thread takes the cook from queued to running.
    if (!state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        return false;
    }
    std::string reason;
    if (vertices && indices) {
        shape = buildTriangleShape(*vertices, *indices, reason);
    }
    failed = shape == nullptr;
    vertices.reset();
    indices.reset();
    // Publishes shape and failed to whoever reads the state with acquire ordering.
    state.store(2, std::memory_order_release);
    return true;
}

MeshTriangles modelTriangles(const std::vector<asset::SkinnedVertex>& vertices,
                             const std::vector<std::uint32_t>& indices) {
    MeshTriangles out;
    out.positions.reserve(vertices.size());
    for (const asset::SkinnedVertex& v : vertices) {
        out.positions.push_back(v.position);
    }
    std::size_t n = vertices.size();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::uint32_t a = indices[i];
        std::uint32_t b = indices[i + 1];
        std::uint32_t c = indices[i + 2];
        if (a >= n || b >= n || c >= n) {
            continue;
        }
        const core::Vec3& p0 = out.positions[a];
        core::Vec3 face = core::cross(out.positions[b] - p0, out.positions[c] - p0);
        core::Vec3 normals = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        // Every triangle winds the way its vertex normals point.
        if (core::dot(face, normals) < 0) {
            std::swap(b, c);
        }
        out.triangles.push_back({a, b, c});
    }
    return out;
}

std::shared_ptr<const MeshShapeData>
buildTriangleShape(const std::vector<asset::SkinnedVertex>& vertices,
                   const std::vector<std::uint32_t>& indices, std::string& reason) {
    MeshTriangles tris = modelTriangles(vertices, indices);
    auto data = std::make_shared<MeshShapeData>();
    data->triangles = std::make_unique<btTriangleMesh>(true, false);
    bool nonFinite = false;
    for (const auto& t : tris.triangles) {
        btVector3 a = toBt(tris.positions[t[0]]);
        btVector3 b = toBt(tris.positions[t[1]]);
        btVector3 c = toBt(tris.positions[t[2]]);
        if (!finite(a) || !finite(b) || !finite(c)) {
            nonFinite = true;
            continue;
        }
        // The library keeps degenerate triangles, whose contacts would have no normal.
        if ((b - a).cross(c - a).length2() <= 1e-12f) {
            continue;
        }
        data->triangles->addTriangle(a, b, c);
    }
    if (nonFinite) {
        reason = "coordenadas no finitas";
        return nullptr;
    }
    if (data->triangles->getNumTriangles() == 0) {
        reason = "ningun triangulo tiene area";
        return nullptr;
    }
    data->bvh = std::make_unique<btBvhTriangleMeshShape>(data->triangles.get(), true);
    data->edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(data->bvh.get(), data->edges.get());
    return data;
}

std::shared_ptr<const MeshShapeData> buildHullShape(const std::vector<btVector3>& points) {
    std::vector<btVector3> usable;
    for (const btVector3& p : points) {
        if (finite(p)) {
            usable.push_back(p);
        }
    }
    if (usable.size() < 4 || usable.size() != points.size()) {
        return nullptr;
    }
    btConvexHullComputer computer;
    computer.compute(&usable[0].x(), sizeof(btVector3), int(usable.size()), 0, 0);
    if (computer.vertices.size() < 4) {
        return nullptr;
    }
    // A flat hull has no volume: every vertex lies in the plane of the first face's corners.
    btVector3 origin = computer.vertices[0];
    btVector3 normal(0, 0, 0);
    for (int i = 1; i < computer.vertices.size() && normal.length2() < 1e-12f; ++i) {
        for (int j = i + 1; j < computer.vertices.size(); ++j) {
            normal = (computer.vertices[i] - origin).cross(computer.vertices[j] - origin);
            if (normal.length2() >= 1e-12f) {
                break;
            }
        }
    }
    if (normal.length2() < 1e-12f) {
        return nullptr;
    }
    normal.normalize();
    btScalar thickness = 0;
    for (int i = 0; i < computer.vertices.size(); ++i) {
        thickness = std::max(thickness, std::fabs((computer.vertices[i] - origin).dot(normal)));
    }
    if (thickness < 1e-5f) {
        return nullptr;
    }
    auto data = std::make_shared<MeshShapeData>();
    for (int i = 0; i < computer.vertices.size(); ++i) {
        data->hull.push_back(computer.vertices[i]);
    }
    return data;
}

std::unique_ptr<btCollisionShape> meshPartShape(const MeshShapeData& data, btVector3& offset) {
    offset = {0, 0, 0};
    if (data.bvh) {
        return std::make_unique<btScaledBvhTriangleMeshShape>(data.bvh.get(), btVector3(1, 1, 1));
    }
    if (!data.hull.empty()) {
        auto hull = std::make_unique<btConvexHullShape>(&data.hull[0].x(), int(data.hull.size()),
                                                        sizeof(btVector3));
        hull->setMargin(0.01f);
        return hull;
    }
    auto box = std::make_unique<btBoxShape>(data.boxHalf);
    box->setMargin(std::min({0.05f, float(data.boxHalf.x()) / 2, float(data.boxHalf.y()) / 2,
                             float(data.boxHalf.z()) / 2}));
    offset = data.boxCentre;
    return box;
}

std::shared_ptr<const MeshShapeData>
PhysicsSystem::Impl::meshShape(const std::shared_ptr<const asset::ModelData>& model, bool convex,
                               const ColliderPhysicsMaterial* material, const std::string& name) {
    MeshShapeKey key{model.get(), convex, material};
    std::shared_ptr<const MeshShapeData>& entry = meshShapes[key];
    if (entry) {
        return entry;
    }
    const std::vector<asset::SkinnedVertex>& vertices = asset::itemsOf(model->vertices);
    const std::vector<std::uint32_t>& indices = asset::itemsOf(model->indices);
    if (vertices.empty()) {
        return nullptr;
    }
    std::size_t triangles = indices.size() / 3;
    if (!convex && triangles >= std::size_t(std::max(0, cvars::asyncMeshMinTriangles.value())) &&
        cvars::asyncMesh.value() && !firstSync && buildingEntity != kNoEntity &&
        failedMeshKeys.count(key) == 0) {
        std::uint64_t generation = world != nullptr ? world->generation() : 0;
        auto pending = pendingMeshShapes.find(key);
        if (pending != pendingMeshShapes.end() && pending->second->generation != generation) {
            // A cook for an earlier scene goes on unheard.
            meshWaiters.erase(key);
            pendingMeshShapes.erase(pending);
            pending = pendingMeshShapes.end();
        }
        if (pending == pendingMeshShapes.end()) {
            auto cook = std::make_shared<PendingMeshShape>();
            cook->vertices = model->vertices;
            cook->indices = model->indices;
            cook->generation = generation;
            for (const asset::SkinnedVertex& v : vertices) {
                cook->boundsMin.setMin(toBt(v.position));
                cook->boundsMax.setMax(toBt(v.position));
            }
            jobs::submit([cook] { cook->cook(); }, nullptr, 1, "cocinar malla de fisica");
            pendingMeshShapes.emplace(key, std::move(cook));
        }
        meshWaiters[key].push_back(buildingEntity);
        return nullptr;
    }
    if (!convex && indices.size() >= 3) {
        std::string reason;
        entry = buildTriangleShape(vertices, indices, reason);
        if (entry) {
            return entry;
        }
        std::cerr << "[Fisica] " << name << ": malla no valida (" << reason
                  << "), se usa su envolvente convexa\n";
    }
    std::size_t step = std::max<std::size_t>(1, vertices.size() / kHullSampleDivisor);
    std::vector<btVector3> points;
    btVector3 low(1e30f, 1e30f, 1e30f);
    btVector3 high(-1e30f, -1e30f, -1e30f);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        btVector3 p = toBt(vertices[i].position);
        if (i % step == 0) {
            points.push_back(p);
        }
        low.setMin(p);
        high.setMax(p);
    }
    entry = buildHullShape(points);
    if (entry) {
        return entry;
    }
    auto box = std::make_shared<MeshShapeData>();
    btVector3 half = (high - low) * 0.5f;
    if (!finite(half)) {
        half.setZero();
        low.setZero();
        high.setZero();
    }
    box->boxHalf =
        btVector3(std::max<btScalar>(0.01f, half.x()), std::max<btScalar>(0.01f, half.y()),
                  std::max<btScalar>(0.01f, half.z()));
    box->boxCentre = (low + high) * 0.5f;
    entry = box;
    return entry;
}

bool PhysicsSystem::Impl::movingBodyNear(const BodyEntry& entry,
                                         const PendingMeshShape& cook) const {
    if (cook.boundsMin.x() > cook.boundsMax.x() || !running()) {
        return false;
    }
    btVector3 low(1e30f, 1e30f, 1e30f);
    btVector3 high(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < 8; ++i) {
        core::Vec3 corner{float((i & 1) ? cook.boundsMax.x() : cook.boundsMin.x()),
                          float((i & 2) ? cook.boundsMax.y() : cook.boundsMin.y()),
                          float((i & 4) ? cook.boundsMax.z() : cook.boundsMin.z())};
        btVector3 p = toBt(core::transformPoint(entry.worldMatrix, corner));
        low.setMin(p);
        high.setMax(p);
    }
    low -= btVector3(1, 1, 1);
    high += btVector3(1, 3, 1);
    struct AnyMoving final : btBroadphaseAabbCallback {
        bool found = false;
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const auto* r = static_cast<const BodyRecord*>(object->getUserPointer());
            if (r != nullptr && r->motion != Motion::Static) {
                found = true;
                return false;
            }
            return true;
        }
    } any;
    broadphase->aabbTest(low, high, any);
    if (any.found) {
        return true;
    }
    for (const auto& [id, character] : characters) {
        if (character.character) {
            const btVector3& p = character.character->position;
            if (p.x() >= low.x() && p.y() >= low.y() && p.z() >= low.z() && p.x() <= high.x() &&
                p.y() <= high.y() && p.z() <= high.z()) {
                return true;
            }
        }
    }
    return false;
}

void PhysicsSystem::Impl::completeMeshCooks() {
    std::uint64_t generation = world != nullptr ? world->generation() : 0;
    for (auto it = pendingMeshShapes.begin(); it != pendingMeshShapes.end();) {
        const MeshShapeKey key = it->first;
        PendingMeshShape& cook = *it->second;
        auto waiters = meshWaiters.find(key);
        if (cook.generation != generation) {
            if (waiters != meshWaiters.end()) {
                meshWaiters.erase(waiters);
            }
            it = pendingMeshShapes.erase(it);
            continue;
        }
        if (cook.state.load(std::memory_order_acquire) != 2) {
            cook.waitedFrames += 1;
            if (!firstSync && cook.waitedFrames <= cvars::asyncMeshMaxWaitFrames.value()) {
                bool near = false;
                if (waiters != meshWaiters.end()) {
                    for (std::uint32_t entity : waiters->second) {
                        auto body = bodies.find(entity);
                        if (body != bodies.end() && movingBodyNear(body->second, cook)) {
                            near = true;
                            break;
                        }
                    }
                }
                if (!near) {
                    ++it;
                    continue;
                }
            }
            // Nobody may wait for a cook nobody started: the main thread runs it itself.
            if (!cook.cook()) {
                while (cook.state.load(std::memory_order_acquire) != 2) {
                    std::this_thread::yield();
                }
            }
        }
        if (cook.failed) {
            failedMeshKeys.insert(key);
        } else {
            meshShapes[key] = cook.shape;
        }
        if (waiters != meshWaiters.end()) {
            for (std::uint32_t entity : waiters->second) {
                auto body = bodies.find(entity);
                if (body != bodies.end()) {
                    body->second.configDigest = 0;
                }
            }
            meshWaiters.erase(waiters);
        }
        it = pendingMeshShapes.erase(it);
    }
}

void PhysicsSystem::Impl::pruneShapeCaches() {
    std::set<const MeshShapeData*> idle;
    for (auto it = meshShapes.begin(); it != meshShapes.end();) {
        const MeshShapeData* shape = it->second.get();
        if (shape != nullptr && it->second.use_count() < 2) {
            if (idleCachedShapes.count(shape) != 0) {
                it = meshShapes.erase(it);
                continue;
            }
            idle.insert(shape);
        }
        ++it;
    }
    idleCachedShapes = std::move(idle);
}

void PhysicsSystem::Impl::clearMeshShapes() {
    meshShapes.clear();
    pendingMeshShapes.clear();
    meshWaiters.clear();
    failedMeshKeys.clear();
    idleCachedShapes.clear();
}

std::shared_ptr<const asset::ModelData> PhysicsSystem::Impl::colliderModel(ecs::Entity e) const {
    if (!modelProvider || !e.valid() || !e.world->registry().has<ecs::MeshRenderer>(e.id)) {
        return nullptr;
    }
    return modelProvider(e);
}

std::size_t PhysicsSystem::pendingMeshBuilds() const {
    return impl_->pendingMeshShapes.size();
}

void PhysicsSystem::setModelProvider(ModelProvider provider) {
    impl_->modelProvider = std::move(provider);
}

} // namespace quorlan::physics
