// Seams of the texture code that only the gfx folder and its tests use.
#pragma once

#include "gfx/Bc7Search.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace quorlan::gfx::detail {

// Threads currently blocked in claimTextureJob.
std::size_t textureJobWaiters();

// compressTexture calls in progress in the process.
std::uint32_t activeTextureCompressions();

// Starts one row worker; throws std::system_error, as std::thread does, when it cannot.
using RowThreadStarter = std::function<std::thread(std::function<void()>)>;

// compressBlockRows with the way worker threads are started made explicit.
void compressBlockRowsWith(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* output, const asset::Bc7EncoderSettings& settings,
                           std::uint32_t threadCount, bool bc1, const RowThreadStarter& start);

} // namespace quorlan::gfx::detail
