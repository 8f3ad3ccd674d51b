// Buoyancy: before every fixed step each dynamic body whose box centre lies over a buoyant water
// and whose lowest point is below its surface gets the lift of the water it displaces, drag,
// and the pull of the current.
//
// The submerged part is measured exactly per shape kind: boxes, hulls and capsules as closed
// triangle meshes clipped by the surface plane (the volume below is the sum of the signed
// tetrahedra from a point on the plane to the clipped triangles, so the cap in the plane adds
// nothing), spheres as spherical caps, compounds as the sum of their children, scale included.
//
// With B the water's buoyancy factor (1 keeps a body neutral, as the water component's density
// times 1.4), m the body's mass, V its volume, Vs the submerged volume and f = Vs / V:
//   lift impulse      = B (m / V) Vs (-g) dt, at the centre of the submerged volume;
//   linear drag       = -m min(1, drag f dt) (v - flow), at the centre of mass;
//   angular drag      = the spin scaled by 1 - min(1, 0.5 drag f dt).
// So a body floats with the fraction 1 / B of its volume below the surface.
#include "ecs/World.h"
#include "physics/detail/PhysicsImpl.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

namespace quorlan::physics {

namespace {

struct Submerged {
    double volume = 0;
    double cx = 0, cy = 0, cz = 0;
    void add(double v, const btVector3& centroid) {
        volume += v;
        cx += v * centroid.x();
        cy += v * centroid.y();
        cz += v * centroid.z();
    }
    btVector3 centre() const {
        return volume > 0
                   ? btVector3(btScalar(cx / volume), btScalar(cy / volume), btScalar(cz / volume))
                   : btVector3(0, 0, 0);
    }
};

struct Plane {
    btVector3 point;
    btVector3 normal;
    // Below the surface is where the distance is negative.
    btScalar distance(const btVector3& p) const { return (p - point).dot(normal); }
};

using Triangle = std::array<btVector3, 3>;

// Adds the part of a closed convex mesh below `plane`; `inside` is a point within the mesh, used
// to turn every triangle outwards. With `whole` the mesh is measured uncut.
void clipMesh(const std::vector<Triangle>& triangles, const btVector3& inside, const Plane& plane,
              bool whole, Submerged& out) {
    const btVector3 r = whole ? inside : plane.point;
    for (Triangle t : triangles) {
        btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
        if (normal.dot((t[0] + t[1] + t[2]) / 3 - inside) < 0) {
            std::swap(t[1], t[2]);
        }
        btVector3 poly[4];
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            const btVector3& a = t[i];
            const btVector3& b = t[(i + 1) % 3];
            btScalar da = whole ? -1 : plane.distance(a);
            btScalar db = whole ? -1 : plane.distance(b);
            if (da <= 0) {
                poly[count++] = a;
            }
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                poly[count++] = a + (b - a) * (da / (da - db));
            }
        }
        for (int i = 1; i + 1 < count; ++i) {
            const btVector3& a = poly[0];
            const btVector3& b = poly[i];
            const btVector3& c = poly[i + 1];
            double v = double((a - r).dot((b - r).cross(c - r))) / 6.0;
            out.add(v, (r + a + b + c) / 4);
        }
    }
}

std::vector<Triangle> boxTriangles(const btVector3& h, const btTransform& t) {
    auto corner = [&](int i) {
        return t(btVector3((i & 1) ? h.x() : -h.x(), (i & 2) ? h.y() : -h.y(),
                           (i & 4) ? h.z() : -h.z()));
    };
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<Triangle> out;
    for (const auto& f : faces) {
        out.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
        out.push_back({corner(f[0]), corner(f[2]), corner(f[3])});
    }
    return out;
}

// A capsule as rings: two hemispheres of rings around its axis joined by the cylinder.
std::vector<Triangle> capsuleTriangles(btScalar radius, btScalar half, int upAxis,
                                       const btTransform& t) {
    constexpr int kSegments = 16;
    constexpr int kRings = 6;
    constexpr btScalar kPi = btScalar(3.14159265358979);
    std::vector<std::vector<btVector3>> rings;
    auto place = [&](btScalar along, btScalar across, btScalar angle) {
        btVector3 local;
        local[upAxis] = along;
        local[(upAxis + 1) % 3] = across * std::cos(angle);
        local[(upAxis + 2) % 3] = across * std::sin(angle);
        return t(local);
    };
    for (int side : {-1, 1}) {
        for (int k = 0; k <= kRings; ++k) {
            int ring = side < 0 ? k : kRings - k;
            btScalar phi = kPi / 2 * btScalar(ring) / kRings; // 0 at the pole
            btScalar along = side * (half + radius * std::cos(phi));
            btScalar across = radius * std::sin(phi);
            std::vector<btVector3> points;
            for (int s = 0; s < kSegments; ++s) {
                points.push_back(place(along, across, 2 * kPi * s / kSegments));
            }
            rings.push_back(points);
        }
    }
    std::vector<Triangle> out;
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        for (int s = 0; s < kSegments; ++s) {
            int n = (s + 1) % kSegments;
            out.push_back({rings[i][s], rings[i + 1][s], rings[i + 1][n]});
            out.push_back({rings[i][s], rings[i + 1][n], rings[i][n]});
        }
    }
    return out;
}

