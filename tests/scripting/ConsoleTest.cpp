#include "scripting/Console.h"

#include "ecs/World.h"
#include "scripting/NativeApis.h"
#include "scripting/ScriptSystem.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

using api::Value;

// A console over a small native table: a counting function, an echo, a sum, a scene lookup, an
// entity method and property, and static properties with and without a setter.
struct ConsoleRig {
    int calls = 0;
    double volume = 1;
    ecs::World world;
    ScriptSystem scripts{[this](ScriptSystem::Impl& impl) {
        native::registerConsole(impl);
        impl.api.add("count",
                     [this](const api::Call&) {
                         ++calls;
                         return Value();
                     },
                     {"", "Cuenta", ""});
        impl.api.add("echo", [](const api::Call& call) { return call.arg(0); },
                     {"x", "Eco", "valor"});
        impl.api.add("nan", [](const api::Call&) { return Value(std::nan("")); },
                     {"", "NaN", "numero"});
        impl.api.add("Math.sum",
                     [](const api::Call& call) { return Value(call.number(0) + call.number(1)); },
                     {"a, b", "Suma", "numero"});
        impl.api.add("Scene.find",
                     [&impl](const api::Call& call) {
                         ecs::Entity e = impl.requireScene().findByName(call.string(0));
                         return Value::makeEntity(ecs::toBits(e.id));
                     },
                     {"\"nombre\"", "Busca", "Entity"});
        impl.api.addMember(
            "Entity", "name",
            [&impl](const api::Call& call) { return Value(impl.selfEntity(call).name()); },
            {"", "Nombre", "texto"});
        impl.api.addTypedMember(
            "Entity", "pos",
            [](const api::Call&) {
                return Value(core::Vec3{1, 2, 3});
            },
            {}, {"", "Posicion", "Vec3"}, true);
        impl.api.addTypedMember(
            "Game", "volume", [this](const api::Call&) { return Value(volume); },
            [this](const api::Call& call) {
                if (call.number(0) > 1) {
                    throw api::Error("fuera de rango");
                }
                volume = call.number(0);
                return Value();
            },
            {"", "Volumen", "numero"}, false);
        impl.api.addTypedMember(
            "Game", "title", [](const api::Call&) { return Value("Velbrook"); }, {},
            {"", "Titulo", "texto"}, false);
    }};

    ConsoleRig() { world.createEntity("jugador"); }

    std::pair<bool, std::string> run(const std::string& input) {
        std::string output = "sin tocar";
        const bool ok = scripts.runConsoleCommand(input, &output, &world);
        return {ok, output};
    }
};

