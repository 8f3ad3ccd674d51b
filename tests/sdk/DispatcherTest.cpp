// The request batch and direct senders of the engine-call dispatcher, linked straight into the
// test program and attached to a scripted engine.
#include "FakeHost.h"

#include "quorlan/Script.h"

#include <gtest/gtest.h>

#include <thread>

extern "C" void quorlan_init(const quorlan::cppproto::HostApi* host, std::uint64_t userValue);

namespace quorlan::test {
namespace {

constexpr std::int32_t kBatch = static_cast<std::int32_t>(cppproto::Rpc::Batch);
constexpr std::int32_t kSetName = static_cast<std::int32_t>(cppproto::Rpc::SetName);

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        quorlan_init(host.api(), 0);
        detail::flushBatch();
        host.clear();
    }
    void TearDown() override {
        detail::flushBatch();
        quorlan_init(nullptr, 0);
    }

    void queue(std::size_t payload) {
        const std::vector<std::uint8_t> bytes(payload, 0x5A);
        detail::queueBatched(kSetName, bytes.data(), bytes.size());
    }

    FakeHost host;
};

TEST_F(DispatcherTest, BatchGoesOutOnceItHoldsMoreThanOneMebibyte) {
    struct Case {
        const char* name;
        std::size_t payload; // one record: 8 header bytes and the payload
        bool sentAtOnce;
    };
    const Case cases[] = {
        {"exactly 1 MiB waits", 1048576 - 8, false},
        {"one byte more goes", 1048576 - 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clear();
        queue(c.payload);
        EXPECT_EQ(host.requests.size(), c.sentAtOnce ? 1u : 0u);
        detail::flushBatch();
        ASSERT_EQ(host.opcodes(), (std::vector<std::int32_t>{kBatch}));
        const std::vector<RpcRecord> records = host.requests[0].batchRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].opcode, kSetName);
        EXPECT_EQ(records[0].bytes.size(), c.payload);
    }
}

TEST_F(DispatcherTest, RecordsKeepTheirOrderAndAnsweredRequestsFlushFirst) {
    queue(1);
    queue(2);
    const std::uint8_t request[] = {1, 0, 0, 0, 0, 0, 0, 0};
    detail::sendRpc(static_cast<std::int32_t>(cppproto::Rpc::IsValid), request, sizeof(request));
    ASSERT_EQ(host.opcodes(), (std::vector<std::int32_t>{kBatch, 6}));
    const std::vector<RpcRecord> records = host.requests[0].batchRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes.size(), 1u);
    EXPECT_EQ(records[1].bytes.size(), 2u);
    host.clear();
    detail::flushBatch();
    EXPECT_TRUE(host.requests.empty()) << "nothing left to send";
}

TEST_F(DispatcherTest, OtherThreadsNeitherQueueNorFlush) {
    queue(3);
    std::thread worker([this] {
        queue(4);
        detail::flushBatch();
    });
    worker.join();
    EXPECT_TRUE(host.requests.empty());
    detail::flushBatch();
    ASSERT_EQ(host.opcodes(), (std::vector<std::int32_t>{1, kBatch}));
    EXPECT_EQ(host.logs[0].text.rfind("Entity (nombre) llamado desde otro hilo: ", 0), 0u);
    EXPECT_EQ(host.requests[1].batchRecords().size(), 1u);
}

TEST_F(DispatcherTest, ARequestLargerThanTheChannelIsRefused) {
    const std::vector<std::uint8_t> huge(cppproto::kMaxRequestBytes + 1, 1);
    const cppproto::Reader reply = detail::sendRpc(
        static_cast<std::int32_t>(cppproto::Rpc::JsonRequest), huge.data(), huge.size());
    EXPECT_EQ(reply.remaining(), 0u);
    EXPECT_EQ(host.opcodes(), (std::vector<std::int32_t>{1}));
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].text, "Api: peticion de 4194301 bytes, mas de los 4194300 que caben en "
                                 "el canal de scripts: no se envio");

    host.clear();
    const std::vector<std::uint8_t> fits(cppproto::kMaxRequestBytes, 1);
    detail::sendRpc(static_cast<std::int32_t>(cppproto::Rpc::JsonRequest), fits.data(),
                    fits.size());
    EXPECT_EQ(host.opcodes(), (std::vector<std::int32_t>{35}));
}

TEST_F(DispatcherTest, LogErrorSendsLevelTwo) {
    detail::logError("algo fallo");
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].level, 2);
    EXPECT_EQ(host.logs[0].text, "algo fallo");
}

TEST_F(DispatcherTest, PostedJsonCallsGoInTheBatch) {
    detail::postJson("Audio.play", {Value("pasos"), Value(0.5)});
    EXPECT_TRUE(host.requests.empty());
    detail::flushBatch();
    ASSERT_EQ(host.opcodes(), (std::vector<std::int32_t>{kBatch}));
    const std::vector<RpcRecord> records = host.requests[0].batchRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].opcode, static_cast<std::int32_t>(cppproto::Rpc::JsonPost));
    cppproto::Reader r = records[0].reader();
    EXPECT_EQ(r.readStr(), R"({"op":"call","fn":"Audio.play","args":["pasos",0.5]})");
}

TEST_F(DispatcherTest, OffThreadJsonRequestsAreReportedByTheirName) {
    std::thread worker([] {
        detail::requestJson(Value::fromJson(R"({"op":"get","key":"volume"})"));
        detail::postJson("Audio.play", {});
    });
    worker.join();
    detail::flushBatch();
    ASSERT_EQ(host.logs.size(), 2u);
    EXPECT_EQ(host.logs[0].text.rfind("Api (volume) llamado desde otro hilo: ", 0), 0u);
    EXPECT_EQ(host.logs[1].text.rfind("Audio.play llamado desde otro hilo: ", 0), 0u);
    EXPECT_EQ(host.requests.size(), 2u) << "only the two warnings";
}

TEST_F(DispatcherTest, ConsoleVariablesDeclaredOnceAttachedGoOutAtOnce) {
    const CVar<int> late("t.Tarde", 4, "tarde", 2);
    ASSERT_EQ(host.opcodes(),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(cppproto::Rpc::RegisterCVar)}));
    cppproto::Reader r = host.requests[0].reader();
    EXPECT_EQ(r.readStr(), "t.Tarde");
    EXPECT_EQ(r.readI32(), 1);
    EXPECT_EQ(r.readStr(), "4");
    EXPECT_EQ(r.readStr(), "tarde");
    EXPECT_EQ(r.readI32(), 2);
    EXPECT_TRUE(detail::pendingCVars().empty());
}

std::uint32_t lyingRpc(std::int32_t, const std::uint8_t*, std::uint32_t,
                       const std::uint8_t** reply) {
    *reply = nullptr;
    return 100; // a length without bytes is no answer
}

TEST_F(DispatcherTest, ANullReplyIsAnEmptyAnswer) {
    const cppproto::HostApi lying{2, &lyingRpc};
    quorlan_init(&lying, 0);
    const cppproto::Reader reply =
        detail::sendRpc(static_cast<std::int32_t>(cppproto::Rpc::GetMouse), nullptr, 0);
    EXPECT_EQ(reply.remaining(), 0u);
    const Value v = detail::callApi(detail::Access::Get, "Time.time", nullptr, nullptr, 0);
    EXPECT_EQ(v.kind, Value::Kind::Nil);
    quorlan_init(host.api(), 0);
}

} // namespace
} // namespace quorlan::test
