#include "gfx/detail/GpuMemoryErrors.h"

#include "gfx/GpuWatchdog.h"

#include <stdexcept>
#include <string>

namespace quorlan::gfx::detail {

void rethrowMemoryFailure(const vk::SystemError& error, const char* object) {
    // The allocator names the failing call first in its errors.
    const std::string what = error.what();
    if (what.rfind("vkCreate", 0) == 0) {
        throw;
    }
    if (what.rfind("vkBind", 0) == 0) {
        throw std::runtime_error(std::string("No se pudo enlazar la memoria de ") + object + ".");
    }
    throw std::runtime_error(std::string("No hay memoria de la GPU para ") + object + " (" +
                             resultName(static_cast<VkResult>(error.code().value())) + ").");
}

} // namespace quorlan::gfx::detail
