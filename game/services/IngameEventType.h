#pragma once

// The kind of a game event. The game sends every event as None and the backends ignore it.
enum class IngameEventType { None = 0 };
