// A scripted stand-in for the engine's side of the engine-call protocol, and a loader for the
// fixture game module. The tests drive the module through its exports and read what it sent.
#pragma once

#include "quorlan/CppProtocol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorlan::test {

struct RpcRecord {
    std::int32_t opcode = 0;
    std::vector<std::uint8_t> bytes;

    cppproto::Reader reader() const { return cppproto::Reader(bytes.data(), bytes.size()); }
    // The records of an opcode 37 batch.
    std::vector<RpcRecord> batchRecords() const;
};

struct LogLine {
    std::int32_t level = 0;
    std::string text;
};

// One engine at a time: HostApi::rpc is a plain function, so it reaches the latest FakeHost.
class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    const cppproto::HostApi* api() const { return &api_; }

    // Answers to opcode 40 by name: generation, index, batchable. A missing name gets no answer.
    std::map<std::string, std::array<std::int32_t, 3>> resolves;
    // Opcode 41: the request after its opcode, and the reply to fill. No handler: no answer.
    std::function<void(cppproto::Reader&, cppproto::Writer&)> onCall;
    // Opcode 35: the request's JSON text, and the reply to fill. No handler: no answer.
    std::function<void(const std::string&, cppproto::Writer&)> onJson;

    std::vector<RpcRecord> requests;
    std::vector<LogLine> logs; // every opcode 1 request, in order

    std::vector<std::int32_t> opcodes() const;
    void clear();

private:
    static std::uint32_t rpc(std::int32_t opcode, const std::uint8_t* request, std::uint32_t length,
                             const std::uint8_t** reply);

    cppproto::HostApi api_;
    // Every answer stays alive until the host goes away, so nested requests cannot overwrite an
    // answer that an outer request still reads.
    std::deque<cppproto::Writer> replies_;
    FakeHost* previous_ = nullptr;
};

// The reply of a successful opcode 41 call carrying `value` as packed bytes.
void writeCallResult(cppproto::Writer& reply, const std::vector<std::uint8_t>& packedValue);

// The fixture module, loaded afresh with dlopen(RTLD_NOW | RTLD_LOCAL) and unloaded at the end.
class FixtureModule {
public:
    explicit FixtureModule(const std::string& path = defaultPath());
    ~FixtureModule();
    FixtureModule(const FixtureModule&) = delete;
    FixtureModule& operator=(const FixtureModule&) = delete;

    static std::string defaultPath();
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // Whether the module exports a symbol of that (mangled) name.
    bool exports(const char* symbol) const;

    // Everything the module logged through its test hook since the last call.
    std::string takeLog();
    // The whole class description document.
    std::string describe(std::string* error = nullptr);

    cppproto::AbiFunction abi = nullptr;
    cppproto::InitFunction init = nullptr;
    cppproto::ClassCountFunction classCount = nullptr;
    cppproto::ClassNameFunction className = nullptr;
    cppproto::ClassEventsFunction classEvents = nullptr;
    cppproto::DescribeFunction describeRaw = nullptr;
    cppproto::CreateFunction create = nullptr;
    cppproto::CallFunction call = nullptr;
    cppproto::CallbackFunction callback = nullptr;
    cppproto::MessageFunction message = nullptr;
    cppproto::SnapshotFunction snapshot = nullptr;
    cppproto::RestoreFunction restore = nullptr;
    cppproto::DestroyFunction destroy = nullptr;
    void (*setFail)(int) = nullptr;

private:
    void* handle_ = nullptr;
    std::string error_;
    const char* (*log_)() = nullptr;
    void (*clearLog_)() = nullptr;
};

} // namespace quorlan::test
