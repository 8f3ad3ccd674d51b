// Writing a whole buffer to a file descriptor with nothing but write(2): one call per chunk the
// kernel takes, retried on interruption. Safe inside signal handlers and from any thread.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace quorlan::core {

// False when the descriptor refused part of the text.
inline bool writeAll(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace quorlan::core
