#include "gfx/detail/AtomicFile.h"

#include "core/RawWrite.h"

#include <cstdio>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quorlan::gfx::detail {

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    std::string pattern = target_.string() + ".XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        return;
    }
    temp_ = pattern;
    // mkstemp makes the file private; these are ordinary data files that others may read.
    if (fchmod(fd_, 0644) != 0) {
        failed_ = true;
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (ok() && !core::writeAll(fd_, std::string_view(static_cast<const char*>(data), size))) {
        failed_ = true;
    }
}

bool AtomicFile::commit() {
    if (!ok() || ::fsync(fd_) != 0) {
        discard();
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size) {
    AtomicFile file(target);
    file.write(data, size);
    return file.commit();
}

} // namespace quorlan::gfx::detail
