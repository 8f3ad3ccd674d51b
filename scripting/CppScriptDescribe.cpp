// Class descriptions of a built module: a private host of its own answers the describe message
// (on the build thread, beside the game's host), and the list is kept as schema.json.
#include "scripting/CppClassInfo.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace quorlan::scripting {
namespace {

using Json = core::json::Json;

constexpr std::int32_t kDescribeTimeoutFloorMs = 10000;
constexpr std::int32_t kQuitTimeoutMs = 2000;
constexpr const char* kNotPlaying = "{\"ok\":false,\"error\":\"el juego no esta en marcha\"}";

// Touches no engine state: a describe host runs while the game's own host may be busy.
EngineCallHandler describeHandler() {
    return [](cppproto::Rpc opcode, cppproto::Reader& in, cppproto::Writer& out) {
        if (opcode == cppproto::Rpc::JsonRequest) {
            out.writeStr(kNotPlaying);
        } else if (opcode == cppproto::Rpc::Log) {
            in.readI32();
            const std::string line = "[C++] " + in.readStr() + "\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
    };
}

std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Arrays in order, objects by their values in key order, null as nothing, anything else as one.
std::vector<const Json*> elementsOf(const Json* value) {
    std::vector<const Json*> out;
    if (value == nullptr || value->is_null()) {
        return out;
    }
    if (value->is_array() || value->is_object()) {
        for (const Json& element : *value) {
            out.push_back(&element);
        }
        return out;
    }
    out.push_back(value);
    return out;
}

std::string relativeFile(const std::string& file, const std::filesystem::path& assetsDir) {
    std::string out = file;
    if (!assetsDir.empty() && !file.empty()) {
        std::error_code ec;
        const std::filesystem::path relative = std::filesystem::relative(
            std::filesystem::path(std::u8string(file.begin(), file.end())), assetsDir, ec);
        const std::u8string text = relative.generic_u8string();
        if (!ec && !text.empty() && text.rfind(u8"..", 0) != 0) {
            out.assign(text.begin(), text.end());
        }
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

} // namespace

std::vector<CppClassInfo> parseSchema(std::string_view text,
                                      const std::filesystem::path& assetsDir) {
    std::vector<CppClassInfo> classes;
    const std::optional<Json> document = core::json::parse(text);
    if (!document || !document->is_array()) {
        return classes;
    }
    for (const Json& entry : *document) {
        if (!entry.is_object()) {
            continue;
        }
        CppClassInfo info;
        info.className = core::json::getString(entry, "class");
        if (info.className.empty()) {
            continue;
        }
        info.file = relativeFile(core::json::getString(entry, "file"), assetsDir);
        for (const Json* element : elementsOf(core::json::find(entry, "properties"))) {
            if (!element->is_object()) {
                continue;
            }
            const Json& p = *element;
            CppPropertyInfo property;
            property.name = core::json::getString(p, "name");
            if (property.name.empty()) {
                continue;
            }
            property.label = core::json::getString(p, "label");
            property.tooltip = core::json::getString(p, "tooltip");
            property.header = core::json::getString(p, "header");
            property.kind = core::json::getString(p, "kind");
            property.element = core::json::getString(p, "element");
            property.type = core::json::getString(p, "type");
            property.has_range = core::json::getBool(p, "has_range", false);
            property.min = core::json::getDouble(p, "min", 0);
            property.max = core::json::getDouble(p, "max", 0);
            for (const Json* option : elementsOf(core::json::find(p, "options"))) {
                property.options.push_back(option->is_string() ? textOf(*option)
                                                               : core::json::dump(*option));
            }
            const Json* fallback = core::json::find(p, "default");
            property.defaultJson = fallback != nullptr ? core::json::dump(*fallback) : "null";
            info.properties.push_back(std::move(property));
        }
        classes.push_back(std::move(info));
    }
    return classes;
}

bool CppScriptSystem::Impl::describe(const std::filesystem::path& module,
                                     std::vector<CppClassInfo>& classes, std::string& error) const {
    const EngineCallHandler handler = describeHandler();
    HostLink own;
    std::vector<std::string> names;
    if (!own.startHost(hostExe, module, HostLink::takeLinkNumber(), &error, &names, handler)) {
        return false;
    }
    std::vector<std::uint8_t> extra;
    const std::int32_t result =
        own.request(static_cast<std::int32_t>(host::MessageKind::Describe), {}, &error, &extra,
                    std::max(cppvars::timeoutMs.value(), kDescribeTimeoutFloorMs), handler);
    std::string text;
    cppproto::Reader in(extra.data(), extra.size());
    if (extra.size() >= 4) {
        text = in.readStr();
    }
    if (own.running()) {
        std::string ignored;
        own.request(static_cast<std::int32_t>(host::MessageKind::Quit), {}, &ignored, nullptr,
                    kQuitTimeoutMs, handler);
    }
    own.close();
    classes = parseSchema(text, projectRoot.empty() ? projectRoot : projectRoot / "Assets");
    return result == HostLink::kDone || !classes.empty();
}

void CppScriptSystem::Impl::writeSchemaFile(const std::vector<CppClassInfo>& classes) const {
    Json document = Json::array();
    for (const CppClassInfo& info : classes) {
        Json properties = Json::array();
        for (const CppPropertyInfo& p : info.properties) {
            const std::optional<Json> fallback = core::json::parse(p.defaultJson);
            properties.push_back(Json{{"name", p.name},
                                      {"label", p.label},
                                      {"tooltip", p.tooltip},
                                      {"header", p.header},
                                      {"kind", p.kind},
                                      {"element", p.element},
                                      {"type", p.type},
                                      {"has_range", p.has_range},
                                      {"min", p.min},
                                      {"max", p.max},
                                      {"options", p.options},
                                      {"default", fallback.value_or(Json())}});
        }
        document.push_back(
            Json{{"class", info.className}, {"file", info.file}, {"properties", properties}});
    }
    std::error_code ec;
    std::filesystem::create_directories(buildDir, ec);
    std::ofstream out(buildDir / "schema.json", std::ios::binary | std::ios::trunc);
    if (!out) {
        return;
    }
    out << core::json::dump(document, 1);
}

} // namespace quorlan::scripting
