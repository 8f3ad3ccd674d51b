// The identity that the clip and controller writers give a file that has none yet: a fresh
// random Uuid, or, inside a test, a fixed one so that written files can be compared byte for byte.
#pragma once

#include "core/Uuid.h"

namespace quorlan::anim {

Uuid newAssetUuid();

// While alive, newAssetUuid() on this thread returns `fixed`.
class FixedAssetUuid {
public:
    explicit FixedAssetUuid(Uuid fixed);
    ~FixedAssetUuid();
    FixedAssetUuid(const FixedAssetUuid&) = delete;
    FixedAssetUuid& operator=(const FixedAssetUuid&) = delete;

private:
    Uuid previous_;
};

} // namespace quorlan::anim
