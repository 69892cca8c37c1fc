// The output job's page sets and pages as an output driver reads them
// through the engine's requests 539 to 547 and marks them with 541 and 579:
// the job link lists are filled through the engine's own functions, the
// requests come over the module bus.
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "platform/host/Documents.h"
#include "tests/support/EngineHostFixture.h"

namespace {

using namespace engine_host_test;

constexpr size_t kCountUsedSetsOnly = 9035;
constexpr size_t kSkipOmittedSets = 9036;
constexpr int32 kUntouched = 0x5A5A;

int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// A page set of the fixture: its flags and its pages.
struct PageSet {
    int16 used;
    int16 omitted;
    int32 pages;
};

class OutputPagesHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start();
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        appendSet = Engine<int16 (*)(int32, int32, int16)>("_Z18AppendJobLinkEntryiis");
        appendPage = Engine<int16 (*)(int32, int32, int16)>("_Z23AppendJobLinkIndexEntryiis");
        setAt = Engine<VXCVJobLinkEntry* (*)(int32)>("_Z15GetJobLinkEntryi");
        pageAt = Engine<VXCVJobLinkIndexEntry* (*)(int32)>("_Z20GetJobLinkIndexEntryi");
        clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
        setSingleRecord = Engine<void (*)(int16)>("_Z19SetSingleRecordFlags");
        ASSERT_TRUE(job && prefs && appendSet && appendPage && setAt && pageAt && clearLists && setSingleRecord);
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        job->outputDocument = document;
    }
    void TearDown() override
    {
        clearLists();
        job->outputDocument = UIDRef();
        job->runState = 0;
        setSingleRecord(0);
        EngineHost::TearDown();
    }

    // The page sets with three free records-used slots each, their pages in
    // order.
    void Build(const std::vector<PageSet>& sets)
    {
        clearLists();
        for (size_t n = 0; n < sets.size(); ++n) {
            ASSERT_EQ(appendSet(0, 3, 0), 0);
            setAt(int32(n))->used = sets[n].used;
            setAt(int32(n))->omitted = sets[n].omitted;
            for (int32 p = 0; p < sets[n].pages; ++p)
                ASSERT_EQ(appendPage(int32(n), p, 0), 0);
        }
    }

    // One request with the arguments and the inline values; answers R+0
    // (kUntouched when the engine left it).
    int32 Send(int32 code, std::vector<const void*> args, int32 i100 = 0, int32 i104 = 0, uint8 b0 = 0,
               uint8 b1 = 0)
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        request.Params().Set<int32>(100, i100);
        request.Params().Set<int32>(104, i104);
        request.Params().Set<uint8>(0, b0);
        request.Params().Set<uint8>(1, b1);
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }

    static std::vector<int32> Block(const int32* block)
    {
        const size_t n = size_t(GetPtrSize(reinterpret_cast<Ptr>(const_cast<int32*>(block)))) / sizeof(int32);
        return std::vector<int32>(block, block + n);
    }

    VXCVMergeJob* job = nullptr;
    uint8* prefs = nullptr;
    int16 (*appendSet)(int32, int32, int16) = nullptr;
    int16 (*appendPage)(int32, int32, int16) = nullptr;
    VXCVJobLinkEntry* (*setAt)(int32) = nullptr;
    VXCVJobLinkIndexEntry* (*pageAt)(int32) = nullptr;
    void (*clearLists)() = nullptr;
    void (*setSingleRecord)(int16) = nullptr;
    UIDRef document;
};

}  // namespace

// 539 plans a batch: which page sets count (9035: only used ones), how many
// of them from the first are taken, and how many of those count against the
// wanted number (9036: omitted ones do not, so more are taken).
TEST_F(OutputPagesHost, RecordCountsFollowTheCountingSettings)
{
    Build({{1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}});
    struct Case {
        uint8 usedOnly, skipOmitted;
        int32 first, wanted;
        int32 result, sets, taken, counted;
    } cases[] = {
        {0, 0, 0, 0, 0, 6, 0, 0},   // nothing wanted: only the count of page sets
        {0, 0, 1, 3, 0, 6, 3, 3},
        {1, 0, 1, 3, 0, 5, 3, 3},   // the unused page set 2 is passed over
        {1, 1, 1, 3, 0, 5, 4, 2},   // omitted sets 1 and 4 are taken, not counted
        {0, 1, 0, 2, 0, 6, 3, 2},
        {0, 0, 6, 1, 1, 0, 0, 0},   // first past the list: 1, outputs zeroed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "9035 " << int(c.usedOnly) << " 9036 " << int(c.skipOmitted) << " first "
                                        << c.first << " wanted " << c.wanted);
        prefs[kCountUsedSetsOnly] = c.usedOnly;
        prefs[kSkipOmittedSets] = c.skipOmitted;
        int32 sets = -9, taken = -9, counted = -9;
        EXPECT_EQ(Send(539, {nullptr, &sets, &taken, &counted}, c.first, c.wanted), c.result);
        EXPECT_EQ(sets, c.sets);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(counted, c.counted);
    }

    // Without an output document nothing is read or written.
    job->outputDocument = UIDRef();
    int32 sets = -9;
    EXPECT_EQ(Send(539, {nullptr, &sets, nullptr, nullptr}, 0, 3), 1);
    EXPECT_EQ(sets, -9);
}

