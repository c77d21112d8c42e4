#pragma once
// The stage editor's run: its scene in a window (mouse and keys), or headless for a screenshot.

#include "Options.h"

// Exit status 0, or 1 with a message when the file cannot be opened.
int RunEditor(const AppOptions& opt);
