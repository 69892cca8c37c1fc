// What the rules plug-in sends to the main plug-in, seen by the recording
// receiver standing in for it ('WzkM'): one field look-up (525) per condition
// of an expression however its parentheses reduce, with the request's record
// number; the busy rule against requests that arrive while an evaluation
// waits for such a look-up; and the parent spread that 1407 asks about after
// a parent page was applied.
#include "rules/tests/RulebookHost.h"

#include <sstream>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "tests/plugins/RequestRecorder.h"

using namespace rules_test;

namespace {

// A field condition that is true when its own name is the value: the
// recorder answers each look-up with the field's name.
Cond Field(const std::string& name, bool truth, int16 open = 0, int16 close = 0)
{
    Cond c;
    c.source = 1;
    c.field = name;
    c.values = {truth ? name : "other"};
    c.open = open;
    c.close = close;
    return c;
}

class RuleSendersHost : public RulebookHost {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        setenv("VDP_RECORDER_CODES", "WzkM", 1);
        setenv(kBusStubsWithoutVariable, "WZKw", 1);
        const bool started = StartHost({"rulebook.so", "slugtags.so", "busstubs.so", "requestrecorder.so"});
        unsetenv(kBusStubsWithoutVariable);
        unsetenv("VDP_RECORDER_CODES");
        ASSERT_TRUE(started);
        journal = test_support::PlugInFunction<RecorderJournalFn>(host, "requestrecorder.so", "RecorderJournal");
        resetRecorder = test_support::PlugInFunction<RecorderResetFn>(host, "requestrecorder.so", "RecorderReset");
        nested = test_support::PlugInFunction<RecorderSetNestedRequestsFn>(host, "requestrecorder.so",
                                                                           "RecorderSetNestedRequests");
        ASSERT_TRUE(journal && resetRecorder && nested);
        Tick();   // the first step asks for the library (2025), which the recorder takes
        resetRecorder();
    }

    // The journal's lines that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream in(journal());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // The field names of the look-ups, in the order asked.
    std::vector<std::string> Asked()
    {
        std::vector<std::string> names;
        for (const std::string& line : Lines("525 ")) {
            const size_t open = line.find('\''), close = line.rfind('\'');
            names.push_back(line.substr(open + 1, close - open - 1));
        }
        return names;
    }

    RecorderJournalFn journal = nullptr;
    RecorderResetFn resetRecorder = nullptr;
    RecorderSetNestedRequestsFn nested = nullptr;
};

}  // namespace

