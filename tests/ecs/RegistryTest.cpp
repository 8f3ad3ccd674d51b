#include "ecs/Registry.h"

#include "ecs/Components.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::ecs {
// Outside an anonymous namespace, whose spelling differs between compilers.
namespace registry_test {

struct Health {
    int value = 0;
};
struct Armor {
    int value = 0;
};
struct Big {
    alignas(64) double data[8] = {};
};
template <class T> struct Wrapper { T inner; };

} // namespace registry_test

void emplaceOtherTwin(Registry& registry, EntityId entity);

namespace {

struct Twin {
    double value = 0;
};

using namespace registry_test;

TEST(Registry, TypeKeysAreTheHashOfTheQualifiedName) {
    struct Case {
        const char* name;
        std::string_view text;
        std::uint32_t hash;
    };
    const Case vectors[] = {
        {"empty", "", 0x811c9dc5u},
        {"a", "a", 0xe40c292cu},
        {"foobar", "foobar", 0xbf9cf968u},
    };
    for (const Case& c : vectors) {
        EXPECT_EQ(detail::fnv1a32(c.text), c.hash) << c.name;
    }
    EXPECT_EQ(kTypeName<Transform>, "quorlan::ecs::Transform");
    EXPECT_EQ(kTypeName<Health>, "quorlan::ecs::registry_test::Health");
    EXPECT_EQ(kTypeKey<Transform>, detail::fnv1a32("quorlan::ecs::Transform"));
    EXPECT_NE(kTypeKey<Health>, kTypeKey<Armor>);
    EXPECT_EQ(kTypeName<Wrapper<int>>, "quorlan::ecs::registry_test::Wrapper<int>");
}

TEST(RegistryDeathTest, TwoTypesUnderOneKeyStopTheProgram) {
    EXPECT_DEATH(
        {
            Registry r;
            EntityId e = r.create();
            emplaceOtherTwin(r, e);
            r.emplace<Twin>(e);
        },
        "Dos tipos de componente con la misma clave");
}

TEST(Registry, DestroyedIndexComesBackWithTheNextVersion) {
    Registry r;
    EntityId a = r.create();
    EntityId b = r.create();
    EntityId c = r.create();
    EXPECT_EQ(a, makeEntityId(0, 0));
    EXPECT_EQ(c, makeEntityId(2, 0));
    r.destroy(b);
    r.destroy(a);
    EXPECT_FALSE(r.valid(a));
    EXPECT_FALSE(r.valid(b));
    // Last released first.
    EntityId a2 = r.create();
    EntityId b2 = r.create();
    EXPECT_EQ(a2, makeEntityId(0, 1));
    EXPECT_EQ(b2, makeEntityId(1, 1));
    EXPECT_FALSE(r.valid(a));
    EXPECT_TRUE(r.valid(a2));
    EXPECT_EQ(r.alive(), 3u);
    EXPECT_FALSE(r.valid(kNullEntity));
}

TEST(Registry, VersionWrapsWithoutEverMakingTheNullId) {
    Registry r;
    EntityId e = r.create();
    for (std::uint32_t i = 0; i < 0xFFE; ++i) {
        r.destroy(e);
        e = r.create();
    }
    EXPECT_EQ(entityVersion(e), 0xFFEu);
    r.destroy(e);
    e = r.create();
    EXPECT_EQ(e, makeEntityId(0, 0));
}

TEST(Registry, IndexSpaceEndsBeforeTheNullIndex) {
    Registry r;
    for (std::uint32_t i = 0; i < kEntityIndexMask; ++i) {
        ASSERT_NE(r.create(), kNullEntity);
    }
    EXPECT_EQ(r.create(), kNullEntity);
    EXPECT_EQ(r.alive(), std::size_t{kEntityIndexMask});
}

TEST(Registry, RemovalMovesTheLastPackedEntryIntoTheHole) {
    Registry r;
    std::vector<EntityId> e;
    for (int i = 0; i < 4; ++i) {
        e.push_back(r.create());
        r.emplace<Health>(e.back(), i);
    }
    EXPECT_TRUE(r.remove<Health>(e[1]));
    EXPECT_FALSE(r.remove<Health>(e[1]));
    Storage<Health>& s = r.storage<Health>();
    ASSERT_EQ(s.size(), 3u);
    std::vector<EntityId> packed(s.entities().begin(), s.entities().end());
    EXPECT_EQ(packed, (std::vector<EntityId>{e[0], e[3], e[2]}));
    EXPECT_EQ(s.at(1).value, 3);
    EXPECT_EQ(s.get(e[3]).value, 3);
    EXPECT_EQ(s.position(e[3]), 1u);
}

TEST(Registry, ViewsWalkFromTheLastPackedEntryToTheFirst) {
    Registry r;
    std::vector<EntityId> e;
    for (int i = 0; i < 5; ++i) {
        e.push_back(r.create());
        r.emplace<Health>(e.back(), i);
    }
    std::vector<int> order;
    r.view<Health>().each([&](Health& h) { order.push_back(h.value); });
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(Registry, ViewsWalkTheSmallestStorage) {
    Registry r;
    std::vector<EntityId> e;
    for (int i = 0; i < 100; ++i) {
        e.push_back(r.create());
        r.emplace<Health>(e.back(), i);
    }
    // Armor on three entities, in an order that differs from Health's.
    for (int i : {70, 10, 40}) {
        r.emplace<Armor>(e[i], i);
    }
    auto view = r.view<Health, Armor>();
    EXPECT_EQ(view.sizeHint(), 3u);
    std::vector<int> seen;
    view.each([&](EntityId id, Health& h, Armor& a) {
        EXPECT_EQ(h.value, a.value);
        EXPECT_EQ(id, e[h.value]);
        seen.push_back(h.value);
    });
    EXPECT_EQ(seen, (std::vector<int>{40, 10, 70}));
    EXPECT_TRUE(view.contains(e[10]));
    EXPECT_FALSE(view.contains(e[11]));
}

// Views take a fast path over pages whose storages hold the same entities in the same places;
// whatever the storages went through, a view must pair components exactly as a plain lookup.
TEST(Registry, ViewsMatchAPlainWalkAfterEveryKindOfChange) {
    Registry r;
    std::vector<EntityId> ids;
    for (int i = 0; i < 5000; ++i) {
        ids.push_back(r.create());
        r.emplace<Health>(ids.back(), i);
        r.emplace<Armor>(ids.back(), i);
    }
    auto expected = [&] {
        Storage<Health>* h = r.find<Health>();
        Storage<Armor>* a = r.find<Armor>();
        const StorageBase* lead = a->size() < h->size() ? static_cast<StorageBase*>(a) : h;
        std::vector<EntityId> out;
        for (std::size_t i = lead->size(); i > 0; --i) {
            EntityId e = lead->entities()[i - 1];
            if (h->contains(e) && a->contains(e)) {
                out.push_back(e);
            }
        }
        return out;
    };
    auto walk = [&] {
        std::vector<EntityId> out;
        r.view<Health, Armor>().each([&](EntityId e, Health& h, Armor& a) {
            EXPECT_EQ(h.value, a.value);
            out.push_back(e);
        });
        return out;
    };
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return ids[seed % ids.size()];
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"untouched", [] {}},
        {"walked again from the cache", [] {}},
        {"armor taken off and put back",
         [&] {
             for (int k = 0; k < 50; ++k) {
                 EntityId e = next();
                 if (r.remove<Armor>(e)) {
                     r.emplace<Armor>(e, r.get<Health>(e).value);
                 }
             }
         }},
        {"entities destroyed and made",
         [&] {
             for (int k = 0; k < 50; ++k) {
                 EntityId& e = ids[seed % ids.size()];
                 next();
                 r.destroy(e);
                 e = r.create();
                 r.emplace<Armor>(e, static_cast<int>(entityIndex(e)) + 100000);
                 r.emplace<Health>(e, static_cast<int>(entityIndex(e)) + 100000);
             }
         }},
        {"health thinned out",
         [&] {
             for (int k = 0; k < 3000; ++k) {
                 r.remove<Health>(next());
             }
         }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(walk(), expected()) << step.name;
    }
}

TEST(Registry, ViewsStayExactWhileTheWalkChangesStorages) {
    Registry r;
    std::vector<EntityId> ids;
    for (int i = 0; i < 4000; ++i) {
        ids.push_back(r.create());
        r.emplace<Health>(ids.back(), i);
        r.emplace<Armor>(ids.back(), i);
    }
    std::vector<int> visits(ids.size() + 100, 0);
    std::vector<bool> lostArmor(ids.size(), false);
    int step = 0;
    r.view<Health, Armor>().each([&](EntityId, Health& h, Armor& a) {
        ASSERT_EQ(h.value, a.value);
        ++visits[static_cast<std::size_t>(h.value)];
        if (++step % 7 == 0 && h.value > 10) {
            // Take armor off an entity lower down, not visited yet.
            std::size_t victim = static_cast<std::size_t>(h.value) / 2;
            lostArmor[victim] = lostArmor[victim] || r.remove<Armor>(ids[victim]);
        }
        if (step % 11 == 0) {
            EntityId e = r.create();
            r.emplace<Health>(e, 4000 + step % 100);
            r.emplace<Armor>(e, 4000 + step % 100);
        }
    });
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_LE(visits[i], 1) << i;
        if (!lostArmor[i]) {
            EXPECT_EQ(visits[i], 1) << i;
        }
    }
}

