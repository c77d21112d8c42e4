#pragma once
// What a screen reader is told: lines for the page's live region (a move, a match, the score,
// a fail or a clear, a popup's title and buttons), and the buttons of what lies over the board,
// which the page mirrors as real buttons that Tab reaches. The desktop has no backend (a line
// is only kept for the driver); the page installs one that hands both to web/library.js.

#include <string>
#include <vector>

struct AnnouncedButton {
    // The name the driver's `click` takes, and what the button says.
    std::string name;
    std::string label;
    // Where it is drawn: screen pixels from the top-left corner.
    float x = 0, y = 0, w = 0, h = 0;
};

struct AnnouncedPopup {
    std::string title;
    std::vector<AnnouncedButton> buttons;
};

class AnnouncerBackend {
public:
    virtual ~AnnouncerBackend() = default;
    virtual void Say(const std::string& line) = 0;
    // What lies over the board now; none when the board has the keys again.
    virtual void ShowPopup(const AnnouncedPopup* popup) = 0;
};

namespace Announcer {
// The backend of this run (the page's), or none; it outlives the runs it serves.
void SetBackend(AnnouncerBackend* backend);
AnnouncerBackend* Backend();
} // namespace Announcer
