#include "ecs/PropertyVisitor.h"

namespace quorlan::ecs {

bool PropertyVisitor::visitEntity(const PropertyDesc& desc, Uuid& value) {
    std::string text = value.isNull() ? std::string() : value.toString();
    bool found = visitString(desc, text);
    if (found) {
        value = Uuid::fromString(text);
    }
    return found;
}

bool PropertyVisitor::visitLayerMask(const PropertyDesc& desc, std::uint32_t& mask) {
    auto value = static_cast<std::int32_t>(mask);
    bool found = visitInt(desc, value, 0, 0);
    if (found) {
        mask = static_cast<std::uint32_t>(value);
    }
    return found;
}

bool EntityRefRemapper::visitEntity(const PropertyDesc&, Uuid& value) {
    if (value.isNull()) {
        return false;
    }
    auto it = map_.find(value);
    if (it == map_.end() || it->second == value) {
        return false;
    }
    value = it->second;
    return true;
}

} // namespace quorlan::ecs
