/*
 * Parses JSON text under limits on size, depth and string length, and reports problems with a
 * place a person can find. Parse checks the raw text first, then runs the nlohmann parser with a
 * callback that tracks the open containers, so it can refuse repeated keys and long strings by
 * path. The rest reads files up to a size limit, checks UTF-8, shortens library messages and
 * writes JSON back out.
 */
#include "platform/assets/JsonReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Line and column (from 1) of the byte at `index`, as an editor shows them.
Position PositionOf(std::string_view text, std::size_t index) {
    Position p;
    std::size_t lineStart = 0;
    // The index may be one past the last byte, for an error at the end of input, so the scan is
    // bounded by the text.
    const std::size_t end = std::min(index, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            lineStart = i + 1;
        }
    }
    p.column = index - lineStart + 1;
    return p;
}

std::string At(std::string_view text, std::size_t index, const std::string& what) {
    const Position p = PositionOf(text, index);
    return fmt::format("line {}, column {}: {}", p.line, p.column, what);
}

// The first bracket that opens a level deeper than allowed, found without building anything.
std::optional<std::size_t> TooDeep(std::string_view text, int maxDepth) {
    // Brackets inside strings must not count, hence the small string scanner. With maxDepth 2,
    // "[[" passes and "[[[" returns index 2.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash shields exactly one following character, so the quote in \" does not end
            // the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                return i;
            }
        } else if (c == '}' || c == ']') {
            // Stray closing brackets can take the count below zero; the parser run afterwards
            // rejects such text.
            --depth;
        }
    }
    return std::nullopt;
}

// Thrown from the parse callback to abandon the parse at once, and caught in Parse, which turns it
// into the error text.
struct Stop {
    std::string what;
};

// One open object or array while parsing: its keys so far, or the index of the next element.
struct Level {
    // For an object, `keys` holds the names seen and `key` the latest one; for an array only
    // `index` is used.
    bool isObject = false;
    std::set<std::string, std::less<>> keys;
    std::string key;
    std::size_t index = 0;
};

// Names the innermost open container by the steps its parents took to reach it, so the last level
// is left out. Inside the inner object of {"a": [{"b": 1}]} the result is "/a[0]".
std::string PathOf(const std::vector<Level>& levels) {
    std::string path;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        path += levels[i].isObject ? "/" + levels[i].key : fmt::format("[{}]", levels[i].index);
    }
    return path.empty() ? "the top level" : path;
}

