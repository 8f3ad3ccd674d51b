// The fixture game module, built from the SDK like the game's, loaded with dlopen and driven
// through its thirteen exports against a scripted engine.
#include "FakeHost.h"

#include "quorlan/Value.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorlan::test {
namespace {

using cppproto::EventArgs;
using cppproto::Reader;
using cppproto::Rpc;
using cppproto::Writer;

constexpr std::int32_t kLog = static_cast<std::int32_t>(Rpc::Log);
constexpr std::int32_t kRegisterCVar = static_cast<std::int32_t>(Rpc::RegisterCVar);
constexpr std::int32_t kJsonRequest = static_cast<std::int32_t>(Rpc::JsonRequest);
constexpr std::int32_t kBatch = static_cast<std::int32_t>(Rpc::Batch);
constexpr std::int32_t kResolve = static_cast<std::int32_t>(Rpc::Resolve);
constexpr std::int32_t kCall = static_cast<std::int32_t>(Rpc::Call);
constexpr std::int32_t kBatchedCall = static_cast<std::int32_t>(Rpc::BatchedCall);

const std::string kThreadAdvice =
    ": no se envio y devolvio un valor vacio. La API de Quorlan solo funciona en el hilo de los "
    "scripts (awake, update, callbacks...): deja los datos del otro hilo en una cola con "
    "std::mutex y usalos desde update()";

std::vector<std::uint8_t> packed(const Value& v) {
    Writer w;
    v.writeBinary(w);
    return w.bytes();
}

std::vector<std::string> logTexts(const FakeHost& host) {
    std::vector<std::string> texts;
    for (const LogLine& line : host.logs)
        texts.push_back(line.text);
    return texts;
}

// A loaded, initialised module with a scripted engine behind it.
// Only one per test: loading the same file again would give the same module.
class Session {
public:
    explicit Session(std::uint64_t userValue = 5) {
        EXPECT_TRUE(module.loaded() && module.error().empty()) << module.error();
        if (module.loaded())
            module.init(host.api(), userValue);
        host.clear();
    }

    // Creates an instance and drops what its constructor logged.
    void* create(const char* className, std::uint64_t entity = 0, const char* json = nullptr) {
        char err[256] = "";
        void* instance = module.create(className, entity, json, err, sizeof(err));
        EXPECT_NE(instance, nullptr) << err;
        module.takeLog();
        return instance;
    }

    std::int32_t message(void* instance, const char* name, const char* payload,
                         std::string* error = nullptr) {
        char err[256] = "";
        const std::int32_t result = module.message(instance, name, payload, err, sizeof(err));
        if (error)
            *error = err;
        return result;
    }

    std::int32_t event(void* instance, std::int32_t number, const EventArgs* args = nullptr) {
        char err[256] = "";
        return module.call(instance, number, args, err, sizeof(err));
    }

    std::string snapshot(void* instance) {
        char err[256] = "";
        const std::int32_t size = module.snapshot(instance, nullptr, 0, err, sizeof(err));
        std::string text(static_cast<std::size_t>(size), '\0');
        module.snapshot(instance, text.data(), size, err, sizeof(err));
        text.resize(static_cast<std::size_t>(size) - 1);
        return text;
    }

