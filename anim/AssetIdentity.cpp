#include "anim/AssetIdentity.h"

namespace quorlan::anim {
namespace {

thread_local Uuid gFixed;

} // namespace

Uuid newAssetUuid() {
    return gFixed ? gFixed : Uuid::generate();
}

FixedAssetUuid::FixedAssetUuid(Uuid fixed) : previous_(gFixed) {
    gFixed = fixed;
}

FixedAssetUuid::~FixedAssetUuid() {
    gFixed = previous_;
}

} // namespace quorlan::anim
