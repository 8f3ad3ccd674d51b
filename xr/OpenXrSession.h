// The VR headset session and the player's VR rig. Not built yet: the session finds no runtime
// (isAvailable false, with the reason in statusText), so every VR step of the player is skipped;
// the rig stays inactive.
#pragma once

#include <string>

namespace quorlan::xr {

class OpenXrSession {
public:
    bool isAvailable() const { return false; }
    std::string statusText() const { return "OpenXR no esta disponible en esta version"; }
    bool exitRequested() const { return false; }
};

// The rig state the player builds at start-up; inactive while no session exists.
struct XrRig {
    bool active = false;
    bool snapTurnArmed = true;
    float nearClip = 0.05f;
    float farClip = 2000.0f;

    void reset() { active = false; }
};

} // namespace quorlan::xr