TEST(Registry, LookupsNeverCreateStorages) {
    Registry r;
    EntityId e = r.create();
    EXPECT_EQ(r.find<Health>(), nullptr);
    EXPECT_FALSE(r.has<Health>(e));
    EXPECT_EQ(r.tryGet<Health>(e), nullptr);
    EXPECT_FALSE(r.remove<Health>(e));
    int visits = 0;
    r.view<Health>().each([&](Health&) { ++visits; });
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(r.find<Health>(), nullptr);
    EXPECT_EQ(r.storageCount(), 0u);
}

TEST(Registry, RemovingTheVisitedEntityKeepsTheWalkWhole) {
    Registry r;
    for (int i = 0; i < 10; ++i) {
        r.emplace<Health>(r.create(), i);
    }
    std::vector<int> seen;
    r.view<Health>().each([&](EntityId id, Health& h) {
        seen.push_back(h.value);
        if (h.value % 2 == 0) {
            r.destroy(id);
        }
    });
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(r.storage<Health>().size(), 5u);
}

TEST(Registry, ComponentAddressesSurviveGrowth) {
    Registry r;
    EntityId first = r.create();
    Big& kept = r.emplace<Big>(first);
    kept.data[3] = 42;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&kept) % 64, 0u);
    Health& health = r.emplace<Health>(first, 7);
    for (int i = 0; i < 5000; ++i) {
        EntityId e = r.create();
        r.emplace<Big>(e);
        r.emplace<Health>(e, i);
    }
    EXPECT_EQ(&r.get<Big>(first), &kept);
    EXPECT_EQ(kept.data[3], 42);
    EXPECT_EQ(&r.get<Health>(first), &health);
    EXPECT_EQ(health.value, 7);
}

