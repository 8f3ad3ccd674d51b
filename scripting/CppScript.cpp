#include "scripting/CppScript.h"

#include "ecs/ComponentRegistry.h"
#include "scripting/detail/Numbers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorlan::scripting {

std::vector<CppClassInfo> cppClasses;

const CppClassInfo* findCppClass(std::string_view name) {
    for (const CppClassInfo& info : cppClasses) {
        if (info.className == name) {
            return &info;
        }
    }
    return nullptr;
}

std::vector<CppClassInfo>& cppClassList() {
    return cppClasses;
}

std::vector<const CppClassInfo*> findCppClassesByFile(std::string_view file) {
    // Only A to Z fold: the bytes of other letters, UTF-8 ones included, stay as they are.
    auto fold = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    };
    const std::string wanted = fold(file);
    std::vector<const CppClassInfo*> found;
    for (const CppClassInfo& info : cppClasses) {
        if (fold(info.file) == wanted) {
            found.push_back(&info);
        }
    }
    return found;
}

const std::pair<std::string, std::string>* CppScript::findValue(std::string_view name) const {
    for (const auto& pair : values) {
        if (pair.first == name) {
            return &pair;
        }
    }
    return nullptr;
}

namespace {

using core::json::Json;

double numberOr(const Json& value, double fallback) {
    return value.is_number() ? value.get<double>() : fallback;
}

// Truncates toward zero; NaN is 0 and what lies outside the 32-bit range saturates.
std::int32_t truncToInt32(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(x);
}

std::int32_t intOf(const Json& value) {
    if (value.is_number_integer()) {
        const std::int64_t v = value.is_number_unsigned()
                                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                         value.get<std::uint64_t>(), INT64_MAX))
                                   : value.get<std::int64_t>();
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    return value.is_number() ? truncToInt32(value.get<double>()) : 0;
}

// The elements of {"$v": [...]}; missing or non-numeric components are 0.
float component(const Json& value, std::size_t index) {
    const Json* list = value.is_object() ? core::json::find(value, "$v") : nullptr;
    if (list == nullptr || !list->is_array() || index >= list->size()) {
        return 0.0f;
    }
    return detail::toFloat(numberOr((*list)[index], 0.0));
}

// Floats are stored widened, so an edited 0.1 reads back as 0.10000000149011612.
Json vectorJson(std::initializer_list<float> parts) {
    Json list = Json::array();
    for (float f : parts) {
        list.push_back(static_cast<double>(f));
    }
    return Json{{"$v", std::move(list)}};
}

Uuid uuidMember(const Json& value, std::string_view key) {
    const Json* text = value.is_object() ? core::json::find(value, key) : nullptr;
    return text != nullptr && text->is_string() ? Uuid::fromString(text->get<std::string>())
                                                : Uuid{};
}

