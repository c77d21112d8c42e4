#include "platform/services/ShareSheet.h"

#include "platform/services/Log.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include "platform/web/WebServices.h"
#endif

namespace platform {
namespace {

struct ShareState {
    ShareSheet::Shared last;
    int count = 0;
};

ShareState& State() {
    static ShareState state;
    return state;
}

} // namespace

void ShareSheet::Share(const std::string& subject, const std::string& text,
                       std::function<void(bool ok, std::string target)> onResult) {
    ShareState& s = State();
    s.last = {subject, text};
    ++s.count;
    bool ok = true;
    std::string target = "memory";
#ifdef __EMSCRIPTEN__
    // The page's share sheet or clipboard; it tells the player itself where the text went.
    target = WebShare(subject, text);
    ok = !target.empty();
#else
    // The clipboard belongs to the video subsystem; headless runs and tests have none.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (SDL_SetClipboardText(text.c_str()) == 0) {
            target = "clipboard";
        } else {
            ok = false;
            Log::Error(std::string("share: the text could not be put on the clipboard: ") + SDL_GetError());
        }
    }
#endif
    if (onResult) {
        onResult(ok, target);
    }
}

const ShareSheet::Shared& ShareSheet::LastShared() {
    return State().last;
}
int ShareSheet::ShareCount() {
    return State().count;
}
void ShareSheet::ResetForTests() {
    State() = {};
}

} // namespace platform
