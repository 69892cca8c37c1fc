// The record fetch of the main plug-in loaded into the host: a record
// definition over a small delimited file, one link's field fetched for one
// record and passed through the rules (answered by the test receiver), field
// placeholders expanded with record data, and the record counts with and
// without the header record.
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/PeopleSource.h"

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordList.h"
#include "engine/tags/LinkRecords.h"
#include "common/ModuleBus.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
using SourceNameFn = void (*)(PMString&, PMString*);
using BaseNameFn = void (*)(StringPtr);
using ReopenFn = int16 (*)(ConstStringPtr, ddfRec**, int16);
using LocationFn = int16 (*)(const ddfRec*, Ptr*, StringPtr, StringPtr, uint8*, int16);
using CurrentDefinitionFn = ddfRec* (*)();
using ScanFn = int16 (*)(const std::vector<std::vector<recordLinkItem>>&, int32, int32, std::vector<recordLinkText>*, int16*, int16);
using DelimiterFn = int16 (*)(ConstStringPtr, int16, int16);
using CountTextFn = void (*)(PMString&, bool);
using SelectedCountFn = int16 (*)(databaseRec*, int32, int32*, int32*, int16);
using ExpandFn = int16 (*)(PMString&, int32, int16, int32*, const UIDRef*);
using RecordListFn = recordNumberList& (*)();
using AppPrefsFn = appPrefsRec& (*)();

using test_support::P;
using test_support::SetP;

class LinkDataFetchHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        data = WriteDataFile("people.csv", kPeopleData);
        ddfRec* definition = StartWithDefinition(kPeopleDefinitions, "People", {"busstubs.so"});
        ASSERT_NE(definition, nullptr);
        resetStubs = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        ASSERT_TRUE(resetStubs && setAnswer && lastCall);
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        jobList = Engine<RecordListFn>("_Z22GetJobRecordNumberListv");
        fetch = Engine<calls::FetchFormattedLinkData>();
        ASSERT_TRUE(prefs && jobList && fetch);

        ASSERT_EQ(SelectDefinition("People"), 0);
        // The first open names the data file and builds the index; the fetches
        // then find the source open.
        const OpenedSource opened = OpenSource(definition, true, data);
        ASSERT_EQ(opened.status, 0);
        database = opened.database;
        ASSERT_NE(database, nullptr);
        // The definition takes the source's paths, as after any open.
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_NE(update, nullptr);
        ASSERT_EQ(update(P("People"), database, &definition, 0), 0);
        ASSERT_STREQ(definition->databaseFullPath, data.c_str());
        resetStubs();
    }

    // Fetches extraction record `field` for the record through a link with
    // the rule `rule`: the text and the link's status.
    std::pair<std::string, int16> Fetch(const char* field, const char* rule, int32 record)
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, field);
        SetP(link.ruleName, rule);
        Ptr block = nullptr;
        int32 length = 0;
        int16 encoding = -1;
        EXPECT_EQ(fetch(&link, &record, &length, &block, nullptr, &encoding, nullptr, nullptr), 0);
        std::string text = block ? std::string(block, size_t(length)) : std::string();
        if (block)
            DisposePtr(block);
        return {text, link.readStatus};
    }

    fs::path data;
    databaseRec* database = nullptr;
    BusStubsResetFn resetStubs = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    AppPrefsFn prefs = nullptr;
    RecordListFn jobList = nullptr;
    calls::FetchFormattedLinkData::Fn fetch = nullptr;
};

TEST_F(LinkDataFetchHost, OneLinksFieldPassesThroughTheRules)
{
    prefs().SetByte(kPrefsEvaluateRules, 1);
    setAnswer(kRulesModuleCode, 2005, {0, 0, "BOB!"});
    EXPECT_EQ(Fetch("Name", "Shout", 2), (std::pair<std::string, int16>{"BOB!", 0}));
    const BusStubCall* call = lastCall(kRulesModuleCode);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->requestCode, 2005);
    EXPECT_EQ(call->statusOnEntry, -1018);
    EXPECT_STREQ(call->text, "Shout");
    EXPECT_STREQ(call->text2, "Bob");
    EXPECT_EQ(call->numbers[0], 3);
    EXPECT_EQ(call->numbers[1], 3);   // the record, counted from 1

    // The rules take nothing away without an answer; an unknown rule marks
    // the link; no rule name, or rules off, sends nothing.
    setAnswer(kRulesModuleCode, 2005, {0, 0, nullptr});
    EXPECT_EQ(Fetch("City", "Keep", 3).first, "Rome");
    setAnswer(kRulesModuleCode, 2005, {-1014, 0, nullptr});
    EXPECT_EQ(Fetch("City", "Missing", 3), (std::pair<std::string, int16>{"Rome", -1}));
    resetStubs();
    EXPECT_EQ(Fetch("City", "", 1).first, "Berlin");
    prefs().SetByte(kPrefsEvaluateRules, 0);
    EXPECT_EQ(Fetch("City", "Shout", 1).first, "Berlin");
    EXPECT_EQ(lastCall(kRulesModuleCode)->count, 0);
}