TEST_F(RuleSendersHost, EachConditionIsLookedUpOnceWhateverTheParenthesesAndTheMode)
{
    struct Case {
        const char* what;
        int16 combine;
        std::vector<Cond> conditions;
        bool matches;
        std::vector<std::string> asked;
    } cases[] = {
        {"(A AND B) OR C", 2, {Field("A", false, 1), Field("B", true, 0, 1), Field("C", true, 4)}, true,
         {"A", "B", "C"}},
        {"A OR B AND C is (A OR B) AND C", 2, {Field("A", true), Field("B", false, 4), Field("C", false)}, false,
         {"A", "B", "C"}},
        {"((A AND B))", 2, {Field("A", true, 2), Field("B", true, 0, 2)}, true, {"A", "B"}},
        {"(A AND (B OR C)) OR D, reduced in two steps", 2,
         {Field("A", true, 1), Field("B", false, 1), Field("C", true, 4, 2), Field("D", false, 4)}, true,
         {"B", "C", "A", "D"}},   // the inner group is reduced first
        {"all: stops at the first false", 0, {Field("A", false), Field("B", true)}, false, {"A"}},
        {"any: stops at the first true", 1, {Field("A", true), Field("B", true)}, true, {"A"}},
        {"expression of one", 2, {Field("A", true)}, true, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rule rule;
        rule.combine = c.combine;
        rule.conditions = c.conditions;
        rule.actions = {{6, "yes"}};
        ASSERT_EQ(Load(LibraryStream("Lib", {Set{"T", {rule, Rule{{}, {{6, "no"}}}}}})), 0);
        resetRecorder();
        EXPECT_EQ(Apply("T", "x", 0, 0, UIDRef(), false, 7).data, c.matches ? "yes" : "no");
        EXPECT_EQ(Asked(), c.asked);
        for (const std::string& line : Lines("525 "))
            EXPECT_EQ(line.substr(line.size() - 2), " 7") << "the request's record number: " << line;
    }
}

TEST_F(RuleSendersHost, WhileAnEvaluationWaitsOnlyReadsAndProbesAreHandled)
{
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"T", {Rule{{Field("A", true)}, {{6, "yes"}}}, Rule{{}, {{6, "no"}}}}}})),
              0);
    // The nested requests carry a whole tag request for a real frame, so
    // that only the busy rule can refuse them.
    UIDRef doc = NewDoc();
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 50), u"x");
    std::string tag(588, '\0');
    const int32 two = 2;
    std::memcpy(tag.data(), &two, 4);
    tag[5] = 1, tag[6] = 'T';
    Record record;
    record.Put<IDataBase*>(96, doc.db);
    record.Put<int32>(104, int32(frame));
    record.Put<void*>(128, tag.data());
    nested(525, "2003,2001,401,2003,2000", record.bytes);
    EXPECT_EQ(Apply("T", "x").data, "yes");
    const std::vector<std::string> lines = Lines("nested ");
    ASSERT_EQ(lines.size(), 5u) << journal();
    EXPECT_EQ(lines[0], "nested 2003 -1018");
    EXPECT_EQ(lines[1], "nested 2001 0") << "a tag read passes";
    EXPECT_EQ(lines[2], "nested 401 0");
    EXPECT_EQ(lines[3], "nested 2003 -1018") << "the nested read left the flag set";
    EXPECT_EQ(lines[4], "nested 2000 -1018");

    // The evaluation has ended: the flag is clear again.
    nested(0, nullptr, nullptr);
    EXPECT_EQ(Send(2003, &record), 0);
    uint8 name[] = "\x03Lib";
    Record select;
    select.Put<void*>(48, name);
    EXPECT_EQ(Send(2000, &select), 0);
}

TEST_F(RuleSendersHost, AnAppliedParentIsTheSpreadThatFollowUpLayoutAsksAbout)
{
    UIDRef doc = NewDoc();
    InterfacePtr<ICommand> made(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    InterfacePtr<INewMasterCmdData> data(made, IID_INEWMASTERCMDDATA);
    data->Set(doc, PMString("B-Parent"), PMString("B"), 1, kInvalidUID);
    ASSERT_EQ(CmdUtils::ProcessCommand(made), kSuccess);
    const UID parent = made->GetItemList()->At(0);
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"B", {Rule{{}, {{23, "B"}}}}}, Set{"None", {Rule{{}, {{23, "[None]"}}}}}})),
              0);
    const auto applyPage = [&](const std::string& set, uint8 followUp) {
        RuleRequest request;
        request.Put<int32>(0, 1);
        request.Put<int32>(4, 1);
        request.PutP(48, "Lib");
        request.PutP(304, set);
        MatchList applied, deferred;
        Record r;
        r.Put<IDataBase*>(88, doc.db);
        r.Put<void*>(136, request.bytes);
        r.Put<void*>(144, &applied);
        r.Put<void*>(152, &deferred);
        r.bytes[176] = followUp;
        resetRecorder();
        return Send(2007, &r);
    };
    struct Case {
        const char* set;
        uint8 followUp;
        bool asks;
    } cases[] = {{"B", 1, true}, {"B", 0, false}, {"None", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " follow-up " << int(c.followUp));
        EXPECT_EQ(applyPage(c.set, c.followUp), 0);
        const std::vector<std::string> asked = Lines("1407 ");
        if (c.asks) {
            ASSERT_EQ(asked.size(), 1u) << journal();
            EXPECT_EQ(asked[0], "1407 WZKS " + std::to_string(int32(parent)) + " 1");
        } else {
            EXPECT_TRUE(asked.empty()) << journal();
        }
    }
    EXPECT_EQ(InterfacePtr<IMasterPage>(doc.db, host::PageUID(doc, 0), IID_IMASTERPAGE)->GetMasterSpreadUID(),
              kInvalidUID);
}
