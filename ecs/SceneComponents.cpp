#include "ecs/SceneComponents.h"

namespace quorlan::ecs {

namespace {

// Visits the xyz of a four-float value under one key and its w under another; all four are
// stored back when either call reported true.
void visitSplitVec4(PropertyVisitor& v, const PropertyDesc& xyzDesc, const PropertyDesc& wDesc,
                    core::Vec4& value) {
    constexpr FloatHint kWHint{0, 0, 0.01f, "%.3f", false};
    core::Vec3 xyz{value.x, value.y, value.z};
    float w = value.w;
    bool changedXyz = v.visitVec3(xyzDesc, xyz, kVec3Plain);
    bool changedW = v.visitFloat(wDesc, w, kWHint);
    if (changedXyz || changedW) {
        value = {xyz.x, xyz.y, xyz.z, w};
    }
}

} // namespace

void describeMeshRenderer(MeshRenderer& c, PropertyVisitor& v) {
    static constexpr const char* kShadows[] = {"No", "Si", "Solo sombras"};
    v.visitAsset({"model", "Modelo", nullptr}, c.model, kAssetModel);
    v.visitInt({"part", "Pieza", "Indice de la pieza del modelo (cada malla importada)"}, c.part, 0,
               4096);
    v.visitBool({"visible", "Visible", nullptr}, c.visible);
    visitEnumField(
        v,
        {"cast_shadows", "Proyecta sombras", "Solo sombras: la camara no lo ve, pero su sombra si"},
        c.cast_shadows, enumOptions(kShadows));
    v.visitFloat({"lightmap_scale", "Escala en lightmap",
                  "Resolución de su lightmap respecto a la de la escena. 0 = sin lightmap (lo "
                  "iluminan las sondas)"},
                 c.lightmap_scale, {0, 8, 0.05f, "%.2f", false});
    v.visitVec3({"tint", "Tinte",
                 "Multiplica al color de sus materiales solo en este objeto (color de equipo, "
                 "golpe)"},
                c.tint, kVec3Color);
    v.visitFloat({"alpha", "Opacidad",
                  "Solo en este objeto. Opaco: se disuelve con un tramado; transparente: mezcla"},
                 c.alpha, {0, 1, 0.01f, "%.2f", true});
    v.visitFloat({"emission_scale", "Escala de emision",
                  "Multiplica a la emision de sus materiales (0 = apagada)"},
                 c.emission_scale, {0, 64, 0.05f, "%.2f", false});
    v.visitBool({"receive_decals", "Recibe decals",
                 "Si los decals (estampas, charcos, indicadores) lo pintan"},
                c.receive_decals);
    v.visitBool({"smooth_fade", "Fundido suave",
                 "Con opacidad < 1: se mezcla como un transparente (suave) en vez de disolverse "
                 "con tramado (ajedrezado). Cuesta mas mientras se funde"},
                c.smooth_fade);
    visitSplitVec4(
        v, {"instance_data0", "Datos de instancia 0", "INSTANCE_DATA(0).xyz en su .qlshader"},
        {"instance_data0_w", "Datos de instancia 0 (w)", "INSTANCE_DATA(0).w en su .qlshader"},
        c.instance_data0);
    visitSplitVec4(
        v, {"instance_data1", "Datos de instancia 1", "INSTANCE_DATA(1).xyz en su .qlshader"},
        {"instance_data1_w", "Datos de instancia 1 (w)", "INSTANCE_DATA(1).w en su .qlshader"},
        c.instance_data1);
    if (v.visitsAllFields()) {
        visitArray(v, {"materials", "Materiales", nullptr}, c.materials, [&](AssetRef& material) {
            v.visitAsset({"material", "Material", nullptr}, material, kAssetMaterial);
        });
    }
}

void describeLight(Light& c, PropertyVisitor& v) {
    static constexpr const char* kTypes[] = {"Direccional", "Puntual", "Foco"};
    static constexpr const char* kBakeModes[] = {"Mixta", "Horneada", "Solo tiempo real"};
    constexpr std::int32_t kDirectional = 0;
    constexpr std::int32_t kSpot = 2;
    bool all = v.visitsAllFields();
    visitEnumField(v, {"type", "Tipo", nullptr}, c.type, enumOptions(kTypes));
    v.visitVec3({"color", "Color", nullptr}, c.color, kVec3Color);
    v.visitFloat({"intensity", "Intensidad",
                  "Direccional: multiplica al sol fisico. Puntual/foco: intensidad de la luz"},
                 c.intensity, {0, 2000, 0.1f, "%.2f", false});
    if (all || c.type != kDirectional) {
        v.visitFloat({"range", "Alcance", "Metros hasta los que llega la luz"}, c.range,
                     {0.1f, 500, 0.1f, "%.1f m", false});
        if (all || c.type == kSpot) {
            v.visitFloat({"inner_angle", "Angulo interior", nullptr}, c.inner_angle,
                         {1, 89, 0.5f, "%.1f°", true});
            v.visitFloat({"outer_angle", "Angulo exterior", nullptr}, c.outer_angle,
                         {1, 89, 0.5f, "%.1f°", true});
        }
    }
    v.visitBool({"cast_shadows", "Proyecta sombras", nullptr}, c.cast_shadows);
    if (all || c.cast_shadows) {
        v.visitFloat({"shadow_strength", "Fuerza de la sombra",
                      "Cuanto oscurece la sombra: 1 completa, 0.5 la mitad, 0 nada"},
                     c.shadow_strength, {0, 1, 0.01f, "%.2f", false});
    }
    if (all || c.type != kDirectional) {
        v.visitFloat({"source_radius", "Radio de la fuente",
                      "Tamano de la bombilla. Con sombras por rayos: pequeno = sombra nitida, "
                      "grande = borde suave (una lampara, una ventana)"},
                     c.source_radius, {0, 2, 0.01f, "%.2f m", false});
    }
    visitEnumField(v,
                   {"bake_mode", "Modo (horneado)",
                    "Mixta: luz y sombras en tiempo real, rebote horneado. Horneada: el sol se "
                    "dibuja en tiempo real con sus sombras horneadas en el lightmap (sin coste de "
                    "sombras); las puntuales y los focos, con su luz y sus sombras horneadas (no "
                    "se dibujan). Solo tiempo real: el horneado la ignora"},
                   c.bake_mode, enumOptions(kBakeModes));
}

void describeCamera(Camera& c, PropertyVisitor& v) {
    v.visitFloat({"fov", "Campo de vision", "Vertical, en grados"}, c.fov,
                 {10, 150, 0.5f, "%.1f°", true});
    v.visitFloat({"near", "Plano cercano", nullptr}, c.near, {0.001f, 100, 0.01f, "%.3f m", false});
    v.visitFloat({"far", "Plano lejano", nullptr}, c.far, {1, 100000, 1, "%.0f m", false});
    v.visitBool({"is_main", "Camara principal", nullptr}, c.is_main);
    v.visitBool({"orthographic", "Ortográfica", "Sin perspectiva (juegos 2D)"}, c.orthographic);
    if (v.visitsAllFields() || c.orthographic) {
        v.visitFloat({"ortho_size", "Tamaño", "Mitad de lo que se ve en vertical (m)"},
                     c.ortho_size, {0.05f, 10000, 0.05f, "%.2f m", false});
    }
    v.visitAsset({"target_texture", "Target Texture",
                  "Render Texture (.qlrt) donde se dibuja lo que ve esta camara (pantallas, "
                  "espejos, minimapas). Con una asignada no se usa como camara del juego"},
                 c.target_texture, kAssetRenderTexture);
}

void describeDecal(Decal& c, PropertyVisitor& v) {
    static constexpr const char* kTypes[] = {"Estampa", "Charco", "Humedad"};
    constexpr std::int32_t kStamp = 0;
    constexpr std::int32_t kWetness = 2;
    bool all = v.visitsAllFields();
    visitEnumField(v, {"type", "Tipo", nullptr}, c.type, enumOptions(kTypes));
    v.visitString({"texture", "Textura",
                   "Imagen dentro de Assets/ (PNG, JPG, TGA); vacia = solo color o forma"},
                  c.texture);
    v.visitVec3({"color", "Color", nullptr}, c.color, kVec3Color);
    v.visitFloat({"opacity", "Opacidad", nullptr}, c.opacity, {0, 1, 0.01f, "%.2f", true});
    if (all || c.type != kStamp) {
        const char* amountLabel = c.type == kWetness ? "Humedad" : "Nivel del agua";
        v.visitFloat({"amount", amountLabel, nullptr}, c.amount, {0, 1, 0.01f, "%.2f", true});
        v.visitBool({"follow_rain", "Solo con lluvia",
                     "Aparece con la lluvia global y crece con sus charcos"},
                    c.follow_rain);
    }
    if (all || c.type == kStamp) {
        v.visitFloat({"roughness", "Rugosidad", nullptr}, c.roughness,
                     {0.04f, 1, 0.01f, "%.2f", true});
        v.visitFloat({"roughness_amount", "Sustituir material",
                      "Cuanto cambia la rugosidad/metalicidad de debajo"},
                     c.roughness_amount, {0, 1, 0.01f, "%.2f", true});
        v.visitFloat({"metallic", "Metalicidad", nullptr}, c.metallic, {0, 1, 0.01f, "%.2f", true});
        v.visitString({"normal_texture", "Normal map",
                       "Imagen dentro de Assets/; verde hacia arriba (OpenGL/glTF). Vacia = sin "
                       "relieve"},
                      c.normal_texture);
        v.visitFloat({"normal_strength", "Fuerza del relieve",
                      "Negativa: verde invertido (normal maps de DirectX)"},
                     c.normal_strength, {-4, 4, 0.01f, "%.2f", true});
        v.visitString({"orm_texture", "ORM",
                       "Imagen dentro de Assets/: R oclusion, G rugosidad, B metalicidad. "
                       "Sustituye a Rugosidad y Metalicidad. Vacia = las de arriba"},
                      c.orm_texture);
        v.visitString({"emission_texture", "Emision (imagen)",
                       "Imagen dentro de Assets/. Vacia = emite el color de la estampa"},
                      c.emission_texture);
        v.visitVec3({"emission_color", "Color de emision", nullptr}, c.emission_color, kVec3Color);
        v.visitFloat({"emission_intensity", "Intensidad de emision", "0 = sin emision"},
                     c.emission_intensity, {0, 100, 0.05f, "%.2f", true});
    }
    v.visitFloat({"edge_softness", "Borde suave", nullptr}, c.edge_softness,
                 {0, 0.5f, 0.01f, "%.2f", true});
    v.visitFloat(
        {"max_angle", "Angulo maximo", "No pinta superficies mas inclinadas respecto al eje"},
        c.max_angle, {1, 90, 0.5f, "%.0f grados", true});
}

void describeProfiler(Profiler& c, PropertyVisitor& v) {
    static constexpr const char* kCorners[] = {"Arriba derecha", "Arriba izquierda",
                                               "Abajo derecha", "Abajo izquierda"};
    v.visitBool({"show_fps", "FPS",
                 "Fotogramas por segundo (media y el peor del ultimo medio "
                 "segundo)"},
                c.show_fps);
    v.visitBool({"show_cpu", "CPU",
                 "Milisegundos de trabajo de la CPU por frame y % de CPU del "
                 "proceso"},
                c.show_cpu);
    v.visitBool({"show_gpu", "GPU",
                 "Milisegundos de la GPU por frame (medidos en la GPU) y % "
                 "ocupada"},
                c.show_gpu);
    v.visitBool({"show_memory", "Memoria", "RAM que usa el juego"}, c.show_memory);
    v.visitBool({"show_graph", "Grafica", "Tiempo de cada frame (la linea es 60 FPS)"},
                c.show_graph);
    visitEnumField(v, {"corner", "Esquina", nullptr}, c.corner, enumOptions(kCorners));
    v.visitFloat({"scale", "Tamano", nullptr}, c.scale, {0.5f, 3, 0.05f, "%.2f", false});
    v.visitFloat({"opacity", "Opacidad del fondo", nullptr}, c.opacity,
                 {0, 1, 0.01f, "%.2f", false});
}

} // namespace quorlan::ecs
