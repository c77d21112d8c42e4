#include "Options.h"

#include <charconv>

namespace {

bool ParseInt(const std::string& text, long min, long max, long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && out >= min && out <= max;
}

} // namespace

const char* UsageText() {
    return "usage: pebbleford [options]\n"
           "  --headless          run without a window (software drawing, fixed 1/60 s frames)\n"
           "  --frames N          run N frames of 1/60 s, then exit 0 (headless default: 300)\n"
           "  --screenshot PATH   write the last frame as a PNG\n"
           "  --stage N           start at stage N instead of the stored one\n"
           "  --seed N            seed of the random source (default 1)\n"
           "  --data-dir DIR      where stored settings and logs live\n"
           "  --resources DIR     the resource folder\n"
           "  --stages FILE       play this stage file instead of the shipped one\n"
           "  --editor FILE       edit the stages of FILE in the stage editor (saves to FILE only)\n"
           "  --screen WxH        pixel size of the emulated phone screen (default 720x1280)\n"
           "  --drive FILE        run the automation driver on a command file (- for standard\n"
           "                      input): headless, 1/60 s frames, one JSON answer per command\n"
           "  --record FILE       record the window session for replay\n"
           "  --replay FILE       play a recording back headless and print its end state\n"
           "  --tutorial          show the first-run tutorial (the driver skips it otherwise)\n"
           "  --help              this text\n";
}

bool ParseOptions(const std::vector<std::string>& args, AppOptions& out, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--tutorial") {
            out.tutorial = true;
        } else if (a == "--drive" || a == "--record" || a == "--replay") {
            if (!value(v)) {
                return false;
            }
            (a == "--drive" ? out.drive : a == "--record" ? out.record : out.replay) = v;
        } else if (a == "--frames") {
            if (!value(v) || !ParseInt(v, 0, 100000000, n)) {
                *error =
                    error->empty() ? "--frames takes a whole number of frames, not \"" + v + "\"" : *error;
                return false;
            }
            out.frames = static_cast<int>(n);
        } else if (a == "--screenshot") {
            if (!value(v)) {
                return false;
            }
            out.screenshot = v;
        } else if (a == "--stage") {
            if (!value(v) || !ParseInt(v, 1, 1000000, n)) {
                *error = error->empty() ? "--stage takes a stage number from 1, not \"" + v + "\"" : *error;
                return false;
            }
            out.stage = static_cast<int>(n);
        } else if (a == "--seed") {
            if (!value(v) || !ParseInt(v, 0, 4294967295L, n)) {
                *error =
                    error->empty() ? "--seed takes a number from 0 to 4294967295, not \"" + v + "\"" : *error;
                return false;
            }
            out.seed = static_cast<unsigned>(n);
            out.seedGiven = true;
        } else if (a == "--data-dir") {
            if (!value(v)) {
                return false;
            }
            out.dataDir = v;
        } else if (a == "--stages") {
            if (!value(v)) {
                return false;
            }
            out.stages = v;
        } else if (a == "--editor") {
            if (!value(v)) {
                return false;
            }
            out.editor = v;
        } else if (a == "--resources") {
            if (!value(v)) {
                return false;
            }
            out.resources = v;
        } else if (a == "--screen") {
            if (!value(v)) {
                return false;
            }
            const size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 120, 8192, w) ||
                !ParseInt(v.substr(x + 1), 120, 8192, h)) {
                *error = "--screen takes WIDTHxHEIGHT in pixels (120 to 8192 each), not \"" + v + "\"";
                return false;
            }
            out.screenWidth = static_cast<int>(w);
            out.screenHeight = static_cast<int>(h);
        } else {
            *error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    const int modes = !out.drive.empty() + !out.record.empty() + !out.replay.empty();
    if (modes > 1) {
        *error = "--drive, --record and --replay cannot be combined";
        return false;
    }
    if (!out.record.empty() && out.headless) {
        *error = "--record records a window session; it cannot be combined with --headless";
        return false;
    }
    return true;
}
