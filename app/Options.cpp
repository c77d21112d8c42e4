/*
 * Turns the command line into an AppOptions and builds the --help text, both from one table.
 * ParseOptions looks up each option in the table, fetches the value its entry asks for and passes
 * it to the entry's apply, which checks it and writes it into the options. Errors travel back as
 * strings, an empty one meaning success, and the first one ends the parse. Rules about
 * combinations come after the last word, so the order of options does not matter to them.
 */
#include "Options.h"

#include "game/data/Daily.h"

#include <charconv>
#include <functional>

namespace {

// Accepts only text that is a decimal number from end to end: "30" passes, while "", "30fps",
// "+30" and a number too big for long fail. When only the range test fails, out already holds the
// refused number, so callers use it only after true.
bool ParseInt(const std::string& text, long min, long max, long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && out >= min && out <= max;
}

// One option: its name, the name of its value (none for a flag), its help, and what it does
// with the value; `apply` returns an error message or "". The parser and --help both read
// this table, so they cannot drift apart.
struct Option {
    const char* name;
    // Also steers the parser: null takes no word, a leading '[' makes the value optional, and
    // anything else makes it required.
    const char* value;
    const char* help;
    std::function<std::string(AppOptions&, const std::string&)> apply;
};

std::string Text(std::string AppOptions::*field, AppOptions& o, const std::string& v) {
    o.*field = v;
    return {};
}

// Built on the first call and then kept, so ParseOptions can hold a pointer to an entry. Entries
// appear in --help in this order.
const std::vector<Option>& Table() {
    static const std::vector<Option> table = {
        {"--headless", nullptr, "run without a window (software drawing, fixed 1/60 s frames)",
         [](AppOptions& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"--frames", "N", "run N frames, then exit 0 (headless default: 300)",
         [](AppOptions& o, const std::string& v) {
             long n = 0;
             if (!ParseInt(v, 0, 100000000, n)) {
                 return "--frames takes a whole number of frames, not \"" + v + "\"";
             }
             o.frames = static_cast<int>(n);
             return std::string();
         }},
        {"--screenshot", "PATH", "write the last frame as a PNG",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::screenshot, o, v); }},
        {"--stage", "N", "start at stage N instead of the stored one",
         [](AppOptions& o, const std::string& v) {
             long n = 0;
             if (!ParseInt(v, 1, 1000000, n)) {
                 return "--stage takes a stage number from 1, not \"" + v + "\"";
             }
             o.stage = static_cast<int>(n);
             return std::string();
         }},
        {"--daily", "[YYYY-MM-DD]",
         "start with the daily challenge of that date (default: today, local time)",
         [](AppOptions& o, const std::string& v) {
             std::string problem;
             // A missing value becomes today's date here, at parse time, so the options hold a
             // date and not a request for today.
             const std::optional<Daily::Date> date = v.empty() ? Daily::Today() : Daily::Parse(v, &problem);
             if (!date) {
                 return "--daily takes a date: " + problem;
             }
             o.daily = Daily::ToString(*date);
             return std::string();
         }},
        {"--seed", "N", "seed of the random source (headless and driver runs: 1; window runs: a fresh one)",
         [](AppOptions& o, const std::string& v) {
             long n = 0;
             if (!ParseInt(v, 0, 4294967295L, n)) {
                 return "--seed takes a number from 0 to 4294967295, not \"" + v + "\"";
             }
             o.seed = static_cast<unsigned>(n);
             // Tells --seed 1 from the default of 1: Run in main.cpp picks a fresh seed for a
             // window only when none was given.
             o.seedGiven = true;
             return std::string();
         }},
        {"--data-dir", "DIR", "where stored settings and logs live",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::dataDir, o, v); }},
        {"--resources", "DIR", "the resource folder (default: resources beside the executable)",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::resources, o, v); }},
        {"--stages", "FILE", "play this stage file instead of the shipped one",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::stages, o, v); }},
        {"--editor", "FILE", "edit the stages of FILE in the stage editor (saves to FILE only)",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::editor, o, v); }},
        {"--screen", "WxH", "pixel size of the emulated phone screen (default 720x1280)",
         [](AppOptions& o, const std::string& v) {
             long w = 0, h = 0;
             if (!ParseScreen(v, w, h)) {
                 // The limits in this message are plain text, while ParseScreen checks kMinScreen
                 // and kMaxScreen; change them together.
                 return "--screen takes WIDTHxHEIGHT in pixels (120 to 8192 each), not \"" + v + "\"";
             }
             o.screenWidth = static_cast<int>(w);
             o.screenHeight = static_cast<int>(h);
             return std::string();
         }},
        {"--drive", "FILE",
         "run the automation driver on a command file (- for standard input): headless, 1/60 s frames, one "
         "JSON "
         "answer per command",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::drive, o, v); }},
        {"--record", "FILE", "record the window session for replay",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::record, o, v); }},
        {"--replay", "FILE",
         "play a recording back headless (in a copy of the data folder) and print its end state",
         [](AppOptions& o, const std::string& v) { return Text(&AppOptions::replay, o, v); }},
        {"--tutorial", nullptr, "show the first-run tutorial (the driver skips it otherwise)",
         [](AppOptions& o, const std::string&) {
             o.tutorial = true;
             return std::string();
         }},
        {"--renderer", "KIND",
         "software or accelerated drawing in a window (default: accelerated, unless there is no GPU or its "
         "OpenGL is a software rasteriser such as llvmpipe)",
         [](AppOptions& o, const std::string& v) {
             if (v != "software" && v != "accelerated") {
                 return "--renderer takes software or accelerated, not \"" + v + "\"";
             }
             o.renderer = v;
             return std::string();
         }},
        {"--frame-cache", "on|off",
         "draw only what changed since the last frame (on, the default) or every frame whole (off), in a "
         "window and in headless and driver screenshots",
         [](AppOptions& o, const std::string& v) {
             if (v != "on" && v != "off") {
                 return "--frame-cache takes on or off, not \"" + v + "\"";
             }
             o.frameCache = v == "on";
             return std::string();
         }},
        {"--help", nullptr, "this text",
         [](AppOptions& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
    };
    return table;
}

} // namespace

