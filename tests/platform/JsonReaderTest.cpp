// The limited JSON reader: what it refuses, and where it says the fault is.

#include "platform/assets/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(JsonReader, RefusesANulByteAnywhereWithItsPlace) {
    const struct {
        // The s suffix on the literals keeps their full length; built from a plain char pointer,
        // the text would end at its first NUL.
        std::string text;
        // Columns count from 1: {"max_stage": 30} fills 17, so its NUL stands at 18. Of several
        // NULs the first is reported.
        const char* where;
    } cases[] = {
        {"{\"max_stage\": 30}\0{\"junk\""s, "line 1, column 18"},
        {"{\"a\": 1}\n\0"s, "line 2, column 1"},
        {"{\"a\": \"x\0y\"}"s, "line 1, column 9"},
        {"\0{}"s, "line 1, column 1"},
        {"{\"Stages\": []}\0\0\0"s, "line 1, column 15"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::ParseJson(c.text, &error)) << c.where;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_NE(error.find("NUL byte"), std::string::npos) << error;
        // Cleared so that the next message must come from the ordered parser.
        error.clear();
        EXPECT_FALSE(platform::ParseOrderedJson(c.text, &error)) << c.where;
        EXPECT_NE(error.find("NUL byte"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(platform::ParseJson("{\"a\": \"\\u0000\"}", &error)) << error; // an escaped NUL is text
}

} // namespace
