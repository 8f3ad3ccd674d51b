// Writing packs, reading and checking their index, and their identity.
#include "assets/PackFile.h"

#include "assets/detail/PackLayout.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/Text.h"
#include "assets/detail/Zstd.h"
#include "core/RawWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace quorlan::assets {

namespace fs = std::filesystem;
using detail::UniqueFd;

namespace detail {

std::optional<std::string> entryKey(std::string_view name) {
    if (!PackFile::isValidEntryName(name)) {
        return std::nullopt;
    }
    return joinParts(*splitRelative(name));
}

} // namespace detail

namespace {

// Reads the index region through one buffer instead of a system call per field.
class BufferedReader {
public:
    BufferedReader(int fd, std::uint64_t position) : fd_(fd), position_(position) {}

    bool read(void* out, std::size_t size) {
        char* bytes = static_cast<char*>(out);
        while (size > 0) {
            if (begin_ == end_ && !fill()) {
                return false;
            }
            std::size_t step = std::min(size, end_ - begin_);
            std::memcpy(bytes, buffer_ + begin_, step);
            begin_ += step;
            bytes += step;
            size -= step;
        }
        return true;
    }

private:
    bool fill() {
        long long got = detail::readAt(fd_, buffer_, sizeof buffer_, position_);
        if (got <= 0) {
            return false;
        }
        position_ += static_cast<std::uint64_t>(got);
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }

    int fd_;
    std::uint64_t position_;
    char buffer_[1 << 16];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

bool fileSize(int fd, std::uint64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Everything one write call owns; the temporary file goes away unless it was handed over.
class PackWriter {
public:
    PackWriter(fs::path packPath, std::string* error)
        : packPath_(std::move(packPath)), tmpPath_(packPath_), error_(error) {
        tmpPath_ += ".tmp";
    }
    ~PackWriter() {
        if (fd_) {
            fd_.reset();
            ::unlink(tmpPath_.c_str());
        }
    }

    bool run(const std::vector<PackSource>& sources, int level, const PackProgress& progress);

private:
    bool fail(std::string text) {
        detail::setError(error_, std::move(text));
        return false;
    }
    bool put(const void* data, std::size_t size) {
        if (!writeFailed_ &&
            core::writeAll(fd_.get(), std::string_view(static_cast<const char*>(data), size))) {
            position_ += size;
            return true;
        }
        writeFailed_ = true;
        return false;
    }
    bool writeEntry(const PackSource& source, int level, const PackProgress& progress,
                    std::uint64_t& bytesDone);

    fs::path packPath_;
    fs::path tmpPath_;
    std::string* error_;
    UniqueFd fd_;
    std::uint64_t position_ = 0;
    bool writeFailed_ = false;
    detail::CCtxPtr cctx_;
    std::vector<char> in_;
    std::vector<char> out_;
    std::vector<PackIndexEntry> index_;
};

bool PackWriter::run(const std::vector<PackSource>& sources, int level,
                     const PackProgress& progress) {
    std::error_code ec;
    fs::create_directories(
        packPath_.parent_path().empty() ? fs::path(".") : packPath_.parent_path(), ec);
    fd_ = UniqueFd(::open(tmpPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd_) {
        return fail("No se pudo crear " + packPath_.string());
    }
    std::string header = "QLPK";
    detail::putLe(header, detail::kPackVersion, 4);
    detail::putLe(header, 0, 4);
    detail::putLe(header, 0, 8);
    put(header.data(), header.size());

    cctx_.reset(ZSTD_createCCtx());
    if (!cctx_) {
        return fail("zstd: sin memoria");
    }
    ZSTD_CCtx_setParameter(cctx_.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx_.get(), ZSTD_c_checksumFlag, 1);
    in_.resize(1 << 20);
    out_.resize(ZSTD_CStreamOutSize());

    std::uint64_t bytesDone = 0;
    std::unordered_set<std::string> keys;
    for (const PackSource& source : sources) {
        auto key = detail::entryKey(source.name);
        if (!key) {
            return fail("Ruta no valida en el paquete: " + source.name);
        }
        // Two entries that land on one file would be written by two extraction threads at once.
        if (!keys.insert(*key).second) {
            return fail("Ruta repetida en el paquete: " + source.name);
        }
        if (progress && !progress(bytesDone, source.name)) {
            return fail("Cancelado");
        }
        if (!writeEntry(source, level, progress, bytesDone)) {
            return false;
        }
    }

    std::uint64_t indexOffset = position_;
    std::string index;
    for (const PackIndexEntry& entry : index_) {
        detail::putLe(index, entry.name.size(), 2);
        index += entry.name;
        detail::putLe(index, entry.offset, 8);
        detail::putLe(index, entry.storedSize, 8);
        detail::putLe(index, entry.uncompressedSize, 8);
    }
    put(index.data(), index.size());
    std::string counts;
    detail::putLe(counts, index_.size(), 4);
    detail::putLe(counts, indexOffset, 8);
    if (writeFailed_ || ::pwrite(fd_.get(), counts.data(), counts.size(), 8) !=
                            static_cast<ssize_t>(counts.size())) {
        return fail("No se pudo escribir " + packPath_.string());
    }
    // The new pack must be on disk before it takes the old one's name.
    bool synced = ::fsync(fd_.get()) == 0;
    if (!fd_.reset() || !synced) {
        ::unlink(tmpPath_.c_str());
        return fail("No se pudo escribir " + packPath_.string());
    }
    // rename replaces the old pack in one step, so a failure here never loses it.
    if (::rename(tmpPath_.c_str(), packPath_.c_str()) != 0) {
        return fail("No se pudo reemplazar " + packPath_.string() + ": " +
                    std::system_category().message(errno));
    }
    if (progress) {
        progress(bytesDone, "");
    }
    return true;
}

bool PackWriter::writeEntry(const PackSource& source, int level, const PackProgress& progress,
                            std::uint64_t& bytesDone) {
    UniqueFd in(::open(source.source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return fail("No se pudo leer " + source.source.string());
    }
    PackIndexEntry entry;
    entry.name = source.name;
    entry.offset = position_;
    ZSTD_CCtx* cctx = cctx_.get();
    ZSTD_CCtx_reset(cctx, ZSTD_reset_session_only);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, source.level > 0 ? source.level : level);
    if (S_ISREG(info.st_mode)) {
        ZSTD_CCtx_setPledgedSrcSize(cctx, static_cast<unsigned long long>(info.st_size));
    }
    for (;;) {
        // Fill the whole block: only a short block ends the file.
        std::size_t n = 0;
        while (n < in_.size()) {
            ssize_t got = ::read(in.get(), in_.data() + n, in_.size() - n);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return fail("No se pudo leer " + source.source.string());
            }
            if (got == 0) {
                break;
            }
            n += static_cast<std::size_t>(got);
        }
        bool last = n < in_.size();
        entry.uncompressedSize += n;
        ZSTD_inBuffer input{in_.data(), n, 0};
        for (;;) {
            ZSTD_outBuffer output{out_.data(), out_.size(), 0};
            std::size_t left =
                ZSTD_compressStream2(cctx, &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left)) {
                return fail(std::string("zstd: ") + ZSTD_getErrorName(left));
            }
            put(out_.data(), output.pos);
            if (last ? left == 0 : input.pos == input.size) {
                break;
            }
        }
        bytesDone += n;
        if (last) {
            break;
        }
        if (progress && !progress(bytesDone, source.name)) {
            return fail("Cancelado");
        }
    }
    entry.storedSize = position_ - entry.offset;
    index_.push_back(std::move(entry));
    if (writeFailed_) {
        return fail("No se pudo escribir " + packPath_.string() + " (disco lleno?)");
    }
    return true;
}

} // namespace

bool PackFile::write(const fs::path& packPath, const std::vector<PackSource>& sources, int level,
                     const PackProgress& progress, std::string* error) {
    PackWriter writer(packPath, error);
    return writer.run(sources, level, progress);
}

bool PackFile::isValidEntryName(std::string_view name) {
    return !name.empty() && name.size() <= detail::kMaxEntryName &&
           detail::splitRelative(name).has_value();
}

bool PackFile::readIndex(const fs::path& file, std::vector<PackIndexEntry>& index,
                         std::string* error, std::uint64_t start, std::uint64_t length) {
    index.clear();
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        detail::setError(error, "No se pudo abrir " + file.string());
        return false;
    }
    unsigned char header[detail::kPackHeaderSize];
    if (detail::readAt(fd.get(), header, sizeof header, start) !=
            static_cast<long long>(sizeof header) ||
        std::memcmp(header, "QLPK", 4) != 0) {
        detail::setError(error, file.string() + " no es un paquete .qlpack");
        return false;
    }
    if (detail::getLe(header + 4, 4) != detail::kPackVersion) {
        detail::setError(error, "Version de .qlpack no soportada");
        return false;
    }
    const std::uint64_t entryCount = detail::getLe(header + 8, 4);
    const std::uint64_t indexOffset = detail::getLe(header + 12, 8);
    std::uint64_t packLength = length;
    if (packLength == 0) {
        std::uint64_t size = 0;
        if (!fileSize(fd.get(), size) || size < start) {
            detail::setError(error, "Paquete danado (indice)");
            return false;
        }
        packLength = size - start;
    }
    if (indexOffset < detail::kPackHeaderSize || indexOffset > packLength ||
        start > UINT64_MAX - indexOffset) {
        detail::setError(error, "Paquete danado (indice)");
        return false;
    }
    // The count comes from the file: reserve no more records than the bytes after the index
    // offset can hold (27 bytes is the smallest record).
    index.reserve(
        static_cast<std::size_t>(std::min(entryCount, (packLength - indexOffset) / 27 + 1)));
    BufferedReader reader(fd.get(), start + indexOffset);
    std::unordered_set<std::string> keys;
    for (std::uint64_t i = 0; i < entryCount; ++i) {
        unsigned char lengthBytes[2];
        PackIndexEntry entry;
        unsigned char sizes[24];
        if (!reader.read(lengthBytes, 2)) {
            detail::setError(error, "Paquete danado (indice incompleto)");
            return false;
        }
        entry.name.resize(static_cast<std::size_t>(detail::getLe(lengthBytes, 2)));
        if (!reader.read(entry.name.data(), entry.name.size()) || !reader.read(sizes, 24)) {
            detail::setError(error, "Paquete danado (indice incompleto)");
            return false;
        }
        entry.offset = detail::getLe(sizes, 8);
        entry.storedSize = detail::getLe(sizes + 8, 8);
        entry.uncompressedSize = detail::getLe(sizes + 16, 8);
        auto key = detail::entryKey(entry.name);
        if (entry.offset < detail::kPackHeaderSize || entry.offset > indexOffset ||
            entry.storedSize > indexOffset - entry.offset || !key) {
            detail::setError(error, "Paquete danado (" + entry.name + ")");
            return false;
        }
        // The sizes steer allocation and output: a claim no zstd frame of this size can
        // honour, or beyond any real asset, is damage.
        if (entry.uncompressedSize > kMaxPackEntryBytes ||
            entry.uncompressedSize / detail::kMaxZstdRatio > entry.storedSize) {
            detail::setError(error, "Paquete danado (" + entry.name + ", tamano)");
            return false;
        }
        // Two entries that land on one file would be written by two threads at once.
        if (!keys.insert(*key).second) {
            detail::setError(error, "Paquete danado (" + entry.name + ", repetido)");
            return false;
        }
        index.push_back(std::move(entry));
    }
    return true;
}

std::string PackFile::identity(const fs::path& packPath) {
    std::vector<PackIndexEntry> index;
    if (!readIndex(packPath, index, nullptr, 0, 0)) {
        return "";
    }
    std::error_code ec;
    std::uint64_t size = fs::file_size(packPath, ec);
    if (ec) {
        size = ~std::uint64_t{0};
    }
    std::uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](const void* data, std::size_t count) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) {
            h = (h ^ bytes[i]) * 0x100000001B3ull;
        }
    };
    auto mixU64 = [&mix](std::uint64_t value) {
        std::string bytes;
        detail::putLe(bytes, value, 8);
        mix(bytes.data(), bytes.size());
    };
    mixU64(size);
    for (const PackIndexEntry& entry : index) {
        mix(entry.name.data(), entry.name.size());
        mixU64(entry.offset);
        mixU64(entry.storedSize);
        mixU64(entry.uncompressedSize);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

} // namespace quorlan::assets