std::vector<Triangle> hullTriangles(const btConvexHullShape& hull, const btTransform& t) {
    std::vector<btVector3> points;
    for (int i = 0; i < hull.getNumPoints(); ++i) {
        points.push_back(t(hull.getScaledPoint(i)));
    }
    std::vector<Triangle> out;
    if (points.size() < 4) {
        return out;
    }
    btConvexHullComputer computer;
    computer.compute(&points[0].x(), sizeof(btVector3), int(points.size()), 0, 0);
    for (int f = 0; f < computer.faces.size(); ++f) {
        const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[f]];
        std::vector<btVector3> polygon;
        const btConvexHullComputer::Edge* e = start;
        do {
            polygon.push_back(computer.vertices[e->getTargetVertex()]);
            e = e->getNextEdgeOfFace();
        } while (e != start && polygon.size() < 1024);
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            out.push_back({polygon[0], polygon[i], polygon[i + 1]});
        }
    }
    return out;
}

void measure(const btCollisionShape* shape, const btTransform& t, const Plane& plane, bool whole,
             Submerged& out) {
    switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        clipMesh(boxTriangles(h, t), t.getOrigin(), plane, whole, out);
        break;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
        double r = static_cast<const btSphereShape*>(shape)->getRadius();
        const btVector3& c = t.getOrigin();
        constexpr double kPi = 3.14159265358979;
        double d = whole ? -r : double(plane.distance(c));
        if (d >= r) {
            break;
        }
        if (d <= -r) {
            out.add(4.0 / 3.0 * kPi * r * r * r, c);
            break;
        }
        // A cap of depth h below the surface: V = pi h^2 (3r - h) / 3, its centroid
        // 3 (2r - h)^2 / (4 (3r - h)) from the sphere's centre, away from the surface.
        double h = r - d;
        double v = kPi * h * h * (3 * r - h) / 3;
        double z = 3 * (2 * r - h) * (2 * r - h) / (4 * (3 * r - h));
        out.add(v, c - plane.normal * btScalar(z));
        break;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        clipMesh(capsuleTriangles(capsule->getRadius(), capsule->getHalfHeight(),
                                  capsule->getUpAxis(), t),
                 t.getOrigin(), plane, whole, out);
        break;
    }
    case CONVEX_HULL_SHAPE_PROXYTYPE: {
        const auto* hull = static_cast<const btConvexHullShape*>(shape);
        btVector3 centre(0, 0, 0);
        for (int i = 0; i < hull->getNumPoints(); ++i) {
            centre += t(hull->getScaledPoint(i));
        }
        if (hull->getNumPoints() > 0) {
            centre /= btScalar(hull->getNumPoints());
        }
        clipMesh(hullTriangles(*hull, t), centre, plane, whole, out);
        break;
    }
    case COMPOUND_SHAPE_PROXYTYPE: {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            measure(compound->getChildShape(i), t * compound->getChildTransform(i), plane, whole,
                    out);
        }
        break;
    }
    default:
        break; // triangle meshes never move
    }
}

} // namespace

void PhysicsSystem::Impl::applyBuoyancy(float dt) {
    if (!waterProvider || world == nullptr) {
        return;
    }
    bool anyDynamic = false;
    for (const auto& [id, entry] : bodies) {
        anyDynamic = anyDynamic || (entry.type == 1 && entry.body != kNoBody);
    }
    if (!anyDynamic) {
        return;
    }
    std::vector<BuoyantWater> waters = waterProvider(*world);
    if (waters.empty()) {
        return;
    }
    btVector3 gravity = dynamics->getGravity();
    for (auto& [id, entry] : bodies) {
        BodyRecord* r = entry.type == 1 ? record(entry.body) : nullptr;
        if (r == nullptr || r->motion != Motion::Dynamic) {
            continue;
        }
        btRigidBody& body = *r->body;
        btVector3 low;
        btVector3 high;
        body.getAabb(low, high);
        core::Vec3 c = fromBt((low + high) * 0.5f);
        for (const BuoyantWater& water : waters) {
            WaterSample s = water.sample(c);
            if (!s.inside || (std::isfinite(s.height) && low.y() >= s.height)) {
                continue;
            }
            // A surface without a height would turn the impulse into NaN and lose the body.
            if (!std::isfinite(s.height) || !std::isfinite(water.density) ||
                !std::isfinite(water.drag) || length(s.normal) < 1e-6f) {
                break;
            }
            Plane plane{btVector3(c.x, s.height, c.z), toBt(s.normal).normalized()};
            Submerged whole;
            measure(body.getCollisionShape(), body.getWorldTransform(), plane, true, whole);
            Submerged below;
            measure(body.getCollisionShape(), body.getWorldTransform(), plane, false, below);
            if (whole.volume <= 0 || below.volume <= 0 || body.getInvMass() <= 0) {
                break;
            }
            double mass = 1.0 / body.getInvMass();
            double fraction = std::min(1.0, below.volume / whole.volume);
            double buoyancy = 1.4 * double(water.density);
            btVector3 lift = -gravity * btScalar(buoyancy * mass * fraction * dt);
            body.applyImpulse(lift, below.centre() - body.getCenterOfMassPosition());
            float drag = std::max(0.0f, water.drag);
            btScalar linear = btScalar(std::min(1.0, drag * fraction * dt));
            btVector3 relative = body.getLinearVelocity() - toBt(s.flow);
            body.applyCentralImpulse(-relative * linear * btScalar(mass));
            btScalar angular = btScalar(std::min(1.0, 0.5 * drag * fraction * dt));
            body.setAngularVelocity(body.getAngularVelocity() * (1 - angular));
            body.activate(true);
            break;
        }
    }
}

void PhysicsSystem::setWaterProvider(WaterProvider provider) {
    impl_->waterProvider = std::move(provider);
}

} // namespace quorlan::physics