    FakeHost host;
    FixtureModule module;
};

TEST(ModuleTest, ClassesKeepRegistrationOrderAndTheirEventMasks) {
    Session s;
    EXPECT_EQ(s.module.abi(), 2);
    EXPECT_EQ(s.module.classCount(), 4);
    struct Case {
        std::int32_t index;
        const char* name;
        std::int32_t mask;
    };
    const Case cases[] = {
        {0, "Jugador", 4},    // update alone
        {1, "Puerta", 12899}, // awake, start, onDestroy, collision and trigger enter, enable,
                              // disable
        {2, "Fragil", 0},     // everything inherited
        {3, "Fragil", -1},    // registered without a mask
        {-1, "", -1},
        {4, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(s.module.className(c.index), c.name);
        EXPECT_EQ(s.module.classEvents(c.index), c.mask);
    }
}

TEST(ModuleTest, DescribeWritesTheClassDocument) {
    Session s;
    const std::string dir = QUORLAN_SDK_FIXTURE_SOURCES;
    const std::string fragil =
        R"({"class":"Fragil","file":")" + dir +
        R"(/Fragil.cpp","properties":[{"name":"vidas","label":"","tooltip":"","header":"",)"
        R"("kind":"int","element":"","type":"","has_range":false,"min":0,"max":0,)"
        R"("options":[],"default":3}]})";
    const std::string expected =
        R"([{"class":"Jugador","file":")" + dir + R"(/Jugador.cpp","properties":[)" +
        R"({"name":"velocidad","label":"Velocidad","tooltip":"","header":"","kind":"float",)"
        R"("element":"","type":"","has_range":true,"min":0,"max":20,"options":[],)"
        R"("default":5.5},)"
        R"({"name":"modo","label":"","tooltip":"","header":"","kind":"enum","element":"",)"
        R"("type":"","has_range":false,"min":0,"max":0,"options":["Caminar","Correr"],)"
        R"("default":1},)"
        R"({"name":"visible","label":"","tooltip":"Se ve en el mapa","header":"","kind":"bool",)"
        R"("element":"","type":"","has_range":false,"min":0,"max":0,"options":[],)"
        R"("default":true},)"
        R"({"name":"nombre","label":"","tooltip":"","header":"Identidad","kind":"string",)"
        R"("element":"","type":"","has_range":false,"min":0,"max":0,"options":[],)"
        R"("default":"Ana"}]},)"
        R"({"class":"Puerta","file":")" +
        dir + R"(/Puerta.cpp","properties":[)" +
        R"({"name":"abierta","label":"","tooltip":"","header":"","kind":"bool","element":"",)"
        R"("type":"","has_range":false,"min":0,"max":0,"options":[],"default":false},)"
        R"({"name":"peso","label":"","tooltip":"","header":"","kind":"float","element":"",)"
        R"("type":"","has_range":false,"min":0,"max":0,"options":[],"default":0.25}]},)" +
        fragil + "," + fragil + "]";
    std::string error;
    EXPECT_EQ(s.module.describe(&error), expected);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(s.host.requests.empty()) << "describe does not flush";
}

TEST(ModuleTest, DescribeCopiesOnlyIntoABufferThatHoldsItAll) {
    Session s;
    const std::string doc = s.module.describe();
    const auto size = static_cast<std::int32_t>(doc.size() + 1);
    std::vector<char> out(doc.size() + 8, '#');
    EXPECT_EQ(s.module.describeRaw(nullptr, 100000, nullptr, 0), size);
    EXPECT_EQ(s.module.describeRaw(out.data(), size - 1, nullptr, 0), size);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(s.module.describeRaw(out.data(), 0, nullptr, 0), size);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(s.module.describeRaw(out.data(), size, nullptr, 0), size);
    EXPECT_EQ(std::string(out.data()), doc);
}

TEST(ModuleTest, DescribeReportsAFailingConstructorAndForgetsItsCallbacks) {
    Session s;
    s.module.setFail(1);
    std::string error;
    const std::string doc = s.module.describe(&error);
    EXPECT_EQ(error, "Fragil: sin recursos");
    EXPECT_NE(doc.find(R"({"class":"Fragil","file":")"), std::string::npos);
    EXPECT_NE(doc.find(R"(/Fragil.cpp","properties":[]})"), std::string::npos);
    EXPECT_EQ(doc.back(), ']');

    // Every constructor registered a callback while it was described; none survives.
    const std::string log = s.module.takeLog();
    std::size_t at = 0;
    int seen = 0;
    while ((at = log.find("{\"$f\":", at)) != std::string::npos) {
        const auto id =
            static_cast<std::uint64_t>(Value::fromJson(log.substr(at)).get("$f").toNumber(0));
        EXPECT_EQ(s.module.callback(id, "[]", nullptr, 0), 0);
        ++at;
        ++seen;
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(s.module.takeLog(), "");
}

TEST(ModuleTest, InitSendsQueuedConsoleVariablesInDeclarationOrderOnce) {
    FixtureModule fresh;
    FakeHost engine;
    fresh.init(engine.api(), 1);
    ASSERT_EQ(engine.opcodes(),
              (std::vector<std::int32_t>{kRegisterCVar, kRegisterCVar, kRegisterCVar}));
    struct Case {
        const char* name;
        std::int32_t kind;
        const char* defaultText;
        const char* description;
        std::int32_t flags;
    };
    const Case cases[] = {
        {"prueba.Depurar", 0, "true", "Muestra la depuracion", 2},
        {"prueba.Nivel", 1, "-3", "", 0},
        {"prueba.Saludo", 3, "hola", "Saludo inicial", 1},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        Reader r = engine.requests[i].reader();
        EXPECT_EQ(r.readStr(), cases[i].name);
        EXPECT_EQ(r.readI32(), cases[i].kind);
        EXPECT_EQ(r.readStr(), cases[i].defaultText);
        EXPECT_EQ(r.readStr(), cases[i].description);
        EXPECT_EQ(r.readI32(), cases[i].flags);
        EXPECT_TRUE(r.ok && r.atEnd());
    }
    engine.clear();
    fresh.init(engine.api(), 1);
    EXPECT_TRUE(engine.requests.empty());
}

TEST(ModuleTest, FirstRaycastResolvesOnceThenCallsByNumber) {
    Session s;
    s.host.resolves["Physics.raycast"] = {9, 4, 0};
    s.host.onCall = [](Reader& r, Writer& reply) {
        EXPECT_EQ(r.readU32(), 9u); // generation
        EXPECT_EQ(r.readU32(), 4u); // index
        EXPECT_EQ(r.readU32(), 0u); // call
        EXPECT_EQ(r.readU8(), 0);   // no self
        EXPECT_EQ(r.readU32(), 3u); // arguments
        EXPECT_EQ(r.readU8(), 5);   // origin, a Vec3
        writeCallResult(reply, packed(Value(true)));
    };
    void* jugador = s.create("Jugador");
    s.host.clear();
    EventArgs args;
    args.deltaTime = 0.5f;
    ASSERT_EQ(s.event(jugador, 2, &args), 0);
    EXPECT_EQ(s.host.opcodes(), (std::vector<std::int32_t>{kResolve, kCall}));
    Reader resolve = s.host.requests[0].reader();
    EXPECT_EQ(resolve.readStr(), "Physics.raycast");
    EXPECT_EQ(s.module.takeLog(), "update 0.5\nraycast true\n");

    s.host.clear();
    ASSERT_EQ(s.event(jugador, 2, &args), 0);
    EXPECT_EQ(s.host.opcodes(), (std::vector<std::int32_t>{kCall}));
    s.module.destroy(jugador);
}

TEST(ModuleTest, PropertySetTravelsInsideTheBatchBeforeTheNextAnsweredCall) {
    Session s;
    s.host.resolves["Entity:volume"] = {3, 11, 0};
    s.host.onCall = [](Reader&, Writer& reply) { writeCallResult(reply, packed(Value(0.75))); };
    void* puerta = s.create("Puerta", 42);
    s.host.clear();
    ASSERT_EQ(s.message(puerta, "abrir", "0.75"), 0);
    ASSERT_EQ(s.host.opcodes(), (std::vector<std::int32_t>{kResolve, kBatch, kCall}));
    const std::vector<RpcRecord> records = s.host.requests[1].batchRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].opcode, kBatchedCall);
    Reader set = records[0].reader();
    EXPECT_EQ(set.readU32(), 3u);
    EXPECT_EQ(set.readU32(), 11u);
    EXPECT_EQ(set.readU32(), 2u); // set
    EXPECT_EQ(Value::readBinary(set).toJson(), R"({"$e":42})");
    EXPECT_EQ(set.readU32(), 1u);
    EXPECT_EQ(Value::readBinary(set).toJson(), "0.75");
    EXPECT_TRUE(set.ok && set.atEnd());
    Reader get = s.host.requests[2].reader();
    EXPECT_EQ(get.readU32(), 3u);
    EXPECT_EQ(get.readU32(), 11u);
    EXPECT_EQ(get.readU32(), 1u); // get
    EXPECT_EQ(s.module.takeLog(), "volume 0.75\n");
    s.module.destroy(puerta);
}

TEST(ModuleTest, StaleGenerationIsRetriedOnceWithAFreshResolve) {
    struct Case {
        const char* name;
        int staleAnswers;
        const char* logged;
    };
    const Case cases[] = {
        {"stale once", 1, "raycast 7\n"},
        {"stale twice", 2, "raycast null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureModule fresh;
        FakeHost engine;
        fresh.init(engine.api(), 0);
        engine.resolves["Physics.raycast"] = {2, 0, 0};
        int calls = 0;
        engine.onCall = [&](Reader&, Writer& reply) {
            if (calls++ < c.staleAnswers)
                reply.writeI32(2);
            else
                writeCallResult(reply, packed(Value(7)));
        };
        char err[64] = "";
        void* jugador = fresh.create("Jugador", 0, nullptr, err, sizeof(err));
        engine.clear();
        fresh.takeLog();
        fresh.call(jugador, 2, nullptr, err, sizeof(err));
        EXPECT_EQ(engine.opcodes(), (std::vector<std::int32_t>{kResolve, kCall, kResolve, kCall}));
        EXPECT_TRUE(engine.logs.empty());
        EXPECT_EQ(fresh.takeLog(), std::string("update 0\n") + c.logged);
        fresh.destroy(jugador);
    }
}

TEST(ModuleTest, EngineErrorsAreLoggedAndGiveNil) {
    Session s;
    struct Case {
        const char* name;
        std::function<void(Writer&)> reply;
        const char* logged;
    };
    const Case cases[] = {
        {"error status", [](Writer& w) { w.writeI32(1), w.writeStr("sin cuerpo"); },
         "API Physics.raycast: sin cuerpo"},
        {"error status without text", [](Writer& w) { w.writeI32(1); }, "API Physics.raycast: "},
        {"no answer", [](Writer&) {}, "API Physics.raycast: el motor no respondio"},
    };
    s.host.resolves["Physics.raycast"] = {1, 1, 0};
    void* jugador = s.create("Jugador");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.host.onCall = [&](Reader&, Writer& w) { c.reply(w); };
        s.host.clear();
        s.module.takeLog();
        ASSERT_EQ(s.event(jugador, 2), 0);
        ASSERT_EQ(s.host.logs.size(), 1u);
        EXPECT_EQ(s.host.logs[0].level, 2);
        EXPECT_EQ(s.host.logs[0].text, c.logged);
        EXPECT_EQ(s.module.takeLog(), "update 0\nraycast null\n");
    }
    s.module.destroy(jugador);
}

TEST(ModuleTest, UnresolvedNamesGoAsJsonRequests) {
    Session s;
    std::vector<std::string> sent;
    s.host.onJson = [&](const std::string& json, Writer& reply) {
        sent.push_back(json);
        reply.writeStr(sent.size() == 1 ? R"({"ok":true,"result":0.5})"
                                        : R"({"ok":false,"error":"no existe Nada.hacer"})");
    };
    void* puerta = s.create("Puerta", 5);
    s.host.clear();
    ASSERT_EQ(s.message(puerta, "api", R"({"op":"get","fn":"volume","self":{"$e":5}})"), 0);
    ASSERT_EQ(s.message(puerta, "api", R"({"fn":"Nada.hacer","args":[1,"x",null]})"), 0);
    EXPECT_EQ(s.host.opcodes(),
              (std::vector<std::int32_t>{kResolve, kJsonRequest, kResolve, kJsonRequest, kLog}));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], R"({"op":"get","self":{"$e":5},"key":"volume"})");
    EXPECT_EQ(sent[1], R"({"op":"call","fn":"Nada.hacer","args":[1,"x",null]})");
    EXPECT_EQ(logTexts(s.host), (std::vector<std::string>{"API Nada.hacer: no existe Nada.hacer"}));
    EXPECT_EQ(s.module.takeLog(), "api 0.5\napi null\n");
    s.module.destroy(puerta);
}

