// The rule request of the main plug-in loaded into the host: a failing rule
// shows the rule error alert; an undefined rule and a missing rules plug-in
// are left to the caller; a refusal by the rules plug-in is said; the rule
// error texts and the codes that become job errors; the context a script
// reads back with 1203.
#include "tests/support/EngineHostFixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using EvaluateFn = int16 (*)(IDataBase*, UID, ConstStringPtr, Ptr*, int32*, int16, const void*, int32, int32);

// Loads the engine together with busstubs.so, whose stub stands in for the rules plug-in. A test
// sets the stub's answer to a request code, calls an engine function by its symbol, and then looks
// at the result, the alerts and the call that the stub recorded.
class EvaluateLinkRulesHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"busstubs.so"});
        // A status left over from start-up would be reported later as an alert of its own and
        // spoil the alert counts.
        ASSERT_EQ(*EngineStatus(), 0);
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        // The mangled name spells out the parameter types, so a changed signature gives a null
        // pointer here and the set-up stops at the assertion.
        evaluate = reinterpret_cast<EvaluateFn>(
            Symbol("vdpcore.so", "_Z17EvaluateLinkRulesP9IDataBasejPKhPPcPisPK9dbLinkRecii"));
        ASSERT_TRUE(setAnswer && evaluate);
    }

    // Takes a module code, a request code and the answer: the status, a number and a text. What
    // number and text mean depends on the request.
    BusStubsSetAnswerFn setAnswer = nullptr;
    // Points into the loaded engine, so it must be looked up again after a restart.
    EvaluateFn evaluate = nullptr;
};

TEST_F(EvaluateLinkRulesHost, NegativeResultsShowTheRuleErrorAlert)
{
    // The result tells the caller what is left to do. 0 merges on without the rule, -1014 leaves
    // the marking to the caller, and -2000 says that the error has been shown, so that it is not
    // shown twice. A positive answer such as 5 passes through silently.
    struct Case {
        int32 answered;
        int16 result;
        size_t alerts;
    } cases[] = {
        {0, 0, 0},
        {-1018, 0, 1},        // refused by the rules plug-in: said, merged as without a rule
        {-1014, -1014, 0},    // undefined rule: the caller marks the link
        {-108, -2000, 1},     // shown once, then passed on as shown
        {-2, -2000, 1},
        {5, 5, 0},
    };
    // Rule names are Pascal strings: the first byte holds the length, here 5, and the characters
    // follow.
    const uint8 rule[] = "\x05Shout";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        AlertLog::Clear();
        setAnswer(kRulesModuleCode, 2005, {c.answered, 0, nullptr});
        Ptr data = nullptr;
        int32 length = 0;
        // No database and no item are needed, as the answer comes from the stub. The last two
        // arguments are the page and the record, which request 1203 reads back in a later test.
        EXPECT_EQ(evaluate(nullptr, kInvalidUID, rule, &data, &length, 0, nullptr, 1, 1), c.result);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.alerts);
        if (c.alerts) {
            const std::string& text = AlertLog::Records().back().text;
            EXPECT_NE(text.find("Shout"), std::string::npos) << text;
        }
    }
}

