// The channel between the player and the script host, with the host's end played by a forked
// child process over the real shared block.
#include "scripting/HostChannel.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using host::MessageKind;

constexpr int kind(MessageKind k) {
    return static_cast<int>(k);
}

std::atomic<std::uint32_t> nextLink{1};

// A block name no other test or test program uses.
std::string freshBlockName() {
    return host::makeBlockName(static_cast<std::uint32_t>(getpid()), nextLink.fetch_add(1));
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The host's side in a child process. The body's result is the child's exit code, so a check
// that fails inside it shows up as a non-zero exit.
class FakeHost {
public:
    FakeHost(const std::string& blockName, std::function<int(HostEnd&)> body) {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            HostEnd end;
            if (!end.open(blockName, parent)) {
                _exit(90);
            }
            end.announceReady();
            _exit(body(end));
        }
    }
    ~FakeHost() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    // The child's exit code; -1 when it did not exit normally.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Creates the block, starts the fake host and waits for its hand-shake.
struct Link {
    PlayerEnd end;
    std::string name = freshBlockName();
    std::unique_ptr<FakeHost> host;

    explicit Link(std::function<int(HostEnd&)> body) {
        std::string error;
        EXPECT_TRUE(end.create(name, &error)) << error;
        host = std::make_unique<FakeHost>(name, std::move(body));
        EXPECT_TRUE(end.watchPeer(host->pid()));
        while (!end.hostReady() && end.peerAlive()) {
            end.waitHostReady(5ms);
        }
        EXPECT_TRUE(end.hostReady());
        end.unlinkName();
    }
};

TEST(HostChannel, BlockNamesMapToOneSharedMemoryName) {
    EXPECT_EQ(host::makeBlockName(4242, 7), "Local\\QuorlanScripts_4242_7");
    EXPECT_EQ(host::makeBlockName(4294967295u, 0), "Local\\QuorlanScripts_4294967295_0");
    struct Case {
        const char* name;
        std::string block;
        std::string shm;
    };
    const Case cases[] = {
        {"the block name the player makes", "Local\\QuorlanScripts_12_3", "/QuorlanScripts_12_3"},
        {"no prefix", "QuorlanScripts_12_3", "/QuorlanScripts_12_3"},
        {"nothing after the prefix", "Local\\", ""},
        {"a slash would make a path", "Local\\a/b", ""},
        {"too long", "Local\\" + std::string(300, 'x'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::sharedMemoryName(c.block), c.shm) << c.name;
    }
}

TEST(HostChannel, ReplyIsReadLeniently) {
    struct Case {
        const char* name;
        Bytes payload;
        int status;
        std::string text;
        Bytes extra;
    };
    const Case cases[] = {
        {"empty", {}, 0, "", {}},
        {"short status", {1, 2}, 0, "", {1, 2}},
        {"status only", {3, 0, 0, 0}, 3, "", {}},
        {"text and extra", {1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 9, 8}, 1, "hi", {9, 8}},
        {"text count past the end: extra starts after the count",
         {0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'},
         0,
         "",
         {'a', 'b'}},
        {"count itself cut", {2, 0, 0, 0, 1, 0}, 2, "", {1, 0}},
    };
    for (const Case& c : cases) {
        HostReply r = parseReply(c.payload.data(), c.payload.size());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.extra, c.extra) << c.name;
    }
}

TEST(HostChannel, BlockIsPrivateAndItsNameIsTakenOnce) {
    PlayerEnd first;
    const std::string name = freshBlockName();
    std::string error;
    ASSERT_TRUE(first.create(name, &error)) << error;
    PlayerEnd second;
    EXPECT_FALSE(second.create(name, &error));
    EXPECT_FALSE(second.isOpen());
    first.unlinkName();
    // Gone from the name space once unlinked: a host can no longer attach.
    HostEnd late;
    EXPECT_FALSE(late.open(name, getpid(), &error));
}

TEST(HostChannel, MessageWithThreeNestedEngineCallsThenReply) {
    Link link([](HostEnd& end) {
        if (end.waitForTurn() != HostWait::Turn) {
            return 10;
        }
        Bytes message;
        if (end.takeMessage(message) != kind(MessageKind::Describe) || message != bytesOf("go")) {
            return 11;
        }
        std::string collected;
        for (int opcode : {2, 7, 35}) {
            const std::string request = "q" + std::to_string(opcode);
            Bytes answer;
            if (!end.engineCall(opcode, request.data(), request.size(), answer)) {
                return 12;
            }
            collected.append(answer.begin(), answer.end());
            collected += ';';
        }
        end.reply(0, "", collected.data(), collected.size());
        return 0;
    });
    std::vector<int> opcodes;
    EngineCallHandler handler = [&](cppproto::Rpc rpc, cppproto::Reader& in,
                                    cppproto::Writer& out) {
        opcodes.push_back(static_cast<int>(rpc));
        const std::string_view request = in.readBytes(in.remaining());
        out.writeBytes(request.data(), request.size());
        out.writeBytes("!", 1);
    };
    const Bytes go = bytesOf("go");
    HostReply reply;
    ASSERT_EQ(link.end.send(kind(MessageKind::Describe), go.data(), go.size(), handler, 10s, reply),
              SendResult::Replied);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.text, "");
    EXPECT_EQ(std::string(reply.extra.begin(), reply.extra.end()), "q2!;q7!;q35!;");
    EXPECT_EQ(opcodes, (std::vector<int>{2, 7, 35}));
    EXPECT_EQ(link.end.engineCallsServed(), 3u);
    EXPECT_EQ(link.host->wait(), 0);
}

TEST(HostChannel, EmptyMessageTravelsWithLengthZero) {
    Link link([](HostEnd& end) {
        end.waitForTurn();
        Bytes message{1};
        if (end.takeMessage(message) != kind(MessageKind::Quit) || !message.empty()) {
            return 10;
        }
        end.reply(0, "");
        return 0;
    });
    HostReply reply;
    EXPECT_EQ(link.end.send(kind(MessageKind::Quit), nullptr, 0, {}, 10s, reply),
              SendResult::Replied);
    EXPECT_EQ(link.host->wait(), 0);
}

TEST(HostChannel, EngineCallWithoutHandlerGetsAnEmptyReply) {
    Link link([](HostEnd& end) {
        end.waitForTurn();
        Bytes answer{1, 2, 3};
        const std::uint32_t request = 5;
        if (!end.engineCall(6, &request, 4, answer) || !answer.empty()) {
            return 10;
        }
        end.reply(3, "mensaje desconocido");
        return 0;
    });
    HostReply reply;
    EXPECT_EQ(link.end.send(99, nullptr, 0, {}, 10s, reply), SendResult::Replied);
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "mensaje desconocido");
    EXPECT_EQ(link.host->wait(), 0);
}