TEST(Registry, SignalsRunInOrderAroundTheComponent) {
    Registry r;
    std::vector<std::string> log;
    Storage<Health>& s = r.storage<Health>();
    s.onConstruct().connect([&](Registry& reg, EntityId e) {
        // The component exists when construct listeners run.
        log.push_back("construct " + std::to_string(reg.get<Health>(e).value));
    });
    s.onUpdate().connect([&](Registry& reg, EntityId e) {
        log.push_back("update " + std::to_string(reg.get<Health>(e).value));
    });
    s.onDestroy().connect([&](Registry& reg, EntityId e) {
        // ...and still exists when destroy listeners run.
        log.push_back("destroy " + std::to_string(reg.get<Health>(e).value));
    });
    EntityId e = r.create();
    r.emplace<Health>(e, 1);
    r.replace<Health>(e, Health{2});
    r.patch<Health>(e, [](Health& h) { h.value = 3; });
    r.emplaceOrReplace<Health>(e, 4);
    r.remove<Health>(e);
    r.emplaceOrReplace<Health>(e, 5);
    r.destroy(e);
    EXPECT_EQ(log, (std::vector<std::string>{"construct 1", "update 2", "update 3", "update 4",
                                             "destroy 4", "construct 5", "destroy 5"}));
}

TEST(Registry, DestroyEmptiesStoragesNewestFirst) {
    Registry r;
    std::vector<std::string> log;
    r.storage<Health>().onDestroy().connect([&](Registry&, EntityId) { log.push_back("health"); });
    r.storage<Armor>().onDestroy().connect([&](Registry&, EntityId) { log.push_back("armor"); });
    EntityId e = r.create();
    r.emplace<Armor>(e);
    r.emplace<Health>(e);
    r.destroy(e);
    EXPECT_EQ(log, (std::vector<std::string>{"armor", "health"}));
}