// Only an undelivered message means no rules plug-in; -1018 written by the
// rules plug-in itself is a refusal, which is said with the rule's name.
TEST_F(EvaluateLinkRulesHost, ARefusalIsSaidButAMissingPlugInIsNot)
{
    const uint8 rule[] = "\x02R1";
    setAnswer(kRulesModuleCode, 2005, {-1018, 0, nullptr});
    AlertLog::Clear();
    Ptr data = nullptr;
    int32 length = 0;
    EXPECT_EQ(evaluate(nullptr, kInvalidUID, rule, &data, &length, 0, nullptr, 1, 1), 0);
    ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
    // The quotes belong to the check: the alert puts the rule's name between them.
    EXPECT_NE(AlertLog::Records().back().text.find("\"R1\""), std::string::npos) << AlertLog::Records().back().text;

    setenv(kBusStubsWithoutVariable, "WZKw", 1);
    // Restart loads the engine alone, without busstubs.so, so nothing takes the rules request.
    // From here on setAnswer must not be called.
    Restart();
    unsetenv(kBusStubsWithoutVariable);
    // The engine was loaded anew, so the address from the set-up is no longer the one to use.
    evaluate = reinterpret_cast<EvaluateFn>(
        Symbol("vdpcore.so", "_Z17EvaluateLinkRulesP9IDataBasejPKhPPcPisPK9dbLinkRecii"));
    AlertLog::Clear();
    // The result is 0 as with the refusal above; the missing alert is the only difference.
    EXPECT_EQ(evaluate(nullptr, kInvalidUID, rule, &data, &length, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
}

TEST_F(EvaluateLinkRulesHost, RuleErrorTextsAndTheCodesThatBecomeJobErrors)
{
    using ShowFn = int16 (*)(ConstStringPtr, int16, int16);
    auto show = Engine<ShowFn>("_Z13ShowRuleErrorPKhss");
    // Kinds 1, 2 and 3 choose the link, box and page heading, and 9 falls back to the unknown one.
    // Without a name the generic heading is used whatever the kind. Codes 0 and -2000 come back
    // unchanged, as there is nothing to show or it was shown before. -1068 and -1060 stay silent
    // but still become -2000, and so does a code without a text of its own, such as -7.
    struct Case {
        int16 code;
        int16 kind;
        bool named;
        int16 result;
        const char* heading;
        const char* detail;   // null: no alert
    } cases[] = {
        {0, 1, true, 0, nullptr, nullptr},
        {-2000, 1, true, -2000, nullptr, nullptr},
        {-1068, 1, true, -2000, nullptr, nullptr},
        {-1060, 2, true, -2000, nullptr, nullptr},
        {-1014, 1, true, -2000, "0x1B9E00kVXCVLinkTypeRuleErrorWithName", "0x1B9E00kVXCVRuleErrorUndefinedRule"},
        {-1004, 2, true, -2000, "0x1B9E00kVXCVBoxTypeRuleErrorWithName", "0x1B9E00kVXCVRuleErrorBoxRuleNotFound"},
        {-1000, 3, true, -2000, "0x1B9E00kVXCVPageTypeRuleErrorWithName",
         "0x1B9E00kVXCVRuleErrorVariableLinkNotDefined"},
        {-1024, 9, true, -2000, "0x1B9E00kVXCVUnknownTypeRuleErrorWithName", "0x1B9E00kVXCVRuleErrorInvalidVersion"},
        {-1071, 1, false, -2000, "0x1B9E00kVXCVGenericRuleManagerError",
         "0x1B9E00kVXCVRuleErrorLaunchingExternalScript"},
        {-7, 1, true, -2000, "0x1B9E00kVXCVLinkTypeRuleErrorWithName", "0x1B9E00kVXCVRuleErrorUnknown"},
    };
    const uint8 rule[] = "\x05Shout";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AlertLog::Clear();
        // A null name asks for the generic heading.
        EXPECT_EQ(show(c.named ? rule : nullptr, c.kind, c.code), c.result);
        if (!c.detail) {
            EXPECT_EQ(AlertLog::Records().size(), 0u);
            continue;
        }
        ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
        std::string heading = Translated(c.heading);
        // Only the headings with a name have the ^0 placeholder filled in; the generic one is
        // compared as it stands.
        if (c.named)
            heading.replace(heading.find("^0"), 2, "Shout");
        // Heading and detail are joined with nothing between them, so a separator has to be part
        // of the translated texts.
        EXPECT_EQ(AlertLog::Records().back().text, heading + Translated(c.detail));
    }
}

// 1203 reads back the context of the last evaluation; outside a run it
// answers -6022 and fills its outputs all the same.
TEST_F(EvaluateLinkRulesHost, TheRuleContextIsReadBack)
{
    const uint8 rule[] = "\x02R1";
    setAnswer(kRulesModuleCode, 2005, {0, 0, nullptr});
    Ptr data = nullptr;
    int32 length = 0;
    // The evaluation leaves its context behind for 1203: record 17, page 1 and the rule's name.
    // Record and page differ, so a mix-up would show.
    ASSERT_EQ(evaluate(nullptr, kInvalidUID, rule, &data, &length, 0, nullptr, 1, 17), 0);
    // All three start at -1, which none of the expected values is, so each output must have been
    // written.
    int32 record = -1, page = -1, spread = -1;
    Str255 name = {0};
    ModuleRequest request(1203);
    request.SetArg(0, &record);
    request.SetArg(1, &page);
    request.SetArg(2, &spread);
    request.SetArg(3, name);
    ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
    EXPECT_EQ(request.Status(), 0);
    // Three results are kept apart: Send tells that the message was delivered, Status that the
    // request was taken, and the reply's result carries the -6022 for being outside a run.
    EXPECT_EQ(request.Reply().Result(), -6022);
    EXPECT_EQ(record, 17);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(spread, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "R1");
}

// Page rules over a built document of three pages: the rules mode byte
// travels at 572 and what the rules plug-in made of it becomes the
// preference unless the preference is off; the record at 560 counts the
// header record; an error shown for one page stops the walk; requests sent
// while the rules evaluate are refused, except those the plug-in takes then.
TEST_F(EvaluateLinkRulesHost, PageRulesModeByteRecordsStopsAndNestedRequests)
{
    using RunPageRulesFn = int16 (*)(const UIDRef&, int32, int32, int32, int32, int16, void*, void*, int32);
    using PrefsFn = appPrefsRec& (*)();
    using JobFn = VXCVMergeJob& (*)();
    using RunFn = mergeRunState& (*)();
    auto run = Engine<RunPageRulesFn>("_Z12RunPageRulesRK6UIDRefiiiisP6ddfRecP11databaseReci");
    auto prefs = Engine<PrefsFn>("_Z11GetAppPrefsv");
    auto job = Engine<JobFn>("_Z11GetMergeJobv");
    auto state = Engine<RunFn>("_Z16GetMergeRunStatev");
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    auto nested = reinterpret_cast<BusStubsSetNestedRulesRequestFn>(Symbol("busstubs.so", "BusStubsSetNestedRulesRequest"));
    ASSERT_TRUE(run && prefs && job && state && lastCall && nested);
    UIDRef doc;
    host::NewDocumentOptions options;
    options.pageCount = 3;
    ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    // The page rules are to run as part of a merge, so the session kind and the template's page
    // count are set by hand to fit the three-page document.
    state().sessionKind = kSessionKindMerge;
    job().templatePageCount = 3;

    // In order: an answer of 3 replaces the preference 1, an answer of 0 leaves it, a preference
    // of 0 stays off whatever is answered, and an equal answer changes nothing.
    struct Case {
        uint8 preference;
        int32 answeredMode;
        uint8 after;
    } modes[] = {{1, 3, 3}, {1, 0, 1}, {0, 3, 0}, {2, 2, 2}};
    for (const Case& c : modes) {
        SCOPED_TRACE(int(c.preference));
        prefs().SetByte(kPrefsRulesOption, c.preference);
        setAnswer(kRulesModuleCode, 2007, {0, c.answeredMode, nullptr});
        // The first two numbers are the first and the last page, so this runs page 1 alone.
        EXPECT_EQ(run(doc, 1, 1, 0, 0, 2, nullptr, nullptr, 0), 0);
        // The stub records the mode byte that it received, which is the preference before the
        // answer changed it.
        EXPECT_EQ(lastCall(kRulesModuleCode)->extra[1], c.preference);
        EXPECT_EQ(prefs().GetByte(kPrefsRulesOption), c.after);
    }

    setAnswer(kRulesModuleCode, 2007, {0, 0, nullptr});
    int32 record[2] = {};
    for (int32 base : {0, 1}) {
        job().sequenceBase = base;
        EXPECT_EQ(run(doc, 1, 1, 0, 0, 2, nullptr, nullptr, 0), 0);
        // The base doubles as the index, so record[0] is the run with base 0 and record[1] the one
        // with base 1.
        record[base] = lastCall(kRulesModuleCode)->extra[0];
    }
    EXPECT_EQ(record[0] - record[1], 1) << "560 is one less with the header record";
    // Back to 0, so that the runs below do not carry the shifted base.
    job().sequenceBase = 0;

    // The count runs on over the whole test, so the calls of the failing run are measured as a
    // difference.
    const int32 before = lastCall(kRulesModuleCode)->count;
    setAnswer(kRulesModuleCode, 2007, {-1003, 0, nullptr});
    AlertLog::Clear();
    // Three pages are asked for. The failure on the first is shown once and comes back as -2000,
    // so the pages after it raise no further alerts.
    EXPECT_EQ(run(doc, 1, 3, 0, 0, 2, nullptr, nullptr, 0), -2000);
    EXPECT_EQ(lastCall(kRulesModuleCode)->count - before, 2) << "one tag read and one 2007, then the walk stops";
    EXPECT_EQ(AlertsOf(AlertKind::Error), 1u);

    // Replaces the failing answer, so that in the cases below only the nested request can be
    // refused.
    setAnswer(kRulesModuleCode, 2007, {0, 0, nullptr});
    // While rules evaluate, 2003 and 2015 are refused with -1018 and 2017 with -1008, but 2002 is
    // still taken.
    struct Nested {
        int32 code;
        int32 status;
    } nestedCases[] = {{2003, -1018}, {2015, -1018}, {2017, -1008}, {2002, 0}};
    for (const Nested& n : nestedCases) {
        // Sets the request that the stub sends back while it is handling 2007, so the engine is
        // still inside its own call when it arrives.
        nested(n.code);
        EXPECT_EQ(run(doc, 1, 1, 0, 0, 2, nullptr, nullptr, 0), 0);
        EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2007);
        // The stub keeps the status of its nested request in this slot; the outer run returns 0
        // even when the nested one was refused.
        EXPECT_EQ(lastCall(kRulesModuleCode)->extra[2], n.status) << n.code;
    }
    // Code 0 turns the nested request off again.
    nested(0);
    // Run state and job belong to the engine, not to the fixture, so the test puts back what it
    // changed.
    state() = mergeRunState();
    job().templatePageCount = 0;
    host::CloseAllDocuments();
}