TEST(HostChannel, DeadHostEndsTheWaitWithinOneSlice) {
    Link link([](HostEnd&) { return 0; });
    // Wait (without a timer) until the child has ended, so the player's wait starts with it dead.
    pollfd p{link.end.peerFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, -1), 1);
    ASSERT_FALSE(link.end.peerAlive());
    HostReply reply;
    EXPECT_EQ(link.end.send(kind(MessageKind::Event), nullptr, 0, {}, 60s, reply),
              SendResult::PeerGone);
    EXPECT_EQ(link.end.slicesWaited(), 1u);
}

TEST(HostChannel, HostDyingMidMessageLeavesItsCrashText) {
    Link link([](HostEnd& end) {
        end.waitForTurn();
        end.setBatchProgress(2);
        end.writeCrashText("acceso no valido en Foo.cpp");
        return 3;
    });
    HostReply reply;
    EXPECT_EQ(link.end.send(kind(MessageKind::EventBatch), nullptr, 0, {}, 60s, reply),
              SendResult::PeerGone);
    EXPECT_EQ(link.end.crashText(), "acceso no valido en Foo.cpp");
    EXPECT_EQ(link.end.batchProgress(), 2);
    EXPECT_EQ(link.host->wait(), 3);
}

TEST(HostChannel, CrashTextWithoutTerminatorStaysInsideItsField) {
    Link link([](HostEnd& end) {
        end.waitForTurn();
        end.writeCrashText(std::string(5000, 'x').c_str());
        return 3;
    });
    HostReply reply;
    link.end.send(kind(MessageKind::Event), nullptr, 0, {}, 60s, reply);
    EXPECT_EQ(link.end.crashText(), std::string(host::kCrashTextBytes - 1, 'x'));
}

