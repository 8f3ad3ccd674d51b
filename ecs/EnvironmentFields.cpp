// The environment's field list. The component belongs to the weather module, but its fields are
// compiled here with the other built-in types, since the weather module builds on the world.
#include "world/Environment.h"

#include "ecs/PropertyVisitor.h"

namespace quorlan::environment {

using ecs::FloatHint;
using ecs::PropertyDesc;

void describeEnvironment(Environment& c, ecs::PropertyVisitor& v) {
    static constexpr const char* kWeathers[] = {
        "Despejado", "Nubes",         "Cubierto", "Niebla",   "Llovizna",         "Lluvia",
        "Tormenta",  "Nevada ligera", "Nieve",    "Ventisca", "Tormenta de arena"};
    static constexpr const char* kSeasons[] = {"Primavera", "Verano", "Otono", "Invierno"};
    constexpr FloatHint kMultiplier3{0, 3, 0.01f, "%.2f", false};
    constexpr FloatHint kMultiplier10{0, 10, 0.01f, "%.2f", false};
    constexpr FloatHint kVolume{0, 2, 0.01f, "%.2f", false};
    const bool all = v.visitsAllFields();

    if (v.beginGroup("Clima", true)) {
        ecs::visitEnumField(v,
                            {"weather", "Clima", "Al cambiarlo pasa a el poco a poco (Transicion)"},
                            c.weather, ecs::enumOptions(kWeathers));
        v.visitFloat(
            {"transition_time", "Transicion", "Segundos que tarda en pasar de un clima a otro"},
            c.transition_time, {0, 300, 0.1f, "%.1f s", false});
        v.visitBool({"random_weather", "Clima al azar",
                     "Cambia solo, con probabilidades segun la estacion"},
                    c.random_weather);
        if (all || c.random_weather) {
            v.visitFloat({"min_duration", "Duracion minima", nullptr}, c.min_duration,
                         {5, 3600, 1, "%.0f s", false});
            v.visitFloat({"max_duration", "Duracion maxima", nullptr}, c.max_duration,
                         {5, 7200, 1, "%.0f s", false});
            v.visitFloat({"random_transition", "Transicion al azar", nullptr}, c.random_transition,
                         {0, 600, 0.5f, "%.0f s", false});
        }
        v.endGroup();
    }

    if (v.beginGroup("Hora y fecha", true)) {
        v.visitBool({"control_time", "Controlar el sol",
                     "El sol y la luna siguen la hora, la fecha y la latitud (cielo fisico)"},
                    c.control_time);
        v.visitFloat({"time_of_day", "Hora", "0..24"}, c.time_of_day,
                     {0, 24, 0.02f, "%.2f h", true});
        v.visitBool({"time_progress", "El tiempo avanza", nullptr}, c.time_progress);
        if (all || c.time_progress) {
            v.visitFloat(
                {"day_length", "Duracion del dia", "Minutos reales que dura un dia de juego"},
                c.day_length, {0.1f, 1440, 0.1f, "%.1f min", false});
        }
        v.visitInt({"day", "Dia", nullptr}, c.day, 1, 31);
        v.visitInt({"month", "Mes", nullptr}, c.month, 1, 12);
        v.visitFloat({"latitude", "Latitud",
                      "Grados: 0 ecuador, 40 Madrid, -34 Buenos Aires. Cambia la altura del sol "
                      "y la duracion de los dias"},
                     c.latitude, {-89, 89, 0.1f, "%.1f grados", false});
        v.endGroup();
    }

    if (v.beginGroup("Estaciones", false)) {
        v.visitBool({"season_from_date", "Estacion por la fecha", nullptr}, c.season_from_date);
        if (all || !c.season_from_date) {
            ecs::visitEnumField(v, {"season", "Estacion", nullptr}, c.season,
                                ecs::enumOptions(kSeasons));
        }
        v.visitBool({"vegetation_tint", "Color de la vegetacion",
                     "La hierba y las hojas amarillean en otono"},
                    c.vegetation_tint);
        v.endGroup();
    }

    if (v.beginGroup("Viento", false)) {
        v.visitFloat({"wind_direction", "Direccion", "Grados (0 = hacia +X)"}, c.wind_direction,
                     {0, 360, 1, "%.0f grados", false});
        v.visitFloat({"wind_strength", "Fuerza", "Multiplica el viento de cada clima"},
                     c.wind_strength, {0, 4, 0.01f, "%.2f", false});
        v.visitBool({"wind_wander", "Vaiven", "La direccion cambia despacio y con las rachas"},
                    c.wind_wander);
        v.endGroup();
    }

    if (v.beginGroup("Lluvia y nieve", false)) {
        v.visitFloat(
            {"precipitation_density", "Densidad", "Multiplica las gotas y copos (rendimiento)"},
            c.precipitation_density, kMultiplier3);
        v.visitBool({"splashes", "Salpicaduras", nullptr}, c.splashes);
        v.visitBool({"snow_accumulation", "Nieve acumulada",
                     "La nieve cubre lo que mira hacia arriba y se derrite con calor"},
                    c.snow_accumulation);
        if (all || c.snow_accumulation) {
            v.visitFloat({"accumulation_speed", "Velocidad de acumulacion", nullptr},
                         c.accumulation_speed, kMultiplier10);
            v.visitFloat({"melt_speed", "Velocidad de deshielo", nullptr}, c.melt_speed,
                         kMultiplier10);
        }
        v.endGroup();
    }

    if (v.beginGroup("Tormenta", false)) {
        v.visitBool({"lightning", "Rayos", nullptr}, c.lightning);
        if (all || c.lightning) {
            v.visitFloat({"lightning_frequency", "Frecuencia",
                          "Multiplica los rayos por minuto de la tormenta"},
                         c.lightning_frequency, kMultiplier10);
            v.visitFloat({"lightning_brightness", "Brillo", nullptr}, c.lightning_brightness,
                         {0, 5, 0.01f, "%.2f", false});
            v.visitBool({"lightning_bolts", "Trazo en el cielo", nullptr}, c.lightning_bolts);
        }
        v.endGroup();
    }

    if (v.beginGroup("Niebla y audio", false)) {
        v.visitFloat({"fog_strength", "Niebla",
                      "Multiplica la niebla de cada clima (0 = la del post-procesado)"},
                     c.fog_strength, kMultiplier3);
        v.visitBool(
            {"ambient_audio", "Sonido ambiente", "Lluvia, viento y truenos sintetizados (en Play)"},
            c.ambient_audio);
        if (all || c.ambient_audio) {
            v.visitFloat({"audio_volume", "Volumen", nullptr}, c.audio_volume, kVolume);
            v.visitFloat({"thunder_volume", "Volumen de los truenos", nullptr}, c.thunder_volume,
                         kVolume);
        }
        v.endGroup();
    }
}

} // namespace quorlan::environment
