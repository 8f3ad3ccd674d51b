// Whole-file reads and the safe way to replace a file that matters: the new bytes go to
// "<target>.tmp", are synced to disk and renamed over the target, so a crash or a full disk
// leaves the old file or the new one, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::core {

// The whole file as bytes; std::nullopt when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// The step of an atomic write that failed, and the errno it left.
struct AtomicWriteFailure {
    enum Step { None, Open, Write, Rename };
    Step step = None;
    int code = 0;
};

struct AtomicWriteOptions {
    // 0 or more: the new file's exact permission bits, so a private file stays private whatever
    // the umask; -1 leaves them to the umask.
    int mode = -1;
    // A failed rename leaves the complete, synced ".tmp" in place, so the new content is not lost.
    bool keepTemporaryOnRenameFailure = false;
};

// False, with the target untouched and no ".tmp" left behind (unless the options keep it), when
// any step fails; `failure` then says which. The parent folder must exist.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         AtomicWriteFailure* failure = nullptr, AtomicWriteOptions options = {});

// The same write for documents the user saves, with the failure as the text shown to them:
// "no se pudo escribir <path>", "error escribiendo <path>" or the system's message for a failed
// rename. `error` is left alone on success.
bool writeJsonFileAtomic(const std::filesystem::path& target, std::string_view text,
                         std::string* error = nullptr);

} // namespace quorlan::core
