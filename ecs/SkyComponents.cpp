#include "ecs/SkyComponents.h"

namespace quorlan::ecs {

void describeSky(Sky& c, PropertyVisitor& v) {
    static constexpr const char* kColorModes[] = {"Fisico", "Degradado", "Degradado por paradas"};
    constexpr std::int32_t kPhysical = 0;
    constexpr std::int32_t kGradient = 1;
    constexpr std::int32_t kStops = 2;
    bool all = v.visitsAllFields();

    v.visitAsset({"environment", "Cielo HDR", nullptr}, c.environment, kAssetImage);
    v.visitBool({"use_hdr", "Usar el HDR", "Si no, cielo fisico (dispersion atmosferica)"},
                c.use_hdr);
    v.visitBool({"clouds", "Nubes volumetricas", nullptr}, c.clouds);
    if (all || c.clouds) {
        v.visitFloat({"cloud_coverage", "Cobertura",
                      "0 = despejado, 1 = cubierto (por zonas: hay claros y masas)"},
                     c.cloud_coverage, {0, 1, 0.01f, "%.2f", true});
        v.visitFloat({"cloud_density", "Densidad", "Mas = nubes mas opacas y bases mas oscuras"},
                     c.cloud_density, {0.05f, 3, 0.01f, "%.2f", true});
        v.visitFloat({"cloud_type", "Tipo",
                      "0 = estratos (capa baja y plana), 0.5 = cumulos, 1 = cumulonimbos (torres "
                      "de tormenta)"},
                     c.cloud_type, {0, 1, 0.01f, "%.2f", true});
        v.visitFloat({"cloud_height", "Altura", "Base de las nubes sobre el suelo"}, c.cloud_height,
                     {200, 6000, 10, "%.0f m", false});
        v.visitFloat({"cloud_thickness", "Grosor", "Cuanto pueden crecer hacia arriba"},
                     c.cloud_thickness, {300, 9000, 10, "%.0f m", false});
        v.visitFloat({"wind_speed", "Viento", "Velocidad a la que se mueven"}, c.wind_speed,
                     {0, 60, 0.1f, "%.1f m/s", false});
        v.visitFloat({"wind_direction", "Direccion del viento", nullptr}, c.wind_direction,
                     {0, 360, 1, "%.0f grados", false});
        v.visitBool({"cloud_shadows", "Sombras en el suelo",
                     "Las nubes tapan el sol: sus sombras recorren el terreno"},
                    c.cloud_shadows);
        if (all || c.cloud_shadows) {
            v.visitFloat({"cloud_shadow_strength", "Fuerza de las sombras", nullptr},
                         c.cloud_shadow_strength, {0, 1, 0.01f, "%.2f", true});
        }
    }
    v.visitFloat({"time_of_day", "Hora del dia", "Sin luz direccional ni HDR: posicion del sol"},
                 c.time_of_day, {0, 24, 0.05f, "%.2f h", true});
    v.visitBool({"day_cycle", "Ciclo de dia", nullptr}, c.day_cycle);

    // Opens by itself once the sky uses colours; the mode before the group decides.
    if (!v.beginGroup("Color del cielo", c.color_mode != kPhysical)) {
        return;
    }
    visitEnumField(v,
                   {"color_mode", "Modo",
                    "Fisico: dispersion atmosferica (por defecto). Degradado: cenit, horizonte y "
                    "suelo. Degradado por paradas: colores por altura. Sin HDR; tambien tiñe la "
                    "niebla, los reflejos y la luz ambiente"},
                   c.color_mode, enumOptions(kColorModes));
    bool gradient = all || c.color_mode == kGradient;
    if (gradient) {
        v.visitVec3({"zenith_color", "Cenit", "Color de arriba del todo"}, c.zenith_color,
                    kVec3Color);
        v.visitVec3({"horizon_color", "Horizonte", "Color en la linea del horizonte"},
                    c.horizon_color, kVec3Color);
        v.visitVec3({"ground_color", "Suelo", "Color bajo el horizonte (donde no hay terreno)"},
                    c.ground_color, kVec3Color);
        v.visitFloat({"gradient_curve", "Curva",
                      "1 = mezcla lineal; mas = la franja del horizonte es mas fina"},
                     c.gradient_curve, {0.1f, 16, 0.05f, "%.2f", false});
    }
    if (all || c.color_mode == kStops) {
        visitArray(v,
                   {"gradient", "Paradas",
                    "Color por altura (grados: -90 abajo, 0 horizonte, 90 cenit). Hasta 8"},
                   c.gradient, [&](SkyGradientStop& stop) {
                       v.visitFloat({"elevation", "Altura", "Grados sobre el horizonte"},
                                    stop.elevation, {-90, 90, 0.5f, "%.1f grados", false});
                       v.visitVec3({"color", "Color", nullptr}, stop.color, kVec3Color);
                   });
    }
    if (all || c.color_mode != kPhysical) {
        v.visitFloat({"sky_intensity", "Intensidad",
                      "Brillo de los colores (1 = parecido al cielo fisico de dia)"},
                     c.sky_intensity, {0, 16, 0.01f, "%.2f", false});
        v.visitFloat({"color_blend", "Mezcla", "0 = cielo fisico, 1 = solo los colores"},
                     c.color_blend, {0, 1, 0.01f, "%.2f", true});
        v.visitFloat({"sun_halo", "Halo del sol",
                      "Brillo alrededor del sol sobre el degradado (0 = sin halo)"},
                     c.sun_halo, {0, 8, 0.01f, "%.2f", false});
    }
    v.visitVec3(
        {"sun_tint", "Tinte del sol", "Color del disco solar y su halo (blanco = sin cambio)"},
        c.sun_tint, kVec3Color);
    if (gradient) {
        v.visitBool({"time_colors", "Colores por hora",
                     "Los colores de arriba son el dia; al bajar el sol se mezclan con los del "
                     "atardecer y de noche con los de la noche"},
                    c.time_colors);
        if (all || c.time_colors) {
            v.visitVec3({"sunset_zenith_color", "Atardecer: cenit", nullptr}, c.sunset_zenith_color,
                        kVec3Color);
            v.visitVec3({"sunset_horizon_color", "Atardecer: horizonte", nullptr},
                        c.sunset_horizon_color, kVec3Color);
            v.visitVec3({"sunset_ground_color", "Atardecer: suelo", nullptr}, c.sunset_ground_color,
                        kVec3Color);
            v.visitVec3({"night_zenith_color", "Noche: cenit", nullptr}, c.night_zenith_color,
                        kVec3Color);
            v.visitVec3({"night_horizon_color", "Noche: horizonte", nullptr}, c.night_horizon_color,
                        kVec3Color);
            v.visitVec3({"night_ground_color", "Noche: suelo", nullptr}, c.night_ground_color,
                        kVec3Color);
        }
    }
    v.endGroup();
}

void describeWeather(Weather& c, PropertyVisitor& v) {
    constexpr FloatHint kUnit{0, 1, 0.01f, "%.2f", true};
    v.visitBool({"rain", "Lluvia", nullptr}, c.rain);
    v.visitFloat({"wetness", "Humedad", nullptr}, c.wetness, kUnit);
    v.visitFloat({"puddles", "Charcos", nullptr}, c.puddles, kUnit);
    v.visitBool({"flood", "Zona inundada", nullptr}, c.flood);
    if (v.visitsAllFields() || c.flood) {
        v.visitVec2({"flood_center", "Centro (x, z)", nullptr}, c.flood_center, 0.05f);
        v.visitVec2({"flood_radii", "Radios (x, z)", nullptr}, c.flood_radii, 0.05f);
    }
}

} // namespace quorlan::ecs
