#include "ui/Components.h"

#include "ecs/ComponentRegistry.h"

namespace quorlan::ui {

using ecs::enumOptions;
using ecs::FloatHint;
using ecs::kVec3Color;
using ecs::PropertyVisitor;
using ecs::visitEnumField;

namespace {

constexpr const char* kScaleModes[] = {"Pixeles constantes", "Escalar con la pantalla"};
constexpr const char* kMatchModes[] = {"Ajustar a ancho o alto", "Expandir (todo cabe)",
                                       "Encoger (cubre la pantalla)"};
constexpr const char* kRenderModes[] = {"Pantalla", "Mundo (VR)"};
constexpr const char* kHAligns[] = {"Izquierda", "Centro", "Derecha"};
constexpr const char* kVAligns[] = {"Arriba", "Medio", "Abajo"};
constexpr const char* kLayoutTypes[] = {"Columna (vertical)", "Fila (horizontal)", "Rejilla"};

constexpr FloatHint kUnitHint{0, 1, 0.01f, "%.2f", true};
constexpr const char* kTargetTip = "Quien recibe el evento (vacio = este objeto)";

void visitInteractable(PropertyVisitor& v, bool& interactable) {
    v.visitBool({"interactable", "Interactivo", nullptr}, interactable);
}

} // namespace

void describeComponent(Canvas& c, PropertyVisitor& v) {
    visitEnumField(v,
                   {"render_mode", "Modo",
                    "Pantalla: encima de la vista. Mundo: un panel en la escena (VR: se usa con el "
                    "rayo de los mandos)"},
                   c.render_mode, enumOptions(kRenderModes));
    v.visitVec2({"reference", "Resolucion de referencia", nullptr}, c.reference, 1);
    if (v.visitsAllFields() || c.render_mode == static_cast<std::int32_t>(RenderMode::Screen)) {
        visitEnumField(v, {"scale_mode", "Escalado", nullptr}, c.scale_mode,
                       enumOptions(kScaleModes));
        if (v.visitsAllFields() ||
            c.scale_mode == static_cast<std::int32_t>(ScaleMode::ScaleWithScreen)) {
            visitEnumField(v,
                           {"match_mode", "Ajuste a la pantalla",
                            "Expandir: la resolucion de referencia cabe entera (lo anclado nunca "
                            "se sale de la pantalla). Ajustar a ancho o alto: con otra proporcion, "
                            "un lado de la referencia se sale. Encoger: la referencia cubre la "
                            "pantalla"},
                           c.match_mode, enumOptions(kMatchModes));
        }
        if (v.visitsAllFields() ||
            c.match_mode == static_cast<std::int32_t>(MatchMode::MatchWidthOrHeight)) {
            v.visitFloat({"match", "Ajustar a", "0 = ancho, 1 = alto (con Ajustar a ancho o alto)"},
                         c.match, kUnitHint);
        }
    }
    if (v.visitsAllFields() || c.render_mode == static_cast<std::int32_t>(RenderMode::World)) {
        v.visitFloat({"pixels_per_meter", "Pixeles por metro",
                      "Tamano del panel: resolucion / pixeles por metro (1000: 1920 px = 1,92 m)"},
                     c.pixels_per_meter, {50, 10000, 10, "%.0f", false});
    }
    v.visitInt({"sort_order", "Orden", nullptr}, c.sort_order, -100, 100);
}

void describeComponent(RectTransform& c, PropertyVisitor& v) {
    v.visitVec2({"anchor_min", "Ancla min", "0..1 del padre (0,0 = arriba izquierda)"},
                c.anchor_min, 0.01f);
    v.visitVec2({"anchor_max", "Ancla max", nullptr}, c.anchor_max, 0.01f);
    v.visitVec2({"pivot", "Pivote", nullptr}, c.pivot, 0.01f);
    v.visitVec2({"position", "Posicion", nullptr}, c.position, 1);
    v.visitVec2({"size", "Tamano", "Con anclas separadas se suma al hueco entre ellas"}, c.size, 1);
}

void describeComponent(Image& c, PropertyVisitor& v) {
    v.visitVec3({"color", "Color", nullptr}, c.color, kVec3Color);
    v.visitFloat({"alpha", "Opacidad", nullptr}, c.alpha, kUnitHint);
    v.visitString({"texture", "Imagen", "Archivo en Assets (vacio = color liso)"}, c.texture);
    v.visitFloat({"corner_radius", "Esquinas", nullptr}, c.corner_radius,
                 {0, 200, 0.5f, "%.1f", false});
    v.visitBool({"preserve_aspect", "Mantener proporcion", nullptr}, c.preserve_aspect);
    v.visitBool({"raycast_target", "Recibe el raton",
                 "Tapa los clics al juego y a lo de debajo (desactivalo en imagenes decorativas o "
                 "en la que se arrastra)"},
                c.raycast_target);
    v.visitVec2({"uv_rect_pos", "UV: inicio",
                 "Atlas: esquina de arriba a la izquierda de la parte que se ve (0..1)"},
                c.uv_rect_pos, 0.001f);
    v.visitVec2({"uv_rect_size", "UV: tamano",
                 "Atlas: tamano de la parte que se ve (0..1; 1, 1 = toda la imagen)"},
                c.uv_rect_size, 0.001f);
    v.visitVec2({"slice_left_top", "9-slice: izquierda, arriba",
                 "Bordes que no se estiran, en pixeles de la imagen (0 = sin 9-slice)"},
                c.slice_left_top, 0.5f);
    v.visitVec2({"slice_right_bottom", "9-slice: derecha, abajo", nullptr}, c.slice_right_bottom,
                0.5f);
    v.visitFloat({"slice_scale", "9-slice: escala de los bordes",
                  "Unidades del Canvas por pixel de la imagen"},
                 c.slice_scale, {0.01f, 20, 0.01f, "%.2f", false});
    v.visitBool({"slice_fill_center", "9-slice: rellenar el centro", nullptr}, c.slice_fill_center);
}

void describeComponent(Text& c, PropertyVisitor& v) {
    v.visitString({"text", "Texto", nullptr}, c.text);
    v.visitString({"localization_key", "Clave de localizacion",
                   "Clave de la tabla de idiomas (Proyecto > Localizacion). Vacia = el Texto tal "
                   "cual"},
                  c.localization_key);
    v.visitFloat({"font_size", "Tamano", nullptr}, c.font_size, {4, 400, 0.5f, "%.0f", false});
    v.visitVec3({"color", "Color", nullptr}, c.color, kVec3Color);
    v.visitFloat({"alpha", "Opacidad", nullptr}, c.alpha, kUnitHint);
    visitEnumField(v, {"h_align", "Horizontal", nullptr}, c.h_align, enumOptions(kHAligns));
    visitEnumField(v, {"v_align", "Vertical", nullptr}, c.v_align, enumOptions(kVAligns));
    v.visitBool({"wrap", "Ajustar lineas", nullptr}, c.wrap);
    v.visitBool({"shadow", "Sombra", nullptr}, c.shadow);
    v.visitBool(
        {"rich_text", "Texto enriquecido", "<b> <i> <u> <s> <color=#ff8800> <size=40> <br>"},
        c.rich_text);
    v.visitBool({"bold", "Negrita", nullptr}, c.bold);
    v.visitBool({"italic", "Cursiva", nullptr}, c.italic);
    v.visitString({"font", "Fuente", "Archivo .ttf u .otf de Assets (vacio = la del motor)"},
                  c.font);
    v.visitFloat({"outline", "Contorno", nullptr}, c.outline, {0, 20, 0.1f, "%.1f", false});
    v.visitVec3({"outline_color", "Color del contorno", nullptr}, c.outline_color, kVec3Color);
    v.visitFloat({"line_spacing", "Interlineado", nullptr}, c.line_spacing,
                 {0.5f, 3, 0.01f, "%.2f", false});
}

void describeComponent(Mask& c, PropertyVisitor& v) {
    v.visitBool({"enabled", "Recortar a los hijos", nullptr}, c.enabled);
}

void describeComponent(LayoutGroup& c, PropertyVisitor& v) {
    visitEnumField(v, {"type", "Tipo", nullptr}, c.type, enumOptions(kLayoutTypes));
    v.visitVec2({"spacing", "Separacion", nullptr}, c.spacing, 1);
    v.visitVec2({"padding", "Margen", "x = izquierda y derecha, y = arriba y abajo"}, c.padding, 1);
    visitEnumField(v, {"child_h", "Alinear (horizontal)", nullptr}, c.child_h,
                   enumOptions(kHAligns));
    visitEnumField(v, {"child_v", "Alinear (vertical)", nullptr}, c.child_v, enumOptions(kVAligns));
    v.visitBool({"expand_width", "Ocupar el ancho",
                 "Columna: los hijos ocupan todo el ancho; fila: todo el alto"},
                c.expand_width);
    v.visitBool({"expand_height", "Repartir el sobrante",
                 "Los hijos se estiran para llenar el espacio a lo largo"},
                c.expand_height);
    v.visitVec2({"cell_size", "Celda (rejilla)", nullptr}, c.cell_size, 1);
    v.visitInt({"columns", "Columnas (rejilla)", "0 = las que quepan"}, c.columns, 0, 64);
    v.visitBool({"fit_content", "Ajustar al contenido",
                 "El rectangulo crece (o encoge) con los hijos: alto en columna y rejilla, ancho "
                 "en fila"},
                c.fit_content);
}

void describeComponent(Button& c, PropertyVisitor& v) {
    visitInteractable(v, c.interactable);
    v.visitVec3({"normal", "Normal", nullptr}, c.normal, kVec3Color);
    v.visitVec3({"hover", "Encima", nullptr}, c.hover, kVec3Color);
    v.visitVec3({"pressed", "Pulsado", nullptr}, c.pressed, kVec3Color);
    v.visitVec3({"disabled", "Desactivado", nullptr}, c.disabled, kVec3Color);
    v.visitFloat({"corner_radius", "Esquinas", nullptr}, c.corner_radius,
                 {0, 200, 0.5f, "%.1f", false});
    v.visitEntity({"target", "Objeto del script", kTargetTip}, c.target);
    v.visitString({"on_click", "Al hacer clic", "Metodo del script: function X:OnJugar(boton)"},
                  c.on_click);
}

void describeComponent(Slider& c, PropertyVisitor& v) {
    visitInteractable(v, c.interactable);
    v.visitFloat({"min", "Minimo", nullptr}, c.min, {-100000, 100000, 0.1f, "%.2f", false});
    v.visitFloat({"max", "Maximo", nullptr}, c.max, {-100000, 100000, 0.1f, "%.2f", false});
    v.visitFloat({"value", "Valor", nullptr}, c.value, {-100000, 100000, 0.01f, "%.2f", false});
    v.visitBool({"whole_numbers", "Enteros", nullptr}, c.whole_numbers);
    v.visitVec3({"track", "Barra", nullptr}, c.track, kVec3Color);
    v.visitVec3({"fill", "Relleno", nullptr}, c.fill, kVec3Color);
    v.visitVec3({"handle", "Asa", nullptr}, c.handle, kVec3Color);
    v.visitEntity({"target", "Objeto del script", kTargetTip}, c.target);
    v.visitString({"on_change", "Al cambiar", "function X:OnVolumen(valor)"}, c.on_change);
}

void describeComponent(Toggle& c, PropertyVisitor& v) {
    visitInteractable(v, c.interactable);
    v.visitBool({"on", "Activada", nullptr}, c.on);
    v.visitVec3({"box", "Caja", nullptr}, c.box, kVec3Color);
    v.visitVec3({"check", "Marca", nullptr}, c.check, kVec3Color);
    v.visitEntity({"target", "Objeto del script", kTargetTip}, c.target);
    v.visitString({"on_change", "Al cambiar", "function X:OnCasilla(activa)"}, c.on_change);
}

void describeComponent(Dropdown& c, PropertyVisitor& v) {
    visitInteractable(v, c.interactable);
    ecs::visitArray(v, {"options", "Opciones", nullptr}, c.options, [&v](std::string& option) {
        v.visitString({"text", "Texto", nullptr}, option);
    });
    std::int32_t last = c.options.empty() ? 0 : static_cast<std::int32_t>(c.options.size()) - 1;
    v.visitInt({"value", "Elegida", "Indice de la opcion (0 = la primera)"}, c.value, 0, last);
    v.visitFloat({"font_size", "Tamano del texto", nullptr}, c.font_size,
                 {4, 200, 0.5f, "%.0f", false});
    v.visitVec3({"background", "Fondo", nullptr}, c.background, kVec3Color);
    v.visitVec3({"text_color", "Color del texto", nullptr}, c.text_color, kVec3Color);
    v.visitVec3({"highlight", "Resaltado", nullptr}, c.highlight, kVec3Color);
    v.visitFloat({"corner_radius", "Esquinas", nullptr}, c.corner_radius,
                 {0, 100, 0.5f, "%.1f", false});
    v.visitInt({"max_visible", "Opciones visibles", nullptr}, c.max_visible, 1, 50);
    v.visitEntity({"target", "Objeto del script", kTargetTip}, c.target);
    v.visitString({"on_change", "Al cambiar",
                   "function X:OnCalidad(indice) (desde 1; el texto en self.entity.dropdownText)"},
                  c.on_change);
}

void describeComponent(InputField& c, PropertyVisitor& v) {
    visitInteractable(v, c.interactable);
    // A password is never written into a file in the clear.
    if (!(c.password && v.storesToFile())) {
        v.visitString({"text", "Texto", nullptr}, c.text);
    }
    v.visitString({"placeholder", "Indicacion", nullptr}, c.placeholder);
    v.visitFloat({"font_size", "Tamano", nullptr}, c.font_size, {4, 200, 0.5f, "%.0f", false});
    v.visitInt({"max_length", "Longitud maxima",
                "Caracteres (una letra con tilde cuenta 1). 0 = sin limite"},
               c.max_length, 0, 10000);
    v.visitBool({"password", "Contrasena", nullptr}, c.password);
    v.visitVec3({"background", "Fondo", nullptr}, c.background, kVec3Color);
    v.visitVec3({"text_color", "Color del texto", nullptr}, c.text_color, kVec3Color);
    v.visitEntity({"target", "Objeto del script", nullptr}, c.target);
    v.visitString({"on_change", "Al escribir", "function X:OnEscribe(texto)"}, c.on_change);
    v.visitString({"on_submit", "Al pulsar Enter", "function X:OnEnviar(texto)"}, c.on_submit);
}

void describeComponent(ScrollView& c, PropertyVisitor& v) {
    v.visitBool({"vertical", "Vertical", nullptr}, c.vertical);
    v.visitBool({"horizontal", "Horizontal", nullptr}, c.horizontal);
    v.visitVec2({"scroll", "Desplazamiento", nullptr}, c.scroll, 1);
    v.visitFloat({"wheel_speed", "Velocidad de la rueda", nullptr}, c.wheel_speed,
                 {1, 1000, 1, "%.0f", false});
    v.visitBool({"inertia", "Inercia", nullptr}, c.inertia);
    v.visitFloat({"deceleration", "Frenado", nullptr}, c.deceleration,
                 {0.1f, 50, 0.1f, "%.1f", false});
    v.visitBool({"show_scrollbar", "Barra de desplazamiento", nullptr}, c.show_scrollbar);
    v.visitVec3({"background", "Fondo", nullptr}, c.background, kVec3Color);
    v.visitFloat({"background_alpha", "Opacidad del fondo", nullptr}, c.background_alpha,
                 kUnitHint);
    v.visitVec3({"scrollbar_color", "Color de la barra", nullptr}, c.scrollbar_color, kVec3Color);
}

void describeComponent(EventTrigger& c, PropertyVisitor& v) {
    v.visitEntity({"target", "Objeto del script", "Quien recibe los eventos (vacio = este objeto)"},
                  c.target);
    v.visitString({"on_hover", "Al entrar el raton",
                   "Script::on(\"Metodo\", fn): {entity, position, button, other}"},
                  c.on_hover);
    v.visitString({"on_exit", "Al salir el raton", nullptr}, c.on_exit);
    v.visitString({"on_click", "Clic", "Pulsar y soltar el boton izquierdo encima (sin arrastrar)"},
                  c.on_click);
    v.visitString({"on_scroll", "Rueda",
                   "Rueda del raton encima: {wheel} (+ = arriba). Si este no lo tiene, lo recibe "
                   "su padre mas cercano que si"},
                  c.on_scroll);
    v.visitString({"on_right_click", "Clic derecho", nullptr}, c.on_right_click);
    v.visitString({"on_double_click", "Doble clic", nullptr}, c.on_double_click);
    v.visitString({"on_drag_begin", "Empieza a arrastrarse", nullptr}, c.on_drag_begin);
    v.visitString({"on_drag", "Mientras se arrastra", nullptr}, c.on_drag);
    v.visitString({"on_drag_end", "Se suelta (other = donde)", nullptr}, c.on_drag_end);
    v.visitString({"on_drop", "Le sueltan algo encima (other = lo que se arrastraba)", nullptr},
                  c.on_drop);
    v.visitFloat({"drag_threshold", "Umbral de arrastre",
                  "Pixeles que se mueve el raton antes de empezar a arrastrar"},
                 c.drag_threshold, {0, 100, 0.5f, "%.1f", false});
}

void registerUiComponents() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    if (registry.find("UICanvas") != nullptr) {
        return;
    }
    registry.registerComponent<Canvas>("UICanvas", "Canvas", "UI", true, true);
    registry.registerComponent<RectTransform>("RectTransform", "Rect Transform", "UI", true, true);
    registry.registerComponent<Image>("UIImage", "Imagen", "UI", true, true);
    registry.registerComponent<Text>("UIText", "Texto", "UI", true, true);
    registry.registerComponent<Button>("UIButton", "Boton", "UI", true, true);
    registry.registerComponent<Slider>("UISlider", "Slider", "UI", true, true);
    registry.registerComponent<InputField>("UIInputField", "Campo de texto", "UI", true, true);
    registry.registerComponent<Toggle>("UIToggle", "Casilla", "UI", true, true);
    registry.registerComponent<Dropdown>("UIDropdown", "Desplegable (Dropdown)", "UI", true, true);
    registry.registerComponent<ScrollView>("UIScrollView", "Scroll View", "UI", true, true);
    registry.registerComponent<LayoutGroup>("UILayoutGroup", "Layout Group", "UI", true, true);
    registry.registerComponent<Mask>("UIMask", "Mascara (recorte)", "UI", true, true);
    registry.registerComponent<EventTrigger>("UIEventTrigger", "Eventos del puntero", "UI", true,
                                             true);
}

} // namespace quorlan::ui
