// One frame's layout of a 5,000-element screen canvas: panels with column and grid groups,
// a scroll view and plain anchored elements.
#include "ecs/World.h"
#include "ui/Layout.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quorlan;

void buildCanvas(ecs::World& world, int elements) {
    ecs::Entity canvas = world.createEntity("canvas");
    world.registry().emplace<ui::Canvas>(canvas.id);
    int made = 0;
    while (made < elements) {
        ecs::Entity panel = world.createEntity("panel", canvas);
        world.registry().emplace<ui::RectTransform>(panel.id);
        ui::LayoutGroup& group = world.registry().emplace<ui::LayoutGroup>(panel.id);
        group.type = static_cast<std::int32_t>((made / 50) % 3);
        group.fit_content = true;
        if (made % 200 == 0) {
            world.registry().emplace<ui::ScrollView>(panel.id);
        }
        ++made;
        for (int i = 0; i < 49 && made < elements; ++i, ++made) {
            ecs::Entity item = world.createEntity("item", panel);
            world.registry().emplace<ui::RectTransform>(item.id);
            world.registry().emplace<ui::Text>(item.id);
        }
    }
}

void layoutFrame(benchmark::State& state) {
    ecs::World world;
    buildCanvas(world, static_cast<int>(state.range(0)));
    std::vector<ui::UiElementRect> out;
    for (auto _ : state) {
        out.clear();
        ui::UiLayout::layoutScreen(world, 1920, 1080, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["elements"] = static_cast<double>(out.size());
}
BENCHMARK(layoutFrame)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
