// URL asset names and the resolution of "get:" URLs through the URL service
// (request 1319), answered by the busstubs stand-in in the host.
#include "engine/pages/UrlHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/StubHostFixture.h"
#include "engine/requests/RequestWrappers.h"

namespace {

using namespace foundation_test;

constexpr int32 kFetchFailed = -6080;   // the URL service's status for a failed transfer

TEST(UrlHelpers, SchemesAreRecognisedIgnoringCase)
{
    struct Case {
        const char* text;
        bool http;
        bool getHttp;
    } cases[] = {
        {"http://example.org/a.jpg", true, false},
        {"HTTPS://example.org/a.jpg", true, false},
        {"HtTp:", true, false},
        {"http", false, false},                     // no colon
        {"https//example.org", false, false},
        {"ftp://example.org/a.jpg", false, false},
        {" http://example.org", false, false},      // only at the start
        {"GET:HTTP://example.org/list", false, true},
        {"get:https://example.org/list", false, true},
        {"get:ftp://example.org/list", false, false},
        {"get:", false, false},
        {"/Users/studio/Pictures/http:a.jpg", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const PMString text = PMString::FromUTF8(c.text);
        EXPECT_EQ(IsHttpURL(text), c.http) << c.text;
        PMString unchanged = text;
        EXPECT_EQ(IsGetHttpURL(unchanged, false), c.getHttp) << c.text;
        EXPECT_EQ(unchanged, text) << "nothing is stripped without the flag";
        for (bool force : {false, true})
            EXPECT_EQ(IsURLAsset(text, force), c.http || c.getHttp) << c.text;
    }
}

TEST(UrlHelpers, StripRemovesExactlyTheGetPrefixOfAMatch)
{
    PMString text("GET:HTTPS://example.org/x");
    EXPECT_TRUE(IsGetHttpURL(text, true));
    EXPECT_EQ(text.GetUTF8String(), "HTTPS://example.org/x");
    // Stripped once, it is a plain URL now.
    EXPECT_FALSE(IsGetHttpURL(text, true));
    EXPECT_EQ(text.GetUTF8String(), "HTTPS://example.org/x");
    PMString other("get:file:///x");
    EXPECT_FALSE(IsGetHttpURL(other, true));
    EXPECT_EQ(other.GetUTF8String(), "get:file:///x");
}

// No session, so no URL service: the request is not taken.
TEST(UrlHelpers, ResolveWithoutTheServiceAnswersNoAnswer)
{
    PMString out("kept");
    EXPECT_EQ(ResolveURL(PMString("http://example.org/list"), out), -1708);
    EXPECT_EQ(out.GetUTF8String(), "kept");
}

class ResolveURLHost : public StubHost {};

TEST_F(ResolveURLHost, AnswerBecomesTheURLOnlyWhenItBeginsWithLowerCaseHttp)
{
    struct Case {
        const char* what;
        int32 status;
        const char* text;
        int16 expected;
        const char* out;
    } cases[] = {
        {"a URL", 0, "http://cdn.example.org/p/1.jpg\n", 0, "http://cdn.example.org/p/1.jpg\n"},
        {"an HTTPS URL", 0, "https://cdn.example.org/caf\xC3\xA9.jpg", 0, "https://cdn.example.org/caf\xC3\xA9.jpg"},
        {"a capital H", 0, "Http://cdn.example.org/1.jpg", -1, "kept"},
        {"another text", 0, "<html>not found</html>", -1, "kept"},
        {"no text", 0, nullptr, -1, "kept"},
        {"a failed transfer", kFetchFailed, "http://error-text", -1708, "kept"},
        {"refused", -1018, nullptr, -1708, "kept"},
    };
    const std::string url = "http://example.org/caf\xC3\xA9/list";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(kURLServiceModuleCode, 1319, c.status, 0, c.text);
        PMString out("kept");
        EXPECT_EQ(ResolveURL(PMString::FromUTF8(url), out), c.expected);
        EXPECT_EQ(out.GetUTF8String(), c.out);
        const BusStubCall& call = Last(kURLServiceModuleCode);
        EXPECT_EQ(call.requestCode, 1319);
        EXPECT_EQ(call.statusOnEntry, -1);
        EXPECT_STREQ(call.text, url.c_str()) << "the URL travels as UTF-8";
        EXPECT_EQ(call.numbers[0], 1) << "a text to fill";
        EXPECT_EQ(call.numbers[1], 1) << "a code to fill";
        EXPECT_EQ(uint32(call.numbers[2]), kEngineSenderCode);
    }
}

// The sender under ResolveURL: the text is appended to what the caller holds,
// and the service's int16 transfer code reaches the caller's int32 whole.
TEST_F(ResolveURLHost, URLTextRequestHandsBackTextAndCode)
{
    Answer(kURLServiceModuleCode, 1319, 0, 7, "body");
    std::string text = "kept:";
    int32 code = -1;
    EXPECT_EQ(RequestURLText("https://example.org/a", &text, &code), 0);
    EXPECT_EQ(text, "kept:body");
    EXPECT_EQ(code, 7);
    EXPECT_STREQ(Last(kURLServiceModuleCode).text, "https://example.org/a");

    Answer(kURLServiceModuleCode, 1319, kFetchFailed, 6, "Could not resolve host");
    code = -1;
    EXPECT_EQ(RequestURLText("https://nowhere.invalid/", &text, &code), -1708);
    EXPECT_EQ(code, 6);
}

}   // namespace
