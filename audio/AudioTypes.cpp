// Texts of the sound layer's result codes.
#include "audio/AudioTypes.h"

namespace quorlan::audio {

const char* resultDescription(Result result) {
    switch (result) {
    case Result::Success:
        return "sin error";
    case Result::Error:
        return "error desconocido";
    case Result::InvalidArgs:
        return "argumentos no validos";
    case Result::InvalidOperation:
        return "operacion no valida";
    case Result::OutOfMemory:
        return "sin memoria";
    case Result::DoesNotExist:
        return "el archivo no existe";
    case Result::InvalidFile:
        return "archivo de audio no valido";
    case Result::FormatNotSupported:
        return "formato no admitido";
    case Result::NotImplemented:
        return "no implementado";
    case Result::AtEnd:
        return "fin de los datos";
    case Result::Busy:
        return "datos aun no disponibles";
    case Result::NoBackend:
        return "no hay sistema de audio";
    case Result::NoDevice:
        return "no hay dispositivo de audio";
    case Result::DeviceNotInitialized:
        return "dispositivo sin inicializar";
    }
    return "error desconocido";
}

} // namespace quorlan::audio
