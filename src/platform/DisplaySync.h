#pragma once

namespace Platform {

// Waits until the display server has carried out everything the program sent it so far, the
// frames of its windows included: work that follows starts only once they are on the screen.
// Under X11 that is one round trip to the server; elsewhere (offscreen, Wayland) it returns at
// once.
void waitForDisplay();

} // namespace Platform