// The rules senders against the rules stub: rule-set enumeration and the
// questions built on it (also without the rules plug-in), a page tag that
// 2004 stores and page rules then read, the library stream, a set's
// references and the document's rule status.
TEST_F(EvaluateLinkRulesHost, TheRulesSendersAndWhatTheyAnswer)
{
    using InfoFn = int16 (*)(ConstStr255Param, StringPtr, int16*, int32);
    using BoolFn = bool (*)();
    using NamedFn = bool (*)(ConstStr255Param);
    using SetPageTagFn = int16 (*)(const UIDRef&, int32, const uint8*);
    using StreamFn = int16 (*)(Ptr*, int32*);
    using ReferencesFn = int16 (*)(ConstStr255Param, ConstStr255Param, K2Vector<rulesNameRec>*, K2Vector<rulesNameRec>*);
    using StatusFn = int16 (*)(const UIDRef&, K2Vector<ruleStatusRec>*);
    using RunPageRulesFn = int16 (*)(const UIDRef&, int32, int32, int32, int32, int16, void*, void*, int32);
    auto info = Engine<InfoFn>("_Z18RequestRuleSetInfoPKhPhPsi");
    auto available = Engine<BoolFn>("_Z22IsRulesModuleAvailablev");
    auto named = Engine<NamedFn>("_Z15HasRuleSetNamedPKh");
    auto setPageTag = Engine<SetPageTagFn>("_Z22RequestSetPageRulesTagRK6UIDRefiPKh");
    auto stream = Engine<StreamFn>("_Z24RequestRuleLibraryStreamPPcPi");
    auto references = Engine<ReferencesFn>("_Z24RequestRuleSetReferencesPKhS0_P8K2VectorI12rulesNameRecES4_");
    auto status = Engine<StatusFn>("_Z25RequestDocumentRuleStatusRK6UIDRefP8K2VectorI13ruleStatusRecE");
    auto run = Engine<RunPageRulesFn>("_Z12RunPageRulesRK6UIDRefiiiisP6ddfRecP11databaseReci");
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    ASSERT_TRUE(info && available && named && setPageTag && stream && references && status && run && lastCall);

    const uint8 library[] = "\x03Lib";
    // No answer for 2017 has been set yet, so this is the case of a library that lists no sets.
    EXPECT_TRUE(available()) << "a library without sets still answers";
    // The stub's list has one name=type pair per set, parted by semicolons.
    setAnswer(kRulesModuleCode, 2017, {0, 0, "Link=1;Frame=2;Page=3"});
    Str255 name = {0};
    int16 type = 0;
    // The index counts from 0, so 1 gives the second set, Frame with type 2.
    EXPECT_EQ(info(library, name, &type, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Frame");
    EXPECT_EQ(type, 2);
    // Index 3 lies past the last of the three sets. The name still holds "Frame" from the call
    // before, which is how the next check can tell that it was cleared.
    EXPECT_EQ(info(library, name, &type, 3), -1014);
    EXPECT_EQ(name[0], 0) << "the name is cleared first";
    // The set is listed as "Page", so the comparison of names ignores case.
    EXPECT_TRUE(named(reinterpret_cast<const uint8*>("\x04page")));
    EXPECT_FALSE(named(reinterpret_cast<const uint8*>("\x05Other")));

    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    uint8 tag[588] = {};
    // The set name sits at offset 5 of the tag as a Pascal string: the length byte 2 and the two
    // characters, three bytes together.
    std::memcpy(tag + 5, "\x02PR", 3);
    EXPECT_EQ(setPageTag(doc, 1, tag), 0);
    // The tag is not passed here. The engine has to read back what the call above stored, and the
    // set name in the recorded request shows that it did.
    EXPECT_EQ(run(doc, 1, 1, 0, 0, 2, nullptr, nullptr, 0), 0);
    EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2007);
    EXPECT_STREQ(lastCall(kRulesModuleCode)->text, "PR") << "the stored page tag names the set";

    setAnswer(kRulesModuleCode, 2014, {0, 0, "LIB4"});
    Ptr block = nullptr;
    int32 length = 0;
    EXPECT_EQ(stream(&block, &length), 0);
    ASSERT_NE(block, nullptr);
    // The text is built from the length returned, so the check does not rely on a terminator.
    EXPECT_EQ(std::string(block, size_t(length)), "LIB4");
    // The stream's block belongs to the caller, who must dispose of it.
    DisposePtr(block);

    // The bar parts the fields from the links and the commas part the names, so this gives two
    // fields and one link.
    setAnswer(kRulesModuleCode, 2035, {0, 0, "Name,City|Price"});
    K2Vector<rulesNameRec> fields, links;
    EXPECT_EQ(references(library, reinterpret_cast<const uint8*>("\x02PR"), &fields, &links), 0);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fields[1].bytes + 1), fields[1].bytes[0]), "City");
    EXPECT_EQ(links.size(), 1u);

    K2Vector<ruleStatusRec> list;
    EXPECT_EQ(status(doc, &list), 0);
    // The single entry is for the page tagged with PR above, so this part depends on that step.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[0].bytes + 1), list[0].bytes[0]), "PR");
    int32 kind = 0;
    // The record is a plain byte array, so the number is copied out of it, not read through a cast
    // pointer.
    std::memcpy(&kind, list[0].bytes + kRuleStatusKind, sizeof kind);
    EXPECT_EQ(kind, 3);
    host::CloseAllDocuments();

    setenv(kBusStubsWithoutVariable, "WZKw", 1);
    // The host comes back with the engine alone, so no plug-in answers for the rules.
    Restart();
    unsetenv(kBusStubsWithoutVariable);
    // Both functions are looked up in the newly loaded engine before use.
    available = Engine<BoolFn>("_Z22IsRulesModuleAvailablev");
    named = Engine<NamedFn>("_Z15HasRuleSetNamedPKh");
    EXPECT_FALSE(available());
    // Without a rules plug-in the answer is simply no, although the same library had a set of this
    // name before the restart.
    EXPECT_FALSE(named(reinterpret_cast<const uint8*>("\x04Page")));
}