// A batch of five events, each running one engine call. The clock moves only inside the handler,
// 40 ms per call, against a 50 ms time-out: the whole batch takes 200 ms.
struct BatchRun {
    SendResult result;
    std::vector<int> progressSeen;
};

BatchRun runSlowBatch(bool reportProgress) {
    Link link([reportProgress](HostEnd& end) {
        end.waitForTurn();
        for (int k = 1; k <= 5; ++k) {
            if (reportProgress) {
                end.setBatchProgress(k);
            }
            Bytes answer;
            if (!end.engineCall(1, nullptr, 0, answer)) {
                return 10;
            }
        }
        end.setBatchProgress(0);
        end.reply(0, "");
        return 0;
    });
    auto now = std::chrono::steady_clock::time_point{};
    link.end.setClock([&now] { return now; });
    BatchRun run;
    EngineCallHandler handler = [&](cppproto::Rpc, cppproto::Reader&, cppproto::Writer&) {
        run.progressSeen.push_back(link.end.batchProgress());
        now += 40ms;
    };
    HostReply reply;
    run.result = link.end.send(kind(MessageKind::EventBatch), nullptr, 0, handler, 50ms, reply);
    return run;
}

TEST(HostChannel, BatchProgressRestartsTheTimeOutForEachEvent) {
    const BatchRun run = runSlowBatch(true);
    EXPECT_EQ(run.result, SendResult::Replied);
    EXPECT_EQ(run.progressSeen, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(HostChannel, WithoutProgressTheSameBatchTimesOut) {
    const BatchRun run = runSlowBatch(false);
    EXPECT_EQ(run.result, SendResult::TimedOut);
    EXPECT_EQ(run.progressSeen.size(), 2u);
}

TEST(HostChannel, PayloadIsCutToTheBlockButAReplyThatDoesNotFitIsRefused) {
    // The largest reply that fits goes through whole; one byte more is refused, never cut.
    Link link([](HostEnd& end) {
        for (std::size_t extraSize : {host::kPayloadBytes - 8, host::kPayloadBytes - 7}) {
            end.waitForTurn();
            Bytes message;
            end.takeMessage(message);
            if (message.size() != host::kPayloadBytes) {
                return 10;
            }
            const Bytes extra(extraSize, 7);
            end.reply(0, "", extra.data(), extra.size());
        }
        return 0;
    });
    const Bytes big(host::kPayloadBytes + 100, 1);
    HostReply reply;
    ASSERT_EQ(link.end.send(1, big.data(), big.size(), {}, 10s, reply), SendResult::Replied);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.extra.size(), host::kPayloadBytes - 8);
    ASSERT_EQ(link.end.send(1, big.data(), big.size(), {}, 10s, reply), SendResult::Replied);
    EXPECT_EQ(reply.status, 3);
    EXPECT_EQ(reply.text, "respuesta demasiado grande");
    EXPECT_TRUE(reply.extra.empty());
    EXPECT_EQ(link.host->wait(), 0);
}

} // namespace
} // namespace quorlan::scripting
