// The binary request dispatcher, driven the way the game module drives it: resolve a name once
// (request 40), then call by index with a reply (41) or in a batch (42).
#include "scripting/Api.h"

#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorlan::scripting::test {
namespace {

constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kGet = 1;
constexpr std::uint32_t kSet = 2;

const Bytes kTwelveZeros(12, 0);

// A table with the shapes of entries the dispatcher tells apart.
void fill(Api& api, std::vector<std::string>* log = nullptr) {
    api.add("Scene.count", [](const api::Call&) { return Value(5); }, {"()", "Cuenta", "numero"});
    api.add("Debug.mark",
            [log](const api::Call& call) {
                if (log) {
                    log->push_back("mark " + describe(call.arg(0)));
                }
                return Value(5); // its Doc promises nothing
            },
            {"(texto)", "Marca", ""});
    api.add("Debug.quiet", [](const api::Call&) { return Value(); }, {"...", "", ""});
    api.add("Debug.undocumented", [](const api::Call&) { return Value(); }, {});
    api.add("Debug.fail", [](const api::Call&) -> Value { throw api::Error("algo fallo"); },
            {"()", "Falla", ""});
    api.add("Debug.failNamed",
            [](const api::Call&) -> Value { throw api::Error("Debug.failNamed: sin datos"); }, {});
    api.add("Debug.throwStd",
            [](const api::Call&) -> Value { throw std::runtime_error("fuera de rango"); }, {});
    api.add("Debug.args", [](const api::Call& call) { return Value::makeList(call.args); },
            {"...", "", "lista"});
    api.addMember("Entity", "name",
                  [](const api::Call& call) { return Value("entidad " + call.self.toString()); },
                  {"()", "Nombre", "texto"});
    api.addMember("Mesh", "name", [](const api::Call&) { return Value("malla"); },
                  {"()", "Nombre", "texto"});
    api.addTypedMember(
        "Graphics", "fog", [](const api::Call&) { return Value(0.5); }, nullptr,
        {"", "Niebla", "numero"}, false);
    api.addTypedMember(
        "Graphics", "sky", [](const api::Call&) { return Value("azul"); },
        [log](const api::Call& call) {
            if (log) {
                log->push_back("sky " + std::to_string(call.args.size()) + " " +
                               describe(call.arg(0)));
            }
            return Value();
        },
        {"", "Cielo", "texto"}, false);
}

TEST(ApiSendTest, ResolveThenCallThenANewTableThenABatch) {
    std::vector<std::string> log;
    auto first = std::make_unique<Api>();
    fill(*first, &log);
    FakeModule module(*first);

    const Resolved count = module.resolve("Scene.count");
    EXPECT_EQ(count.generation, static_cast<std::int32_t>(first->generation()));
    EXPECT_EQ(count.index, 0);
    EXPECT_EQ(count.batchable, 0);
    const CallReply answer = module.call(count, kCall);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(describe(answer.value), "n:5");

    // The scripts restart: a new table with a new generation.
    Api second;
    fill(second, &log);
    module.connect(second);
    first.reset();
    const CallReply stale = module.call(count, kCall);
    EXPECT_EQ(stale.status, 2);
    EXPECT_EQ(stale.bytes, 4u);
    const Resolved again = module.resolve("Scene.count");
    EXPECT_EQ(again.generation, static_cast<std::int32_t>(second.generation()));
    EXPECT_EQ(describe(module.call(again, kCall).value), "n:5");

    const Resolved mark = module.resolve("Debug.mark");
    EXPECT_EQ(mark.batchable, 1);
    EXPECT_EQ(module.batch(mark, kCall, Value(), {Value("a")}),
              "Api: Debug.mark devolvio un valor pero va en lote (su Doc no dice que devuelva "
              "nada): anade lo que devuelve a su api::Doc");
    EXPECT_EQ(module.batch(mark, kCall, Value(), {Value("b")}), "");
    EXPECT_EQ(module.batch(count, kCall),
              "Api: llamada en lote de otra sesion de scripts (se ignora)");
    EXPECT_EQ(log, (std::vector<std::string>{"mark 'a'", "mark 'b'"}));
}

TEST(ApiSendTest, ResolveReplies) {
    Api api;
    fill(api);
    FakeModule module(api);
    struct Case {
        const char* name;
        const char* requested;
        std::int32_t batchable;
    };
    const Case cases[] = {
        {"function without result", "Debug.mark", 1},
        {"description alone is enough", "Debug.quiet", 1},
        {"function with a result", "Scene.count", 0},
        {"function without Doc texts", "Debug.undocumented", 0},
        {"property", "Graphics.fog", 0},
        {"member whose type comes with each call", ":name", 0},
        {"member with its type", "Entity:name", 0},
        {"unknown name still resolves", "No.existe", 0},
    };
    std::int32_t index = 0;
    for (const Case& c : cases) {
        const Resolved r = module.resolve(c.requested);
        EXPECT_EQ(r.replyBytes, 12u) << c.name;
        EXPECT_EQ(r.generation, static_cast<std::int32_t>(api.generation())) << c.name;
        EXPECT_EQ(r.index, index++) << c.name;
        EXPECT_EQ(r.batchable, c.batchable) << c.name;
    }
    EXPECT_EQ(module.resolve("Debug.mark").index, 0); // the same name, the same index
    EXPECT_EQ(api.resolvedNames()[5].name, "name");
    EXPECT_TRUE(api.resolvedNames()[5].member);

    struct Broken {
        const char* name;
        Bytes payload;
    };
    const Broken broken[] = {
        {"empty name", u32(0)},
        {"no length", hex("05 00")},
        {"length beyond the payload", concat({u32(9), hex("41 42")})},
    };
    for (const Broken& b : broken) {
        const Resolved r = module.resolveRaw(b.payload);
        EXPECT_EQ(r.replyBytes, 12u) << b.name;
        EXPECT_EQ(r.generation, 0) << b.name;
        EXPECT_EQ(r.index, 0) << b.name;
    }
}

TEST(ApiSendTest, ResolvedNamesStopAt65536) {
    Api api;
    FakeModule module(api);
    for (int i = 0; i < 65536; ++i) {
        ASSERT_NE(module.resolve("n" + std::to_string(i)).generation, 0) << i;
    }
    EXPECT_EQ(module.resolve("otro").generation, 0);
    const Resolved known = module.resolve("n65535");
    EXPECT_EQ(known.generation, static_cast<std::int32_t>(api.generation()));
    EXPECT_EQ(known.index, 65535);
}

TEST(ApiSendTest, FailuresOfCalls) {
    std::vector<std::string> log;
    Api api;
    fill(api, &log);
    FakeModule module(api);
    const Resolved mark = module.resolve("Debug.mark");
    const Resolved fog = module.resolve("Graphics.fog");
    const Resolved name = module.resolve(":name");
    const Resolved entityName = module.resolve("Entity:name");
    const Resolved unknown = module.resolve("No.existe");
    const Resolved fail = module.resolve("Debug.fail");
    const Resolved failNamed = module.resolve("Debug.failNamed");
    const Resolved throwStd = module.resolve("Debug.throwStd");
    const auto gen = static_cast<std::int32_t>(api.generation());
    const Value entity = Value::makeEntity(4);
    struct Case {
        const char* name;
        Bytes request;
        const char* message; // the text of a mode 1 error; mode 2 returns it behind "Api::send: "
    };
    const Case cases[] = {
        {"a property called", module.request(gen, fog.index, kCall, {}, {}),
         "Graphics.fog no es una funcion"},
        {"a function read", module.request(gen, mark.index, kGet, {}, {}),
         "Debug.mark no es una propiedad"},
        {"a function written", module.request(gen, mark.index, kSet, {}, {}),
         "Debug.mark no es una propiedad"},
        {"a read-only property written", module.request(gen, fog.index, kSet, {}, {Value(1)}),
         "Graphics.fog es de solo lectura"},
        {"member with nil self", module.request(gen, name.index, kCall, {}, {}),
         "name: el objeto ya no existe"},
        {"member with the null entity",
         module.request(gen, entityName.index, kCall, Value::makeEntity(0xFFFFFFFF), {}),
         "Entity:name: el objeto ya no existe"},
        {"member with a number self", module.request(gen, name.index, kCall, Value(3), {}),
         "name: el objeto no es del motor"},
        {"unknown name goes by name", module.request(gen, unknown.index, kCall, {}, {}),
         "no existe No.existe"},
        {"native error gets the name in front", module.request(gen, fail.index, kCall, {}, {}),
         "Debug.fail: algo fallo"},
        {"native error that names itself", module.request(gen, failNamed.index, kCall, {}, {}),
         "Debug.failNamed: sin datos"},
        {"standard exception", module.request(gen, throwStd.index, kCall, {}, {}),
         "Debug.throwStd: fuera de rango"},
        {"argument count beyond the bytes",
         concat({u32(gen), u32(mark.index), u32(kCall), hex("00"), u32(3), hex("00 00")}),
         "Debug.mark: peticion binaria rota"},
        {"second argument cut short",
         concat({u32(gen), u32(mark.index), u32(kCall), hex("00"), u32(2), hex("00 03 00 00")}),
         "Debug.mark: peticion binaria rota"},
        {"self with a bad tag", concat({u32(gen), u32(mark.index), u32(kCall), hex("0D"), u32(0)}),
         "Debug.mark: peticion binaria rota"},
        {"no argument count", concat({u32(gen), u32(mark.index), u32(kCall), hex("00")}),
         "Debug.mark: peticion binaria rota"},
    };
    for (const Case& c : cases) {
        const CallReply reply = module.callRaw(c.request);
        EXPECT_EQ(reply.status, 1) << c.name;
        EXPECT_EQ(reply.error, c.message) << c.name;
        EXPECT_EQ(module.batchRaw(c.request), std::string("Api::send: ") + c.message) << c.name;
    }
    EXPECT_TRUE(log.empty()); // no broken request reached the native
}

TEST(ApiSendTest, BrokenHeadersAndStaleCalls) {
    Api api;
    fill(api);
    FakeModule module(api);
    const Resolved mark = module.resolve("Debug.mark");
    const auto gen = static_cast<std::int32_t>(api.generation());
    struct Case {
        const char* name;
        Bytes request;
        std::int32_t status;
        const char* error; // mode 1
        const char* batch; // mode 2
    };
    const Case cases[] = {
        {"header cut short", concat({u32(gen), u32(0)}), 1, "peticion binaria rota",
         "Api: peticion binaria rota"},
        {"access 3", module.request(gen, mark.index, 3, {}, {}), 1, "peticion binaria rota",
         "Api: peticion binaria rota"},
        {"generation 0", module.request(0, mark.index, kCall, {}, {}), 2, "",
         "Api: llamada en lote de otra sesion de scripts (se ignora)"},
        {"index beyond the names", module.request(gen, 7, kCall, {}, {}), 2, "",
         "Api: llamada en lote de otra sesion de scripts (se ignora)"},
    };
    for (const Case& c : cases) {
        const CallReply reply = module.callRaw(c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error, c.error) << c.name;
        EXPECT_EQ(module.batchRaw(c.request), c.batch) << c.name;
    }
}

TEST(ApiSendTest, SetPassesExactlyOneArgument) {
    std::vector<std::string> log;
    Api api;
    fill(api, &log);
    FakeModule module(api);
    const Resolved sky = module.resolve("Graphics.sky");
    EXPECT_EQ(module.batch(sky, kSet), "");
    EXPECT_EQ(module.batch(sky, kSet, {}, {Value(1), Value(2), Value(3)}), "");
    EXPECT_EQ(describe(module.call(sky, kGet).value), "'azul'");
    EXPECT_EQ(log, (std::vector<std::string>{"sky 1 nil", "sky 1 n:1"}));
}

TEST(ApiSendTest, PropertiesWithoutEntriesGoThroughResolvers) {
    Api api;
    std::vector<std::string> log;
    api.addPropertyResolver(
        "Graphics.post", [](const api::Call& call) { return Value("leido " + call.arg(0).text); },
        [&](const api::Call& call) {
            log.push_back(call.arg(0).text + "=" + describe(call.arg(1)));
            return Value();
        });
    FakeModule module(api);
    const Resolved bloom = module.resolve("Graphics.post.bloom");
    EXPECT_EQ(describe(module.call(bloom, kGet).value), "'leido bloom'");
    EXPECT_EQ(module.batch(bloom, kSet, {}, {Value(true)}), "");
    EXPECT_EQ(log, std::vector<std::string>{"bloom=true"});
}

TEST(ApiSendTest, MembersFollowTheTypeOfEachSelf) {
    Api api;
    fill(api);
    FakeModule module(api);
    const Resolved name = module.resolve(":name");
    const Value mesh = Value::makeHandle(makeHandle("Mesh"));
    api.exportHandle(mesh.engineObject); // the module knows it by its id

    EXPECT_EQ(describe(module.call(name, kCall, Value::makeEntity(9)).value),
              "'entidad Entity(9)'");
    const Api::ResolvedName& resolved = api.resolvedNames()[name.index];
    EXPECT_EQ(resolved.lastType, "Entity");
    EXPECT_EQ(&api.entries()[resolved.lastTypeEntry], api.find("Entity:name"));
    EXPECT_EQ(describe(module.call(name, kCall, mesh).value), "'malla'");
    EXPECT_EQ(resolved.lastType, "Mesh");
    EXPECT_EQ(&api.entries()[resolved.lastTypeEntry], api.find("Mesh:name"));

    const Value stateMachine = Value::makeHandle(makeHandle("StateMachine"));
    const CallReply missing = module.call(name, kCall, stateMachine);
    EXPECT_EQ(missing.error, "no existe StateMachine:name");
    EXPECT_EQ(resolved.lastTypeEntry, -1);
}

TEST(ApiSendTest, ResultsCarryEngineObjectsAsHandleIds) {
    Api api;
    const auto mesh = makeHandle("Mesh");
    api.add("Mesh.create", [&](const api::Call&) { return Value::makeHandle(mesh); },
            {"()", "Crea", "Mesh"});
    FakeModule module(api);
    const CallReply reply = module.call(module.resolve("Mesh.create"), kCall);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.value.engineObject, mesh);
    EXPECT_EQ(api.findHandle(Api::kFirstHandleId), mesh);
}