// 540 gives the pages of the used page sets of a range with their flags:
// omitted by 541, in an omitted page set, page items counted.
TEST_F(OutputPagesHost, PageListsHoldThePagesOfUsedPageSets)
{
    Build({{1, 0, 2}, {0, 0, 2}, {1, 1, 2}, {0, 0, 1}});
    EXPECT_EQ(Send(541, {&document}, 1, 0, 0x01), 0);
    pageAt(4)->itemCount = 3;
    EXPECT_EQ(pageAt(1)->omittedFlags, 1);

    struct Case {
        int32 first, count;
        std::vector<int32> pages, flags;
    } cases[] = {
        {0, 4, {0, 1, 4, 5}, {0, 1, 2 | 4, 2}},
        {1, 2, {4, 5}, {2 | 4, 2}},
        {1, 1, {}, {}},   // only the unused page set 1: two empty blocks
        {3, 1, {}, {}},
        {9, 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sets " << c.first << " +" << c.count);
        UIDRef out;
        int32* pages = nullptr;
        int32* flags = nullptr;
        ASSERT_EQ(Send(540, {&out, &pages, &flags}, c.first, c.count), 0);
        ASSERT_TRUE(pages && flags);
        EXPECT_EQ(Block(pages), c.pages);
        EXPECT_EQ(Block(flags), c.flags);
        EXPECT_EQ(out, document);
        DisposePtr(reinterpret_cast<Ptr>(pages));
        DisposePtr(reinterpret_cast<Ptr>(flags));
    }
}

// 542 and 543 answer a page set's fields and a page's place, records counted
// from the data source's base.
TEST_F(OutputPagesHost, EntriesAnswerTheirRecordsFromTheSequenceBase)
{
    Build({{1, 0x0103, 2}, {1, 0, 1}});
    job->sequenceBase = 1;
    VXCVJobLinkEntry& first = *setAt(0);
    first.lowestRecord = 4;
    first.highestRecord = 6;
    first.oversetFrames = 2;
    first.textErrors = 3;
    first.pictureErrors = 5;
    first.recordsUsed[0] = 4;
    first.recordsUsed[2] = 6;
    setAt(1)->recordsUsed[1] = 9;

    uint8 omitted = 0;
    int32 low = 0, high = 0, overset = 0, text = 0, used = 0, pictures = 0;
    EXPECT_EQ(Send(542, {nullptr, &omitted, &low, &high, &overset, &text, &used, &pictures}, 0), 0);
    EXPECT_EQ(omitted, 0x03) << "the omitted flag's low byte";
    EXPECT_EQ(low, 4);
    EXPECT_EQ(high, 6);
    EXPECT_EQ(overset, 2);
    EXPECT_EQ(text, 3);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(pictures, 5);

    // -1: only the records used of all page sets; the rest stays.
    low = high = -7;
    EXPECT_EQ(Send(542, {nullptr, &omitted, &low, &high, nullptr, nullptr, &used}, -1), 0);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(low, -7);
    EXPECT_EQ(high, -7);
    EXPECT_EQ(Send(542, {nullptr, &omitted, &low}, -2), 1);
    EXPECT_EQ(Send(542, {nullptr, &omitted, &low}, 2), 1);
    EXPECT_EQ(low, -7);

    int32 set = -1, position = -1;
    EXPECT_EQ(Send(543, {nullptr, &set, &position, &low, &high}, 1), 0);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(low, 4);
    EXPECT_EQ(high, 6);
    EXPECT_EQ(Send(543, {nullptr, &set, &position, &low, &high}, 3), 1);
}

// 541 ORs flags into a page (flags 0 change nothing); 579 marks a page for
// deletion and answers only its result. Both refuse a page outside the index.
TEST_F(OutputPagesHost, PagesAreMarkedOmittedOrForDeletion)
{
    Build({{1, 0, 2}, {1, 0, 1}});
    EXPECT_EQ(Send(541, {&document}, 0, 0, 0x04, 1), 0);
    EXPECT_EQ(Send(541, {&document}, 0, 0, 0x01, 0), 0);
    EXPECT_EQ(Send(541, {&document}, 0, 0, 0x00, 1), 0);
    EXPECT_EQ(pageAt(0)->omittedFlags, 0x05);
    EXPECT_EQ(Send(541, {&document}, 2, 0, 0x02, 1), 0) << "the last page: marked, not renumbered";
    EXPECT_EQ(pageAt(2)->omittedFlags, 0x02);
    EXPECT_EQ(Send(541, {&document}, 3, 0, 0x01), 1);

    int32 index = 1;
    EXPECT_EQ(Send(579, {&document, &index}), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pageAt(1)->deleteFlag, 1);
    EXPECT_EQ(pageAt(0)->deleteFlag, 0);
    index = 3;
    EXPECT_EQ(Send(579, {&document, &index}), 1) << "the page count itself lies outside";
    clearLists();
    index = 0;
    EXPECT_EQ(Send(579, {nullptr, &index}), 1) << "an empty index";
}

// Requests without the argument they need answer 1 and write nothing.
TEST_F(OutputPagesHost, MissingArgumentsAnswerOneAndWriteNothing)
{
    Build({{1, 0, 2}});
    job->runState = 2;
    int32* const sentinel = reinterpret_cast<int32*>(0x1234);
    int32* pages = sentinel;
    int32* flags = sentinel;
    UIDRef out;
    char* text = reinterpret_cast<char*>(0x1234);
    struct Case {
        const char* what;
        int32 code;
        std::vector<const void*> args;
        uint8 b0, b1;
    } cases[] = {
        {"540 without the document out", 540, {nullptr, &pages, &flags}, 0, 0},
        {"540 without the page-flags out", 540, {&out, &pages, nullptr}, 0, 0},
        {"541 renumbering without the document", 541, {nullptr}, 0x01, 1},
        {"547 without the document out", 547, {nullptr, &text}, 0, 0},
        {"547 without the text out", 547, {&out}, 0, 0},
        {"579 without the page index", 579, {&document}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.code, c.args, 0, 0, c.b0, c.b1), 1);
        EXPECT_EQ(pages, sentinel);
        EXPECT_EQ(flags, sentinel);
        EXPECT_EQ(text, reinterpret_cast<char*>(0x1234));
        EXPECT_EQ(out, UIDRef());
        EXPECT_EQ(pageAt(0)->omittedFlags, 0);
        EXPECT_EQ(pageAt(0)->deleteFlag, 0);
    }
}

