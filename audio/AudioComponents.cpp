// The describe functions of the audio components and their registration. Serialisers visit every
// field; a tool that does not is shown a field only while its condition holds.
#include "audio/AudioComponents.h"

#include "audio/Filters.h"
#include "ecs/ComponentRegistry.h"

namespace quorlan::audio {

using ecs::enumOptions;
using ecs::FloatHint;
using ecs::PropertyDesc;
using ecs::PropertyVisitor;
using ecs::visitEnumField;

namespace {

constexpr FloatHint hint(float min, float max, float speed, const char* format, bool flag) {
    return {min, max, speed, format, flag};
}

const char* const kRolloffNames[] = {"Logaritmica", "Lineal"};

} // namespace

void describeAudioSource(AudioSource& c, PropertyVisitor& v) {
    v.visitString({"clip", "Clip", "Archivo de audio en Assets (WAV, MP3, FLAC, OGG)"}, c.clip);
    v.visitFloat({"volume", "Volumen", nullptr}, c.volume, hint(0, 2, 0.01f, "%.2f", true));
    v.visitFloat({"pitch", "Tono", nullptr}, c.pitch, hint(0.1f, 3, 0.01f, "%.2f", true));
    v.visitBool({"loop", "Bucle", nullptr}, c.loop);
    v.visitBool({"play_on_awake", "Sonar al empezar", nullptr}, c.play_on_awake);
    v.visitBool({"mute", "Silencio", nullptr}, c.mute);
    v.visitBool(
        {"spatial", "3D", "Con posicion (se atenua y se situa); sin, 2D (musica, interfaz)"},
        c.spatial);
    const bool all = v.visitsAllFields();
    // `spatial` as it is after its own visit: an edit in this pass already decides.
    if (all || !c.spatial) {
        v.visitFloat({"pan", "Panorama", nullptr}, c.pan, hint(-1, 1, 0.01f, "%.2f", true));
    }
    if (all || c.spatial) {
        v.visitFloat({"min_distance", "Distancia minima", nullptr}, c.min_distance,
                     hint(0.01f, 1000, 0.05f, "%.2f m", false));
        v.visitFloat({"max_distance", "Distancia maxima", nullptr}, c.max_distance,
                     hint(0.1f, 10000, 0.5f, "%.1f m", false));
        visitEnumField(v, {"rolloff", "Atenuacion", nullptr}, c.rolloff,
                       enumOptions(kRolloffNames));
        v.visitFloat({"doppler", "Doppler", nullptr}, c.doppler, hint(0, 5, 0.01f, "%.2f", true));
        v.visitBool({"occlusion", "Oclusion",
                     "Con paredes (colliders) entre el sonido y el oyente se oye tapado.\nLa "
                     "oclusion se activa en el Audio Listener."},
                    c.occlusion);
    }
    v.visitBool({"low_pass", "Paso bajo", "Quita los agudos: sonido lejano, apagado, por radio"},
                c.low_pass);
    if (all || c.low_pass) {
        v.visitFloat({"low_pass_cutoff", "  Corte paso bajo", nullptr}, c.low_pass_cutoff,
                     hint(20, 22000, 10, "%.0f Hz", true));
    }
    v.visitBool({"high_pass", "Paso alto", "Quita los graves: altavoz pequeno, telefono"},
                c.high_pass);
    if (all || c.high_pass) {
        v.visitFloat({"high_pass_cutoff", "  Corte paso alto", nullptr}, c.high_pass_cutoff,
                     hint(10, 10000, 5, "%.0f Hz", true));
    }
    v.visitBool({"echo", "Eco", nullptr}, c.echo);
    if (all || c.echo) {
        v.visitFloat({"echo_delay", "  Retardo", nullptr}, c.echo_delay,
                     hint(0.01f, 2, 0.005f, "%.2f s", true));
        v.visitFloat({"echo_decay", "  Repeticion", nullptr}, c.echo_decay,
                     hint(0, 0.95f, 0.01f, "%.2f", true));
        v.visitFloat({"echo_wet", "  Mezcla del eco", nullptr}, c.echo_wet,
                     hint(0, 1, 0.01f, "%.2f", true));
    }
    v.visitFloat({"reverb_send", "Envio a reverberacion",
                  "Cuanto reverbera en las Audio Reverb Zone (0 = nada)"},
                 c.reverb_send, hint(0, 1, 0.01f, "%.2f", true));
}

void describeAudioListener(AudioListener& c, PropertyVisitor& v) {
    v.visitFloat({"volume", "Volumen general", nullptr}, c.volume, hint(0, 2, 0.01f, "%.2f", true));
    v.visitBool({"occlusion", "Oclusion",
                 "Los sonidos con paredes (colliders) en medio se oyen tapados:\ndetras de una "
                 "puerta cerrada, dentro de una casa. Desde un script:\nentidad.audioOcclusion = "
                 "false / Audio.setOcclusion(true)"},
                c.occlusion);
    const bool all = v.visitsAllFields();
    if (all || c.occlusion) {
        v.visitFloat({"occlusion_cutoff", "  Agudos tras una pared", nullptr}, c.occlusion_cutoff,
                     hint(100, 8000, 10, "%.0f Hz", true));
        v.visitFloat({"occlusion_volume", "  Volumen por pared", nullptr}, c.occlusion_volume,
                     hint(0, 1, 0.01f, "%.2f", true));
        v.visitInt({"occlusion_max_walls", "  Paredes como mucho", nullptr}, c.occlusion_max_walls,
                   1, 8);
        v.visitFloat({"occlusion_speed", "  Rapidez del cambio", nullptr}, c.occlusion_speed,
                     hint(0.5f, 30, 0.1f, "%.1f", true));
    }
    v.visitBool(
        {"low_pass", "Paso bajo general", "Todo se oye apagado (bajo el agua, menu de pausa)"},
        c.low_pass);
    if (all || c.low_pass) {
        v.visitFloat({"low_pass_cutoff", "  Corte", nullptr}, c.low_pass_cutoff,
                     hint(50, 22000, 10, "%.0f Hz", true));
    }
}

void describeAudioReverbZone(AudioReverbZone& c, PropertyVisitor& v) {
    v.visitFloat({"min_distance", "Distancia minima", "Hasta aqui, reverberacion completa"},
                 c.min_distance, hint(0, 1000, 0.1f, "%.1f m", false));
    v.visitFloat({"max_distance", "Distancia maxima", "Desde aqui, nada"}, c.max_distance,
                 hint(0.1f, 2000, 0.1f, "%.1f m", false));
    visitEnumField(v, {"preset", "Tipo", nullptr}, c.preset,
                   ecs::EnumOptions{kReverbPresetNames.data(), kReverbPresetNames.size()});
    if (v.visitsAllFields() || c.preset == 0) {
        v.visitFloat({"room_size", "  Tamano", nullptr}, c.room_size,
                     hint(0, 1, 0.01f, "%.2f", true));
        v.visitFloat({"damping", "  Amortiguacion", nullptr}, c.damping,
                     hint(0, 1, 0.01f, "%.2f", true));
    }
    v.visitFloat({"level", "Nivel", nullptr}, c.level, hint(0, 1, 0.01f, "%.2f", true));
}

void registerAudioComponents() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    if (registry.find("AudioSource") == nullptr) {
        registry.registerComponent<AudioSource>("AudioSource", "Audio Source", "Audio", true, true);
        registry.registerComponent<AudioListener>("AudioListener", "Audio Listener", "Audio", true,
                                                  true);
    }
    if (registry.find("AudioReverbZone") == nullptr) {
        registry.registerComponent<AudioReverbZone>("AudioReverbZone", "Audio Reverb Zone", "Audio",
                                                    true, true);
    }
}

} // namespace quorlan::audio
