// The engine-call protocol between the game module and the engine: opcodes, the host table the
// engine hands to the module, the event argument record, the entity wire form and the
// little-endian byte reader and writer. Shared as is by the module, the engine and the script
// host, so it depends on nothing but the standard library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::cppproto {

static_assert(std::endian::native == std::endian::little,
              "the wire format is little-endian and read by plain copies");

// Version of the exported ABI; a module that reports another one is refused.
inline constexpr std::int32_t kAbiVersion = 2;

// Bytes of message payload in the shared block between the player and the script host. An engine
// call travels there as [i32 opcode][request], so a request may use all but four of them.
inline constexpr std::uint32_t kChannelPayloadBytes = 0x400000;
inline constexpr std::uint32_t kMaxRequestBytes = kChannelPayloadBytes - 4;

enum class Rpc : std::int32_t {
    Log = 1,
    FindByName = 2,
    FindWithTag = 3,
    CreateEntity = 4,
    DestroyEntity = 5,
    IsValid = 6,
    GetName = 7,
    SetName = 8,
    GetTag = 9,
    GetVector = 10,
    SetVector = 11,
    GetActive = 12,
    SetActive = 13,
    GetParent = 14,
    HasComponent = 15,
    AddComponent = 16,
    GetComponent = 17,
    SetComponent = 18,
    GetField = 19,
    SetField = 20,
    GetKey = 21,
    GetMouseButton = 22,
    GetAxis = 23,
    GetMouse = 24,
    Raycast = 25,
    MoveCharacter = 26,
    IsGrounded = 27,
    SetMoveInput = 28,
    Jump = 29,
    SetCrouch = 30,
    GetCVar = 31,
    SetCVar = 32,
    RegisterCVar = 33,
    AddForce = 34,
    JsonRequest = 35,
    JsonPost = 36,
    Batch = 37,
    GetPositions = 38,
    SetPositions = 39,
    Resolve = 40,
    Call = 41,
    BatchedCall = 42,
    SetTransforms = 43,
};

inline constexpr std::int32_t kFirstRpc = 1;
inline constexpr std::int32_t kLastRpc = 43;

constexpr bool isRpc(std::int32_t opcode) {
    return opcode >= kFirstRpc && opcode <= kLastRpc;
}

// The text under which the module reports a call of each opcode made off the script thread;
// several opcodes share one.
inline constexpr const char* kRpcLabels[kLastRpc] = {
    "Debug::log",
    "Scene::find",
    "Scene::findWithTag",
    "Scene::create",
    "Entity::destroy",
    "Entity::valid",
    "Entity (nombre)",
    "Entity (nombre)",
    "Entity::tag",
    "Entity (transformacion o velocidad)",
    "Entity (transformacion o velocidad)",
    "Entity (activo)",
    "Entity (activo)",
    "Entity::parent",
    "Entity (componentes)",
    "Entity (componentes)",
    "Entity (componentes)",
    "Entity (componentes)",
    "Entity (campos)",
    "Entity (campos)",
    "Input",
    "Input",
    "Input",
    "Input",
    "Physics::raycast",
    "CharacterController",
    "CharacterController",
    "CharacterController",
    "CharacterController",
    "CharacterController",
    "CVar",
    "CVar",
    "CVar",
    "Entity::addForce",
    "Api",
    "Api",
    "lote",
    "Scene::getPositions/setPositions",
    "Scene::getPositions/setPositions",
    "Api",
    "Api",
    "Api",
    "Scene::setTransforms / Entity::setQuaternion",
};

// "API" for a number that is no opcode.
constexpr const char* rpcLabel(std::int32_t opcode) {
    return isRpc(opcode) ? kRpcLabels[opcode - kFirstRpc] : "API";
}

