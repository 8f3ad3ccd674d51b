// The helpers every native API area shares: the script log, error reports, live entity handles
// from packed ids, and the text and path conversions of names that scripts give.
#include "ecs/World.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace quorlan::scripting {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

void ScriptSystem::Impl::log(int level, const std::string& text) const {
    if (logSink) {
        logSink(level, text);
        return;
    }
    std::FILE* stream = level == kLogInfo ? stdout : stderr;
    std::fprintf(stream, "[Scripts] %s\n", text.c_str());
    std::fflush(stream);
}

void ScriptSystem::Impl::reportError(const std::string& source, const std::string& message) {
    std::int32_t line = 0;
    if (std::size_t at = message.find(source + ":"); at != std::string::npos) {
        std::size_t i = at + source.size() + 1;
        while (i < message.size() && (message[i] == ' ' || message[i] == '\t')) {
            ++i;
        }
        bool negative = false;
        if (i < message.size() && (message[i] == '-' || message[i] == '+')) {
            negative = message[i] == '-';
            ++i;
        }
        std::int64_t value = 0;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
            // Saturates: a line number this long is garbage, not a reason to overflow.
            value = std::min<std::int64_t>(value * 10 + (message[i] - '0'), INT32_MAX);
            ++i;
        }
        line = static_cast<std::int32_t>(negative ? -value : value);
    }
    if (errorHistory.size() >= kErrorHistoryLimit) {
        errorHistory.erase(errorHistory.begin());
    }
    errorHistory.push_back({source, line, message});
    const bool bare = source.empty() || message.starts_with(source);
    log(kLogError, bare ? message : source + ": " + message);
}

ecs::Entity ScriptSystem::Impl::entity(std::uint32_t packedId) const {
    const ecs::EntityId id{packedId};
    if (world == nullptr || ecs::isNoEntity(id)) {
        return {};
    }
    ecs::Entity handle{id, world};
    return handle.valid() ? handle : ecs::Entity{};
}

ecs::Entity ScriptSystem::Impl::argEntity(const api::Call& call, std::size_t index) const {
    const std::uint32_t packed = call.entity(index);
    if (ecs::isNoEntity(ecs::EntityId{packed})) {
        return {};
    }
    ecs::Entity handle = entity(packed);
    if (!handle.valid()) {
        throw api::Error("argumento " + std::to_string(index + 1) + ": la entidad ya no existe");
    }
    return handle;
}

ecs::Entity ScriptSystem::Impl::selfEntity(const api::Call& call) const {
    ecs::Entity handle = entity(call.selfEntity());
    if (!handle.valid()) {
        throw api::Error("la entidad ya no existe");
    }
    return handle;
}

ecs::World& ScriptSystem::Impl::requireScene() const {
    if (world == nullptr) {
        throw api::Error("no hay escena");
    }
    return *world;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::filesystem::path utf8Path(std::string_view text) {
    if (!validUtf8(text)) {
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                "ruta no valida (UTF-8)");
    }
    return std::filesystem::path(text);
}

bool liesUnder(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(root, ec);
    if (ec || base.empty()) {
        return false;
    }
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    auto b = base.begin();
    auto f = full.begin();
    for (; b != base.end(); ++b, ++f) {
        // A trailing separator of the root reads as an empty last element.
        if (b->empty() && std::next(b) == base.end()) {
            break;
        }
        if (f == full.end() || *f != *b) {
            return false;
        }
    }
    return true;
}

ConfinedPath confineScriptPath(const std::filesystem::path& root, std::string_view text) {
    ConfinedPath result;
    if (root.empty()) {
        result.error = "no hay carpeta de proyecto";
        return result;
    }
    if (text.empty() || text.find('\0') != std::string_view::npos || !validUtf8(text)) {
        result.error = "ruta no valida";
        return result;
    }
    const std::filesystem::path relative(text);
    if (relative.has_root_name() || relative.has_root_directory()) {
        result.error = "la ruta debe ser relativa al proyecto";
        return result;
    }
    for (const std::filesystem::path& part : relative) {
        if (part == "..") {
            result.error = "la ruta no puede salir del proyecto";
            return result;
        }
    }
    std::filesystem::path full = (root / relative).lexically_normal();
    // A link inside the project may still point outside it.
    if (!liesUnder(root, full)) {
        result.error = "la ruta no puede salir del proyecto";
        return result;
    }
    result.path = std::move(full);
    return result;
}

} // namespace quorlan::scripting
