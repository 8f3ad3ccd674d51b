// The texts with which buffers and textures report memory they could not get or bind.
#pragma once

namespace vk {
class SystemError;
}

namespace quorlan::gfx::detail {

// From inside a catch of an allocator call that creates and binds a resource: a failure to
// create the resource itself is rethrown as it is, a failure to bind becomes "No se pudo enlazar
// la memoria de <object>." and any other "No hay memoria de la GPU para <object> (<result>).".
// `object` is "un buffer" or "una textura".
[[noreturn]] void rethrowMemoryFailure(const vk::SystemError& error, const char* object);

} // namespace quorlan::gfx::detail
