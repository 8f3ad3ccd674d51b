#include "scripting/Api.h"

#include "core/Json.h"
#include "scripting/detail/Generation.h"

#include <nlohmann/json.hpp>

namespace quorlan::scripting {

using api::Value;

namespace detail {

std::uint32_t takeGeneration(std::atomic<std::uint32_t>& counter) {
    // Only distinctness matters; nothing is published through the counter.
    std::uint32_t generation = counter.fetch_add(1, std::memory_order_relaxed);
    if (generation == 0) {
        generation = counter.fetch_add(1, std::memory_order_relaxed);
    }
    return generation;
}

} // namespace detail

std::string Api::Entry::key() const {
    if (owner.empty()) {
        return name;
    }
    const bool colon = kind == Kind::Method || (kind == Kind::Property && instance);
    return owner + (colon ? ":" : ".") + name;
}

std::uint32_t Api::nextGeneration() {
    static std::atomic<std::uint32_t> counter{1};
    return detail::takeGeneration(counter);
}

Api::Api() : generation_(nextGeneration()) {}

Api::~Api() = default;

void Api::store(Entry entry) {
    std::string key = entry.key();
    if (auto it = index_.find(key); it != index_.end()) {
        entries_[it->second] = std::move(entry);
        return;
    }
    index_.emplace(std::move(key), entries_.size());
    entries_.push_back(std::move(entry));
}

void Api::add(std::string fullName, Native body, api::Doc doc) {
    Entry entry;
    entry.kind = Entry::Kind::Function;
    const std::size_t point = fullName.rfind('.');
    if (point == std::string::npos) {
        entry.name = std::move(fullName);
    } else {
        entry.owner = fullName.substr(0, point);
        entry.name = fullName.substr(point + 1);
    }
    entry.call = std::move(body);
    entry.doc = std::move(doc);
    store(std::move(entry));
}

void Api::addMember(std::string type, std::string member, Native body, api::Doc doc) {
    Entry entry;
    entry.kind = Entry::Kind::Method;
    entry.owner = std::move(type);
    entry.name = std::move(member);
    entry.call = std::move(body);
    entry.doc = std::move(doc);
    store(std::move(entry));
}

void Api::addTypedMember(std::string type, std::string member, Native getter, Native setter,
                         api::Doc doc, bool instance) {
    Entry entry;
    entry.kind = Entry::Kind::Property;
    entry.owner = std::move(type);
    entry.name = std::move(member);
    entry.call = std::move(getter);
    entry.setter = std::move(setter);
    entry.doc = std::move(doc);
    entry.instance = instance ? 1 : 0;
    store(std::move(entry));
}

void Api::addPropertyResolver(std::string prefix, Native getter, Native setter) {
    resolvers_[std::move(prefix)] = PropertyResolver{std::move(getter), std::move(setter)};
}

std::int64_t Api::positionOf(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

const Api::Entry* Api::entryAt(std::int64_t position) const {
    return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)];
}

const Api::Entry* Api::find(std::string_view key) const {
    return entryAt(positionOf(key));
}

const Api::Entry* Api::findMember(std::string_view name, const Value& self,
                                  std::string& qualified) const {
    if (self.isNil() || name.find(':') != std::string_view::npos) {
        qualified = name;
    } else if (self.kind == Value::Kind::Entity) {
        qualified = "Entity:";
        qualified += name;
    } else {
        const std::string_view type = self.kind == Value::Kind::EngineObject && self.engineObject
                                          ? self.engineObject->typeName()
                                          : std::string_view();
        if (type.empty()) {
            throw api::Error("el objeto ya no existe");
        }
        qualified = type;
        qualified += ':';
        qualified += name;
    }
    return find(qualified);
}

const Api::PropertyResolver* Api::findPropertyResolver(std::string_view qualified,
                                                       std::string& member) const {
    // Trying the separators from the right finds the longest matching prefix first.
    for (std::size_t at = qualified.size(); at-- > 0;) {
        if (qualified[at] != ':' && qualified[at] != '.') {
            continue;
        }
        auto it = resolvers_.find(qualified.substr(0, at));
        if (it != resolvers_.end()) {
            member = qualified.substr(at + 1);
            return &it->second;
        }
    }
    return nullptr;
}

Value Api::callFunction(std::string_view name, const std::vector<Value>& args, const Value& self) {
    std::string qualified;
    const Entry* entry = findMember(name, self, qualified);
    if (!entry) {
        throw api::Error("no existe " + qualified);
    }
    if (entry->kind == Entry::Kind::Property) {
        throw api::Error(qualified + " no es una funcion");
    }
    return entry->call(api::Call{self, args});
}

Value Api::getProperty(std::string_view name, const Value& self) {
    std::string qualified;
    if (const Entry* entry = findMember(name, self, qualified)) {
        if (entry->kind != Entry::Kind::Property) {
            throw api::Error(qualified + " no es una propiedad");
        }
        const std::vector<Value> none;
        return entry->call(api::Call{self, none});
    }
    std::string member;
    const PropertyResolver* resolver = findPropertyResolver(qualified, member);
    if (!resolver || !resolver->getter) {
        throw api::Error("no existe " + qualified);
    }
    const std::vector<Value> args{Value(std::move(member))};
    return resolver->getter(api::Call{self, args});
}

void Api::setProperty(std::string_view name, const Value& value, const Value& self) {
    std::string qualified;
    if (const Entry* entry = findMember(name, self, qualified)) {
        if (entry->kind != Entry::Kind::Property) {
            throw api::Error(qualified + " no es una propiedad");
        }
        if (!entry->setter) {
            throw api::Error(qualified + " es de solo lectura");
        }
        const std::vector<Value> args{value};
        entry->setter(api::Call{self, args});
        return;
    }
    std::string member;
    const PropertyResolver* resolver = findPropertyResolver(qualified, member);
    if (!resolver || !resolver->setter) {
        throw api::Error("no existe " + qualified);
    }
    const std::vector<Value> args{Value(std::move(member)), value};
    resolver->setter(api::Call{self, args});
}

std::uint64_t Api::exportHandle(const std::shared_ptr<api::Handle>& handle) {
    if (!handle) {
        return 0;
    }
    if (auto it = idsByHandle_.find(handle.get()); it != idsByHandle_.end()) {
        return it->second;
    }
    const std::uint64_t id = nextHandleId_++;
    handlesById_.emplace(id, handle);
    idsByHandle_.emplace(handle.get(), id);
    return id;
}

std::shared_ptr<api::Handle> Api::findHandle(std::uint64_t id) const {
    auto it = handlesById_.find(id);
    return it == handlesById_.end() ? nullptr : it->second;
}

void Api::clearHandles() {
    handlesById_.clear();
    idsByHandle_.clear();
    wrappers_.clear();
}

void Api::callScriptFunction(const Value& function, const std::vector<Value>& args) {
    if (function.kind != Value::Kind::Function) {
        return;
    }
    if (static_cast<std::int64_t>(function.function) < 0) {
        if (visualCallback_) {
            visualCallback_(function.function, args);
        }
        return;
    }
    if (!cppCallback_) {
        return;
    }
    nlohmann::json array = nlohmann::json::array();
    for (const Value& arg : args) {
        array.push_back(toJson(arg, 0));
    }
    cppCallback_(function.function, core::json::dump(array));
}

} // namespace quorlan::scripting