// The asset kind from the leading digits of the property's type; 0 without any.
std::int32_t assetKind(std::string_view type) {
    std::int64_t kind = 0;
    for (char c : type) {
        if (c < '0' || c > '9') {
            break;
        }
        kind =
            std::min<std::int64_t>(kind * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(kind);
}

} // namespace

bool editValue(ecs::PropertyVisitor& visitor, const ecs::PropertyDesc& desc, std::string_view kind,
               const CppPropertyInfo& property, Json& value) {
    if (kind == "int") {
        std::int32_t v = intOf(value);
        const std::int32_t min = property.has_range ? truncToInt32(property.min) : 0;
        const std::int32_t max = property.has_range ? truncToInt32(property.max) : 0;
        if (!visitor.visitInt(desc, v, min, max)) {
            return false;
        }
        value = v;
        return true;
    }
    if (kind == "bool") {
        bool v = value.is_boolean() ? value.get<bool>() : numberOr(value, 0.0) != 0.0;
        if (!visitor.visitBool(desc, v)) {
            return false;
        }
        value = v;
        return true;
    }
    if (kind == "string" || kind == "file") {
        std::string v = value.is_string() ? value.get<std::string>() : std::string();
        if (!visitor.visitString(desc, v)) {
            return false;
        }
        value = std::move(v);
        return true;
    }
    if (kind == "vec2") {
        core::Vec2 v{component(value, 0), component(value, 1)};
        if (!visitor.visitVec2(desc, v, 0.05f)) {
            return false;
        }
        value = vectorJson({v.x, v.y});
        return true;
    }
    if (kind == "float") {
        float v = detail::toFloat(numberOr(value, 0.0));
        ecs::FloatHint hint;
        hint.min = property.has_range ? detail::toFloat(property.min) : 0.0f;
        hint.max = property.has_range ? detail::toFloat(property.max) : 0.0f;
        hint.speed = 0.01f;
        hint.format = "%.3f";
        hint.flag = property.has_range;
        if (!visitor.visitFloat(desc, v, hint)) {
            return false;
        }
        value = static_cast<double>(v);
        return true;
    }
    if (kind == "vec3" || kind == "color") {
        core::Vec3 v{component(value, 0), component(value, 1), component(value, 2)};
        if (!visitor.visitVec3(desc, v, kind == "color" ? ecs::kVec3Color : ecs::kVec3Plain)) {
            return false;
        }
        value = vectorJson({v.x, v.y, v.z});
        return true;
    }
    if (kind == "enum") {
        if (property.options.empty()) {
            return false;
        }
        std::vector<const char*> names;
        names.reserve(property.options.size());
        for (const std::string& option : property.options) {
            names.push_back(option.c_str());
        }
        std::int32_t v = intOf(value);
        if (!visitor.visitEnum(desc, v, {names.data(), names.size()})) {
            return false;
        }
        value = v;
        return true;
    }
    if (kind == "entity") {
        Uuid v = uuidMember(value, "$uuid");
        if (!visitor.visitEntity(desc, v)) {
            return false;
        }
        value = v.isNull() ? Json(nullptr) : Json{{"$uuid", v.toString()}};
        return true;
    }
    if (kind == "asset") {
        const std::int32_t assetType = assetKind(property.type);
        ecs::AssetRef v{uuidMember(value, "uuid"), assetType};
        if (!visitor.visitAsset(desc, v, assetType)) {
            return false;
        }
        value = v.uuid.isNull() ? Json(nullptr) : Json{{"uuid", v.uuid.toString()}};
        return true;
    }
    return false;
}

void CppScript::setValue(std::string_view name, std::string json) {
    for (auto& [key, text] : values) {
        if (key == name) {
            text = std::move(json);
            return;
        }
    }
    values.emplace_back(std::string(name), std::move(json));
}

namespace {

// What files, tapes and remappers see: the stored fields as they are.
void visitStoredFields(CppScript& c, ecs::PropertyVisitor& v) {
    v.visitString({"script", "Script", nullptr}, c.script);
    v.visitString({"class_name", "Clase", nullptr}, c.class_name);
    v.visitBool({"enabled", "Activo", nullptr}, c.enabled);
    ecs::visitArray(v, {"values", "Valores", nullptr}, c.values,
                    [&v](std::pair<std::string, std::string>& pair) {
                        v.visitString({"name", "Nombre", nullptr}, pair.first);
                        v.visitString({"json", "Valor", nullptr}, pair.second);
                    });
}

Json storedValue(const CppScript& c, const CppPropertyInfo& property) {
    for (const auto& [key, text] : c.values) {
        if (key == property.name) {
            return core::json::parse(text).value_or(Json(nullptr));
        }
    }
    return core::json::parse(property.defaultJson).value_or(Json(nullptr));
}

void editList(CppScript& c, ecs::PropertyVisitor& v, const ecs::PropertyDesc& desc,
              const CppPropertyInfo& property, const Json& value) {
    Json elements = value.is_array() ? value : Json::array();
    const std::uint64_t before = elements.size();
    std::uint64_t count = before;
    bool removed = false;
    if (v.beginArray(desc, count)) {
        while (elements.size() > count) {
            elements.erase(elements.size() - 1);
        }
        while (elements.size() < count) {
            elements.push_back(nullptr);
        }
        CppPropertyInfo elementProperty = property;
        elementProperty.kind = property.element;
        const ecs::PropertyDesc elementDesc{"value", "Valor", nullptr};
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (v.beginElement(i)) {
                editValue(v, elementDesc, property.element, elementProperty, elements[i]);
                v.endElement();
            }
        }
        const std::int32_t erase = v.endArray();
        if (erase >= 0 && static_cast<std::size_t>(erase) < elements.size()) {
            elements.erase(static_cast<std::size_t>(erase));
            removed = true;
        }
    }
    if (count != before || removed || elements != value) {
        c.setValue(property.name, core::json::dump(elements));
    }
}

// What inspectors and animation see: one typed field per property of the class.
void visitClassProperties(CppScript& c, ecs::PropertyVisitor& v) {
    v.visitBool({"enabled", "Activo", nullptr}, c.enabled);
    const CppClassInfo* info = findCppClass(c.class_name);
    if (info == nullptr) {
        return;
    }
    int groupCounter = 0;
    bool groupOpen = false;
    bool hidden = false; // inside a group the visitor keeps closed
    for (const CppPropertyInfo& property : info->properties) {
        if (!property.header.empty()) {
            if (groupOpen) {
                v.endGroup();
            }
            const std::string label = property.header + "##g" + std::to_string(groupCounter++);
            groupOpen = v.beginGroup(label.c_str(), true);
            hidden = !groupOpen;
        }
        if (hidden || property.kind == "file") {
            continue;
        }
        const Json value = storedValue(c, property);
        const std::string key = "p." + property.name;
        std::string tooltip = property.tooltip;
        if (property.kind == "entity" && !property.type.empty()) {
            tooltip +=
                (tooltip.empty() ? "" : "\n") + std::string("Un objeto con ") + property.type;
        }
        const ecs::PropertyDesc desc{
            key.c_str(), property.label.empty() ? property.name.c_str() : property.label.c_str(),
            tooltip.empty() ? nullptr : tooltip.c_str()};
        if (property.kind == "list") {
            editList(c, v, desc, property, value);
            continue;
        }
        Json edited = value;
        if (editValue(v, desc, property.kind, property, edited)) {
            c.setValue(property.name, core::json::dump(edited));
        }
    }
    if (groupOpen) {
        v.endGroup();
    }
}

} // namespace