// 547: the text of a page set's control frame without the story's end mark,
// as UTF-8; the second frame of a single-record session is empty.
TEST_F(OutputPagesHost, ControlFrameTextIsTheStoryWithoutItsEndMark)
{
    const UID page = host::PageUID(document, 0);
    const UID frame = host::CreateTextFrame(document, page, PMRect(10, 10, 200, 100), u"Grüße aus Köln");
    ASSERT_NE(frame, kInvalidUID);
    Build({{1, 0, 1}});
    setAt(0)->firstItem = UIDRef(document.db, frame);

    struct Case {
        const char* what;
        int32 runState;
        int32 selector;
        int16 singleRecord;
        int32 result;
        const char* text;   // null: none answered
        int16 flag;
    } cases[] = {
        {"the first control frame", 2, 0, 0, 0, "Grüße aus Köln", -1},
        {"no run", 0, 0, 0, 1, nullptr, -1},
        {"the second frame is not set", 2, 1, 0, 1, nullptr, -1},
        {"a selector of neither frame", 2, 2, 0, 1, nullptr, -1},
        {"the second frame of a single-record session", 2, 1, 1, 0, "", 1},
        {"... even with no run", 0, 1, 1, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job->runState = c.runState;
        setSingleRecord(c.singleRecord);
        UIDRef out;
        char* text = reinterpret_cast<char*>(0x1234);
        int16 flag = -1;
        EXPECT_EQ(Send(547, {&out, &text, &flag}, 0, c.selector), c.result);
        EXPECT_EQ(flag, c.flag);
        if (!c.text) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(out, UIDRef());
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(out, document);
        DisposePtr(text);
    }
}

// The page operations of the merge passes: the page items on each page are
// added to its count (which 540 then flags), and deleting the pages of
// unused page sets keeps the first page set and every omitted page.
TEST_F(OutputPagesHost, PassesCountPageItemsAndKeepTheUnusedPagesTheyMust)
{
    auto countItems = Engine<void (*)(const UIDRef&)>("_Z17CountItemsPerPageRK6UIDRef");
    auto deleteUnused = Engine<int16 (*)(IDataBase*, UID, int16)>("_Z17DeleteUnusedPagesP9IDataBasejs");
    ASSERT_TRUE(countItems && deleteUnused);
    host::AddPage(document);
    host::AddPage(document);
    ASSERT_EQ(host::PageCount(document), 3);
    const UID second = host::PageUID(document, 1);
    host::CreateTextFrame(document, second, PMRect(0, 0, 40, 40), u"a");
    host::CreateGraphicFrame(document, second, PMRect(50, 50, 90, 90));
    Build({{0, 0, 1}, {0, 0, 1}, {0, 1, 1}});
    pageAt(1)->omittedFlags = 1;

    countItems(document);
    EXPECT_EQ(pageAt(0)->itemCount, 0);
    EXPECT_EQ(pageAt(1)->itemCount, 2);
    EXPECT_EQ(pageAt(2)->itemCount, 0);

    struct Case {
        const char* what;
        IDataBase* db;
        UID uid;
        int16 status, result;
    } cases[] = {
        {"a status given is answered at once", nullptr, kInvalidUID, 7, 7},
        {"no document", nullptr, kInvalidUID, 0, 326},
        {"only pages that stay: nothing to delete", document.db, document.uid, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(deleteUnused(c.db, c.uid, c.status), c.result);
        EXPECT_EQ(host::PageCount(document), 3);
    }
}

// An omitted page renumbered (541 with its renumber byte): the next page
// starts a section with the omitted page's number, so the later pages keep
// theirs; across page sets only when settings byte 8890 is off.
TEST_F(OutputPagesHost, AnOmittedPageLeavesTheLaterPageNumbersAsTheyWere)
{
    for (int32 k = 0; k < 3; ++k)
        host::AddPage(document);
    Build({{1, 0, 2}, {1, 0, 2}});
    auto names = [&] {
        std::vector<std::string> out;
        for (int32 i = 0; i < host::PageCount(document); ++i)
            out.push_back(host::PageName(document, host::PageUID(document, i)).GetUTF8String());
        return out;
    };
    prefs[8890] = 1;
    EXPECT_EQ(Send(541, {&document}, 1, 0, 0x01, 1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "2", "3", "4"})) << "the next page is another set's";
    EXPECT_EQ(Send(541, {&document}, 0, 0, 0x01, 1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "1", "2", "3"}));
    prefs[8890] = 0;
    EXPECT_EQ(Send(541, {&document}, 2, 0, 0x01, 1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "1", "2", "2"}));
}

