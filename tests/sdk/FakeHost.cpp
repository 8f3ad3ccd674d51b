#include "FakeHost.h"

#include <dlfcn.h>

namespace quorlan::test {

namespace {
FakeHost* gCurrent = nullptr;
}

std::vector<RpcRecord> RpcRecord::batchRecords() const {
    std::vector<RpcRecord> records;
    cppproto::Reader r = reader();
    const std::uint32_t count = r.readU32();
    for (std::uint32_t i = 0; i < count && r.ok; ++i) {
        RpcRecord record;
        record.opcode = r.readI32();
        const std::string_view bytes = r.readBytes(r.readU32());
        record.bytes.assign(bytes.begin(), bytes.end());
        if (r.ok)
            records.push_back(std::move(record));
    }
    return records;
}

FakeHost::FakeHost() : previous_(gCurrent) {
    api_.abi = 2;
    api_.rpc = &FakeHost::rpc;
    gCurrent = this;
}

FakeHost::~FakeHost() {
    gCurrent = previous_;
}

std::vector<std::int32_t> FakeHost::opcodes() const {
    std::vector<std::int32_t> result;
    for (const RpcRecord& r : requests)
        result.push_back(r.opcode);
    return result;
}

void FakeHost::clear() {
    requests.clear();
    logs.clear();
}

std::uint32_t FakeHost::rpc(std::int32_t opcode, const std::uint8_t* request, std::uint32_t length,
                            const std::uint8_t** reply) {
    FakeHost& self = *gCurrent;
    self.requests.push_back({opcode, std::vector<std::uint8_t>(request, request + length)});
    cppproto::Writer& out = self.replies_.emplace_back();
    cppproto::Reader in(request, length);
    switch (static_cast<cppproto::Rpc>(opcode)) {
    case cppproto::Rpc::Log: {
        LogLine line;
        line.level = in.readI32();
        line.text = in.readStr();
        self.logs.push_back(std::move(line));
        break;
    }
    case cppproto::Rpc::Resolve: {
        const auto it = self.resolves.find(in.readStr());
        if (it != self.resolves.end())
            for (const std::int32_t v : it->second)
                out.writeI32(v);
        break;
    }
    case cppproto::Rpc::Call:
        if (self.onCall)
            self.onCall(in, out);
        break;
    case cppproto::Rpc::JsonRequest:
        if (self.onJson)
            self.onJson(in.readStr(), out);
        break;
    default:
        break;
    }
    *reply = out.empty() ? nullptr : out.data();
    return static_cast<std::uint32_t>(out.size());
}

void writeCallResult(cppproto::Writer& reply, const std::vector<std::uint8_t>& packedValue) {
    reply.writeI32(0);
    reply.writeBytes(packedValue.data(), packedValue.size());
}

std::string FixtureModule::defaultPath() {
    return QUORLAN_SDK_FIXTURE_MODULE;
}

FixtureModule::FixtureModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    auto bind = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle_, name));
        if (!fn)
            error_ += std::string("missing ") + name + "; ";
    };
    bind(abi, "quorlan_abi");
    bind(init, "quorlan_init");
    bind(classCount, "quorlan_class_count");
    bind(className, "quorlan_class_name");
    bind(classEvents, "quorlan_class_events");
    bind(describeRaw, "quorlan_describe");
    bind(create, "quorlan_create");
    bind(call, "quorlan_call");
    bind(callback, "quorlan_callback");
    bind(message, "quorlan_message");
    bind(snapshot, "quorlan_snapshot");
    bind(restore, "quorlan_restore");
    bind(destroy, "quorlan_destroy");
    bind(setFail, "fixture_set_fail");
    bind(log_, "fixture_log");
    bind(clearLog_, "fixture_clear_log");
}

FixtureModule::~FixtureModule() {
    if (handle_)
        dlclose(handle_);
}

bool FixtureModule::exports(const char* symbol) const {
    return handle_ && dlsym(handle_, symbol) != nullptr;
}

std::string FixtureModule::takeLog() {
    std::string log = log_();
    clearLog_();
    return log;
}

std::string FixtureModule::describe(std::string* error) {
    char err[256] = "";
    const std::int32_t size = describeRaw(nullptr, 0, err, sizeof(err));
    std::string doc(static_cast<std::size_t>(size), '\0');
    describeRaw(doc.data(), size, err, sizeof(err));
    doc.resize(static_cast<std::size_t>(size) - 1);
    if (error)
        *error = err;
    return doc;
}

} // namespace quorlan::test
