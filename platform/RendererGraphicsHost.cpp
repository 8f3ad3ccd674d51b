#include "platform/RendererGraphicsHost.h"

#include "platform/DisplayMode.h"
#include "platform/GraphicsRenderer.h"
#include "platform/QualityTables.h"
#include "platform/Window.h"
#include "platform/detail/AsciiText.h"
#include "platform/detail/SettingsText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quorlan::editor {
namespace {

using platform::GraphicsSettings;
using platform::RendererSwitches;
using platform::WindowMode;
using Option = scripting::GraphicsHost::Option;
using OptionValue = scripting::GraphicsHost::OptionValue;

constexpr std::string_view kNotText = "debe ser un texto";
constexpr std::string_view kNotNumber = "debe ser un numero";
constexpr std::string_view kNotBool = "debe ser true o false";
constexpr std::string_view kSizeNotText = "debe ser un texto como \"1280x720\"";
constexpr std::string_view kSizeTooSmall = "debe ser un texto como \"1280x720\" (minimo 320x240)";
constexpr std::string_view kNoWindow =
    "la ventana solo se cambia en el juego exportado (en el editor es la del editor)";

constexpr std::array<std::string_view, 5> kUpscalers{"off", "taa", "fsr1", "fsr3", "dlss"};
constexpr std::array<std::string_view, 6> kResolutions{
    "native", "quality", "balanced", "performance", "ultra_performance", "custom"};
constexpr std::array<std::string_view, 4> kWindowModes{"maximized", "fullscreen", "windowed",
                                                       "borderless"};
constexpr std::array<std::string_view, 3> kLightingQualities{"auto", "full", "lite"};

struct NamedValue {
    std::string_view name;
    std::string_view alias;
    int value;
};

constexpr std::array<NamedValue, 5> kShadowQualities{{
    {"auto", "auto", 0},
    {"low", "baja", 1024},
    {"medium", "media", 2048},
    {"high", "alta", 4096},
    {"ultra", "ultra", 6144},
}};
constexpr std::array<NamedValue, 6> kTextureQualities{{
    {"auto", "auto", 0},
    {"low", "baja", 1024},
    {"medium", "media", 2048},
    {"high", "alta", 4096},
    {"ultra", "ultra", 8192},
    {"max", "maxima", 16384},
}};
constexpr std::array<NamedValue, 6> kTextureFilterings{{
    {"auto", "auto", 0},
    {"off", "no", 1},
    {"2x", "2x", 2},
    {"4x", "4x", 4},
    {"8x", "8x", 8},
    {"16x", "16x", 16},
}};

struct Preset {
    std::string_view name; // as shown
    std::string_view english;
};
constexpr std::array<Preset, 4> kPresets{{
    {"Baja", "low"},
    {"Media", "medium"},
    {"Alta", "high"},
    {"Ultra", "ultra"},
}};

template <std::size_t N>
std::string nameAt(const std::array<std::string_view, N>& names, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(N) ? std::string(names[index]) : "?";
}

// The index of a name compared without ASCII case; -1 when absent.
template <std::size_t N>
int indexIgnoringCase(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (platform::detail::equalsIgnoringCase(names[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <std::size_t N>
std::vector<std::string> choiceList(const std::array<std::string_view, N>& names) {
    return {names.begin(), names.end()};
}

template <std::size_t N>
std::vector<std::string> choiceList(const std::array<NamedValue, N>& table) {
    std::vector<std::string> names;
    for (const NamedValue& entry : table) {
        names.emplace_back(entry.name);
    }
    return names;
}

template <std::size_t N>
std::string nameForValue(const std::array<NamedValue, N>& table, int value) {
    for (const NamedValue& entry : table) {
        if (entry.value == value) {
            return std::string(entry.name);
        }
    }
    return "custom";
}

template <std::size_t N>
std::optional<int> valueForName(const std::array<NamedValue, N>& table, std::string_view text) {
    const std::string lower = platform::detail::toLowerAscii(text);
    for (const NamedValue& entry : table) {
        if (lower == entry.name || lower == entry.alias) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::string refusedChoice(std::string_view given, const std::vector<std::string>& choices) {
    std::string text = "'" + std::string(given) + "' no vale; usa:";
    for (const std::string& choice : choices) {
        text += " " + choice;
    }
    return text;
}

const std::string* asText(const OptionValue& value) {
    return std::get_if<std::string>(&value);
}

std::optional<std::string> readText(const OptionValue& value, std::string& error) {
    if (const std::string* text = asText(value)) {
        return *text;
    }
    error = kNotText;
    return std::nullopt;
}

// A finite number, or a bool as 1 or 0, clamped to [lo, hi].
std::optional<double> readNumber(const OptionValue& value, double lo, double hi,
                                 std::string& error) {
    double number = 0;
    if (const bool* flag = std::get_if<bool>(&value)) {
        number = *flag ? 1.0 : 0.0;
    } else if (const double* d = std::get_if<double>(&value); d != nullptr && std::isfinite(*d)) {
        number = *d;
    } else {
        error = kNotNumber;
        return std::nullopt;
    }
    return std::clamp(number, lo, hi);
}

std::optional<bool> readBool(const OptionValue& value, std::string& error) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const double* d = std::get_if<double>(&value)) {
        return *d != 0.0;
    }
    error = kNotBool;
    return std::nullopt;
}

// The number's whole part within [lo, hi]; the clamp comes first, so the cast is safe.
std::optional<int> readWhole(const OptionValue& value, double lo, double hi, std::string& error) {
    const std::optional<double> number = readNumber(value, lo, hi, error);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<int>(std::trunc(*number));
}

int largestPowerOfTwoAtMost(int value) {
    int power = 1;
    while (power * 2 <= value) {
        power *= 2;
    }
    return power;
}

Option option(std::string key, OptionValue value, bool writable, std::string description,
              std::vector<std::string> choices = {}) {
    return {std::move(key), std::move(value), writable, std::move(description), std::move(choices)};
}

double number(std::int64_t value) {
    return static_cast<double>(value);
}

// Changes one field of the settings record. `known` tells whether the key names a record field;
// false with `error` set when the value is refused, and then `record` is unchanged.
bool setRecordField(std::string_view key, const OptionValue& value, GraphicsSettings& record,
                    std::string& error, bool& known) {
    known = true;
    if (key == "vsync" || key == "adaptive") {
        const std::optional<bool> on = readBool(value, error);
        if (!on) {
            return false;
        }
        (key == "vsync" ? record.vsync : record.adaptive) = *on;
    } else if (key == "target_fps") {
        const std::optional<double> fps = readNumber(value, 15, 360, error);
        if (!fps) {
            return false;
        }
        record.targetFps = static_cast<float>(*fps);
    } else if (key == "shadow_resolution") {
        const std::optional<int> size = readWhole(value, 0, 8192, error);
        if (!size) {
            return false;
        }
        record.shadowResolution = *size > 0 ? std::max(*size, 512) : 0;
    } else if (key == "shadow_distance" || key == "shadow_height") {
        const bool distance = key == "shadow_distance";
        const std::optional<double> metres = readNumber(value, 0, distance ? 500 : 512, error);
        if (!metres) {
            return false;
        }
        const double floor = distance ? 40 : 64;
        const float field = *metres == 0.0 ? 0.0f : static_cast<float>(std::max(*metres, floor));
        (distance ? record.shadowDistance : record.shadowHeight) = field;
    } else if (key == "shadow_quality" || key == "texture_quality") {
        const std::optional<std::string> name = readText(value, error);
        if (!name) {
            return false;
        }
        const bool shadow = key == "shadow_quality";
        const std::optional<int> size =
            shadow ? valueForName(kShadowQualities, *name) : valueForName(kTextureQualities, *name);
        if (!size) {
            error = refusedChoice(*name, shadow ? choiceList(kShadowQualities)
                                                : choiceList(kTextureQualities));
            return false;
        }
        (shadow ? record.shadowResolution : record.textureMaxSize) = *size;
    } else if (key == "texture_max_size") {
        const std::optional<int> size = readWhole(value, 0, 16384, error);
        if (!size) {
            return false;
        }
        record.textureMaxSize = *size > 0 ? std::max(*size, 64) : 0;
    } else if (key == "texture_filtering") {
        int filtering = 0;
        if (const double* d = std::get_if<double>(&value); d != nullptr && std::isfinite(*d)) {
            filtering = static_cast<int>(std::trunc(std::clamp(*d, 0.0, 16.0)));
        } else {
            const std::optional<std::string> name = readText(value, error);
            if (!name) {
                return false;
            }
            const std::optional<int> named = valueForName(kTextureFilterings, *name);
            if (!named) {
                error = refusedChoice(*name, choiceList(kTextureFilterings));
                return false;
            }
            filtering = *named;
        }
        record.textureFiltering = filtering <= 1 ? filtering : largestPowerOfTwoAtMost(filtering);
    } else if (key == "texture_lod_bias") {
        const std::optional<double> bias = readNumber(value, -1, 2, error);
        if (!bias) {
            return false;
        }
        record.textureLodBias = static_cast<float>(*bias);
    } else if (key == "upscaler" || key == "resolution") {
        const std::optional<std::string> name = readText(value, error);
        if (!name) {
            return false;
        }
        const bool upscaler = key == "upscaler";
        const int index = upscaler ? indexIgnoringCase(kUpscalers, *name)
                                   : indexIgnoringCase(kResolutions, *name);
        if (index < 0) {
            error =
                refusedChoice(*name, upscaler ? choiceList(kUpscalers) : choiceList(kResolutions));
            return false;
        }
        (upscaler ? record.upscaler : record.resolution) = index;
    } else if (key == "sharpness") {
        const std::optional<double> sharpness = readNumber(value, 0, 1, error);
        if (!sharpness) {
            return false;
        }
        record.sharpness = static_cast<float>(*sharpness);
    } else if (key == "vr_render_scale") {
        const std::optional<double> scale = readNumber(value, 0.5, 1, error);
        if (!scale) {
            return false;
        }
        record.vrRenderScale = static_cast<float>(*scale);
    } else if (key == "resolution_scale") {
        const std::optional<double> scale = readNumber(value, 0.25, 1, error);
        if (!scale) {
            return false;
        }
        record.resolution = 5;
        record.customScale = static_cast<float>(*scale);
        if (record.upscaler == 0) {
            record.upscaler = 1;
        }
    } else {
        known = false;
        return false;
    }
    return true;
}

} // namespace

RendererGraphicsHost::RendererGraphicsHost(platform::GraphicsRenderer& renderer, SDL_Window* window,
                                           SaveProcedure saveSettings)
    : renderer_(renderer), window_(window), saveSettings_(std::move(saveSettings)) {}

void RendererGraphicsHost::setWindowSize(int mode, int width, int height) {
    windowMode_ = mode;
    if (width >= 320) {
        windowWidth_ = width;
    }
    if (height >= 240) {
        windowHeight_ = height;
    }
}

std::vector<Option> RendererGraphicsHost::settings() const {
    const GraphicsSettings& s = renderer_.graphicsSettings();
    const RendererSwitches& sw = renderer_.switches();
    const platform::RendererStatus status = renderer_.status();
    const bool hasWindow = window_ != nullptr;

    int monitorWidth = 0, monitorHeight = 0, windowedMaxWidth = 0, windowedMaxHeight = 0;
    if (const std::optional<platform::MonitorArea> area = platform::monitorArea(window_)) {
        const platform::FrameExtents frame = platform::standardFrame(window_);
        monitorWidth = area->monitor.width;
        monitorHeight = area->monitor.height;
        windowedMaxWidth = std::max(0, area->work.width - frame.width());
        windowedMaxHeight = std::max(0, area->work.height - frame.height());
    }
    const std::uint64_t foliageVisible =
        status.foliageDrawn[0] + status.foliageDrawn[1] + status.foliageDrawn[2];

    std::vector<Option> list;
    list.reserve(54);
    list.push_back(option("upscaler", nameAt(kUpscalers, s.upscaler), true,
                          "Escalado y antialiasing: off (nativa + FXAA), taa, fsr1, fsr3 (AMD FSR "
                          "3.1, INESTABLE) o dlss (NVIDIA DLSS 4, RTX, INESTABLE)",
                          choiceList(kUpscalers)));
    list.push_back(option("upscaler_active", nameAt(kUpscalers, status.activeUpscaler), false,
                          "El que escala de verdad (fsr3 o dlss vuelven a taa si el equipo no los "
                          "tiene)"));
    list.push_back(option("fsr3_supported", status.fsr3Available && !renderer_.compatibilityMode(),
                          false, "Hay AMD FSR 3.1 (lectura)"));
    list.push_back(option("dlss_supported", status.dlssAvailable, false,
                          "Hay NVIDIA DLSS 4: GPU RTX (lectura)"));
    list.push_back(option("resolution", nameAt(kResolutions, s.resolution), true,
                          "Resolucion interna con taa/fsr1: native 100%, quality 67%, balanced "
                          "58%, performance 50%, ultra_performance 33% o custom (resolution_scale)",
                          choiceList(kResolutions)));
    list.push_back(option("resolution_scale", static_cast<double>(s.resolutionScale()), true,
                          "Escala de la resolucion interna (0.25..1). Cambiarla pasa a resolution "
                          "= custom (y a taa si no habia escalado)"));
    list.push_back(option("sharpness", static_cast<double>(s.sharpness), true,
                          "Nitidez AMD RCAS tras el escalado (0..1)"));
    list.push_back(option("vr_render_scale", static_cast<double>(s.vrRenderScale), true,
                          "VR: resolucion de cada ojo respecto a la recomendada por el casco "
                          "(0.5..1). En VR sustituye a resolution/resolution_scale y el "
                          "antialiasing es el TAA por ojo (fsr1 solo si se elige)"));
    list.push_back(option("vsync", s.vsync, true, "Sincronizar con la pantalla"));
    list.push_back(option("adaptive", s.adaptive, true,
                          "Presupuesto adaptativo: baja la calidad sola para llegar a target_fps"));
    list.push_back(option("target_fps", static_cast<double>(s.targetFps), true,
                          "FPS objetivo del presupuesto adaptativo (15..360)"));
    list.push_back(option("fps_limit", number(fpsLimit_), true,
                          "Tope de FPS del juego exportado: 0 = sin tope, 15..360 (espera al final "
                          "de cada frame; con vsync manda tambien la pantalla). Se guarda con "
                          "Graphics.save(). En el editor no se aplica"));
    list.push_back(option("shadows", sw.shadows, true, "Sombras"));
    list.push_back(option("shadow_resolution", number(s.shadowResolution), true,
                          "Resolucion por cascada del mapa de sombras del sol (0 = segun el PC, "
                          "512..8192)"));
    list.push_back(option("shadow_distance", static_cast<double>(s.shadowDistance), true,
                          "Alcance de las sombras del sol en metros (40..500; 0 = segun el PC). "
                          "Mas lejos = mas coste de GPU"));
    list.push_back(option("shadow_height", static_cast<double>(s.shadowHeight), true,
                          "Alcance en altura de las sombras del sol en metros (64..512; 0 = "
                          "automatico, 320): cuanto por encima se buscan objetos que tapan el sol "
                          "(islas flotantes, montanas)"));
    list.push_back(option("shadow_quality", nameForValue(kShadowQualities, s.shadowResolution),
                          true,
                          "Calidad de las sombras: auto, low (1024), medium (2048), high (4096) o "
                          "ultra (6144)",
                          choiceList(kShadowQualities)));
    list.push_back(option("texture_max_size", number(s.textureMaxSize), true,
                          "Lado maximo de las texturas (0 = segun el PC). Se aplica a los modelos "
                          "que se cargan despues"));
    list.push_back(option("texture_quality", nameForValue(kTextureQualities, s.textureMaxSize),
                          true,
                          "Calidad de las texturas: auto, low (1024), medium (2048), high (4096), "
                          "ultra (8192) o max (16384). Se aplica a lo que se carga despues "
                          "(Scene.load)",
                          choiceList(kTextureQualities)));
    list.push_back(option("texture_filtering", nameForValue(kTextureFilterings, s.textureFiltering),
                          true,
                          "Filtrado anisotropico de las texturas (suelos y paredes en angulo "
                          "nitidos): auto (segun el PC), off, 2x, 4x, 8x o 16x. Tambien vale un "
                          "numero (1..16). Se aplica al momento",
                          choiceList(kTextureFilterings)));
    list.push_back(option("texture_filtering_active", static_cast<double>(status.anisotropy), false,
                          "Anisotropico en uso (1 = apagado; con auto, el del perfil del PC)"));
    list.push_back(option("texture_filtering_max", number(status.maxAnisotropy), false,
                          "Maximo anisotropico que admite la GPU (lectura)"));
    list.push_back(option("texture_lod_bias", static_cast<double>(s.textureLodBias), true,
                          "Sesgo de los mipmaps (-1..2): negativo = texturas mas nitidas (y mas "
                          "parpadeo de lejos), positivo = mas suaves y menos ancho de banda. 0 = "
                          "normal. Se aplica al momento"));
    list.push_back(option("ray_tracing", sw.rayTracing, true,
                          "Trazado de rayos por hardware (GI, reflejos y sombras de las luces "
                          "locales)"));
    list.push_back(
        option("reflection_probe", sw.reflectionProbe, true, "Sonda de reflexion del entorno"));
    list.push_back(option("sky_occlusion", sw.skyOcclusion, true,
                          "Oclusion del cielo vista desde arriba (sin trazado de rayos): bajo los "
                          "arboles y los tejados llega menos cielo"));
    list.push_back(option("occlusion_culling", sw.occlusionCulling, true,
                          "No dibujar lo que queda tapado (GPU)"));
    list.push_back(option("lighting_quality", nameAt(kLightingQualities, sw.lightingQuality + 1),
                          true,
                          "Iluminacion: auto (la decide el presupuesto adaptativo), full "
                          "(completa) o lite (ligera: sin sombras suaves de contacto del sol, sin "
                          "oclusion del cielo desde arriba ni sombras de contacto; mas barata en "
                          "GPU integradas). Se aplica al momento",
                          choiceList(kLightingQualities)));
    list.push_back(option("cascade_debug", sw.cascadeDebug, true,
                          "Colorear las cascadas de sombra (depurar)"));
    list.push_back(option("window_mode", nameAt(kWindowModes, windowMode_), hasWindow,
                          "Ventana: maximized, fullscreen (pantalla completa sin bordes), windowed "
                          "(window_width x window_height con marco; sin marco si con el no cabe en "
                          "la pantalla) o borderless (window_width x window_height sin marco, "
                          "centrada)",
                          choiceList(kWindowModes)));
    list.push_back(option("window_width", number(windowWidth_), hasWindow,
                          "Ancho de la ventana en modo windowed o borderless"));
    list.push_back(option("window_height", number(windowHeight_), hasWindow,
                          "Alto de la ventana en modo windowed o borderless"));
    list.push_back(option("window_size",
                          std::to_string(windowWidth_) + "x" + std::to_string(windowHeight_),
                          hasWindow,
                          "Ancho y alto a la vez (\"1280x720\"): un solo cambio de tamano. Desde "
                          "maximized o fullscreen pasa a windowed"));
    list.push_back(option("monitor_width", number(monitorWidth), false,
                          "Ancho del monitor de la ventana (0 si no se sabe)"));
    list.push_back(option("monitor_height", number(monitorHeight), false,
                          "Alto del monitor de la ventana (0 si no se sabe)"));
    list.push_back(option("windowed_max_width", number(windowedMaxWidth), false,
                          "Mayor ancho de dentro que cabe con el marco de Windows en el area de "
                          "trabajo"));
    list.push_back(option("windowed_max_height", number(windowedMaxHeight), false,
                          "Mayor alto de dentro que cabe con el marco de Windows en el area de "
                          "trabajo"));
    list.push_back(option("window_framed", platform::windowFramed(window_), false,
                          "La ventana tiene ahora el marco de Windows (lectura)"));
    list.push_back(
        option("render_width", number(status.renderWidth), false, "Resolucion interna (ancho)"));
    list.push_back(
        option("render_height", number(status.renderHeight), false, "Resolucion interna (alto)"));
    list.push_back(
        option("screen_width", number(status.screenWidth), false, "Resolucion de salida (ancho)"));
    list.push_back(
        option("screen_height", number(status.screenHeight), false, "Resolucion de salida (alto)"));
    list.push_back(option("gpu", status.gpuName, false, "Nombre de la GPU"));
    list.push_back(option("hardware_tier",
                          std::string(gfx::qualityLevelName(renderer_.hardwareTier())), false,
                          "Perfil del PC que eligio el motor"));
    list.push_back(
        option("vram_mb", static_cast<double>(status.vramMb), false, "Memoria de video (MB)"));
    if (status.vramUsedBytes) {
        list.push_back(option("vram_used_mb", static_cast<double>(*status.vramUsedBytes / 1048576),
                              false, "VRAM en uso (MB)"));
    }
    list.push_back(option("ray_tracing_supported", renderer_.rayTracingSupported(), false,
                          "La GPU admite trazado de rayos"));
    list.push_back(option("gpu_ms", static_cast<double>(status.gpuMs), false,
                          "Milisegundos de GPU por frame (suavizado)"));
    list.push_back(option("foliage_trees", static_cast<double>(status.foliageTrees), false,
                          "Arboles de la vegetacion en la GPU"));
    list.push_back(option("foliage_visible", static_cast<double>(foliageVisible), false,
                          "Arboles dibujados el ultimo frame"));
    list.push_back(option("foliage_near", static_cast<double>(status.foliageDrawn[0]), false,
                          "Arboles con todo el detalle (cerca)"));
    list.push_back(option("foliage_triangles", static_cast<double>(status.foliageTriangles), false,
                          "Triangulos de la vegetacion el ultimo frame"));
    list.push_back(option("models_resident",
                          number(std::int64_t{status.modelsUploaded} - status.modelsEvicted), false,
                          "Modelos en la memoria de video"));
    list.push_back(option("models_evicted", number(status.modelsEvicted), false,
                          "Modelos fuera de la memoria de video porque no se ven (vuelven al "
                          "acercarse)"));
    return list;
}

bool RendererGraphicsHost::set(std::string_view key, const OptionValue& value, std::string& error) {
    GraphicsSettings record = renderer_.graphicsSettings();
    bool known = false;
    if (setRecordField(key, value, record, error, known)) {
        renderer_.applyGraphicsSettings(record);
        currentQuality_ = "Personalizada";
        return true;
    }
    if (known) {
        return false;
    }

    if (key == "fps_limit") {
        const std::optional<double> limit = readNumber(value, 0, 360, error);
        if (!limit) {
            return false;
        }
        fpsLimit_ = *limit < 1.0 ? 0 : std::max(15, static_cast<int>(std::lround(*limit)));
        return true;
    }
    if (key == "window_mode" || key == "window_width" || key == "window_height" ||
        key == "window_size") {
        return setWindowOption(key, value, error);
    }

    RendererSwitches& switches = renderer_.switches();
    const bool compatibility = renderer_.compatibilityMode();
    if (key == "lighting_quality") {
        const std::optional<std::string> name = readText(value, error);
        if (!name) {
            return false;
        }
        const auto found = std::find(kLightingQualities.begin(), kLightingQualities.end(), *name);
        if (found == kLightingQualities.end()) {
            error = refusedChoice(*name, choiceList(kLightingQualities));
            return false;
        }
        switches.lightingQuality =
            static_cast<std::int32_t>(found - kLightingQualities.begin()) - 1;
        currentQuality_ = "Personalizada";
        return true;
    }
    constexpr std::array<std::string_view, 6> kSwitchKeys{"shadows",           "ray_tracing",
                                                          "reflection_probe",  "sky_occlusion",
                                                          "occlusion_culling", "cascade_debug"};
    if (std::find(kSwitchKeys.begin(), kSwitchKeys.end(), key) != kSwitchKeys.end()) {
        const std::optional<bool> on = readBool(value, error);
        if (!on) {
            return false;
        }
        if (key == "shadows") {
            if (switches.shadows != *on) {
                renderer_.resetGovernor();
            }
            switches.shadows = *on;
        } else if (key == "ray_tracing") {
            if (*on && !renderer_.rayTracingSupported()) {
                error = "esta GPU no admite trazado de rayos (mira ray_tracing_supported)";
                return false;
            }
            platform::setRayTracing(renderer_, *on);
        } else if (key == "reflection_probe") {
            const bool probe = *on && !compatibility;
            if (switches.reflectionProbe != probe) {
                renderer_.resetGovernor();
            }
            switches.reflectionProbe = probe;
        } else if (key == "sky_occlusion") {
            switches.skyOcclusion = *on && !compatibility;
        } else if (key == "occlusion_culling") {
            switches.occlusionCulling = *on;
        } else {
            switches.cascadeDebug = *on;
        }
        currentQuality_ = "Personalizada";
        return true;
    }

    for (const Option& entry : settings()) {
        if (entry.key == key) {
            error = "es de solo lectura";
            return false;
        }
    }
    error = "no existe (mira Graphics.options())";
    return false;
}

bool RendererGraphicsHost::setWindowOption(std::string_view key, const OptionValue& value,
                                           std::string& error) {
    if (window_ == nullptr) {
        error = kNoWindow;
        return false;
    }
    // A size change keeps a borderless window borderless and frames any other.
    const int sizedMode = windowMode_ == static_cast<int>(WindowMode::Borderless)
                              ? windowMode_
                              : static_cast<int>(WindowMode::Windowed);
    if (key == "window_mode") {
        const std::optional<std::string> name = readText(value, error);
        if (!name) {
            return false;
        }
        const int mode = platform::parseWindowMode(*name);
        if (mode < 0) {
            error = refusedChoice(*name, choiceList(kWindowModes));
            return false;
        }
        windowMode_ = mode;
    } else if (key == "window_width" || key == "window_height") {
        const bool width = key == "window_width";
        const std::optional<int> size = readWhole(value, width ? 320 : 240, 16384, error);
        if (!size) {
            return false;
        }
        (width ? windowWidth_ : windowHeight_) = *size;
        windowMode_ = sizedMode;
    } else {
        const std::string* text = asText(value);
        if (text == nullptr) {
            error = kSizeNotText;
            return false;
        }
        const std::size_t x = text->find_first_of("xX");
        std::optional<int> width;
        std::optional<int> height;
        if (x != std::string::npos) {
            width = platform::detail::leadingInteger(*text);
            height = platform::detail::leadingInteger(std::string_view(*text).substr(x + 1));
        }
        if (!width || !height || *width < 320 || *height < 240) {
            error = kSizeTooSmall;
            return false;
        }
        windowWidth_ = std::min(*width, 16384);
        windowHeight_ = std::min(*height, 16384);
        windowMode_ = sizedMode;
    }
    platform::Window::applyDisplayMode(window_, windowMode_, windowWidth_, windowHeight_);
    return true;
}

const std::vector<std::string>& RendererGraphicsHost::qualityLevels() const {
    static const std::vector<std::string> kLevels{"Baja", "Media", "Alta", "Ultra"};
    return kLevels;
}

bool RendererGraphicsHost::setQuality(std::string_view name, std::string& error) {
    const std::string lower = platform::detail::toLowerAscii(name);
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        if (lower == platform::detail::toLowerAscii(kPresets[i].name) ||
            lower == kPresets[i].english) {
            GraphicsSettings::applyPreset(renderer_, static_cast<int>(i));
            currentQuality_ = kPresets[i].name;
            return true;
        }
    }
    error = "'" + std::string(name) + "' no es una calidad: Baja, Media, Alta o Ultra";
    return false;
}

std::vector<std::pair<int, int>> RendererGraphicsHost::displayModes() const {
    return platform::displayModeSizes(window_);
}

bool RendererGraphicsHost::save(std::string& error) {
    if (!saveSettings_) {
        error = "este programa no guarda la configuracion";
        return false;
    }
    return saveSettings_(error);
}

} // namespace quorlan::editor
