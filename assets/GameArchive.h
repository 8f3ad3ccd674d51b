// The start-up step that unpacks the exported game's asset archive into a per-user folder when
// that folder is missing or out of date, judged by the pack's identity.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorlan::assets {

// Shows the unpack's progress (a fraction 0..1 and a text) on the loading window.
using UnpackProgress = std::function<void(float fraction, const std::string& text)>;

// The identity file in the unpack folder.
constexpr const char* kPackIdFile = ".qlpack_id";

// Returns the project root: `gameDir` itself when it holds no pack, else the unpack folder of
// `gameName`. Throws std::runtime_error with the text the start-up shows when unpacking fails.
std::filesystem::path unpackGameArchive(const std::filesystem::path& gameDir,
                                        std::string_view gameName, const UnpackProgress& splash);

} // namespace quorlan::assets
