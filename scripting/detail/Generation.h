// The counter behind the generation numbers of API tables, apart so that its wrap can be tested.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorlan::scripting::detail {

// The counter's next value, passing over 0 when it wraps.
std::uint32_t takeGeneration(std::atomic<std::uint32_t>& counter);

} // namespace quorlan::scripting::detail