// Every page item of the document counts once: on the page that holds it
// (an item reaching in from the pasteboard is its page's), and nowhere when
// it lies off every page.
TEST_F(OutputPagesHost, PageItemsCountOnceOnTheirPage)
{
    auto countItems = Engine<void (*)(const UIDRef&)>("_Z17CountItemsPerPageRK6UIDRef");
    ASSERT_TRUE(countItems);
    host::NewDocumentOptions options;
    options.pageCount = 2;
    options.pagesPerSpread = 2;   // side by side: 0..612 and 612..1224
    UIDRef spread;
    ASSERT_EQ(host::NewDocument(&spread, options), kSuccess);
    const UID page0 = host::PageUID(spread, 0), page1 = host::PageUID(spread, 1);
    ASSERT_NE(host::CreateTextFrame(spread, page0, PMRect(10, 10, 100, 100), u"in"), kInvalidUID);
    ASSERT_NE(host::CreateTextFrame(spread, page0, PMRect(500, 10, 700, 100), u"across"), kInvalidUID);
    ASSERT_NE(host::CreateTextFrame(spread, page0, PMRect(-300, 10, -200, 100), u"off"), kInvalidUID);
    ASSERT_NE(host::CreateTextFrame(spread, page0, PMRect(-300, 10, 20, 100), u"edge"), kInvalidUID);
    const UID grouped = host::CreateTextFrame(spread, page1, PMRect(700, 10, 800, 100), u"a");
    const UID other = host::CreateTextFrame(spread, page1, PMRect(700, 200, 800, 300), u"b");
    ASSERT_NE(host::GroupItems(spread, {grouped, other}), kInvalidUID);
    Build({{1, 0, 2}});
    countItems(spread);
    EXPECT_EQ(pageAt(0)->itemCount, 3) << "in, across and the item reaching in from the pasteboard";
    EXPECT_EQ(pageAt(1)->itemCount, 3) << "a group and its two members";
}