// A native may re-enter the module, which resolves and registers more while the outer call
// still holds its resolved name and table entry.
TEST(ApiSendTest, NativesMayReenterTheTable) {
    Api api;
    FakeModule module(api);
    api.add("Juego.reentra",
            [&](const api::Call&) -> Value {
                for (int i = 0; i < 2000; ++i) {
                    module.resolve("Otro.nombre" + std::to_string(i));
                    api.add("Otro.nombre" + std::to_string(i),
                            [](const api::Call&) { return Value(); }, {});
                }
                throw api::Error("despues de volver");
            },
            {});
    const CallReply reply = module.call(module.resolve("Juego.reentra"), kCall);
    EXPECT_EQ(reply.error, "Juego.reentra: despues de volver");
}

TEST(ApiSendTest, HostileNestingInAnArgumentIsServed) {
    Api api;
    fill(api);
    FakeModule module(api);
    const Resolved args = module.resolve("Debug.args");
    Bytes request = concat({u32(api.generation()), u32(args.index), u32(kCall), hex("00"), u32(1)});
    const Bytes open = hex("0A 01 00 00 00");
    for (int i = 0; i < 800000; ++i) {
        request.insert(request.end(), open.begin(), open.end());
    }
    request.push_back(0);
    const CallReply reply = module.callRaw(request);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.value.size(), 1u);
}

} // namespace
} // namespace quorlan::scripting::test