TEST_F(LinkDataFetchHost, RuleThatEmptiesTheDataLeavesTheNoDataText)
{
    prefs().SetByte(kPrefsEvaluateRules, 1);
    uint8* noData = prefs().bytes + kPrefsTextDefaults;
    noData[0] = 1;
    SetP(noData + 1, "<empty>");
    setAnswer(kRulesModuleCode, 2005, {0, 0, ""});
    EXPECT_EQ(Fetch("Name", "Clear", 1), (std::pair<std::string, int16>{"<empty>", -3}));
}

TEST_F(LinkDataFetchHost, SelectedRecordsMapThroughTheJobList)
{
    prefs().SetByte(kPrefsHeaderRecord, 1);
    jobList() = {2, 0};
    EXPECT_EQ(Fetch("Name", "", 1).first, "Cid");
    EXPECT_EQ(Fetch("Name", "", 2).first, "Ann");
    EXPECT_EQ(Fetch("Name", "", 3).first, "Cid");   // past the list: used as given

    auto selected = Engine<SelectedCountFn>("_Z22GetSelectedRecordCountP11databaseReciPiS1_s");
    ASSERT_NE(selected, nullptr);
    int32 picked = -1, total = -1;
    EXPECT_EQ(selected(database, 1, &picked, &total, 0), 0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(picked, 2);
    jobList().clear();
    EXPECT_EQ(selected(database, 1, &picked, &total, 0), 0);
    EXPECT_EQ(picked, 3);
}

TEST_F(LinkDataFetchHost, RecordCountTextLeavesOutTheHeaderRecord)
{
    auto countText = Engine<CountTextFn>("_Z18GetRecordCountTextR8PMStringb");
    ASSERT_NE(countText, nullptr);
    PMString text;
    prefs().SetByte(kPrefsHeaderRecord, 0);
    countText(text, false);
    EXPECT_EQ(text.GetUTF8String(), "4");
    prefs().SetByte(kPrefsHeaderRecord, 1);
    countText(text, false);
    EXPECT_EQ(text.GetUTF8String(), "3");
    countText(text, true);
    std::string expected = Translated("0x1DB400kVXCVRecordCountDisplayStringKey");
    ASSERT_NE(expected.find("^0"), std::string::npos);
    expected.replace(expected.find("^0"), 2, "3");
    EXPECT_EQ(text.GetUTF8String(), expected);
}

TEST_F(LinkDataFetchHost, PlaceholdersExpandWithRecordData)
{
    auto expand = Engine<ExpandFn>("_Z23ExpandFieldPlaceholdersR8PMStringisPiPK6UIDRef");
    ASSERT_NE(expand, nullptr);
    struct Case {
        int32 record;
        bool header;
        const char* text;
        const char* expanded;
        int32 count;
    } cases[] = {
        {2, false, "Dear <$Name>, from <$City>", "Dear Bob, from Paris", 2},
        {2, false, "<$Name++> then <$Name-->", "Cid then Ann", 2},
        {1, true, "<$Name-->", "Ann", 1},
        {1, false, "<$Name-->", "Name", 1},
        {1, false, "\\<$Name\\> is <$Name>", "<$Name> is Ann", 2},
        {1, false, "[$City] <> [$Name]", "Berlin <> Ann", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prefs().SetByte(kPrefsHeaderRecord, c.header ? 1 : 0);
        PMString text(c.text);
        int32 count = -1;
        EXPECT_EQ(expand(text, c.record, 1, &count, nullptr), 0);
        EXPECT_EQ(text.GetUTF8String(), c.expanded);
        EXPECT_EQ(count, c.count);
    }
    // A name the definition lacks stays, with the bad-tag status.
    PMString text("x <$Nope> y");
    EXPECT_EQ(expand(text, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(text.GetUTF8String(), "x <$Nope> y");
}

TEST_F(LinkDataFetchHost, PlaceholdersPastTheJobsRecordsTakeTheEndOfDataText)
{
    auto expand = Engine<ExpandFn>("_Z23ExpandFieldPlaceholdersR8PMStringisPiPK6UIDRef");
    auto job = Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv");
    ASSERT_TRUE(expand && job);
    uint8* endOfData = prefs().bytes + kPrefsTextDefaults + kDefaultEndOfData * kPrefsDefaultEntrySize;
    endOfData[0] = 1;
    SetP(endOfData + 1, "(end)");
    // A run over records 0-2 of the data, all of them in its range.
    job().runState = 2;
    job().recordCount = 3;
    job().rangeEnd = 3;
    // The status is the last placeholder's: -2 when that one lies past the
    // job's last record, 0 when it is data again.
    struct Case {
        const char* text;
        int16 status;
        const char* expanded;
    } cases[] = {
        {"<$Name> and <$Name++>", -2, "Bob and (end)"},
        {"<$Name++> and <$Name>", 0, "(end) and Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PMString text(c.text);
        int32 count = 0;
        EXPECT_EQ(expand(text, 2, 1, &count, nullptr), c.status);
        EXPECT_EQ(text.GetUTF8String(), c.expanded);
        EXPECT_EQ(count, 2);
    }
    job() = VXCVMergeJob{};
}

TEST_F(LinkDataFetchHost, NamesAndPlaceOfTheCurrentSource)
{
    auto sourceName = Engine<SourceNameFn>("_Z17GetDataSourceNameR8PMStringPS_");
    auto baseName = Engine<BaseNameFn>("_Z25GetDataSourceBaseNamePStrPh");
    auto reopen = Engine<ReopenFn>("_Z16ReopenDataSourcePKhPP6ddfRecs");
    auto location = Engine<LocationFn>("_Z21GetDataSourceLocationPK6ddfRecPPcPhS4_S4_s");
    auto current = Engine<CurrentDefinitionFn>("_Z20GetCurrentDefinitionv");
    ASSERT_TRUE(sourceName && baseName && reopen && location && current);
    PMString name, full;
    sourceName(name, &full);
    EXPECT_EQ(name.GetUTF8String(), "people.csv");
    EXPECT_EQ(full.GetUTF8String(), data.string());
    Str255 base = {0};
    baseName(base);
    EXPECT_EQ(std::string((char*)base + 1, base[0]), "people");

    ddfRec* definition = current();
    ASSERT_NE(definition, nullptr);
    Ptr path = nullptr;
    Str255 sql = {0}, http = {0};
    uint8 ready = 0;
    EXPECT_EQ(location(definition, &path, sql, http, &ready, 0), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, data.c_str());
    EXPECT_EQ(ready, 1);
    DisposePtr(path);

    // The index is where the definition says: nothing is reopened.
    Str255 people;
    SetP(people, "People");
    ddfRec* before = definition;
    EXPECT_EQ(reopen(people, &definition, 0), 0);
    EXPECT_EQ(definition, before);
    EXPECT_EQ(reopen(people, &definition, 5), 5);
}

TEST_F(LinkDataFetchHost, RecordDelimiterOfTheCurrentDefinition)
{
    auto setDelimiter = Engine<DelimiterFn>("_Z18SetRecordDelimiterPKhss");
    auto current = Engine<CurrentDefinitionFn>("_Z20GetCurrentDefinitionv");
    ASSERT_TRUE(setDelimiter && current);
    Str255 none = {0};
    EXPECT_EQ(setDelimiter(none, 1, 0), 0);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->recordDelimiter, 1);
    Str255 people;
    SetP(people, "People");
    EXPECT_EQ(setDelimiter(people, 2, 0), 0);
    EXPECT_EQ(current()->recordDelimiter, 2);
    // The paths the source gave the definition are kept by the put.
    EXPECT_STREQ(current()->databaseFullPath, data.c_str());
    EXPECT_EQ(setDelimiter(people, 0, 7), 7);
    EXPECT_EQ(current()->recordDelimiter, 2);
}

TEST_F(LinkDataFetchHost, ScanFindsTheFirstRecordWithAMiss)
{
    auto scan = Engine<ScanFn>(
        "_Z23ScanRecordRangeForLinksRKSt6vectorIS_I14recordLinkItemSaIS0_EESaIS2_EEiiPS_I14recordLinkTextSaIS7_EEPss");
    ASSERT_NE(scan, nullptr);
    const std::vector<std::vector<recordLinkItem>> lists = {{{PMString("Name"), PMString()}, {PMString("City"), PMString()}}};
    std::vector<recordLinkText> results;
    int16 hit = 9;
    EXPECT_EQ(scan(lists, 1, 3, &results, &hit, 0), 0);
    EXPECT_EQ(hit, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].recordNumber, 1);
    EXPECT_EQ(results[0].text, "AnnBerlin");
    EXPECT_EQ(results[1].text, "BobParis");
    // Record 4 is the empty line after the last one (no data, the scan goes
    // on); record 5 does not exist: the scan stops there with no match.
    results.clear();
    EXPECT_EQ(scan(lists, 3, 12, &results, &hit, 0), 0);
    EXPECT_EQ(hit, -2);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].text, "CidRome");
    EXPECT_EQ(results.back().recordNumber, 5);
    EXPECT_EQ(scan({}, 0, 5, &results, &hit, 0), 0);
    EXPECT_EQ(hit, 0);
}

}  // namespace
