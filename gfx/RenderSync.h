// Render sync: the per-frame copy of the entity world into the renderer (models, materials,
// animators, lights, sky...). Not built yet: this null render sync copies nothing and uploads no
// model, so every model of a scene reports Failed; the scene loading then names them instead of
// waiting for an upload that cannot happen.
#pragma once

#include "core/Uuid.h"

namespace quorlan::assets {
class AssetLoader;
}
namespace quorlan::gfx {
class VulkanRenderer;
}
namespace quorlan::scene {
struct Scene;
}

namespace quorlan::ecs {

class World;

enum class GpuModelState { Pending, Uploaded, Failed };

class RenderSync {
public:
    explicit RenderSync(assets::AssetLoader& loader) : loader_(loader) {}

    // Drops every render-side cache of the scene.
    void reset(scene::Scene&) {}
    void unloadScene() {}
    void update(World&, scene::Scene&, gfx::VulkanRenderer&, float) {}
    // Where a model of the loading scene stands on its way to the GPU.
    GpuModelState gpuModelState(const Uuid&) const { return GpuModelState::Failed; }

    assets::AssetLoader& loader() { return loader_; }

private:
    assets::AssetLoader& loader_;
};

} // namespace quorlan::ecs