// Splits at the first 'x', so "720x1280" gives 720 and 1280, while "720x1280x2" fails because
// "1280x2" is not a whole number. The width may be written even when the height is refused.
bool ParseScreen(const std::string& text, long& width, long& height) {
    const size_t x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), kMinScreen, kMaxScreen, width) &&
           ParseInt(text.substr(x + 1), kMinScreen, kMaxScreen, height);
}

const char* UsageText() {
    static const std::string text = [] {
        std::string out = "usage: pebbleford [options]\n";
        for (const Option& o : Table()) {
            std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
            // Pads to 22 columns but keeps at least two spaces before the help. "  --frames N" has
            // 12 characters and grows to 22; "  --daily [YYYY-MM-DD]" already has 22 and becomes
            // 24.
            head.resize(std::max<size_t>(head.size() + 2, 22), ' ');
            // Long help wraps at about 100 columns, continuing under the help column.
            std::string help = o.help;
            std::string line = head;
            while (line.size() + help.size() > 100) {
                // Looks backwards for the last space that still fits. After a 22-column head the
                // search starts at index 78, so the printed line has at most 100 characters; the
                // space itself is dropped.
                size_t cut = help.rfind(' ', 100 - line.size());
                if (cut == std::string::npos || cut == 0) {
                    break;
                }
                out += line + help.substr(0, cut) + "\n";
                help = help.substr(cut + 1);
                line = std::string(22, ' ');
            }
            out += line + help + "\n";
        }
        return out;
    }();
    return text.c_str();
}

// Writes into out as it goes, so after a false return the options before the bad one are already
// set. A repeated option overwrites its earlier value.
bool ParseOptions(const std::vector<std::string>& args, AppOptions& out, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = args[i] == "-h" ? std::string("--help") : args[i];
        const Option* option = nullptr;
        for (const Option& o : Table()) {
            if (a == o.name) {
                option = &o;
            }
        }
        if (!option) {
            *error = "unknown option \"" + args[i] + "\" (see --help)";
            return false;
        }
        std::string value;
        if (option->value && option->value[0] == '[') {
            // An optional value: the next word unless it is another option.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                // Moving i on keeps the value from being read as an option. In "--daily
                // --headless" this is skipped, the value stays empty and --headless is parsed
                // next.
                value = args[++i];
            }
        } else if (option->value) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value (" + option->value + ")";
                return false;
            }
            // Taken as it stands, dashes included: "-" can reach --drive as standard input, and
            // "--frames -5" gets as far as ParseInt, which refuses it by range.
            value = args[++i];
        }
        if (std::string problem = option->apply(out, value); !problem.empty()) {
            *error = problem;
            return false;
        }
    }
    // Each test adds 0 or 1, so --drive with --replay gives 2 and is refused.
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
