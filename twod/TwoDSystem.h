// The 2D runtime: sprites, tilemaps and 2D physics. Not built yet: a null object with nothing to
// animate, simulate or submit; the sorting layers are not read.
#pragma once

#include <filesystem>

namespace quorlan::ecs {
class World;
}

namespace quorlan::twod {

class TwoDSystem {
public:
    void setAssetRoot(std::filesystem::path folder) { assetRoot_ = std::move(folder); }
    void start(ecs::World&) {}
    void update(ecs::World&, float, bool) {}
    void stop() {}

private:
    std::filesystem::path assetRoot_;
};

} // namespace quorlan::twod