// The engine's function behind every engine call. The caller sets *reply to null first; the
// answer bytes belong to the callee and stay valid until its next call. A null *reply is an
// empty answer whatever length comes back.
using RpcFunction = std::uint32_t (*)(std::int32_t opcode, const std::uint8_t* request,
                                      std::uint32_t length, const std::uint8_t** reply);

// Given by pointer to quorlan_init and kept, not copied, while the module is in use.
struct HostApi {
    std::uint64_t abi = kAbiVersion;
    RpcFunction rpc = nullptr;
};

struct Float3 {
    float x = 0, y = 0, z = 0;
};

// The 72-byte argument record of one script event, passed through unchanged from the player to
// the module. Fields an event does not use are zero.
struct EventArgs {
    float deltaTime = 0;
    float time = 0;
    float fixedDeltaTime = 0;
    std::uint32_t reserved0 = 0;
    std::uint64_t frameCount = 0;
    std::uint64_t other = 0; // wire entity
    Float3 point;
    Float3 normal;
    Float3 relativeVelocity;
    std::uint32_t reserved1 = 0;
};
static_assert(sizeof(EventArgs) == 72);
static_assert(offsetof(EventArgs, frameCount) == 16 && offsetof(EventArgs, other) == 24);
static_assert(offsetof(EventArgs, point) == 32 && offsetof(EventArgs, normal) == 44);
static_assert(offsetof(EventArgs, relativeVelocity) == 56 && offsetof(EventArgs, reserved1) == 68);

// Bytes of the record that the module keeps as its event clock and contact data.
inline constexpr std::size_t kEventArgsKeptBytes = 68;

// Signatures of the module's exports, for the sides that look them up by name.
using AbiFunction = std::int32_t (*)();
using InitFunction = void (*)(const HostApi* host, std::uint64_t userValue);
using ClassCountFunction = std::int32_t (*)();
using ClassNameFunction = const char* (*)(std::int32_t index);
using ClassEventsFunction = std::int32_t (*)(std::int32_t index);
using DescribeFunction = std::int32_t (*)(char* out, std::int32_t outCapacity, char* err,
                                          std::int32_t errCapacity);
using CreateFunction = void* (*)(const char* className, std::uint64_t entity,
                                 const char* propertiesJson, char* err, std::int32_t errCapacity);
using CallFunction = std::int32_t (*)(void* instance, std::int32_t event, const EventArgs* args,
                                      char* err, std::int32_t errCapacity);
using CallbackFunction = std::int32_t (*)(std::uint64_t id, const char* argsJson, char* err,
                                          std::int32_t errCapacity);
using MessageFunction = std::int32_t (*)(void* instance, const char* name, const char* payloadJson,
                                         char* err, std::int32_t errCapacity);
using SnapshotFunction = std::int32_t (*)(void* instance, char* out, std::int32_t outCapacity,
                                          char* err, std::int32_t errCapacity);
using RestoreFunction = std::int32_t (*)(void* instance, const char* stateJson, char* err,
                                         std::int32_t errCapacity);
using DestroyFunction = void (*)(void* instance);

// Entity ids are 20 bits of index and 12 of version; an index of all ones is the null entity.
inline constexpr std::uint32_t kNullEntityId = 0xFFFFFFFF;
inline constexpr std::uint32_t kEntityIndexMask = 0xFFFFF;

// An entity crosses as its id plus one, so that 0 means none.
constexpr std::uint64_t entityToWire(std::uint32_t id) {
    return (id & kEntityIndexMask) == kEntityIndexMask ? 0 : std::uint64_t{id} + 1;
}

// Only the low 32 bits count; a value whose index bits come out all ones is the null id.
constexpr std::uint32_t entityFromWire(std::uint64_t wire) {
    const auto low = static_cast<std::uint32_t>(wire);
    return (low & kEntityIndexMask) == 0 ? kNullEntityId : low - 1;
}

