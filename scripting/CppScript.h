// The component that attaches one script class of the game module to an entity, with the property
// values that override the class's defaults as compact JSON texts. Files see its four stored
// fields; inspectors and animation see the enabled flag and one typed field per property of the
// class, and edits through them are written back as JSON.
#pragma once

#include "core/Json.h"
#include "ecs/PropertyVisitor.h"
#include "scripting/CppClassInfo.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlan::scripting {

struct CppScript {
    std::string script;     // the file it was made from; kept, never used to pick the class
    std::string class_name; // empty: no instance
    bool enabled = true;
    // Property name and the JSON text of its value; the first pair of a name counts.
    std::vector<std::pair<std::string, std::string>> values;

    // Replaces the text of the first pair with that name, or appends a pair.
    void setValue(std::string_view name, std::string json);
    // The first pair with exactly that name (case counts), or null.
    const std::pair<std::string, std::string>* findValue(std::string_view name) const;

    // The texts of a new script class; nothing is written to disk.
    static std::string newScriptHeader(std::string_view className);
    static std::string newScriptSource(std::string_view className);
};

void visitCppScript(CppScript& component, ecs::PropertyVisitor& visitor);
inline void describeComponent(CppScript& component, ecs::PropertyVisitor& visitor) {
    visitCppScript(component, visitor);
}

// Visits one property value as a typed field of `kind`; the JSON value is rewritten only when the
// visitor changed it, and then true is returned.
bool editValue(ecs::PropertyVisitor& visitor, const ecs::PropertyDesc& desc, std::string_view kind,
               const CppPropertyInfo& property, core::json::Json& value);

// Registers "CppScript" unless the registry already knows the name.
void registerCppScriptComponent();

} // namespace quorlan::scripting