template <class J>
std::optional<J> Parse(std::string_view text, std::string* error, const JsonLimits& limits) {
    auto fail = [&](std::string what) {
        if (error) {
            *error = std::move(what);
        }
        return std::nullopt;
    };
    // The cheap checks come before the parser, so oversized or overly deep text is refused without
    // building any values.
    if (text.size() > limits.maxBytes) {
        return fail(fmt::format("the text is larger than {} bytes", limits.maxBytes));
    }
    // The parser takes a NUL byte for the end of the text and would accept whatever follows.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(At(text, nul, "a NUL byte is not allowed in JSON text"));
    }
    if (const auto deep = TooDeep(text, limits.maxDepth)) {
        return fail(At(text, *deep, fmt::format("nested more than {} levels deep", limits.maxDepth)));
    }
    std::vector<Level> levels;
    // Counts a finished array element, whether scalar or container. In an object it does nothing,
    // since the key marks the place there.
    auto elementDone = [&] {
        if (!levels.empty() && !levels.back().isObject) {
            ++levels.back().index;
        }
    };
    using Event = typename J::parse_event_t;
    auto callback = [&](int, Event event, J& parsed) {
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            levels.push_back({event == Event::object_start, {}, {}, 0});
            break;
        case Event::object_end:
        case Event::array_end:
            // The pop must come first: the container that just closed is an element of its parent,
            // and it is the parent's index that moves on.
            levels.pop_back();
            elementDone();
            break;
        case Event::key: {
            const auto& key = parsed.template get_ref<const std::string&>();
            if (key.size() > limits.maxString) {
                throw Stop{
                    fmt::format("a key in {} is longer than {} bytes", PathOf(levels), limits.maxString)};
            }
            // Recorded for PathOf, which uses it once a container opens under this key.
            levels.back().key = key;
            if (!levels.back().keys.insert(key).second) {
                throw Stop{fmt::format("the key \"{}\" appears twice in {}", key,
                                       levels.size() == 1 ? std::string("the top-level object")
                                                          : "the object " + PathOf(levels))};
            }
            break;
        }
        case Event::value:
            if (parsed.is_string() &&
                parsed.template get_ref<const std::string&>().size() > limits.maxString) {
                throw Stop{
                    fmt::format("a string in {} is longer than {} bytes", PathOf(levels), limits.maxString)};
            }
            elementDone();
            break;
        }
        // True keeps the value; false would make the parser drop it from the result.
        return true;
    };
    try {
        return J::parse(text.begin(), text.end(), callback);
    } catch (const Stop& s) {
        return fail(s.what);
    } catch (const nlohmann::json::parse_error& e) {
        // nlohmann counts bytes read up to and including the offending one (one past the end
        // for an early end of input).
        return fail(At(text, e.byte > 0 ? e.byte - 1 : 0, JsonMessage(e)));
    } catch (const nlohmann::json::exception& e) {
        // A number a double cannot hold ("1e400"): name it where it stands.
        std::string what = JsonMessage(e);
        // Takes the number literal from between the quotes in the library's message and looks it
        // up in the text. The place given is its first occurrence; without a match the message
        // goes out alone.
        const auto open = what.find('\'');
        const auto close = open == std::string::npos ? open : what.find('\'', open + 1);
        if (close != std::string::npos) {
            const auto at = text.find(what.substr(open + 1, close - open - 1));
            if (at != std::string_view::npos) {
                return fail(At(text, at, what));
            }
        }
        return fail(what);
    }
}

} // namespace

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error, const JsonLimits& limits) {
    return Parse<nlohmann::json>(text, error, limits);
}

// Same checks as ParseJson, but the objects keep their keys in the order of the text.
std::optional<nlohmann::ordered_json> ParseOrderedJson(std::string_view text, std::string* error,
                                                       const JsonLimits& limits) {
    return Parse<nlohmann::ordered_json>(text, error, limits);
}

std::optional<std::string> ReadFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* error, LinkPolicy links) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = path.string() + ": " + why;
        }
        return std::nullopt;
    };
    std::string why;
    FileHandle file = OpenRegularForReading(path, &why, links);
    if (!file) {
        return fail(why);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) {
                continue;
            }
            return fail(std::string("cannot read (") + std::strerror(errno) + ")");
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // The limit is tested on bytes actually read, not on a size asked for beforehand, so a
        // file that grows meanwhile is still bounded. Exactly maxBytes is accepted, and at most
        // one buffer is read beyond it.
        if (text.size() > maxBytes) {
            return fail(fmt::format("larger than {} bytes", maxBytes));
        }
    }
    return text;
}

// Decodes each sequence and checks its value as well as its shape. For E2 82 AC the lead byte
// gives 2, then 0x82, then 0x20AC, which is accepted. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra and must lie inside the text; E2 82 alone
        // fails, as 0 + 2 reaches the size 2.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string JsonMessage(const std::exception& e) {
    std::string_view what = e.what();
    if (what.starts_with('[')) {
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
    }
    // A parse error repeats the place: "parse error at line 1, column 5: ..."; callers give it.
    if (what.starts_with("parse error")) {
        const auto at = what.find("column ");
        const auto colon = at == std::string_view::npos ? at : what.find(": ", at);
        if (colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
    }
    // `what` only views the exception's own buffer, so the result has to be a copy.
    return std::string(what);
}

// Writes compact JSON on one line. Invalid UTF-8 in a string is replaced by U+FFFD, where the
// default handler would throw.
std::string DumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DumpJson(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace platform
