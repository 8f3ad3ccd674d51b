// The player's end of the script host channel against a host that writes anything: a thread plays
// the host over the real shared block, taking its turns from the input. Each turn is one byte of
// choice (0 an engine call, 1 the reply, 2 a raw kind taken from the input), a raw length word
// and up to 255 payload bytes. The player must read only inside the block and always finish.
// Fuzz areas: scripting
#include "scripting/HostChannel.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using quorlan::host::ScriptHostBlock;
namespace host = quorlan::host;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::int32_t word() {
        std::int32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::int32_t>(byte()) << (8 * i);
        }
        return v;
    }
};

void wake(ScriptHostBlock& b) {
    b.state.store(host::kStatePlayerTurn, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<int*>(&b.state), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void playHost(ScriptHostBlock& b, Input in, std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_acquire)) {
        if (b.state.load(std::memory_order_acquire) != host::kStateHostTurn) {
            std::this_thread::yield();
            continue;
        }
        const std::uint8_t choice = in.at < in.size ? in.byte() % 3 : 1;
        std::int32_t type = choice == 0   ? static_cast<std::int32_t>(host::MessageKind::EngineCall)
                            : choice == 1 ? static_cast<std::int32_t>(host::MessageKind::Reply)
                                          : in.word();
        if (choice == 2 && (type == static_cast<std::int32_t>(host::MessageKind::EngineCall) ||
                            type == static_cast<std::int32_t>(host::MessageKind::Reply))) {
            type = 150; // a kind the player does not answer
        }
        const std::int32_t length = in.word();
        const std::uint8_t count = in.byte();
        for (std::uint8_t i = 0; i < count; ++i) {
            b.payload[i] = in.byte();
        }
        b.type = type;
        b.length = length;
        wake(b);
        if (choice == 1) {
            return;
        }
        if (choice == 2) {
            // The player ignores other kinds and keeps waiting: answer right after.
            b.type = static_cast<std::int32_t>(host::MessageKind::Reply);
            b.length = length;
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::uint32_t link = 0;
    const std::string name = host::makeBlockName(static_cast<std::uint32_t>(getpid()), ++link);
    quorlan::scripting::PlayerEnd player;
    if (!player.create(name, nullptr)) {
        return 0;
    }
    // A second view of the block, as the host would have it.
    const int fd = shm_open(host::sharedMemoryName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    player.unlinkName();
    if (fd < 0) {
        return 0;
    }
    void* view = mmap(nullptr, sizeof(ScriptHostBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) {
        return 0;
    }
    auto& block = *static_cast<ScriptHostBlock*>(view);
    player.watchPeer(getpid());

    std::atomic<bool> stop{false};
    std::thread hostThread(playHost, std::ref(block), Input{data, size}, std::ref(stop));
    quorlan::scripting::EngineCallHandler handler = [](quorlan::cppproto::Rpc rpc,
                                                       quorlan::cppproto::Reader& in,
                                                       quorlan::cppproto::Writer& out) {
        // Read the request the way the engine's calls do: numbers, texts, vectors.
        const auto op = static_cast<std::int32_t>(rpc);
        while (in.ok && !in.atEnd()) {
            switch (op & 3) {
            case 0:
                out.writeU32(in.readU32());
                break;
            case 1:
                out.writeStr(in.readStrView());
                break;
            case 2:
                out.writeVec3(in.readVec3());
                break;
            default:
                out.writeU64(in.readU64());
                break;
            }
        }
    };
    quorlan::scripting::HostReply reply;
    player.send(4, data, size, handler, std::chrono::seconds(5), reply);
    stop.store(true, std::memory_order_release);
    hostThread.join();
    (void)player.crashText();
    munmap(view, sizeof(ScriptHostBlock));
    return 0;
}
