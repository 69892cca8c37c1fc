// Condition evaluation and rule runs through request 2005: every operator
// with and without case folding and on UTF-8 data, the number tests, the
// expression combination, the run modes, the lists of applied and deferred
// actions and the data actions.
#include "rules/tests/RulebookHost.h"

using namespace rules_test;

namespace {

// A set "T": a rule with the condition, setting the data to "yes", then the
// last rule setting it to "no".
std::string Tester(const Cond& c)
{
    return LibraryStream("Lib", {Set{"T", {Rule{{c}, {{6, "yes"}}}, Rule{{}, {{6, "no"}}}}}});
}

Cond On(int16 op, std::vector<std::string> values, bool caseSensitive = true)
{
    Cond c;
    c.op = op;
    c.values = std::move(values);
    c.caseSensitive = caseSensitive;
    return c;
}

}  // namespace

using RuleEvaluationHost = RulebookHost;

TEST_F(RuleEvaluationHost, EveryOperatorOnTheLinkData)
{
    struct Case {
        int16 op;
        std::string data;
        std::vector<std::string> values;
        bool caseSensitive;
        int16 encoding;
        bool expected;
    } cases[] = {
        {1, "Anna", {"Anna"}, true, 0, true},        {1, "Anna", {"anna"}, true, 0, false},
        {1, "Anna", {"aNNA"}, false, 0, true},       {1, "\x8E", {"\x8E"}, true, 0, true},
        {1, "\xC3\xA9", {"\x8E"}, true, 1, true},    // é: UTF-8 data, Mac Roman value
        {1, "\xC3\xA9", {"\x8E"}, true, 0, false},   {1, "\xC3\x89", {"\x8E"}, false, 1, false},   // É is no ASCII letter
        {2, "Hamburg", {"mbu"}, true, 0, true},      {2, "Hamburg", {""}, true, 0, true},
        {2, "Hamburg", {"MBU"}, false, 0, true},     {3, "Hamburg", {"Ham"}, true, 0, true},
        {3, "Ha", {"Ham"}, true, 0, false},          {4, "Hamburg", {"burg"}, true, 0, true},
        {5, "", {}, true, 0, true},                  {5, "x", {}, true, 0, false},
        {6, "a", {"b"}, true, 0, true},              {7, "abc", {"d"}, true, 0, true},
        {8, "abc", {"a"}, true, 0, false},           {9, "abc", {"c"}, true, 0, false},
        {10, "x", {}, true, 0, true},                {11, "AT", {"DE", "AT"}, true, 0, true},
        {11, "CH", {"DE", "AT"}, true, 0, false},    {11, "at", {"DE", "AT"}, false, 0, true},
        {11, "AT", {}, true, 0, false},              {12, "Bremen", {"x", "rem"}, true, 0, true},
        {13, "Bremen", {"B", "men"}, true, 0, true}, {13, "Bremen", {"B", "x"}, true, 0, false},
        {14, "Bremen", {"x", "Br"}, true, 0, true},  {15, "Bremen", {"x", "en"}, true, 0, true},
        {16, "CH", {"DE", "AT"}, true, 0, true},     {16, "AT", {"DE", "AT"}, true, 0, false},
        {17, "abc", {"x", "y"}, true, 0, true},      {17, "abc", {"x", "b"}, true, 0, false},
        {18, "abc", {"a", "x"}, true, 0, true},      {18, "abc", {"a", "b"}, true, 0, false},
        {19, "abc", {"x", "b"}, true, 0, true},      {19, "abc", {"x", "a"}, true, 0, false},
        {20, "abc", {"x", "b"}, true, 0, true},      {20, "abc", {"x", "c"}, true, 0, false},
        {21, "13", {}, true, 0, true},               {21, "12.5", {}, true, 0, true},
        {21, "12", {}, true, 0, false},              {22, "1,234", {}, true, 0, true},
        {22, "12.0", {}, true, 0, true},             {22, "", {}, true, 0, false},
        {23, "12a", {}, true, 0, true},              {24, "12a", {}, true, 0, false},
        {25, "1.15", {"1.2"}, true, 0, true},        {25, "10", {"9"}, true, 0, false},
        {26, "10", {"9"}, true, 0, true},            {26, "-10", {"-9"}, true, 0, false},
        {26, "5", {"-7"}, true, 0, true},            {26, "x", {"1"}, true, 0, false},
        {27, "10", {"9"}, true, 0, true},            {28, "b", {"a"}, true, 0, true},
        {29, "abcd", {"abc"}, true, 0, true},        {29, "\xC3\xA9\xC3\xA9", {"abc"}, true, 1, false},
        {29, "\xC3\xA9\xC3\xA9", {"abc"}, true, 0, true},
        {30, "ab", {"abc"}, true, 0, true},          {31, "abc", {"xyz"}, true, 0, true},
        {32, "abcd", {"3"}, true, 0, true},          {33, "ab", {"3"}, true, 0, true},
        {34, "abc", {"3"}, true, 0, true},           {34, "\xC3\xA9", {"1"}, true, 1, true},
        {35, "abc", {"abc"}, true, 0, false},        {0, "abc", {"abc"}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " data '" << c.data << "' case " << c.caseSensitive
                                        << " utf8 " << c.encoding);
        ASSERT_EQ(Load(Tester(On(c.op, c.values, c.caseSensitive))), 0);
        const Outcome o = Apply("T", c.data, c.encoding);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.data, c.expected ? "yes" : "no");
    }
}