TEST(ModuleTest, CallsFromOtherThreadsSendNothingAndWarnOncePerLabel) {
    Session s;
    void* puerta = s.create("Puerta");
    Value names = Value::fromJson("[]");
    for (int i = 0; i < 17; ++i)
        names.list->push_back(Value("Hilo.n" + std::to_string(i)));
    s.host.clear();
    ASSERT_EQ(s.message(puerta, "hilos", names.toJson().c_str()), 0);
    ASSERT_EQ(s.host.logs.size(), 16u);
    for (const RpcRecord& r : s.host.requests)
        EXPECT_EQ(r.opcode, kLog);
    EXPECT_EQ(s.host.logs[0].text, "Hilo.n0 llamado desde otro hilo" + kThreadAdvice);
    EXPECT_EQ(s.host.logs[15].text, "Hilo.n15 llamado desde otro hilo" + kThreadAdvice +
                                        " (y 1 llamadas mas desde otros hilos)");
    for (const LogLine& line : s.host.logs)
        EXPECT_EQ(line.level, 2);

    s.host.clear();
    ASSERT_EQ(s.message(puerta, "hilos", R"(["Hilo.otro","Hilo.otro"])"), 0);
    EXPECT_EQ(
        logTexts(s.host),
        (std::vector<std::string>{"Hilo.otro llamado desde otro hilo (2 veces)" + kThreadAdvice}));
    s.host.clear();
    ASSERT_EQ(s.message(puerta, "hilos", R"([""])"), 0);
    EXPECT_EQ(logTexts(s.host),
              (std::vector<std::string>{"Api llamado desde otro hilo" + kThreadAdvice}));
    s.module.destroy(puerta);
}

