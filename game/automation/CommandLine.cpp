/*
 * Splits a command line into words and holds the words after the name to the argument rules of one
 * table row. ParseCommandLine calls Split first, and only when that reports no fault does it look
 * for the row and hand the line to Check. Check keeps no converted numbers: Int and Real parse the
 * stored word again when a handler asks. ParseWhole and ParseReal take a whole word or nothing,
 * and leave the output as it was when they refuse.
 */
#include "game/automation/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

std::string CommandSyntax::Usage() const {
    std::string usage = name;
    if (!args.empty()) {
        usage += " " + args;
    }
    if (!note.empty()) {
        usage += " (" + note + ")";
    }
    return usage;
}

// The static empty string outlives the call, so an index past the end still gives a valid
// reference; a reference to a real word lasts only as long as this line's words do.
const std::string& ParsedLine::Arg(std::size_t i) const {
    static const std::string kNone;
    return i + 1 < words.size() ? words[i + 1] : kNone;
}

// A refusal is not reported: v keeps its 0, so an optional argument that was left out reads as 0.
long long ParsedLine::Int(std::size_t i) const {
    long long v = 0;
    ParseWhole(Arg(i), INT64_MIN, INT64_MAX, v);
    return v;
}

double ParsedLine::Real(std::size_t i) const {
    double v = 0;
    ParseReal(Arg(i), -HUGE_VAL, HUGE_VAL, v);
    return v;
}

std::vector<std::string> SplitWords(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

bool ParseWhole(const std::string& word, long long min, long long max, long long& out) {
    // A leading '+' is taken, as the driver always took it.
    const char* begin = word.data();
    const char* end = begin + word.size();
    // from_chars takes '-' but not '+', so the plus is stepped over here. The digit test keeps
    // "+-5" refused, since skipping its '+' would leave a valid -5.
    if (word.size() > 1 && word[0] == '+' && std::isdigit(static_cast<unsigned char>(word[1]))) {
        ++begin;
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (begin == end || ec != std::errc{} || ptr != end || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

bool ParseReal(const std::string& word, double min, double max, double& out) {
    if (word.empty() || std::isspace(static_cast<unsigned char>(word[0]))) {
        return false;
    }
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // Out of range (overflow and underflow alike) is refused, as the driver always refused it.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(v) || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

namespace commandline_detail {

ParsedLine Split(std::string_view line) {
    ParsedLine parsed;
    parsed.words = SplitWords(line);
    if (parsed.words.empty()) {
        parsed.fault = ParsedLine::Fault::Blank;
    } else if (parsed.words[0][0] == '#') {
        parsed.fault = ParsedLine::Fault::Comment;
    } else {
        parsed.fault = ParsedLine::Fault::None;
    }
    return parsed;
}

namespace {

// With choices "on|off" and the word "off", the first piece is "on" (bar at 2), start moves to 3,
// no further bar is found, and the last piece "off" matches. Only a whole piece counts, so "of"
// fails.
bool IsChoice(const std::string& word, std::string_view choices) {
    for (std::size_t start = 0;;) {
        const std::size_t bar = choices.find('|', start);
        if (choices.substr(start, bar == std::string_view::npos ? bar : bar - start) == word) {
            return true;
        }
        if (bar == std::string_view::npos) {
            return false;
        }
        start = bar + 1;
    }
}

// The line after its first word, leading white space skipped.
std::string Remainder(std::string_view line) {
    std::size_t i = 0;
    auto space = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(line[k])) != 0; };
    while (i < line.size() && space(i)) {
        ++i;
    }
    while (i < line.size() && !space(i)) {
        ++i;
    }
    while (i < line.size() && space(i)) {
        ++i;
    }
    return std::string(line.substr(i));
}

} // namespace

bool Check(std::string_view line, const CommandSyntax& syntax, ParsedLine& parsed) {
    const std::vector<ArgRule>& rules = syntax.rules;
    if (!rules.empty() && rules.back().kind == ArgRule::Kind::Rest) {
        parsed.rest = Remainder(line);
        return rules.back().optional || !parsed.rest.empty();
    }
    std::size_t required = 0;
    for (const ArgRule& r : rules) {
        // One required and one optional rule make this 1 while rules.size() is 2, so one or two
        // words pass and none or three fail.
        required += r.optional ? 0 : 1;
    }
    const std::size_t given = parsed.ArgCount();
    if (given < required || given > rules.size()) {
        return false;
    }
    for (std::size_t i = 0; i < given; ++i) {
        const ArgRule& r = rules[i];
        const std::string& word = parsed.Arg(i);
        long long whole = 0;
        double real = 0;
        switch (r.kind) {
        case ArgRule::Kind::Word:
        case ArgRule::Kind::Rest:
            break;
        case ArgRule::Kind::Int:
            if (!ParseWhole(word, static_cast<long long>(r.min), static_cast<long long>(r.max), whole)) {
                return false;
            }
            break;
        case ArgRule::Kind::Real:
            if (!ParseReal(word, r.min, r.max, real)) {
                return false;
            }
            break;
        case ArgRule::Kind::Choice:
            if (!IsChoice(word, r.choices)) {
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace commandline_detail
