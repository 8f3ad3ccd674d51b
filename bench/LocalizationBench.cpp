// Text lookups as the UI asks them at every layout: a hit in the current language, a miss that
// falls through fallback and default to the key, a formatted text and a plural form.
#include "assets/Localization.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using quorlan::loc::Localization;

Localization& table() {
    static Localization loaded = [] {
        Localization t;
        std::string csv = "key,es,en,fr\n";
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i);
            csv += "ui.menu.item" + n + ",Elemento " + n + ",Item " + n + ",\n";
        }
        csv += "greeting,\"Hola {name}, tienes {0} mensajes\",Hello,\n";
        csv += "apple#one,{n} manzana,,\napple#other,{n} manzanas,,\n";
        t.importCsv(csv, false);
        return t;
    }();
    return loaded;
}

void BM_GetHit(benchmark::State& state) {
    Localization& t = table();
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.get("ui.menu.item1234"));
    }
}
BENCHMARK(BM_GetHit);

void BM_GetMissFallsThrough(benchmark::State& state) {
    Localization& t = table();
    t.setLanguage("fr");
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.get("ui.menu.missing"));
    }
    t.setLanguage("es");
}
BENCHMARK(BM_GetMissFallsThrough);

void BM_TranslateFormatted(benchmark::State& state) {
    Localization& t = table();
    const quorlan::loc::Positional positional = {"3"};
    const quorlan::loc::Named named = {{"name", "Ana"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.translate("greeting", positional, named));
    }
}
BENCHMARK(BM_TranslateFormatted);

void BM_Plural(benchmark::State& state) {
    Localization& t = table();
    double count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.plural("apple", count));
        count = count < 100 ? count + 1 : 0;
    }
}
BENCHMARK(BM_Plural);

} // namespace