TEST_F(RuleEvaluationHost, NumbersAsTheRulesReadThem)
{
    struct Case {
        const char* text;
        bool number;
    } cases[] = {
        {"1,234.5", true}, {"+1,234", true}, {"-", true},    {"1.", true},    {".5", true},
        {"1,23", false},   {",123", false},  {"123,", false}, {"1.2.3", false}, {"1.2,3", false},
        {".", false},      {"-.", false},    {"", false},     {"1,2345", false}, {"1234,567", false},
        {"12 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Load(Tester(On(24, {}))), 0);
        EXPECT_EQ(Apply("T", c.text).data, c.number ? "yes" : "no");
    }
}

TEST_F(RuleEvaluationHost, ExpressionsCombineLeftToRightWithParentheses)
{
    // Conditions A, B, C on the link data "TFT..." : each tests its own letter.
    const auto letter = [](int i, int16 open, int16 close) {
        Cond c = On(3, {std::string(size_t(i), '?')});
        c.op = 2;   // contains "A1", "B1" ...
        c.values = {std::string(1, char('A' + i)) + "1"};
        c.open = open;
        c.close = close;
        return c;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int16, int16>> parens;   // open (+4: OR), close per condition
        const char* data;                              // which of A, B, C are true
        bool expected;
    } cases[] = {
        {"(A AND B) OR C", {{1, 0}, {0, 1}, {4, 0}}, "B1 C1", true},
        {"(A AND B) OR C, C false", {{1, 0}, {0, 1}, {4, 0}}, "B1", false},
        {"A OR B AND C = (A OR B) AND C", {{0, 0}, {4, 0}, {0, 0}}, "A1", false},
        {"A OR (B AND C)", {{0, 0}, {5, 0}, {0, 1}}, "A1", true},
        {"((A AND B))", {{2, 0}, {0, 2}}, "A1 B1", true},
        {"((A AND B)) false", {{2, 0}, {0, 2}}, "A1", false},
        {"unbalanced: a close without an open", {{0, 1}, {0, 0}}, "A1 B1", true},
        {"unbalanced: an open never closed", {{1, 0}, {0, 0}}, "A1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rule rule;
        rule.combine = 2;
        for (size_t i = 0; i < c.parens.size(); ++i)
            rule.conditions.push_back(letter(int(i), c.parens[i].first, c.parens[i].second));
        rule.actions = {{6, "yes"}};
        ASSERT_EQ(Load(LibraryStream("Lib", {Set{"T", {rule, Rule{{}, {{6, "no"}}}}}})), 0);
        EXPECT_EQ(Apply("T", c.data).data, c.expected ? "yes" : "no");
    }
}

TEST_F(RuleEvaluationHost, RunsFollowTheSetAndTheMode)
{
    Cond any = On(10, {});
    const std::vector<Set> sets = {
        Set{"Stop", {Rule{{any}, {{8, "A"}}}, Rule{{any}, {{8, "B"}}}, Rule{{}, {{8, "C"}}}}, 1},
        Set{"All", {Rule{{any}, {{8, "A"}}}, Rule{{any}, {{8, "B"}}}, Rule{{}, {{8, "C"}}}}, 0},
        Set{"One", {Rule{{On(5, {})}, {{9, "!"}}}}},
        Set{"Mixed", {Rule{{}, {{6, "new"}, {13, ""}, {11, "Bold"}, {30, "2"}, {2, "hi"}}}}},
        Set{"Empty", {}},
    };
    ASSERT_EQ(Load(LibraryStream("Lib", sets)), 0);
    EXPECT_EQ(Apply("Stop", "x").data, "Ax");
    EXPECT_EQ(Apply("All", "x").data, "CBAx");
    EXPECT_EQ(Apply("One", "x").data, "x!") << "a set of one rule always runs it";
    EXPECT_EQ(Apply("Missing", "x").status, -1014);
    EXPECT_EQ(Apply("Empty", "x").status, 0);

    // Mode 1: the data changes, the frame stays, only the data action is listed.
    UIDRef doc = NewDoc();
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 100));
    Outcome o = Apply("Mixed", "old", 0, 1, UIDRef(doc.db, frame));
    EXPECT_EQ(o.data, "new");
    EXPECT_EQ(host::ItemClass(UIDRef(doc.db, frame)), kSplineItemBoss);
    ASSERT_EQ(o.applied.count, 1);
    EXPECT_EQ(o.applied.entries[0].kind, 6);
    EXPECT_STREQ(o.applied.entries[0].text, "new");
    EXPECT_EQ(o.deferred.count, 0);

    // Mode 0: the alert and the frame's deletion run, the style is deferred.
    AlertLog::Clear();
    o = Apply("Mixed", "old", 0, 0, UIDRef(doc.db, frame));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(host::AllPageItems(doc).size(), 0u) << "Delete Frame deletes it";
    EXPECT_EQ(o.data, "new");
    std::vector<int16> applied, deferred;
    for (int i = 0; i < o.applied.count; ++i)
        applied.push_back(o.applied.entries[i].kind);
    for (int i = 0; i < o.deferred.count; ++i)
        deferred.push_back(o.deferred.entries[i].kind);
    EXPECT_EQ(applied, (std::vector<int16>{6, 13, 30, 2}));
    EXPECT_EQ(deferred, std::vector<int16>{11});
    EXPECT_TRUE(AlertLog::Records().empty()) << "Delete Frame stops before the alert";

    // Mode 2 and the trial byte: every rule tested, nothing done or listed.
    o = Apply("All", "x", 0, 2);
    EXPECT_EQ(o.data, "x");
    EXPECT_EQ(o.applied.count, 0);
    o = Apply("All", "x", 0, 0, UIDRef(), true);
    EXPECT_EQ(o.data, "x");
    EXPECT_EQ(o.applied.count, 0);
}

