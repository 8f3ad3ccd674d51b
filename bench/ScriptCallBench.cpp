// Cost of the engine side of script calls: a native function called through the binary
// dispatcher by its resolved index (with a reply, batched, and as a member of an entity), by name
// through the table, and directly (the floor); and the throughput of the binary value form.
#include "scripting/Api.h"

#include <benchmark/benchmark.h>

namespace {

using quorlan::cppproto::Reader;
using quorlan::cppproto::Writer;
using quorlan::scripting::Api;
using quorlan::scripting::api::Call;
using quorlan::scripting::api::Value;

Value add(const Call& call) {
    return Value(call.number(0) + call.number(1));
}

struct Table {
    Api api;
    std::int32_t index = 0;
    std::int32_t memberIndex = 0;

    Table() {
        api.add("Math.add", add, {"(a, b)", "Suma", "numero"});
        api.addMember("Entity", "add", add, {"(a, b)", "Suma", "numero"});
        index = resolve("Math.add");
        memberIndex = resolve(":add");
    }

    std::int32_t resolve(std::string_view name) {
        Writer request;
        request.writeStr(name);
        Writer reply;
        api.send(Api::SendMode::Resolve, request.bytes(), reply);
        Reader in(reply.data(), reply.size());
        in.readI32();
        return in.readI32();
    }

    std::vector<std::uint8_t> request(std::int32_t at, const Value& self) {
        Writer out;
        out.writeU32(api.generation());
        out.writeU32(static_cast<std::uint32_t>(at));
        out.writeU32(0);
        api.writeValue(out, self, 0);
        out.writeU32(2);
        api.writeValue(out, Value(1.5), 0);
        api.writeValue(out, Value(2.5), 0);
        return out.bytes();
    }
};

void callWithReply(benchmark::State& state) {
    Table t;
    const auto request = t.request(t.index, Value());
    Writer reply;
    for (auto _ : state) {
        reply.clear();
        benchmark::DoNotOptimize(t.api.send(Api::SendMode::Call, request, reply));
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(callWithReply);

void batchedCall(benchmark::State& state) {
    Table t;
    const auto request = t.request(t.index, Value());
    Writer reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.api.send(Api::SendMode::Batch, request, reply));
    }
}
BENCHMARK(batchedCall);

void memberCallOnEntity(benchmark::State& state) {
    Table t;
    const auto request = t.request(t.memberIndex, Value::makeEntity(7));
    Writer reply;
    for (auto _ : state) {
        reply.clear();
        benchmark::DoNotOptimize(t.api.send(Api::SendMode::Call, request, reply));
    }
}
BENCHMARK(memberCallOnEntity);

void callByName(benchmark::State& state) {
    Table t;
    const std::vector<Value> args{Value(1.5), Value(2.5)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.api.callFunction("Math.add", args, Value::nil()));
    }
}
BENCHMARK(callByName);

// The floor: the native function called straight through its stored function object.
void directCall(benchmark::State& state) {
    const Api::Native native = add;
    const std::vector<Value> args{Value(1.5), Value(2.5)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(native(Call{Value::nil(), args}));
    }
}
BENCHMARK(directCall);

// A value shaped like the game's traffic: an object of texts, numbers and vectors with a list.
Value sampleValue() {
    Value v = Value::makeObject();
    v.set("nombre", Value("Explorador del bosque"));
    v.set("vida", Value(87.5));
    v.set("posicion", Value(quorlan::core::Vec3{12.5f, 3, -40}));
    v.set("rotacion", Value(quorlan::core::Quat{0, 0.707f, 0, 0.707f}));
    v.set("objetivo", Value::makeEntity(0x00300012));
    Value::List items;
    for (int i = 0; i < 64; ++i) {
        Value item = Value::makeObject();
        item.set("id", Value(i));
        item.set("cantidad", Value(i * 3));
        item.set("tipo", Value("madera"));
        items.push_back(std::move(item));
    }
    v.set("inventario", Value::makeList(std::move(items)));
    return v;
}

void encodeValue(benchmark::State& state) {
    Api api;
    const Value value = sampleValue();
    Writer out;
    for (auto _ : state) {
        out.clear();
        api.writeValue(out, value, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(encodeValue);

void decodeValue(benchmark::State& state) {
    Api api;
    Writer bytes;
    api.writeValue(bytes, sampleValue(), 0);
    for (auto _ : state) {
        Reader in(bytes.data(), bytes.size());
        bool malformed = false;
        benchmark::DoNotOptimize(api.readValue(in, 0, malformed));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(decodeValue);

} // namespace
