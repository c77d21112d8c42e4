#pragma once
// A short buzz of the device: the page's vibration where the browser has one (a phone); the
// desktop has none. Every request is recorded, so tests and the driver can see what was asked.

namespace platform {

class Haptics {
public:
    // Asks for one buzz of `milliseconds` (clamped to 1..1000); nothing happens where the
    // device cannot vibrate.
    static void Vibrate(int milliseconds);

    static int Count();
    // The length of the last buzz asked for; 0 before any.
    static int LastMilliseconds();
    static void ResetForTests();
};

} // namespace platform