TEST_F(RuleEvaluationHost, DataActions)
{
    const std::vector<Set> sets = {
        Set{"Prefix", {Rule{{}, {{8, "\x8E-"}}}}},
        Set{"Suffix", {Rule{{}, {{9, "-end"}}}}},
        Set{"Empty", {Rule{{}, {{22, ""}}}}},
        Set{"Alert", {Rule{{}, {{2, "Look"}}}}},
        Set{"Case", {Rule{{}, {{33, "UPPERCASE"}}}}},
        Set{"Url", {Rule{{}, {{31, "http://example.invalid/?q=<$Name>"}}}}},
    };
    ASSERT_EQ(Load(LibraryStream("Lib", sets)), 0);
    EXPECT_EQ(Apply("Prefix", "\xC3\xA9t\xC3\xA9", 1).data, "\xC3\xA9-\xC3\xA9t\xC3\xA9") << "UTF-8 prefix";
    EXPECT_EQ(Apply("Prefix", "x", 0).data, "\x8E-x");
    EXPECT_EQ(Apply("Suffix", "x").data, "x-end");
    EXPECT_EQ(Apply("Empty", "x").data, "");
    AlertLog::Clear();
    EXPECT_EQ(Apply("Alert", "x").status, 0);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].text, "Look");
    EXPECT_EQ(AlertLog::Records()[0].buttons, std::vector<std::string>{"OK"}) << "its own button title";
    const Outcome o = Apply("Case", "x");
    ASSERT_EQ(o.deferred.count, 1);
    EXPECT_EQ(o.deferred.entries[0].kind, 33);
    EXPECT_STREQ(o.deferred.entries[0].text, "") << "deferred entries carry no text";

    // A failed fetch keeps the link data and reports its status.
    setAnswer(kURLServiceModuleCode, 1319, BusStubAnswer{-3, 0, "an error page"});
    Outcome url = Apply("Url", "kept");
    EXPECT_EQ(url.data, "kept");
    ASSERT_EQ(url.applied.count, 1);
    EXPECT_NE(url.applied.entries[0].status, 0);
}