void visitCppScript(CppScript& component, ecs::PropertyVisitor& visitor) {
    if (visitor.visitsAllFields()) {
        visitStoredFields(component, visitor);
    } else {
        visitClassProperties(component, visitor);
    }
}

void registerCppScriptComponent() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    if (registry.find("CppScript") == nullptr) {
        registry.registerComponent<CppScript>("CppScript", "C++ Script", "Scripting", true, true);
    }
}

std::string CppScript::newScriptHeader(std::string_view className) {
    const std::string name(className);
    return "// " + name +
           ".h: la clase y sus propiedades (salen en el Inspector).\n"
           "#pragma once\n"
           "\n"
           "#include <quorlan/Script.h>\n"
           "\n"
           "using namespace quorlan;\n"
           "\n"
           "class " +
           name +
           " : public Script {\n"
           "public:\n"
           "    Property<float> velocidad{this, \"velocidad\", 45.0f, Range(0, 360), "
           "Tooltip(\"Grados por segundo\")};\n"
           "    Property<Color> color{this, \"color\", Color(1, 1, 1)};\n"
           "    Property<Entity> objetivo{this, \"objetivo\"};\n"
           "\n"
           "    void start() override;\n"
           "    void update(float dt) override;\n"
           "    void onCollisionEnter(const Collision& c) override;\n"
           "};\n";
}

std::string CppScript::newScriptSource(std::string_view className) {
    const std::string name(className);
    return "// " + name +
           ".cpp: corre aislado (si falla, el motor sigue y te dice donde).\n"
           "// Arrastralo (o su .h) a un objeto.\n"
           "#include \"" +
           name +
           ".h\"\n"
           "\n"
           "void " +
           name +
           "::start() {\n"
           "    Debug::log(\"Hola desde C++: \" + entity().name());\n"
           "}\n"
           "\n"
           "void " +
           name +
           "::update(float dt) {\n"
           "    entity().rotate(Vec3{0.0f, velocidad * dt, 0.0f});\n"
           "    if (objetivo.get()) entity().lookAt(objetivo->position());\n"
           "}\n"
           "\n"
           "void " +
           name +
           "::onCollisionEnter(const Collision& c) {\n"
           "    Debug::log(\"Choque con \" + c.other.name());\n"
           "}\n"
           "\n"
           "QUORLAN_SCRIPT(" +
           name + ")\n";
}

} // namespace quorlan::scripting
