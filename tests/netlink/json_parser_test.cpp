// The JSON reader through its interface: what loads, what fails and where,
// and lookups by path.
#include <gtest/gtest.h>

#include <string>

#include "json/json_parser.h"

namespace {

// A fresh parser serves each call, so no text can profit from an earlier one. The position starts
// at -1, so a caller who gets -1 back knows that Load never wrote it.
bool Loads(const std::string& text, long* position = nullptr)
{
    mJSONParser p;
    long pos = -1;
    const bool ok = p.Load(text.c_str(), &pos);
    if (position != nullptr)
        *position = pos;
    return ok;
}

// Only an object or array may stand at the top level, so a bare value has to be a member before
// Load can judge it. The value starts at offset 8.
std::string Wrap(const std::string& value)
{
    return "{ \"v\" : " + value + " }";
}

TEST(JsonReader, TheIdentifiersOfTheServiceFileLoad)
{
    mJSONParser p;
    long pos = -1;
    ASSERT_TRUE(p.Load("{ \"VID\" : \"1A2B\", \"PID\" : \"0001\" }", &pos));
    // A successful load writes 0 over the -1 set above.
    EXPECT_EQ(pos, 0);
    const char* value = nullptr;
    int type = 0;
    ASSERT_TRUE(p.GetKeyValue("VID", &value, &type));
    EXPECT_STREQ(value, "1A2B");
    EXPECT_EQ(type, JSON_TYPE_STRING);
    ASSERT_TRUE(p.GetKeyValue("PID", &value, &type));
    EXPECT_STREQ(value, "0001");
}

TEST(JsonReader, OnlyTheBlankSeparatesTokens)
{
    EXPECT_TRUE(Loads("{ \"VID\" : \"1A2B\" }"));
    // The JSON standard also counts tab, carriage return and line feed as white space. This reader
    // refuses all three between tokens, so a text laid out over lines needs its breaks replaced
    // before Load.
    EXPECT_FALSE(Loads("{\t\"VID\" : \"1A2B\" }"));
    EXPECT_FALSE(Loads("{ \"VID\" :\r\"1A2B\" }"));
    EXPECT_FALSE(Loads("{ \"VID\" : \"1A2B\"\n}"));
    EXPECT_TRUE(Loads("   [ ]   "));
}

TEST(JsonReader, NumbersFollowTheJsonGrammar)
{
    // A leading zero must stand alone or be followed by a point or exponent, a point needs digits
    // on both sides, and an exponent needs at least one digit after its optional sign.
    struct Case {
        const char* number;
        bool loads;
    } cases[] = {
        {"0", true},     {"-0.5", true},  {"1e+5", true},  {"2E3", true},   {"12.25e-3", true}, {"-7", true},
        {"00", false},   {"01", false},   {"1.", false},   {"-", false},    {"1e", false},      {"1-2", false},
        {"1.2.3", false}, {".5", false},  {"-.5", false},  {"1e5e5", false}, {"1e+", false},    {"1+2", false},
        {"--1", false},  {"1x", false},   {"1.e5", false}, {"-01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Loads(Wrap(c.number)), c.loads) << c.number;
}

TEST(JsonReader, LiteralsStringsAndEscapes)
{
    struct Case {
        const char* value;
        bool loads;
    } cases[] = {
        {"true", true},          {"false", true},         {"null", true},        {"tru", false},
        {"trUe", false},         {"fals", false},         {"nul", false},        {"\"a\\\"b\"", true},
        {"\"\\/\\\\\\b\\f\\n\\r\\t\"", true}, {"\"\\u12aF\"", true}, {"\"\\u12\"", false}, {"\"\\x\"", false},
        {"'a'", false},          {"\\", false},           {"\"open", false},     {"x", false},
        {"\"tab\there\"", false}, {"[1, 2 ,3]", true},    {"[1,]", false},       {"{}", true},
        {"{ \"a\" : 1, }", false}, {"{ \"a\" 1 }", false}, {"{ a : 1 }", false}, {"[1 2]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Loads(Wrap(c.value)), c.loads) << c.value;
}

TEST(JsonReader, TheTopLevelIsOneObjectOrArray)
{
    long pos = -1;
    EXPECT_FALSE(Loads("\"text\"", &pos));
    EXPECT_FALSE(Loads("42", &pos));
    EXPECT_FALSE(Loads("    ", &pos));
    EXPECT_FALSE(Loads("{ \"a\" : 1 } x", &pos));
    // In this text the closing bracket is at offset 10, a blank at 11 and the x at 12.
    EXPECT_EQ(pos, 12) << "text after the closing bracket fails at its position";
    EXPECT_FALSE(Loads("{ \"a\" : 1 } {}", &pos));
    EXPECT_EQ(pos, 12);
}

TEST(JsonReader, AnEmptyTextFailsWithoutAnErrorPosition)
{
    mJSONParser p;
    // The 77 must survive: an empty text fails before the position is written, so a caller has to
    // initialise the variable before reading it after a failure.
    long pos = 77;
    EXPECT_FALSE(p.Load("", &pos));
    EXPECT_EQ(pos, 77);
    EXPECT_FALSE(p.Load(nullptr, &pos));
}

TEST(JsonReader, ErrorPositionsPointAtTheFault)
{
    struct Case {
        const char* text;
        // Offsets count from 0 and name the first character that cannot continue the text. In the
        // first case the 0 at 8 is a complete number, so the 1 at 9 is the fault; in the last the
        // text simply ends, which gives its length, 7.
        long position;
    } cases[] = {
        {"{ \"a\" : 01 }", 9},
        {"{ \"a\" : tRue }", 9},
        {"{ \"a\" : \"\\u12\" }", 13},
        {"{ \"a\" ; 1 }", 6},
        {"[ 1, 2 ", 7},
    };
    for (const Case& c : cases) {
        long pos = -1;
        EXPECT_FALSE(Loads(c.text, &pos)) << c.text;
        EXPECT_EQ(pos, c.position) << c.text;
    }
}

TEST(JsonReader, ParseErrorsNeverReachStandardOutput)
{
    // The three texts fail in different places, in a number, in a string escape and at the top
    // level, so a message printed on one of these paths would show up.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Loads("{ \"a\" : 01 }"));
    EXPECT_FALSE(Loads("{ \"a\" : \"\\u12\" }"));
    EXPECT_FALSE(Loads("nonsense"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

class JsonLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // VendorNameX is there to catch a lookup that compares only the beginning of a key, and
        // the string in s holds an escape to show whether lookups decode it.
        ASSERT_TRUE(parser.Load("{ \"a\" : { \"b\" : [10, 20, 30], \"s\" : \"x\\ny\" }, \"VendorNameX\" : \"no\", "
                                "\"n\" : null, \"t\" : true, \"list\" : [ { \"k\" : \"first\" }, { \"k\" : -2.5e3 } ] }",
                                nullptr));
    }
    std::string Get(const char* path, int* type = nullptr)
    {
        const char* value = nullptr;
        int t = 0;
        if (!parser.GetKeyValue(path, &value, &t))
            return "<none>";
        if (type != nullptr)
            *type = t;
        return value;
    }
    mJSONParser parser;
};

TEST_F(JsonLookup, PathsSelectMembersAndElements)
{
    // Values come back as spelled in the text: -2.5e3 is not converted, the escape in a.s stays a
    // backslash and an n, and an array yields its source including brackets. An empty index counts
    // as 0, so a.b[] gives 10.
    struct Case {
        const char* path;
        const char* value;
        int type;
    } cases[] = {
        {"a.b[2]", "30", JSON_TYPE_NUMBER},
        {"a.b[0]", "10", JSON_TYPE_NUMBER},
        {"a.b[]", "10", JSON_TYPE_NUMBER},
        {"a.b", "[10, 20, 30]", JSON_TYPE_ARRAY},
        {"a.s", "x\\ny", JSON_TYPE_STRING},
        {"n", "null", JSON_TYPE_NULL},
        {"t", "true", JSON_TYPE_BOOLEAN},
        {"list[1].k", "-2.5e3", JSON_TYPE_NUMBER},
        {"list[0].k", "first", JSON_TYPE_STRING},
    };
    for (const Case& c : cases) {
        int type = 0;
        EXPECT_EQ(Get(c.path, &type), c.value) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
}

TEST_F(JsonLookup, MissingOrMalformedPathsFail)
{
    // The index 99999999999 does not fit in 32 bits and must fail instead of wrapping round. The
    // key b exists only inside a, so a lookup must not search deeper levels by itself.
    const char* paths[] = {"a.b[12]", "a.c", "VendorName", "", "a.b[1x]", "a.b[1", "a.s.x", "t.x",
                           "a..b",    "a.b[99999999999]", "b", "list[2].k"};
    for (const char* path : paths)
        EXPECT_EQ(Get(path), "<none>") << path;
}

TEST(JsonReader, NothingAnswersAfterAFailedLoadOrUnload)
{
    mJSONParser p;
    const char* value = nullptr;
    int type = 0;
    ASSERT_TRUE(p.Load("{ \"a\" : 1 }", nullptr));
    EXPECT_TRUE(p.GetKeyValue("a", &value, &type));
    // The fault sits in b, after a valid a. The lookup that follows must find neither the a of
    // this text nor the one loaded before.
    EXPECT_FALSE(p.Load("{ \"a\" : 1, \"b\" : 01 }", nullptr));
    EXPECT_FALSE(p.GetKeyValue("a", &value, &type));
    ASSERT_TRUE(p.Load("[ 1 ]", nullptr));
    p.Unload();
    EXPECT_FALSE(p.GetKeyValue("a", &value, &type));
}

TEST(JsonReader, DeepNestingIsRefusedNotACrash)
{
    std::string deep(100000, '[');
    EXPECT_FALSE(Loads(deep));
    // Fifty levels must still load, so a nesting limit may not be set below that.
    std::string fine = std::string(50, '[') + std::string(50, ']');
    EXPECT_TRUE(Loads(fine));
}

}  // namespace
