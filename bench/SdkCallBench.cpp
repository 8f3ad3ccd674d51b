// Cost of the module side of engine calls: an answered call whose name is already resolved, a
// batched property set, and an empty update delivered through quorlan_call. The engine is a
// stand-in that answers at once, so the figures are the module's own overhead.
#include "quorlan/Script.h"

#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
void quorlan_init(const quorlan::cppproto::HostApi* host, std::uint64_t userValue);
void* quorlan_create(const char* className, std::uint64_t entity, const char* propertiesJson,
                     char* err, std::int32_t errCapacity);
std::int32_t quorlan_call(void* instance, std::int32_t event,
                          const quorlan::cppproto::EventArgs* args, char* err,
                          std::int32_t errCapacity);
void quorlan_destroy(void* instance);
}

namespace {

using quorlan::cppproto::Rpc;

// Resolves every name to generation 1, index 0, not batchable; answers a call with the number 1.
std::uint32_t engine(std::int32_t opcode, const std::uint8_t*, std::uint32_t,
                     const std::uint8_t** reply) {
    static const std::uint8_t kResolved[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const std::uint8_t kAnswer[13] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    switch (static_cast<Rpc>(opcode)) {
    case Rpc::Resolve:
        *reply = kResolved;
        return sizeof(kResolved);
    case Rpc::Call:
        *reply = kAnswer;
        return sizeof(kAnswer);
    default:
        return 0;
    }
}

const quorlan::cppproto::HostApi kHost{2, &engine};

class Idle : public quorlan::Script {
public:
    void update(float) override {}
};
QUORLAN_SCRIPT(Idle);

void answeredCall(benchmark::State& state) {
    quorlan_init(&kHost, 0);
    const quorlan::Value args[] = {quorlan::Value(2), quorlan::Value("pies")};
    for (auto _ : state) {
        quorlan::Value v = quorlan::detail::callApi(quorlan::detail::Access::Call,
                                                    "Physics.raycast", nullptr, args, 2);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(answeredCall);

void batchedSet(benchmark::State& state) {
    quorlan_init(&kHost, 0);
    const quorlan::Value self(quorlan::Entity{7});
    const quorlan::Value volume(0.5);
    for (auto _ : state)
        quorlan::detail::callApi(quorlan::detail::Access::Set, "volume", &self, &volume, 1);
    quorlan::detail::flushBatch();
}
BENCHMARK(batchedSet);

void emptyUpdate(benchmark::State& state) {
    quorlan_init(&kHost, 0);
    char err[64];
    void* instance = quorlan_create("Idle", 1, nullptr, err, sizeof(err));
    quorlan::cppproto::EventArgs args;
    args.deltaTime = 1.0f / 60;
    for (auto _ : state)
        benchmark::DoNotOptimize(quorlan_call(instance, 2, &args, err, sizeof(err)));
    quorlan_destroy(instance);
}
BENCHMARK(emptyUpdate);

} // namespace