TEST(Registry, ListenersMayDisconnectWhileRunning) {
    Registry r;
    Storage<Health>& s = r.storage<Health>();
    int first = 0;
    int second = 0;
    Signal::Connection self = 0;
    self = s.onConstruct().connect([&](Registry&, EntityId) {
        ++first;
        s.onConstruct().disconnect(self);
        s.onConstruct().connect([&](Registry&, EntityId) { ++second; });
    });
    r.emplace<Health>(r.create());
    r.emplace<Health>(r.create());
    EXPECT_EQ(first, 1);
    // Connected during the first run, so called from the second on.
    EXPECT_EQ(second, 1);
}

TEST(Registry, ClearReleasesEverythingAndKeepsListeners) {
    Registry r;
    int destroyed = 0;
    r.storage<Health>().onDestroy().connect([&](Registry&, EntityId) { ++destroyed; });
    std::vector<EntityId> old;
    for (int i = 0; i < 3; ++i) {
        old.push_back(r.create());
        r.emplace<Health>(old.back());
    }
    r.clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(r.alive(), 0u);
    for (EntityId e : old) {
        EXPECT_FALSE(r.valid(e));
    }
    EXPECT_EQ(r.create(), makeEntityId(0, 1));
    EXPECT_EQ(r.create(), makeEntityId(1, 1));
    EXPECT_EQ(r.create(), makeEntityId(2, 1));
    EXPECT_EQ(r.create(), makeEntityId(3, 0));
    r.emplace<Health>(makeEntityId(0, 1));
    r.remove<Health>(makeEntityId(0, 1));
    EXPECT_EQ(destroyed, 4);
}

TEST(Registry, RegistriesOnOtherThreadsShareNothing) {
    auto fill = [](Registry& r, int base) {
        for (int i = 0; i < 20000; ++i) {
            EntityId e = r.create();
            r.emplace<Health>(e, base + i);
            if (i % 3 == 0) {
                r.emplace<Armor>(e, i);
            }
            if (i % 7 == 0) {
                r.destroy(e);
            }
        }
    };
    Registry a;
    Registry b;
    std::thread worker([&] { fill(b, 1000000); });
    fill(a, 0);
    worker.join();
    EXPECT_EQ(a.alive(), b.alive());
    long sumA = 0;
    long sumB = 0;
    a.view<Health>().each([&](Health& h) { sumA += h.value; });
    b.view<Health>().each([&](Health& h) { sumB += h.value; });
    EXPECT_EQ(sumB - sumA, 1000000L * static_cast<long>(a.alive()));
}

} // namespace
} // namespace quorlan::ecs
