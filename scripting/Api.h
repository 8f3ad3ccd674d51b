// The one table of native functions that every script front end shares: the C++ scripts through
// binary and JSON requests, visual scripts, the console and the tests. It maps names to entries,
// gives engine objects the ids scripts know them by, runs member access with one set of rules and
// messages, and carries values in their binary and tagged JSON forms.
#pragma once

#include "scripting/Call.h"
#include "scripting/Value.h"
#include "sdk/quorlan/CppProtocol.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::scripting {

namespace detail {

// Hash and equality that let string-keyed maps be searched with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
template <class T> using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

} // namespace detail

class Api {
public:
    using Native = std::function<api::Value(const api::Call&)>;
    // A C++ script's function value: its id and the arguments as a JSON array.
    using CppCallback = std::function<void(std::uint64_t id, const std::string& argsJson)>;
    using VisualCallback =
        std::function<void(std::uint64_t id, const std::vector<api::Value>& args)>;

    struct Entry {
        enum class Kind : std::uint8_t { Function = 0, Method = 1, Property = 2 };
        Kind kind = Kind::Function;
        std::string owner; // area of a function, type of a method or property; may be empty
        std::string name;
        Native call;   // body, or the getter of a property
        Native setter; // empty for functions, methods and read-only properties
        api::Doc doc;
        std::uint8_t instance = 0; // a property read through an object ("Mesh:name")

        // owner + ("." or ":") + name, or the name alone without an owner.
        std::string key() const;
    };

    // Answers every property under a prefix that has no entry of its own.
    struct PropertyResolver {
        Native getter;
        Native setter;
    };

    // One name resolved by a binary request; its index is its position.
    struct ResolvedName {
        std::string name;    // without a leading colon
        bool member = false; // began with a colon: the type comes from each call's self
        std::int64_t entry = -1;
        std::string lastType;
        std::int64_t lastTypeEntry = -1;
        bool warned = false;
    };

    enum class SendMode { Resolve = 0, Call = 1, Batch = 2 };

    // Values deeper than this cross the boundary as nil.
    static constexpr int kMaxValueDepth = 16;
    static constexpr std::uint64_t kFirstHandleId = std::uint64_t{1} << 40;
    static constexpr std::size_t kMaxResolvedNames = 65536;

    Api();
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // Registration. A key registered again replaces its entry in place, keeping its position.
    // A full name splits at its last point into owner and name.
    void add(std::string fullName, Native body, api::Doc doc);
    void addMember(std::string type, std::string member, Native body, api::Doc doc);
    // An empty setter makes the property read-only.
    void addTypedMember(std::string type, std::string member, Native getter, Native setter,
                        api::Doc doc, bool instance);
    void addPropertyResolver(std::string prefix, Native getter, Native setter);

    // Lookup.
    const Entry* find(std::string_view key) const;
    // Qualifies a plain name with the self's type ("Entity:", a handle's type name) and finds it;
    // `qualified` receives the name the messages use.
    const Entry* findMember(std::string_view name, const api::Value& self,
                            std::string& qualified) const;
    // The longest registered prefix followed in `qualified` by ":" or "."; `member` gets the rest.
    const PropertyResolver* findPropertyResolver(std::string_view qualified,
                                                 std::string& member) const;

    // Member access shared by every front end; failures throw api::Error.
    api::Value callFunction(std::string_view name, const std::vector<api::Value>& args,
                            const api::Value& self);
    api::Value getProperty(std::string_view name, const api::Value& self);
    void setProperty(std::string_view name, const api::Value& value, const api::Value& self);

    // Engine objects. Ids start at kFirstHandleId and are never issued twice in a run.
    std::uint64_t exportHandle(const std::shared_ptr<api::Handle>& handle);
    std::shared_ptr<api::Handle> findHandle(std::uint64_t id) const;
    // Drops every exported object and wrapper; issued ids stay spent.
    void clearHandles();
    // Engine-side object address to the one handle that wraps it, so one object keeps one id.
    std::unordered_map<const void*, std::shared_ptr<api::Handle>>& wrappers() { return wrappers_; }

    // The binary value form. A truncated payload clears `in.ok`; bytes that cannot be a value set
    // `malformed`. Callers pass depth 0.
    api::Value readValue(cppproto::Reader& in, int depth, bool& malformed);
    void writeValue(cppproto::Writer& out, const api::Value& value, int depth);

    // The tagged JSON form. fromJson throws the JSON library's type error for a "$v" or "$q"
    // element that is not a number. Callers pass depth 0.
    nlohmann::json toJson(const api::Value& value, int depth);
    api::Value fromJson(const nlohmann::json& json, int depth);

    // Engine calls 40 (resolve), 41 (call with reply) and 42 (batched call). Resolve and Call
    // append their reply; Batch appends nothing and returns the text to print (empty when all
    // went well).
    std::string send(SendMode mode, std::span<const std::uint8_t> payload, cppproto::Writer& reply);
    static void writeErrorReply(cppproto::Writer& reply, std::string_view text);
    // Distinct per table of one process, never 0.
    static std::uint32_t nextGeneration();

    // A JSON request object; the reply is compact JSON text. A present "op" or "fn" that is not a
    // string throws the JSON library's type error.
    std::string runJsonRequest(const nlohmann::json& request);

    // Calls a script's function value later, through the runtime that owns it; the result never
    // comes back. Anything that is not a function, or has no runtime, is ignored.
    void callScriptFunction(const api::Value& function, const std::vector<api::Value>& args);
    void setCppCallback(CppCallback callback) { cppCallback_ = std::move(callback); }
    void setVisualCallback(VisualCallback callback) { visualCallback_ = std::move(callback); }

    // Entries stay at their position for the table's life.
    const std::deque<Entry>& entries() const { return entries_; }
    const std::deque<ResolvedName>& resolvedNames() const { return resolvedNames_; }
    std::uint32_t generation() const { return generation_; }

private:
    void store(Entry entry);
    std::int64_t positionOf(std::string_view key) const;
    const Entry* entryAt(std::int64_t position) const;
    void resolve(std::span<const std::uint8_t> payload, cppproto::Writer& reply);
    std::string call(SendMode mode, std::span<const std::uint8_t> payload, cppproto::Writer& reply);
    api::Value dispatch(ResolvedName& resolved, std::uint32_t access, api::Value& self,
                        std::vector<api::Value>& args);

    // Deques: a native can re-enter the table while it holds an entry or a resolved name.
    std::deque<Entry> entries_;
    detail::TextMap<std::size_t> index_;
    std::unordered_map<std::uint64_t, std::shared_ptr<api::Handle>> handlesById_;
    std::unordered_map<const api::Handle*, std::uint64_t> idsByHandle_;
    std::unordered_map<const void*, std::shared_ptr<api::Handle>> wrappers_;
    detail::TextMap<PropertyResolver> resolvers_;
    std::uint64_t nextHandleId_ = kFirstHandleId;
    std::deque<ResolvedName> resolvedNames_;
    detail::TextMap<std::size_t> resolvedByName_;
    std::uint32_t generation_;
    CppCallback cppCallback_;
    VisualCallback visualCallback_;
};

} // namespace quorlan::scripting