// Run in order on one console, so variables carry from one case to the next.
TEST(Console, TextsAndTheirAnswers) {
    ConsoleRig rig;
    struct Case {
        std::string input;
        bool ok;
        std::string output;
    };
    const std::string noOps = "): solo llamadas, lecturas y asignaciones";
    const Case cases[] = {
        {"", true, ""},
        {"   -- nada\n\n-- otro", true, ""},
        {"x = 5", true, ""},
        {"x", true, "5"},
        {"local a = 2; a", true, "2"},
        {"a", false, "no existe 'a' (ni es una variable ni esta en la API)"},
        {"local b = 1\nb = 3\nb", true, "3"},
        {"b", false, "no existe 'b' (ni es una variable ni esta en la API)"},
        {"echo(1); y = 2", true, ""},
        {"p = 1 q = 2 q", true, "2"},
        {"count()", true, "nil"},
        {"echo('hola')", true, "hola"},
        {"echo \"hola\"", true, "hola"},
        {"echo {a = 1}", true, "{a = 1}"},
        {"Math.sum(1, 2)", true, "3"},
        {"Math.sum(1,\n 2.5)", true, "3.5"},
        {"Math.sum(1)", false, "argumento 2: se esperaba un numero (llego nil)"},
        {"Math.sum(1)\n", false, "argumento 2: se esperaba un numero (llego nil)"},
        {"x = 1\nMath.sum(1)", false, "linea 2: argumento 2: se esperaba un numero (llego nil)"},
        {"v = Vec3(1, 2)\nv", true, "(1.000, 2.000, 0.000)"},
        {"Vec3(1)", false, "Vec3(x, y, z): se esperaban tres numeros"},
        {"Vec3(true, 1, 2)", false, "Vec3(x, y, z): se esperaban tres numeros"},
        {"Vec3(Vec3(4, 5, 6))", true, "(4.000, 5.000, 6.000)"},
        {"Quat()", true, "(0.000, 0.000, 0.000, 1.000)"},
        {"Quat(1, 2, 3)", false, "Quat(x, y, z, w): se esperaban cuatro numeros"},
        {"v = Vec3(1, 2, 3); v.x = 5", false, ".x de un Vec3 no se cambia: asigna uno nuevo"},
        {"v.x", true, "1"},
        {"-v", true, "(-1.000, -2.000, -3.000)"},
        {"v.w", false, "un Vec3 solo tiene x, y, z (no .w)"},
        {"-'a'", false, "'-' solo vale con numeros y Vec3 (llego texto)"},
        {"- -1", false, "se esperaba un valor cerca de '-'"},
        {"t = {a = 1}; t.b = 2; t", true, "{a = 1, b = 2}"},
        {"t['a']", true, "1"},
        {"t[1]", false, "no se puede indexar un objeto con un numero"},
        {"l = [10, 20, 30]; l[1]", true, "10"},
        {"l[0]", true, "nil"},
        {"l[4]", true, "nil"},
        {"l[2.7]", true, "20"},
        {"l[1] = 5", false, "los elementos de una lista no se cambian desde la consola"},
        {"l[nan()]", false, "indice de lista no valido: " + Value(std::nan("")).toString()},
        {"Math", false, "Math es una tabla de la API: escribe Math.funcion(...) o Math.propiedad"},
        {"Math.sum", false, "Math.sum es una funcion: escribe Math.sum(...)"},
        {"count", false, "count es una funcion: escribe count(...)"},
        {"x = 1; x()", false, "x no es una funcion (es un numero)"},
        {"nil.x", false, "se intenta leer .x de nil (no existe el objeto?)"},
        {"n = nil; n:f()", false, "se intenta llamar a :f() de nil (no existe el objeto?)"},
        {"n.f()", false, "se intenta llamar a .f() de nil (no existe el objeto?)"},
        {"x:f()", false, "un numero no tiene metodos (:f)"},
        {"Game.volume = 0.5; Game.volume", true, "0.5"},
        {"Game.volume = 2", false, "Game.volume: fuera de rango"},
        {"Game.title = 'x'", false, "Game.title es de solo lectura"},
        {"Game.titulo", false, "no existe Game.titulo"},
        {"e = Scene.find('jugador'); e:name()", true, "jugador"},
        {"e.name()", true, "jugador"},
        {"e['pos']", true, "(1.000, 2.000, 3.000)"},
        {"e.name", false, "Entity:name no es una propiedad"},
        {"1.2.3", false, "numero mal escrito: 1.2.3"},
        {"12abc", false, "numero mal escrito: 12abc"},
        {"0x10", false, "numero mal escrito: 0x10"},
        {"1e", false, "numero mal escrito: 1e"},
        {"1e999", false, "numero mal escrito: 1e999"},
        {"1e-400", false, "numero mal escrito: 1e-400"},
        {"1..2", false, "numero mal escrito: 1..2"},
        {".5", true, "0.5"},
        {"5.", true, "5"},
        {"2.5e2", true, "250"},
        {"a..b", false, "la consola no tiene operadores ('..'" + noOps},
        {"a == b", false, "la consola no tiene operadores ('=='" + noOps},
        {"a ~= b", false, "la consola no tiene operadores ('~'" + noOps},
        {"#t", false, "la consola no tiene operadores ('#'" + noOps},
        {"'\\''", true, "'"},
        {"\"a\\tb\"", true, "a\tb"},
        {"'\\q'", false, "escape desconocido en un texto: \\q"},
        {"x = 1\n'abc", false, "linea 2: texto sin cerrar (falta ')"},
        {"Math.sum(1,)", false, "se esperaba un valor cerca de ')'"},
        {"{a = 1, 2}", false, "un {} es un objeto (clave = valor) o una lista, no las dos cosas"},
        {"{a = 1; b = 2;}", true, "{a = 1, b = 2}"},
        {"{}", true, "{}"},
        {"{1, 2}", true, "[1, 2]"},
        {"[1, 2,]", true, "[1, 2]"},
        {"[]", true, "[]"},
        {"local nil = 1", false, "'nil' no vale como nombre de variable cerca de '='"},
        {"if x then", false,
         "la consola no tiene 'if' (solo llamadas, lecturas y asignaciones) cerca de 'if'"},
        {"return 1; x", false, "'return' tiene que ser lo ultimo cerca de 'x'"},
        {"return 1;", true, "1"},
        {"return", true, ""},
        {"x:metodo\n", false, "se esperaba '(' despues de :metodo cerca de el salto de linea"},
        {"5 = 1", false, "no se puede asignar a esto cerca de '1'"},
        {"count() = 1", false, "no se puede asignar a esto cerca de '1'"},
        {"(x", false, "se esperaba ')' cerca de el final"},
        {"local = 1", false, "se esperaba un nombre cerca de '='"},
        {"local c 1", false, "se esperaba '=' cerca de '1'"},
        {"[1 2]", false, "se esperaba ',' o ']' cerca de '2'"},
        {"{1 2}", false, "se esperaba ',' o '}' cerca de '2'"},
        {"echo(local)", false, "'local' solo vale al principio de una sentencia cerca de 'local'"},
        // A text after a value is a call with that text.
        {"echo('a' 'b')", false, "no se puede llamar a un texto"},
        {"echo(1 2)", false, "se esperaba ')' cerca de '2'"},
        {"x = @", false, "caracter inesperado '@'"},
        {"l[1", false, "se esperaba ']' cerca de el final"},
        {"x.", false, "se esperaba un nombre cerca de el final"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto [ok, output] = rig.run(c.input);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(output, c.output);
    }
}

TEST(Console, ASyntaxErrorOnTheLastLineStopsEveryCall) {
    ConsoleRig rig;
    EXPECT_EQ(rig.run("count()\ncount()\necho(1"),
              (std::pair<bool, std::string>{false, "linea 3: se esperaba ')' cerca de el final"}));
    EXPECT_EQ(rig.calls, 0);
    // A run-time error stops only what follows it.
    EXPECT_EQ(rig.run("count()\nnada()\ncount()"),
              (std::pair<bool, std::string>{false, "linea 2: no existe nada"}));
    EXPECT_EQ(rig.calls, 1);
}

TEST(Console, CallArgumentsRunBeforeThePlaceIsChecked) {
    ConsoleRig rig;
    EXPECT_EQ(rig.run("(5)(count())"),
              (std::pair<bool, std::string>{false, "no se puede llamar a un numero"}));
    EXPECT_EQ(rig.calls, 1);
}

TEST(Console, VariablesLastUntilTheScriptsStop) {
    ConsoleRig rig;
    rig.run("x = 5");
    EXPECT_EQ(rig.run("x").second, "5");
    rig.scripts.stop();
    EXPECT_EQ(rig.run("x").second, "no existe 'x' (ni es una variable ni esta en la API)");
}

TEST(Console, NestingIsLimited) {
    ConsoleRig rig;
    EXPECT_EQ(rig.run(std::string(199, '(') + "1" + std::string(199, ')')).second, "1");
    EXPECT_EQ(rig.run(std::string(200, '(') + "1" + std::string(200, ')')).second,
              "demasiado anidado cerca de '1'");
}

TEST(Console, ANullOutputOnlyGivesTheFlag) {
    ConsoleRig rig;
    EXPECT_TRUE(rig.scripts.runConsoleCommand("x = 1", nullptr, &rig.world));
    EXPECT_FALSE(rig.scripts.runConsoleCommand("x(", nullptr, &rig.world));
}

TEST(Console, TokensCarryTheirLines) {
    const std::vector<ConsoleToken> tokens = tokenize("f(\n  1)\n'a' -- c");
    std::vector<std::string> texts;
    std::vector<std::int32_t> lines;
    for (const ConsoleToken& t : tokens) {
        texts.push_back(t.tokenText);
        lines.push_back(t.tokenLine);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"f", "(", "1", ")", "\n", "a", ""}));
    EXPECT_EQ(lines, (std::vector<std::int32_t>{1, 1, 2, 2, 2, 3, 3}));
    EXPECT_EQ(tokens.back().tokenKind, ConsoleTokenKind::End);
    EXPECT_EQ(tokenize("  \n -- x\n").size(), 1u);
}

} // namespace
} // namespace quorlan::scripting
