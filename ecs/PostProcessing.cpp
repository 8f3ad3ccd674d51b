#include "ecs/PostProcessing.h"

namespace quorlan::ecs {

namespace {

constexpr FloatHint kUnit{0, 1, 0.01f, "%.2f", true};

// A section's override switch: the bit is visited as a flag and written back after the call.
void visitOverride(PropertyVisitor& v, const char* key, std::uint32_t bit, std::uint32_t& mask) {
    bool on = (mask & bit) != 0;
    v.visitBool({key, "Sobrescribir",
                 "Este volumen cambia esta seccion; si no, sale de los "
                 "globales"},
                on);
    mask = on ? (mask | bit) : (mask & ~bit);
}

} // namespace

void describePostProcessing(PostProcessing& c, PropertyVisitor& v) {
    static constexpr const char* kShapes[] = {"Global", "Caja", "Esfera"};
    static constexpr const char* kTonemappers[] = {"PBR Neutral", "ACES", "Ninguno", "AgX",
                                                   "AgX Punchy"};
    constexpr std::int32_t kGlobal = 0;
    constexpr std::int32_t kBox = 1;
    constexpr std::int32_t kSphere = 2;
    const bool all = v.visitsAllFields();

    if (v.beginGroup("Volumen", true)) {
        visitEnumField(
            v,
            {"shape", "Forma", "Global: toda la escena. Caja o esfera: solo con la camara dentro"},
            c.shape, enumOptions(kShapes));
        v.visitInt(
            {"priority", "Prioridad", "Se mezclan de menor a mayor: el de mayor prioridad manda"},
            c.priority, -100, 100);
        v.visitFloat({"weight", "Peso", "Cuanto cuenta este volumen (0..1)"}, c.weight, kUnit);
        if (all || c.shape == kBox) {
            v.visitVec3({"size", "Tamano", "De la caja (lo escala tambien la entidad)"}, c.size,
                        kVec3Scale);
        }
        if (all || c.shape == kSphere) {
            v.visitFloat({"radius", "Radio", nullptr}, c.radius,
                         {0.01f, 10000, 0.05f, "%.2f m", false});
        }
        if (all || c.shape != kGlobal) {
            v.visitFloat({"blend_distance", "Distancia de mezcla",
                          "Metros fuera de la forma en los que la transicion empieza (0 = de "
                          "golpe)"},
                         c.blend_distance, {0, 1000, 0.05f, "%.2f m", false});
        }
        v.endGroup();
    }
    // A global volume changes every section; only local ones choose.
    const bool overrides = all || c.shape != kGlobal;

    if (v.beginGroup("Exposicion", true)) {
        if (overrides) {
            visitOverride(v, "override_exposure", kOverrideExposure, c.overrides);
        }
        v.visitBool({"auto_exposure", "Automatica", nullptr}, c.auto_exposure);
        v.visitFloat({"exposure_compensation", "Compensacion", nullptr}, c.exposure_compensation,
                     {-6, 6, 0.05f, "%+.2f EV", true});
        if (all || !c.auto_exposure) {
            v.visitFloat({"manual_exposure", "Exposicion manual", nullptr}, c.manual_exposure,
                         {0, 64, 0.01f, "%.3f", false});
        }
        if (all || c.auto_exposure) {
            v.visitFloat({"min_ev", "EV minimo", nullptr}, c.min_ev,
                         {-16, 16, 0.1f, "%.1f", false});
            v.visitFloat({"max_ev", "EV maximo", nullptr}, c.max_ev,
                         {-16, 16, 0.1f, "%.1f", false});
            v.visitFloat({"adaptation_speed_up", "Adaptacion a mas luz", nullptr},
                         c.adaptation_speed_up, {0.01f, 20, 0.05f, "%.2f /s", false});
            v.visitFloat({"adaptation_speed_down", "Adaptacion a menos luz", nullptr},
                         c.adaptation_speed_down, {0.01f, 20, 0.05f, "%.2f /s", false});
        }
        v.visitFloat({"night_vision", "Vision nocturna",
                      "Como ve el ojo con poca luz (efecto Purkinje): la noche pierde el color y "
                      "se vuelve gris azulada; lo iluminado por farolas y antorchas lo conserva. "
                      "0 = apagada"},
                     c.night_vision, kUnit);
        v.endGroup();
    }

    if (v.beginGroup("Tonemapping", true)) {
        if (overrides) {
            visitOverride(v, "override_tonemapping", kOverrideTonemapping, c.overrides);
        }
        visitEnumField(v, {"tonemapper", "Modo", nullptr}, c.tonemapper, enumOptions(kTonemappers));
        v.endGroup();
    }

    if (v.beginGroup("Bloom", true)) {
        if (overrides) {
            visitOverride(v, "override_bloom", kOverrideBloom, c.overrides);
        }
        v.visitBool({"bloom", "Activado", nullptr}, c.bloom);
        if (all || c.bloom) {
            v.visitFloat({"bloom_intensity", "Intensidad", nullptr}, c.bloom_intensity,
                         {0, 1, 0.005f, "%.3f", true});
            v.visitFloat({"bloom_threshold", "Umbral", "Luminancia desde la que brilla (0 = todo)"},
                         c.bloom_threshold, {0, 10, 0.01f, "%.2f", false});
            v.visitFloat({"bloom_scatter", "Dispersion", nullptr}, c.bloom_scatter,
                         {0.5f, 2, 0.01f, "%.2f", true});
            v.visitVec3({"bloom_tint", "Tinte", nullptr}, c.bloom_tint, kVec3Color);
        }
        v.endGroup();
    }

    if (v.beginGroup("Gradacion de color", true)) {
        constexpr FloatHint kWhiteBalance{-100, 100, 0.5f, "%.0f", true};
        if (overrides) {
            visitOverride(v, "override_color", kOverrideColor, c.overrides);
        }
        v.visitFloat({"temperature", "Temperatura", nullptr}, c.temperature, kWhiteBalance);
        v.visitFloat({"tint", "Tinte", nullptr}, c.tint, kWhiteBalance);
        v.visitFloat({"contrast", "Contraste", nullptr}, c.contrast, {0, 2, 0.01f, "%.2f", true});
        v.visitFloat({"saturation", "Saturacion", nullptr}, c.saturation,
                     {0, 2, 0.01f, "%.2f", true});
        v.visitFloat({"vibrance", "Viveza", nullptr}, c.vibrance, {-1, 1, 0.01f, "%.2f", true});
        v.visitVec3({"color_filter", "Filtro de color", nullptr}, c.color_filter, kVec3Grading);
        v.visitVec3({"lift", "Lift (sombras)", nullptr}, c.lift, kVec3Grading);
        v.visitVec3({"gamma", "Gamma (medios)", nullptr}, c.gamma, kVec3Grading);
        v.visitVec3({"gain", "Gain (luces)", nullptr}, c.gain, kVec3Grading);
        v.endGroup();
    }

    if (v.beginGroup("Vineta", true)) {
        if (overrides) {
            visitOverride(v, "override_vignette", kOverrideVignette, c.overrides);
        }
        v.visitBool({"vignette", "Activada", nullptr}, c.vignette);
        if (all || c.vignette) {
            v.visitFloat({"vignette_intensity", "Intensidad", nullptr}, c.vignette_intensity,
                         kUnit);
            v.visitFloat({"vignette_smoothness", "Suavidad", nullptr}, c.vignette_smoothness,
                         {0.01f, 1, 0.01f, "%.2f", true});
            v.visitVec3({"vignette_color", "Color", nullptr}, c.vignette_color, kVec3Color);
        }
        v.endGroup();
    }

    if (v.beginGroup("Lente", true)) {
        if (overrides) {
            visitOverride(v, "override_lens", kOverrideLens, c.overrides);
        }
        v.visitFloat({"chromatic_aberration", "Aberracion cromatica", nullptr},
                     c.chromatic_aberration, kUnit);
        v.visitFloat({"film_grain", "Grano", nullptr}, c.film_grain, kUnit);
        v.visitFloat({"lens_distortion", "Distorsion",
                      "Mas de 0: barril (gran angular); menos de 0: cojin (teleobjetivo)"},
                     c.lens_distortion, {-1, 1, 0.01f, "%.2f", true});
        v.visitFloat({"lens_flare", "Destellos del sol",
                      "Reflejos del sol dentro de la lente (fantasmas, halo y estrella); se "
                      "apagan si algo tapa el sol"},
                     c.lens_flare, {0, 2, 0.01f, "%.2f", true});
        v.endGroup();
    }

    if (v.beginGroup("Motion blur", true)) {
        if (overrides) {
            visitOverride(v, "override_motion_blur", kOverrideMotionBlur, c.overrides);
        }
        v.visitBool({"motion_blur", "Activado",
                     "Rastro de lo que se mueve (camara y objetos) mientras el obturador esta "
                     "abierto"},
                    c.motion_blur);
        if (all || c.motion_blur) {
            v.visitFloat({"motion_blur_intensity", "Intensidad",
                          "Fraccion del frame con el obturador abierto: 0.5 = 180 grados (cine), "
                          "1 = 360"},
                         c.motion_blur_intensity, kUnit);
            v.visitFloat({"motion_blur_max", "Rastro maximo",
                          "Tope del rastro, en fraccion del alto de la pantalla"},
                         c.motion_blur_max, {0.005f, 0.2f, 0.001f, "%.3f", true});
        }
        v.endGroup();
    }

    if (v.beginGroup("Profundidad de campo", true)) {
        if (overrides) {
            visitOverride(v, "override_depth_of_field", kOverrideDepthOfField, c.overrides);
        }
        v.visitBool({"depth_of_field", "Activada",
                     "Desenfoque de lo que esta fuera de la distancia de enfoque (bokeh), como "
                     "una camara real"},
                    c.depth_of_field);
        if (all || c.depth_of_field) {
            v.visitBool(
                {"dof_auto_focus", "Autoenfoque", "Enfoca lo que hay en el centro de la pantalla"},
                c.dof_auto_focus);
            if (all || c.dof_auto_focus) {
                v.visitFloat({"dof_focus_speed", "Velocidad del autoenfoque",
                              "Lo rapido que el enfoque sigue a lo que hay en el centro, como el "
                              "motor de una lente (1/s: 3 = ~0.4 s, 1 = lento y cinematografico, "
                              "10 = casi al instante)"},
                             c.dof_focus_speed, {0.2f, 20, 0.05f, "%.2f", false});
            }
            if (all || !c.dof_auto_focus) {
                v.visitFloat({"dof_focus_distance", "Distancia de enfoque", nullptr},
                             c.dof_focus_distance, {0.1f, 1000, 0.05f, "%.2f m", false});
            }
            v.visitFloat(
                {"dof_aperture", "Apertura (f)", "Numero f: 1.4 desenfoca mucho, 16 casi nada"},
                c.dof_aperture, {1, 32, 0.1f, "f/%.1f", false});
            v.visitFloat(
                {"dof_focal_length", "Focal", "Milimetros del objetivo: mas focal, mas desenfoque"},
                c.dof_focal_length, {10, 300, 1, "%.0f mm", false});
        }
        v.endGroup();
    }

    if (v.beginGroup("Rayos de luz", true)) {
        if (overrides) {
            visitOverride(v, "override_light_shafts", kOverrideLightShafts, c.overrides);
        }
        v.visitBool({"light_shafts", "Activados", nullptr}, c.light_shafts);
        if (all || c.light_shafts) {
            v.visitFloat({"light_shaft_intensity", "Intensidad", nullptr}, c.light_shaft_intensity,
                         {0, 4, 0.01f, "%.2f", true});
        }
        v.endGroup();
    }

    if (v.beginGroup("Antialiasing", true)) {
        if (overrides) {
            visitOverride(v, "override_antialiasing", kOverrideAntialiasing, c.overrides);
        }
        v.visitBool({"fxaa", "FXAA", nullptr}, c.fxaa);
        v.visitFloat({"sharpen", "Nitidez",
                      "Enfoque adaptativo al contraste (tipo AMD CAS) tras el antialiasing; 0 = "
                      "nada"},
                     c.sharpen, kUnit);
        v.endGroup();
    }

    if (v.beginGroup("Efectos", true)) {
        if (overrides) {
            visitOverride(v, "override_effects", kOverrideEffects, c.overrides);
        }
        v.visitBool({"ambient_occlusion", "Oclusion ambiental (SSAO)", nullptr},
                    c.ambient_occlusion);
        v.visitBool({"global_illumination", "Luz rebotada (GI)", nullptr}, c.global_illumination);
        v.visitBool({"reflections", "Reflejos", nullptr}, c.reflections);
        v.visitBool({"contact_shadows", "Sombras de contacto",
                     "Sombras pequenas del sol (pies en el suelo, piedras, huecos) que las "
                     "cascadas no ven"},
                    c.contact_shadows);
        if (all || c.contact_shadows) {
            v.visitFloat({"contact_shadow_length", "Largo maximo (m)",
                          "Tope del rayo. El largo real es el que las cascadas no resuelven (unos "
                          "centimetros cerca, mas lejos): el resto de la sombra ya lo dan las "
                          "cascadas"},
                         c.contact_shadow_length, {0.05f, 3, 0.01f, "%.2f m", true});
            v.visitFloat({"contact_shadow_distance", "Distancia (m)",
                          "Hasta donde se ven: se funden suave en el ultimo tercio (sin corte) y "
                          "nunca pasan de donde acaban las sombras en cascada"},
                         c.contact_shadow_distance, {5, 200, 1, "%.0f m", true});
        }
        v.visitBool({"volumetric_light", "Luz volumetrica", nullptr}, c.volumetric_light);
        if (all || c.volumetric_light) {
            v.visitFloat({"volumetric_density", "Densidad del polvo",
                          "Cuanto polvo hay en el aire (hasta 60 m de la camara). Lo ilumina el "
                          "sol, las luces y tambien el cielo, asi que se ve en todas direcciones. "
                          "0.004 = dia claro (rayos de sol entre los arboles); 0.015 = bruma; "
                          "0.04 = niebla densa"},
                         c.volumetric_density, {0, 0.2f, 0.001f, "%.3f /m", true});
            v.visitFloat({"volumetric_anisotropy", "Anisotropia",
                          "0 = igual en todas direcciones, cerca de 1 = hacia delante"},
                         c.volumetric_anisotropy, {-0.9f, 0.95f, 0.01f, "%.2f", true});
        }
        v.visitFloat({"fog_density", "Niebla",
                      "Densidad de la niebla por altura a nivel 0 (1/m). 0.0018 = bruma de un "
                      "escenario pequeno; 0.0002 = mundo abierto (se ve a kilometros); 0 = sin "
                      "niebla"},
                     c.fog_density, {0, 0.05f, 0.0001f, "%.4f /m", false});
        v.visitFloat({"fog_height_falloff", "Niebla: caida con la altura",
                      "Lo rapido que se aclara al subir (1/m): mas = solo a ras de suelo"},
                     c.fog_height_falloff, {0.0001f, 1, 0.001f, "%.3f /m", false});
        v.endGroup();
    }

    if (v.beginGroup("Rendimiento", true)) {
        if (overrides) {
            visitOverride(v, "override_performance", kOverridePerformance, c.overrides);
        }
        v.visitBool({"lods", "LODs automaticos",
                     "Los modelos estaticos pesados se dibujan simplificados (tambien en las "
                     "sombras) cuando la diferencia no se ve en pantalla"},
                    c.lods);
        if (all || c.lods) {
            v.visitFloat({"lod_pixel_error", "Error maximo (px)",
                          "Cuantos pixeles puede desviarse la malla simplificada. Mas alto = mas "
                          "FPS y menos detalle a lo lejos"},
                         c.lod_pixel_error, {0.25f, 8, 0.05f, "%.2f px", true});
        }
        v.endGroup();
    }
}

} // namespace quorlan::ecs
