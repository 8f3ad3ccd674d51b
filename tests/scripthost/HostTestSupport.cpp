#include "tests/scripthost/HostTestSupport.h"

#include "scripting/ScriptHostBlock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

extern char** environ;

namespace quorlan::test {
namespace {

std::atomic<std::uint32_t> gNextBlock{100000};

} // namespace

int fixtureLine(const std::string& marker) {
    std::ifstream in(QUORLAN_HOST_FIXTURE_SOURCE);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find(marker) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

HostProcess::HostProcess(pid_t playerPid) {
    const std::string name =
        host::makeBlockName(static_cast<std::uint32_t>(getpid()), gNextBlock.fetch_add(1));
    if (!end_.create(name)) {
        return;
    }
    std::string program = QUORLAN_SCRIPT_HOST;
    std::string pidText = std::to_string(playerPid != 0 ? playerPid : getpid());
    std::string blockName = name;
    char* argv[] = {program.data(), blockName.data(), pidText.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        return;
    }
    end_.watchPeer(pid_);
    while (!end_.hostReady() && end_.peerAlive()) {
        end_.waitHostReady(std::chrono::milliseconds(5));
    }
    ready_ = end_.hostReady();
    end_.unlinkName();
}

HostProcess::~HostProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        wait();
    }
}

scripting::SendResult HostProcess::send(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                                        scripting::HostReply& reply) {
    scripting::EngineCallHandler handler = [this](cppproto::Rpc opcode, cppproto::Reader& in,
                                                  cppproto::Writer&) {
        SeenCall call;
        call.opcode = static_cast<std::int32_t>(opcode);
        if (opcode == cppproto::Rpc::Log) {
            call.level = in.readI32();
            call.text = in.readStr();
        }
        call.batchProgress = end_.batchProgress();
        calls_.push_back(call);
    };
    return end_.send(kind, payload.data(), payload.size(), handler, std::chrono::seconds(60),
                     reply);
}

scripting::HostReply HostProcess::load(const std::string& module) {
    cppproto::Writer w;
    w.writeStr(module);
    w.writeU32(77);
    scripting::HostReply reply;
    send(static_cast<std::int32_t>(host::MessageKind::Load), w.bytes(), reply);
    return reply;
}

scripting::HostReply HostProcess::create(std::uint32_t id, const std::string& className,
                                         const std::string& properties) {
    cppproto::Writer w;
    w.writeU32(id);
    w.writeStr(className);
    w.writeU64(id + 1000);
    w.writeStr(properties);
    scripting::HostReply reply;
    send(static_cast<std::int32_t>(host::MessageKind::Create), w.bytes(), reply);
    return reply;
}

scripting::HostReply HostProcess::event(std::uint32_t id, std::int32_t number) {
    cppproto::Writer w;
    w.writeU32(id);
    w.writeI32(number);
    cppproto::EventArgs args{};
    args.frameCount = 5;
    w.writeBytes(&args, sizeof(args));
    scripting::HostReply reply;
    send(static_cast<std::int32_t>(host::MessageKind::Event), w.bytes(), reply);
    return reply;
}

int HostProcess::wait() {
    if (!reaped_ && pid_ > 0) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return status_;
}

} // namespace quorlan::test
