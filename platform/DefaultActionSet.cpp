// The built-in set. A key gives 1 in X, so swizzles move it to Y ("W" forward on Move) or Z
// ("W" forward on Fly); negations give the opposite directions.
#include "platform/DefaultActionSet.h"

namespace quorlan::input {
namespace {

InputModifier negate() {
    return {};
}

InputModifier swizzle(SwizzleOrder order) {
    InputModifier modifier;
    modifier.kind = ModifierKind::Swizzle;
    modifier.swizzleOrder = order;
    return modifier;
}

InputModifier deadZone() {
    InputModifier modifier;
    modifier.kind = ModifierKind::DeadZone;
    return modifier;
}

InputModifier scale(float x, float y, float z) {
    InputModifier modifier;
    modifier.kind = ModifierKind::Scale;
    modifier.scale = {x, y, z};
    return modifier;
}

} // namespace

InputActionSet defaultActionSet() {
    using T = ActionValueType;
    InputActionSet set;
    set.addAction("Move", T::Axis2D, "Andar: x derecha, y adelante");
    set.addAction("Look", T::Axis2D, "Mirar: x girar, y arriba");
    set.addAction("Jump", T::Bool, "Saltar");
    set.addAction("Sprint", T::Bool, "Correr");
    set.addAction("Fire", T::Bool, "Disparar / atacar");
    set.addAction("Aim", T::Bool, "Apuntar");
    set.addAction("Interact", T::Bool, "Usar (pulsar)");
    InputTrigger pressed;
    pressed.kind = TriggerKind::Pressed;
    set.actions.back().triggers.push_back(pressed);
    set.addAction("Zoom", T::Axis1D, "Acercar / alejar");
    set.addAction("Fly", T::Axis3D, "Volar: x derecha, y arriba, z adelante (contexto Vuelo)");

    const InputModifier toY = swizzle(SwizzleOrder::YXZ);
    const InputModifier toZ = swizzle(SwizzleOrder::ZYX);

    MappingContext walk;
    walk.name = "Default";
    walk.description = "A pie: teclado + raton, mando y joystick tactil";
    walk.priority = 0;
    walk.activeAtStart = true;
    walk.addMapping("Move", "W", {toY});
    walk.addMapping("Move", "S", {toY, negate()});
    walk.addMapping("Move", "D");
    walk.addMapping("Move", "A", {negate()});
    walk.addMapping("Move", "Up", {toY});
    walk.addMapping("Move", "Down", {toY, negate()});
    walk.addMapping("Move", "Right");
    walk.addMapping("Move", "Left", {negate()});
    walk.addMapping("Move", "Gamepad Left Stick", {deadZone()});
    walk.addMapping("Move", "Gamepad DPad Up", {toY});
    walk.addMapping("Move", "Gamepad DPad Down", {toY, negate()});
    walk.addMapping("Move", "Gamepad DPad Right");
    walk.addMapping("Move", "Gamepad DPad Left", {negate()});
    walk.addMapping("Move", "Touch Stick");
    walk.addMapping("Move", "XR Left Stick", {deadZone()});
    walk.addMapping("Look", "Mouse XY", {scale(0.1f, 0.1f, 1.0f)});
    walk.addMapping("Look", "Gamepad Right Stick", {deadZone(), scale(0.6f, 0.6f, 1.0f)});
    // No vertical look from the XR stick: turning only.
    walk.addMapping("Look", "XR Right Stick", {deadZone(), scale(0.6f, 0.0f, 1.0f)});
    walk.addMapping("Jump", "Space");
    walk.addMapping("Jump", "Gamepad A");
    walk.addMapping("Jump", "XR Right Primary");
    walk.addMapping("Sprint", "LeftShift");
    walk.addMapping("Sprint", "Gamepad LS");
    walk.addMapping("Sprint", "XR Left Stick Click");
    walk.addMapping("Fire", "Mouse Left");
    walk.addMapping("Fire", "Gamepad RT");
    walk.addMapping("Fire", "XR Right Trigger");
    walk.addMapping("Aim", "Mouse Right");
    walk.addMapping("Aim", "Gamepad LT");
    walk.addMapping("Aim", "XR Left Trigger");
    walk.addMapping("Interact", "E");
    walk.addMapping("Interact", "Gamepad X");
    walk.addMapping("Interact", "XR Right Grip");
    walk.addMapping("Zoom", "Mouse Wheel");
    walk.addMapping("Zoom", "Gamepad RB");
    walk.addMapping("Zoom", "Gamepad LB", {negate()});
    set.contexts.push_back(std::move(walk));

    MappingContext fly;
    fly.name = "Vuelo";
    fly.description = "Volar libre (Input.addMappingContext(\"Vuelo\"))";
    fly.priority = 1;
    fly.activeAtStart = false;
    fly.addMapping("Fly", "W", {toZ});
    fly.addMapping("Fly", "S", {toZ, negate()});
    fly.addMapping("Fly", "D");
    fly.addMapping("Fly", "A", {negate()});
    fly.addMapping("Fly", "E", {toY});
    fly.addMapping("Fly", "Q", {toY, negate()});
    fly.addMapping("Fly", "Gamepad Left Stick", {deadZone(), swizzle(SwizzleOrder::XZY)});
    fly.addMapping("Fly", "Gamepad RB", {toY});
    fly.addMapping("Fly", "Gamepad LB", {toY, negate()});
    set.contexts.push_back(std::move(fly));
    return set;
}

} // namespace quorlan::input
