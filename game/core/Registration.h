#pragma once
// Makes the game's component types known to templates.
void RegisterGameComponents();