// A frame's rules in a merge see the record that the frame's page takes for
// the tag's sequence and note it in the page's page set, as the page's own
// rules do; frame and page rules carry the engine's two alert flags.
TEST_F(EvaluateLinkRulesHost, FrameRulesNoteTheirRecordAndRulesCarryTheAlertFlags)
{
    using RunFrameRulesFn = int16 (*)(const UIDRef&, int16, void*, void*, uint8*, int16);
    using RunPageRulesFn = int16 (*)(const UIDRef&, int32, int32, int32, int32, int16, void*, void*, int32);
    using SetItemTagFn = int16 (*)(IDataBase*, UID, const uint8*);
    using SetPageTagFn = int16 (*)(const UIDRef&, int32, const uint8*);
    using AppendFn = int16 (*)(int32, int32, int16);
    using FlagFn = uint8* (*)();
    using JobFn = VXCVMergeJob& (*)();
    auto runFrame = Engine<RunFrameRulesFn>("_Z13RunFrameRulesRK6UIDRefsP6ddfRecP11databaseRecPhs");
    auto runPage = Engine<RunPageRulesFn>("_Z12RunPageRulesRK6UIDRefiiiisP6ddfRecP11databaseReci");
    auto setItemTag = Engine<SetItemTagFn>("_Z22RequestSetItemRulesTagP9IDataBasejPKh");
    auto setPageTag = Engine<SetPageTagFn>("_Z22RequestSetPageRulesTagRK6UIDRefiPKh");
    auto appendPageSet = Engine<AppendFn>("_Z18AppendJobLinkEntryiis");
    auto appendPage = Engine<AppendFn>("_Z23AppendJobLinkIndexEntryiis");
    auto pageSet = Engine<VXCVJobLinkEntry* (*)(int32)>("_Z16GetPageLinkEntryi");
    auto clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
    auto moduleDriven = Engine<FlagFn>("_Z29GetModuleDrivenRunFlagAddressv");
    auto alertsForced = Engine<FlagFn>("_Z28GetAlertsForcedOnFlagAddressv");
    auto job = Engine<JobFn>("_Z11GetMergeJobv");
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    ASSERT_TRUE(runFrame && runPage && setItemTag && setPageTag && appendPageSet && appendPage && pageSet &&
                clearLists && moduleDriven && alertsForced && job && lastCall);

    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 200, 100), u"x");
    uint8 tag[kRulesTagSize] = {};
    std::memcpy(tag + kRulesTagSetName, "\x02FR", 3);
    // The literal is split because a hex escape takes in the digits after it: "\x013" would be one
    // character, not the length byte 1 followed by "3". The key gives the sequence 3.
    std::memcpy(tag + kRulesTagKey, "\x01" "3", 2);
    ASSERT_EQ(setItemTag(doc.db, frame, tag), 0);
    // The page gets the same tag as the frame, so both kinds of rules can be run in turn.
    ASSERT_EQ(setPageTag(doc, 1, tag), 0);
    // One page set of one page; the pass starts at record 4.
    job().runState = 1;
    // The range ends at 100, well beyond the record that sequence 3 leads to from record 4.
    job().recordCount = job().rangeEnd = 100;
    job().currentRecord = 4;
    // The page set is added first and its one page second; the frame rules find the set through
    // the frame's page.
    ASSERT_EQ(appendPageSet(0, 0, 0), 0);
    ASSERT_EQ(appendPage(0, 0, 0), 0);

    *moduleDriven() = 1;
    // The caller supplies the buffer for the rules' actions, in the full size of the list.
    std::vector<uint8> actions(kRuleActionListSize);
    EXPECT_EQ(runFrame(UIDRef(doc.db, frame), 2, nullptr, nullptr, actions.data(), 0), 0);
    // The pointer is kept and read again after the page rules below, where it shows the newer
    // call.
    const BusStubCall* call = lastCall(kRulesModuleCode);
    ASSERT_EQ(call->requestCode, 2006);
    EXPECT_EQ(call->numbers[1], 4 + 3) << "the pass's record for sequence 3";
    EXPECT_EQ(call->numbers[3], 1);
    EXPECT_EQ(call->extra[3], 0);
    const VXCVJobLinkEntry* set = pageSet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->used, 1);
    // The request carried 4 + 3 = 7, while the set notes 6, one less. Lowest and highest are equal
    // because one record has been noted so far.
    EXPECT_EQ(set->lowestRecord, 6);
    EXPECT_EQ(set->highestRecord, 6);

    *moduleDriven() = 0;
    *alertsForced() = 1;
    // The two flags have changed places since the frame run, 1 and 0 before and 0 and 1 now, so a
    // flag sent in the other's slot would show.
    EXPECT_EQ(runPage(doc, 1, 1, 0, 0, 2, nullptr, nullptr, 0), 0);
    ASSERT_EQ(call->requestCode, 2007);
    EXPECT_EQ(call->numbers[3], 0);
    EXPECT_EQ(call->extra[3], 1);

    *alertsForced() = 0;
    // Lists and job outlive the call in the engine's own state, so the test empties them before it
    // closes the document.
    clearLists();
    job() = VXCVMergeJob{};
    host::CloseAllDocuments();
}

}  // namespace