// A lenient cursor over received bytes. A number that does not fit reads as 0, clears `ok` and
// does not advance. A text whose count is missing, whose bytes run past the end, or that is read
// once `ok` is clear reads as empty and clears `ok` (the cursor stays behind its count). It never
// reads outside [pos, end).
struct Reader {
    const std::uint8_t* pos = nullptr;
    const std::uint8_t* end = nullptr;
    bool ok = true;

    Reader() = default;
    Reader(const void* data, std::size_t size)
        : pos(static_cast<const std::uint8_t*>(data)), end(pos + (data ? size : 0)) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end - pos); }
    bool atEnd() const { return pos >= end; }

    std::uint8_t readU8() { return readPlain<std::uint8_t>(); }
    std::uint32_t readU32() { return readPlain<std::uint32_t>(); }
    std::int32_t readI32() { return readPlain<std::int32_t>(); }
    std::uint64_t readU64() { return readPlain<std::uint64_t>(); }
    float readF32() { return readPlain<float>(); }
    double readF64() { return readPlain<double>(); }

    // [u32 count][bytes], viewed in place: valid as long as the bytes read from.
    std::string_view readStrView() {
        const bool wasOk = ok;
        const std::uint32_t count = readU32();
        if (!wasOk || !ok || count > remaining()) {
            ok = false;
            return {};
        }
        std::string_view text(reinterpret_cast<const char*>(pos), count);
        pos += count;
        return text;
    }
    std::string readStr() { return std::string(readStrView()); }

    // The next `count` bytes as they are; empty, `ok` cleared and nothing consumed when fewer
    // remain.
    std::string_view readBytes(std::size_t count) {
        if (count > remaining()) {
            ok = false;
            return {};
        }
        std::string_view bytes(reinterpret_cast<const char*>(pos), count);
        pos += count;
        return bytes;
    }

    // Three f32 read one by one, so missing components are 0.
    template <class V = Float3> V readVec3() {
        const float x = readF32();
        const float y = readF32();
        const float z = readF32();
        return V{x, y, z};
    }

    // A wire entity as an entity id; kNullEntityId for none.
    std::uint32_t readEntity() { return entityFromWire(readU64()); }

private:
    template <class T> T readPlain() {
        T value{};
        if (remaining() < sizeof(T)) {
            ok = false;
            return value;
        }
        std::memcpy(&value, pos, sizeof(T));
        pos += sizeof(T);
        return value;
    }
};

// A growable byte buffer that fields are appended to in the same encodings. Clearing keeps the
// capacity, so a reused writer stops allocating.
class Writer {
public:
    void writeU8(std::uint8_t v) { bytes_.push_back(v); }
    void writeU32(std::uint32_t v) { writePlain(v); }
    void writeI32(std::int32_t v) { writePlain(v); }
    void writeU64(std::uint64_t v) { writePlain(v); }
    void writeF32(float v) { writePlain(v); }
    void writeF64(double v) { writePlain(v); }
    void writeStr(std::string_view text) {
        writeU32(static_cast<std::uint32_t>(text.size()));
        writeBytes(text.data(), text.size());
    }
    void writeBytes(const void* data, std::size_t size) {
        if (size == 0)
            return;
        const auto* b = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), b, b + size);
    }
    void writeVec3(float x, float y, float z) {
        writeF32(x);
        writeF32(y);
        writeF32(z);
    }
    template <class V> void writeVec3(const V& v) {
        writeVec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    }
    // An entity id in its wire form.
    void writeEntity(std::uint32_t id) { writeU64(entityToWire(id)); }

    // Overwrites four bytes written earlier, for counts known only at the end.
    void patchU32(std::size_t offset, std::uint32_t v) {
        if (offset + sizeof(v) <= bytes_.size())
            std::memcpy(bytes_.data() + offset, &v, sizeof(v));
    }

    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }
    void reserve(std::size_t size) { bytes_.reserve(size); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    template <class T> void writePlain(T v) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &v, sizeof(T));
    }

    std::vector<std::uint8_t> bytes_;
};

} // namespace quorlan::cppproto