TEST(ModuleBeforeInitTest, EveryThreadCountsAsTheScriptThread) {
    FixtureModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    char err[64] = "";
    void* puerta = module.create("Puerta", 0, nullptr, err, sizeof(err));
    ASSERT_NE(puerta, nullptr);
    EXPECT_EQ(module.message(puerta, "hilos", R"(["Antes.init"])", err, sizeof(err)), 0);
    FakeHost host;
    module.init(host.api(), 0);
    EXPECT_EQ(module.message(puerta, "nada", nullptr, err, sizeof(err)), 0);
    EXPECT_TRUE(host.logs.empty()) << host.logs.front().text;
    module.destroy(puerta);
}

TEST(ModuleTest, CreateAppliesThePropertyObjectInPropertyOrder) {
    Session s;
    struct Case {
        const char* name;
        const char* json;
        const char* props;
    };
    const Case cases[] = {
        {"members applied", R"({"nombre":"Bea","velocidad":"2.5","visible":0,"otro":1})",
         R"({"velocidad":2.5,"modo":1,"visible":true,"nombre":"Bea"})"},
        {"nil restores the default", R"({"velocidad":null,"modo":2.9})",
         R"({"velocidad":5.5,"modo":2,"visible":true,"nombre":"Ana"})"},
        {"not an object", "[]", R"({"velocidad":5.5,"modo":1,"visible":true,"nombre":"Ana"})"},
        {"no text", nullptr, R"({"velocidad":5.5,"modo":1,"visible":true,"nombre":"Ana"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* jugador = s.create("Jugador", 9, c.json);
        EXPECT_EQ(s.snapshot(jugador), std::string(R"({"props":)") + c.props + R"(,"state":null})");
        s.module.destroy(jugador);
    }
}

TEST(ModuleTest, CreateRefusesUnknownClassesAndReportsConstructorFailures) {
    Session s;
    char err[64] = "untouched";
    EXPECT_EQ(s.module.create("Nadie", 0, nullptr, err, sizeof(err)), nullptr);
    EXPECT_EQ(s.module.create(nullptr, 0, nullptr, err, sizeof(err)), nullptr);
    EXPECT_STREQ(err, "untouched");

    s.module.setFail(1);
    EXPECT_EQ(s.module.create("Fragil", 0, nullptr, err, sizeof(err)), nullptr);
    EXPECT_STREQ(err, "excepcion en el constructor: sin recursos");
    const std::string log = s.module.takeLog();
    const auto id = static_cast<std::uint64_t>(
        Value::fromJson(log.substr(log.find('{'))).get("$f").toNumber(0));
    EXPECT_NE(id, 0u);
    EXPECT_EQ(s.module.callback(id, "[]", nullptr, 0), 0);
    EXPECT_EQ(s.module.takeLog(), "") << "the failed instance's callback is forgotten";
}

TEST(ModuleTest, EventsReachTheirOperationsWithTheirRecord) {
    Session s;
    void* puerta = s.create("Puerta");
    EventArgs args;
    args.time = 2.5f;
    args.frameCount = 7;
    EventArgs contact;
    contact.time = 3;
    contact.frameCount = 8;
    contact.other = 12;
    contact.point = {1, 2, 3};
    contact.normal = {0, 1, 0};
    contact.relativeVelocity = {0, 0, -4};
    struct Case {
        std::int32_t event;
        const EventArgs* args;
        const char* logged;
    };
    const Case cases[] = {
        {0, &args, "awake\n"},
        {1, &args, "start t=2.5 f=7\n"},
        {1, nullptr, "start t=2.5 f=7\n"}, // no record: the last one stays
        {6, &contact, "collision 12 (1,2,3) (0,1,0) (0,0,-4)\n"},
        {9, &contact, "trigger 12\n"},
        {1, nullptr, "start t=3 f=8\n"},
        {12, nullptr, "enable\n"},
        {13, nullptr, "disable\n"},
        {7, &contact, ""}, // inherited
        {14, &args, ""},   // end of frame: only the clock
        {1, nullptr, "start t=2.5 f=7\n"},
        {-1, nullptr, ""},
        {99, nullptr, ""},
        {5, nullptr, "onDestroy\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(s.event(puerta, c.event, c.args), 0);
        EXPECT_EQ(s.module.takeLog(), c.logged);
    }
    s.module.destroy(puerta);
    EXPECT_EQ(s.module.takeLog(), "dtor\n");
}

TEST(ModuleTest, ScriptFailuresComeBackAsTextAndLeaveTheModuleUsable) {
    Session s;
    void* puerta = s.create("Puerta");
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"explota", "excepcion en explota: puerta rota"},
        {"desconocida", "excepcion desconocida en desconocida"},
        {nullptr, "excepcion en ?: sin nombre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_EQ(s.message(puerta, c.name, nullptr, &error), 1);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(s.message(puerta, "OnNetVar", R"({"key":"vida","value":5})"), 0);
    EXPECT_EQ(s.module.takeLog(), "netvar vida=5\n");

    char small[10] = "untouched";
    EXPECT_EQ(s.module.message(puerta, "explota", nullptr, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "excepcion");
    char none[4] = "abc";
    EXPECT_EQ(s.module.message(puerta, "explota", nullptr, none, 0), 1);
    EXPECT_STREQ(none, "abc");
    s.module.destroy(puerta);
}

TEST(ModuleTest, CallbacksBelongToTheInstanceThatRegisteredThem) {
    FakeHost host;
    FixtureModule fresh;
    fresh.init(host.api(), 0x80000005u);
    char err[128] = "";
    void* puerta = fresh.create("Puerta", 0, nullptr, err, sizeof(err));
    ASSERT_NE(puerta, nullptr);
    const std::uint64_t first = (5ull << 32) | 1; // bit 31 of the user value never reaches an id
    EXPECT_EQ(fresh.takeLog(), "ctor callback " + std::to_string(first) + "\n");
    EXPECT_EQ(fresh.callback(first, R"([1,"a"])", err, sizeof(err)), 0);
    EXPECT_EQ(fresh.callback(first, nullptr, err, sizeof(err)), 0);
    EXPECT_EQ(fresh.takeLog(), "cb ctor [1,\"a\"]\ncb ctor []\n");

    ASSERT_EQ(fresh.message(puerta, "vacio", nullptr, err, sizeof(err)), 0);
    const std::string empty = fresh.takeLog();
    const auto emptyId = static_cast<std::uint64_t>(
        Value::fromJson(empty.substr(empty.find('{'))).get("$f").toNumber(0));
    EXPECT_EQ(emptyId, (5ull << 32) | 2);
    EXPECT_EQ(fresh.callback(emptyId, "[]", err, sizeof(err)), 1);
    EXPECT_EQ(std::string(err).rfind("excepcion en un callback: ", 0), 0u) << err;

    fresh.destroy(puerta);
    fresh.takeLog();
    EXPECT_EQ(fresh.callback(first, "[]", err, sizeof(err)), 0);
    EXPECT_EQ(fresh.callback(12345, "[]", err, sizeof(err)), 0);
    EXPECT_EQ(fresh.takeLog(), "") << "a destroyed instance's callbacks are gone";
}

TEST(ModuleTest, NestedExportsPutTheCallersContextBack) {
    Session s;
    void* outer = s.create("Puerta");
    void* inner = s.create("Puerta");
    s.host.resolves["Motor.reentrar"] = {1, 0, 0};
    s.host.onCall = [&](Reader&, Writer& reply) {
        // The engine calls into the module while it serves the outer call; the nested
        // export fails, and must still hand the context back.
        char err[64] = "";
        EXPECT_EQ(s.module.message(inner, "explota", nullptr, err, sizeof(err)), 1);
        writeCallResult(reply, packed(Value()));
    };
    s.module.takeLog();
    ASSERT_EQ(s.message(outer, "anidar", R"("Motor.reentrar")"), 0);
    const std::string log = s.module.takeLog();
    ASSERT_EQ(log.rfind("anidado ", 0), 0u) << log;
    const std::uint64_t id = std::stoull(log.substr(8));
    s.module.destroy(outer);
    s.module.takeLog();
    EXPECT_EQ(s.module.callback(id, "[]", nullptr, 0), 0);
    EXPECT_EQ(s.module.takeLog(), "") << "the callback belonged to the outer instance";
    s.module.destroy(inner);
}

TEST(ModuleTest, SnapshotIsBuiltOncePerSizeAndCopyPair) {
    Session s;
    void* a = s.create("Puerta", 0, R"({"abierta":true})");
    void* b = s.create("Puerta");
    s.module.takeLog();
    char err[64] = "";
    const std::int32_t size = s.module.snapshot(a, nullptr, 0, err, sizeof(err));
    const std::string expected =
        R"({"props":{"abierta":true,"peso":0.25},"state":{"abierta":true,"golpes":3}})";
    EXPECT_EQ(size, static_cast<std::int32_t>(expected.size() + 1));
    std::string text(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(s.module.snapshot(a, text.data(), size, err, sizeof(err)), size);
    EXPECT_EQ(text.c_str(), expected);
    EXPECT_EQ(s.module.takeLog(), "beforeReload\n");
    s.module.snapshot(a, text.data(), size, err, sizeof(err));
    EXPECT_EQ(s.module.takeLog(), "beforeReload\n") << "a copy releases the cache";

    s.module.snapshot(a, nullptr, 0, err, sizeof(err));
    s.module.snapshot(b, nullptr, 0, err, sizeof(err));
    s.module.snapshot(a, text.data(), size, err, sizeof(err));
    EXPECT_EQ(s.module.takeLog(), "beforeReload\nbeforeReload\nbeforeReload\n");
    s.module.destroy(a);
    s.module.destroy(b);
}

TEST(ModuleTest, RestoreAssignsStoredPropertiesThenHandsOverTheState) {
    Session s;
    struct Case {
        const char* name;
        const char* json;
        const char* props;
        const char* logged;
    };
    const Case cases[] = {
        {"props and state", R"({"props":{"abierta":true,"peso":null,"otra":1},"state":[1]})",
         R"({"abierta":true,"peso":0.5})", "afterReload [1]\n"},
        {"empty document", "{}", R"({"abierta":false,"peso":0.5})", "afterReload null\n"},
        {"no text", nullptr, R"({"abierta":false,"peso":0.5})", "afterReload null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* puerta = s.create("Puerta", 0, R"({"peso":0.5})");
        s.module.takeLog();
        char err[64] = "";
        EXPECT_EQ(s.module.restore(puerta, c.json, err, sizeof(err)), 0);
        EXPECT_EQ(s.module.takeLog(), c.logged);
        const std::string snap = s.snapshot(puerta);
        EXPECT_EQ(Value::fromJson(snap).get("props").toJson(), c.props);
        s.module.destroy(puerta);
    }
}

TEST(ModuleTest, BatchesNeverOutgrowTheChannel) {
    Session s;
    s.host.resolves["Entity:texto"] = {1, 3, 0};
    void* puerta = s.create("Puerta", 1);
    s.host.clear();
    // 0.9 MB stays queued; the 3.5 MB set would push the batch past the channel: the first batch
    // goes out alone, and the large one follows in its own.
    ASSERT_EQ(s.message(puerta, "grande", "[900000,3500000]"), 0);
    std::vector<std::size_t> batchRecords;
    for (const RpcRecord& r : s.host.requests) {
        if (r.opcode != kBatch)
            continue;
        EXPECT_LE(r.bytes.size(), cppproto::kMaxRequestBytes);
        batchRecords.push_back(r.batchRecords().size());
    }
    EXPECT_EQ(batchRecords, (std::vector<std::size_t>{1, 1}));
    EXPECT_TRUE(s.host.logs.empty());

    s.host.clear();
    ASSERT_EQ(s.message(puerta, "grande", "[5000000]"), 0);
    for (const RpcRecord& r : s.host.requests)
        EXPECT_NE(r.opcode, kBatch) << "a record larger than the channel is refused";
    ASSERT_EQ(s.host.logs.size(), 1u);
    EXPECT_EQ(s.host.logs[0].text, "Api: peticion de 5000030 bytes, mas de los 4194288 que caben "
                                   "en el canal de scripts: no se envio");
    s.module.destroy(puerta);
}

TEST(ModuleLoadTest, ExportsItsAbiAndHidesEverythingElse) {
    FixtureModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_TRUE(module.error().empty()) << module.error();
    EXPECT_TRUE(module.exports("quorlan_call"));
    struct Case {
        const char* name;
        const char* symbol;
    };
    const Case hidden[] = {
        {"SDK runtime", "_ZN7quorlan6detail10flushBatchEv"},
        {"SDK header code", "_ZN7quorlan6detail7toInt32Ed"},
        {"script code", "_ZN7fixture16failConstructionEv"},
    };
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(module.exports(c.symbol));
    }
}

TEST(ModuleLoadTest, UnloadsCompletelyWhenClosed) {
    const std::string path = FixtureModule::defaultPath();
    {
        FixtureModule module;
        ASSERT_TRUE(module.loaded()) << module.error();
        FakeHost host;
        module.init(host.api(), 0);
        char err[64] = "";
        module.destroy(module.create("Puerta", 0, nullptr, err, sizeof(err)));
    }
    // A module whose statics were bound as unique symbols would stay mapped.
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still)
        dlclose(still);
}

} // namespace
} // namespace quorlan::test
