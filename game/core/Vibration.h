#pragma once
// The device's buzz on the moments that matter (a match, a fail, a clear), under the player's
// switch in the options, stored as "vibrate_on" (1 on, the default; 0 off).

namespace Vibration {

constexpr const char* kOnKey = "vibrate_on";
constexpr int kMatchMs = 25;
constexpr int kClearMs = 120;
constexpr int kFailMs = 250;

bool IsOn();
// Stored and saved at once, as the sound switches are.
void SetOn(bool on);
// One buzz, when the switch is on.
void Buzz(int milliseconds);

} // namespace Vibration
