#pragma once
// The one reader of command lines, shared by the driver's commands and the records of a
// recording. A line is split in words at white space; its first word names a row of the
// caller's table, and the row's argument rules say how many words follow and what each must
// be. The caller's table adds a handler to each row; the parser only says which row a line
// names and whether its arguments hold.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ArgRule {
    enum class Kind {
        Word,   // any word
        Int,    // a whole number from min to max
        Real,   // a finite decimal number from min to max
        Choice, // one of the words of `choices`, separated by '|'
        Rest,   // the rest of the line as written, white space and all (a row's only rule)
    };
    Kind kind = Kind::Word;
    double min = 0;
    double max = 0;
    std::string choices;
    // May be left out (trailing rules only).
    bool optional = false;
};

struct CommandSyntax {
    const char* name;
    // The arguments as the usage shows them: "ROW COL FLOOR"; empty for none.
    std::string args;
    // What the arguments must be, shown after them in parentheses; may be empty.
    std::string note;
    // What the command does, in one line.
    std::string help;
    std::vector<ArgRule> rules;

    // "frames N (a whole number of frames, 0 or more)"
    std::string Usage() const;
};

struct ParsedLine {
    enum class Fault {
        None,
        Blank,     // no words
        Comment,   // the first word starts with '#'
        Unknown,   // no row has the first word's name
        Arguments, // the row's arguments do not hold
    };
    Fault fault = Fault::Blank;
    std::size_t row = 0;            // the row named, unless Blank, Comment or Unknown
    std::vector<std::string> words; // every word, the name first
    std::string rest;               // a Rest argument's text

    const std::string& Name() const { return words.front(); }
    // The argument words: Arg(0) is the word after the name; "" past the end.
    const std::string& Arg(std::size_t i) const;
    std::size_t ArgCount() const { return words.empty() ? 0 : words.size() - 1; }
    // The value of an argument its rule has checked.
    long long Int(std::size_t i) const;
    double Real(std::size_t i) const;
};

// The words of a line, split at white space.
std::vector<std::string> SplitWords(std::string_view line);
// A whole decimal number (an optional sign, digits) from min to max.
bool ParseWhole(const std::string& word, long long min, long long max, long long& out);
// A finite decimal number from min to max.
bool ParseReal(const std::string& word, double min, double max, double& out);

// Reads `line` against `rows`, looking each row's syntax up with `syntaxOf`.
template <class Row, class SyntaxOf>
ParsedLine ParseCommandLine(std::string_view line, const std::vector<Row>& rows, SyntaxOf syntaxOf);

// ---- Implementation ---------------------------------------------------------------------

namespace commandline_detail {
ParsedLine Split(std::string_view line);
// Checks the words after the name against `syntax`; the Rest rule takes `line`'s remainder.
bool Check(std::string_view line, const CommandSyntax& syntax, ParsedLine& parsed);
} // namespace commandline_detail

template <class Row, class SyntaxOf>
ParsedLine ParseCommandLine(std::string_view line, const std::vector<Row>& rows, SyntaxOf syntaxOf) {
    ParsedLine parsed = commandline_detail::Split(line);
    if (parsed.fault != ParsedLine::Fault::None) {
        return parsed;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CommandSyntax& syntax = syntaxOf(rows[i]);
        if (parsed.Name() == syntax.name) {
            parsed.row = i;
            parsed.fault = commandline_detail::Check(line, syntax, parsed) ? ParsedLine::Fault::None
                                                                           : ParsedLine::Fault::Arguments;
            return parsed;
        }
    }
    parsed.fault = ParsedLine::Fault::Unknown;
    return parsed;
}
