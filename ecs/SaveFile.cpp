#include "ecs/SaveFile.h"

#include "core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace quorlan::gameplay {
namespace {

constexpr char kMagic[4] = {'Q', 'L', 'S', 'V'};
// No valid save file is larger: the header plus the worst zstd output for the largest text.
constexpr std::uint64_t kMaxSaveFileSize = kSaveHeaderSize + ZSTD_COMPRESSBOUND(kMaxSaveTextSize);

bool fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

std::uint64_t getLe(std::string_view bytes, std::size_t offset, int count) {
    std::uint64_t value = 0;
    for (int i = count; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

} // namespace

bool encodeSaveContainer(std::string_view text, std::string& bytes, std::string* error) {
    try {
        std::string out;
        out.reserve(kSaveHeaderSize + ZSTD_compressBound(text.size()));
        out.append(kMagic, sizeof kMagic);
        putLe(out, kSaveVersion, 4);
        putLe(out, text.size(), 8);
        out.resize(kSaveHeaderSize + ZSTD_compressBound(text.size()));
        const std::size_t written =
            ZSTD_compress(out.data() + kSaveHeaderSize, out.size() - kSaveHeaderSize, text.data(),
                          text.size(), kSaveCompressionLevel);
        if (ZSTD_isError(written)) {
            return fail(error, std::string("zstd: ") + ZSTD_getErrorName(written));
        }
        out.resize(kSaveHeaderSize + written);
        bytes = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return fail(error, "zstd: sin memoria");
    }
}

bool decodeSaveFile(std::string_view bytes, std::string& text, std::string* error) {
    if (bytes.size() < kSaveHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4)) {
        text.assign(bytes);
        return true;
    }
    const std::uint64_t version = getLe(bytes, 4, 4);
    const std::uint64_t size = getLe(bytes, 8, 8);
    if (version != kSaveVersion || size > kMaxSaveTextSize) {
        return fail(error, "partida de otra version o danada");
    }
    try {
        text.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        text.clear();
        return fail(error, "partida danada (no se pudo descomprimir)");
    }
    const std::string_view frame = bytes.substr(kSaveHeaderSize);
    const std::size_t produced =
        ZSTD_decompress(text.data(), text.size(), frame.data(), frame.size());
    if (ZSTD_isError(produced) || produced != size) {
        text.clear();
        return fail(error, "partida danada (no se pudo descomprimir)");
    }
    return true;
}

bool writeSaveFile(const std::filesystem::path& path, std::string_view text, bool compressed,
                   std::string* error) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::string container;
    if (compressed && !encodeSaveContainer(text, container, error)) {
        return false;
    }
    core::AtomicWriteFailure failure;
    // A failed rename keeps the new content in the ".tmp"; the previous save stays in place.
    if (core::writeFileAtomically(path, compressed ? std::string_view(container) : text, &failure,
                                  {.keepTemporaryOnRenameFailure = true})) {
        return true;
    }
    switch (failure.step) {
    case core::AtomicWriteFailure::Open:
        return fail(error, "no se pudo crear el archivo de la partida");
    case core::AtomicWriteFailure::Write:
        return fail(error, "no se pudo escribir la partida (disco lleno?)");
    default:
        return fail(error, "no se pudo reemplazar la partida: " +
                               std::system_category().message(failure.code));
    }
}

bool readSaveFile(const std::filesystem::path& path, std::string& text, std::string* error) {
    // O_NONBLOCK: a pipe or device under a slot's name is refused below instead of blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return fail(error, "no existe la partida");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, "no existe la partida");
    }
    // Save files come from players: a size no save can have is refused before reading it whole.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxSaveFileSize) {
        ::close(fd);
        return fail(error, "partida de otra version o danada");
    }
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return fail(error, "partida de otra version o danada");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return decodeSaveFile(bytes, text, error);
}

} // namespace quorlan::gameplay
