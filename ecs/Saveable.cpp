#include "ecs/Saveable.h"

#include "ecs/ComponentRegistry.h"

namespace quorlan::gameplay {

void describeSaveable(Saveable& s, ecs::PropertyVisitor& visitor) {
    visitor.visitString({"save_id", "ID de guardado",
                         "Vacio = el UUID del objeto. Ponlo a mano para que una partida vieja lo "
                         "encuentre aunque recrees el objeto"},
                        s.save_id);
    visitor.visitBool({"save_transform", "Posicion, rotacion y escala", nullptr}, s.save_transform);
    visitor.visitBool({"save_active", "Activo/inactivo", nullptr}, s.save_active);
    visitor.visitBool({"save_physics", "Velocidad (Rigidbody)", nullptr}, s.save_physics);
    visitor.visitBool({"save_script", "Estado del script",
                       "Sus propiedades y lo que devuelva OnSave() (al cargar: OnLoad(datos))"},
                      s.save_script);
    visitor.visitBool({"save_children", "Transform de los hijos", nullptr}, s.save_children);
    visitor.visitString({"components", "Componentes",
                         "Nombres separados por comas (Light, AudioSource...) o * para todos"},
                        s.components);
}

void registerSaveable() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    if (registry.find("Saveable") == nullptr) {
        registry.registerComponent<Saveable>("Saveable", "Guardable (partidas)", "Scripting", true,
                                             true);
    }
}

} // namespace quorlan::gameplay
