// The variable-table and action-frame records of the main plug-in in the
// host, with the model plug-in: the JSON stored on a table and on a frame
// (read by python3's json as an independent reader), escapes that round-trip,
// damaged documents as a table of cases, another owner's table tag, both
// records through save and reopen in both product modes; and the action
// frames run after a text walk, which omit the pages whose frames' criteria
// hold.
#include "tests/support/EngineHostFixture.h"

#include "common/ModelInterfaces.h"
#include "engine/run/JobLinkLists.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/DataTagManager.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "tests/support/Blocks.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::NewBlock;
using test_support::TakeBlock;

using ModeFn = int16 (*)();
using SetModeFn = int16 (*)(int16, int16);
using TableCodecFn = int16 (*)(IPMUnknown*, attrRuleRec*);
using TableClearFn = int16 (*)(IPMUnknown*);
using FrameCodecFn = int16 (*)(IDataBase*, UID, attrRuleRec*);
using CollectFn = int32 (*)(ITextModel*, int16, int32*);
using KeepFn = int32 (*)();
using RunFn = int32 (*)(IDocument*);
using CountFn = int32 (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using ClearListsFn = void (*)();
using IndexEntryFn = VXCVJobLinkIndexEntry* (*)(int32);

// The status is left at its default; a test that depends on the starting status sets it itself.
attrRuleRec Record(std::vector<attrRecEntry> criteria, std::vector<attrRecEntry> actions)
{
    attrRuleRec r;
    r.criteria = std::move(criteria);
    r.actions = std::move(actions);
    return r;
}

// The argument is taken as UTF-8, which the accented test text given as bytes needs.
attrRecEntry Entry(int32 item, const char* arg = "", int32 context = 0)
{
    return attrRecEntry{item, PMString::FromUTF8(arg), context};
}

// Runs the records and the action frames inside the loaded plug-in. The functions are looked up
// there by name, so that they work on the plug-in's own lists and session, and each test starts
// with a new document that holds one table.
class AttributeRecordsHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        // The error code is global, so one left by an earlier test is cleared before this one runs
        // commands.
        ErrorUtils::PMResetGlobalErrorCode();
        Start({"slugtags.so"});
        ASSERT_EQ(host.PlugIns().size(), 2u) << "slugtags.so is needed";
        // These are mangled names, which contain the parameter types: a changed parameter list
        // needs a new name here as well as a new pointer type above. The return type is not part
        // of the name, so it has to be kept in step by hand.
        mode = Engine<ModeFn>("_Z21GetCurrentProductModev");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        encodeTable = Engine<TableCodecFn>("_Z21EncodeVarTableAttrRecP10IPMUnknownP11attrRuleRec");
        decodeTable = Engine<TableCodecFn>("_Z21DecodeVarTableAttrRecP10IPMUnknownP11attrRuleRec");
        clearTable = Engine<TableClearFn>("_Z20ClearVarTableAttrRecP10IPMUnknown");
        encodeFrame = Engine<FrameCodecFn>("_Z24EncodeActionFrameAttrRecP9IDataBasejP11attrRuleRec");
        decodeFrame = Engine<FrameCodecFn>("_Z24DecodeActionFrameAttrRecP9IDataBasejP11attrRuleRec");
        collect = Engine<CollectFn>("_Z24CollectStoryActionFramesP10ITextModelsPi");
        keep = Engine<KeepFn>("_Z25KeepCollectedActionFramesv");
        run = Engine<RunFn>("_Z15RunActionFramesP9IDocument");
        kept = Engine<CountFn>("_Z21CountKeptActionFramesv");
        storyList = Engine<CountFn>("_Z26CountStoryListActionFramesv");
        appendEntry = Engine<AppendEntryFn>("_Z18AppendJobLinkEntryiis");
        appendIndex = Engine<AppendEntryFn>("_Z23AppendJobLinkIndexEntryiis");
        clearLists = Engine<ClearListsFn>("_Z17ClearJobLinkListsv");
        indexEntry = Engine<IndexEntryFn>("_Z20GetJobLinkIndexEntryi");
        ASSERT_TRUE(mode && setMode && encodeTable && decodeTable && clearTable && encodeFrame && decodeFrame &&
                    collect && keep && run && kept && storyList && appendEntry && appendIndex && clearLists &&
                    indexEntry);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        // QueryInterface adds a reference, and reset takes that one over without adding another.
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        Reopened();
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp stopped at an assertion before the lookups. The lists
        // live in the plug-in, so they are emptied while it is still loaded, and the interface
        // pointers are released before the documents close.
        if (clearLists)
            clearLists();
        table.reset();
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // The frame that holds the table, and the table (again after a reopen).
    void Reopened()
    {
        // The frame and table are created on the first call only. After a reopen the same UIDs are
        // looked up in the new database, because the UIDs are saved with the document while the
        // interface pointer is not.
        if (tableFrame == kInvalidUID) {
            tableFrame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 400, 500), u"T");
            tableUID = host::CreateTable(UIDRef(doc.db, tableFrame), 2, 2);
        }
        table.reset(static_cast<ITableModel*>(doc.db->Instantiate(tableUID, IID_ITABLEMODEL)));
        ASSERT_TRUE(table);
    }
    void Reopen()
    {
        const IDFile file((root / "records.json").string());
        // The table pointer is dropped before its document closes. OpenDocument then fills doc
        // anew, so any interface obtained from the old database must be fetched again; the manager
        // comes from the session and is kept.
        table.reset();
        ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        ASSERT_EQ(host::CloseDocument(doc), kSuccess);
        ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
        Reopened();
    }

    // The bytes stored on the table, with the tag's owner.
    std::string StoredTableJson(std::string* owner = nullptr)
    {
        // A table without a tag leaves the blob null and gives an empty string, which is how the
        // test of clearing sees that nothing is stored.
        tagDataRec info;
        Ptr blob = nullptr;
        EXPECT_EQ(manager->GetTableTag(table.get(), info, &blob), 0);
        if (owner)
            *owner = info[0].GetUTF8String();
        return blob ? TakeBlock(blob) : std::string();
    }
    void StoreTableJson(const std::string& json, const char* owner = "Corvane")
    {
        // Puts any text on the table without going through the encoder, so damaged JSON and
        // another owner's tag can be set up. The new block is handed over with the call and is not
        // disposed of here.
        tagDataRec info;
        info[0] = PMString(owner);
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        ASSERT_EQ(manager->ApplyTableTag(table.get(), info, NewBlock(json)), 0);
    }

    // What python3's json makes of the text: the two lists as
    // "item:arg:context" entries joined by "|", the lists by " / ".
    std::string PythonReads(const std::string& json, const char* record, const char* crit, const char* act)
    {
        // The script also checks the order of the members, which Python's dictionaries keep as
        // read. A failed assertion or a value of the wrong type ends it with a nonzero code, and
        // its error text appears in the failure. It writes without a line break at the end, so the
        // output can be compared as it is.
        const fs::path file = root / "record.json";
        WriteFile(file, json);
        const std::string script =
            "import json,sys\n"
            "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
            "r=d[sys.argv[2]]\n"
            "assert d['version']==1 and list(d)==['version',sys.argv[2]] and list(r)==[sys.argv[3],sys.argv[4]]\n"
            "f=lambda l:'|'.join('%d:%s:%d'%(e['item'],e['arg'],e['context']) for e in l)\n"
            "sys.stdout.write(f(r[sys.argv[3]])+' / '+f(r[sys.argv[4]]))\n";
        const test_support::ToolRun r =
            test_support::RunToolCollecting({"python3", "-c", script, file.string(), record, crit, act});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    UID TextFrame(const std::u16string& text, int32 page = 0, int32 top = 36)
    {
        // The page is an index, not a UID. Frames are 100 high, so tops of 36 and 200 on one page
        // do not overlap.
        return host::CreateTextFrame(doc, host::PageUID(doc, page), PMRect(36, top, 400, top + 100), text);
    }
    InterfacePtr<ITextModel> Model(UID frame)
    {
        return InterfacePtr<ITextModel>(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    }
    void SetAction(UID frame, std::vector<attrRecEntry> criteria, int32 action)
    {
        // Stores the criteria with exactly one action, through the plug-in's encoder, so the run
        // later reads a record in its real stored form.
        attrRuleRec r = Record(std::move(criteria), {Entry(action)});
        ASSERT_EQ(encodeFrame(doc.db, frame, &r), 0);
    }
    // The job's page list: one page set, one entry per document page.
    void JobPages(int32 count)
    {
        // Emptied first, so a second call replaces the page list and its marks instead of adding
        // to them. The set's entry comes first, then an index entry for each page i counted from
        // 0.
        clearLists();
        ASSERT_EQ(appendEntry(0, 0, 0), 0);
        for (int32 i = 0; i < count; ++i)
            ASSERT_EQ(appendIndex(0, i, 0), 0);
    }
    // Collects and keeps each frame's story as the text merge does, then runs.
    int32 CollectAndRun(const std::vector<UID>& frames)
    {
        // keep follows each collect, so that the frames of every story are put aside before the
        // single run at the end. The count starts at 0 for each story because collect adds to what
        // it is given.
        for (UID f : frames) {
            int32 count = 0;
            EXPECT_EQ(collect(Model(f), 1, &count), 0);
            keep();
        }
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        return run(document);
    }
    // A page without an index entry gives -1, so it cannot be mistaken for a page that is listed
    // and not omitted, which gives 0.
    int16 Omitted(int32 page) { return indexEntry(page) ? indexEntry(page)->omittedFlags : -1; }

    UIDRef doc;
    UID tableFrame = kInvalidUID;
    UID tableUID = kInvalidUID;
    InterfacePtr<ITableModel> table;
    InterfacePtr<IVXCVDataTagManager> manager;
    ModeFn mode = nullptr;
    SetModeFn setMode = nullptr;
    TableCodecFn encodeTable = nullptr;
    TableCodecFn decodeTable = nullptr;
    TableClearFn clearTable = nullptr;
    FrameCodecFn encodeFrame = nullptr;
    FrameCodecFn decodeFrame = nullptr;
    CollectFn collect = nullptr;
    KeepFn keep = nullptr;
    RunFn run = nullptr;
    CountFn kept = nullptr;
    CountFn storyList = nullptr;
    AppendEntryFn appendEntry = nullptr;
    AppendEntryFn appendIndex = nullptr;
    ClearListsFn clearLists = nullptr;
    IndexEntryFn indexEntry = nullptr;
};

TEST_F(AttributeRecordsHost, RecordsAreCompactJsonThatPythonReadsAndSurviveReopenInBothModes)
{
    // Quotes, a backslash and a line break all have to be escaped in JSON, so this text tests the
    // writer and the reader together.
    const std::string awkward = "say \"hi\"\\ now\nnext";
    for (int16 m : {int16(0), int16(1)}) {
        SCOPED_TRACE(m);
        // The table stays the same through both passes and its record is written again, while each
        // pass makes a new frame. The second pass therefore also works on a document that has
        // already been reopened.
        setMode(m, 1);
        attrRuleRec tableRec = Record({Entry(1)}, {Entry(2)});
        ASSERT_EQ(encodeTable(table.get(), &tableRec), 0);
        EXPECT_EQ(tableRec.status, 0);
        std::string owner;
        // The whole text is compared, so member order, the absence of blanks and the writing of
        // empty arguments and zero contexts are all part of the stored form.
        EXPECT_EQ(StoredTableJson(&owner),
                  "{\"version\":1,\"varTableAttrRec\":{\"varTableCritList\":[{\"item\":1,\"arg\":\"\",\"context\":0}],"
                  "\"varTableActionList\":[{\"item\":2,\"arg\":\"\",\"context\":0}]}}");
        EXPECT_EQ(owner, "Corvane");   // mode 0's texts in both modes
        EXPECT_EQ(PythonReads(StoredTableJson(), "varTableAttrRec", "varTableCritList", "varTableActionList"),
                  "1::0 / 2::0");

        const UID frame = TextFrame(u"x");
        // Two criteria and no action: the order of the entries, a context other than 0, text
        // beyond ASCII and an empty list are all checked after the reopen.
        attrRuleRec frameRec = Record({Entry(3, awkward.c_str(), 5), Entry(2, "\xC3\xA9t\xC3\xA9")}, {});
        ASSERT_EQ(encodeFrame(doc.db, frame, &frameRec), 0);

        Reopen();
        attrRuleRec readTable;
        // Uses the table pointer fetched by Reopen, so the record comes from the saved file and
        // not from the document it was first stored in.
        EXPECT_EQ(decodeTable(table.get(), &readTable), 0);
        EXPECT_EQ(readTable.status, 0);
        ASSERT_EQ(readTable.criteria.size(), 1u);
        EXPECT_EQ(readTable.criteria[0].item, 1);
        ASSERT_EQ(readTable.actions.size(), 1u);
        EXPECT_EQ(readTable.actions[0].item, 2);

        attrRuleRec readFrame;
        EXPECT_EQ(decodeFrame(doc.db, frame, &readFrame), 0);
        EXPECT_EQ(readFrame.status, 0);
        ASSERT_EQ(readFrame.criteria.size(), 2u);
        EXPECT_EQ(readFrame.criteria[0].arg.GetUTF8String(), awkward);
        EXPECT_EQ(readFrame.criteria[0].context, 5);
        EXPECT_EQ(readFrame.criteria[1].arg.GetUTF8String(), "\xC3\xA9t\xC3\xA9");
        EXPECT_TRUE(readFrame.actions.empty());
        // The wzkP item holds the frame's JSON, as python3 reads it.
        Ptr blob = nullptr;
        // Fetches the raw bytes past the decoder, so that an error made alike by encoder and
        // decoder would still show.
        tagDataRec info;
        ASSERT_EQ(manager->GetFrameActionBlob(doc.db, frame, info, &blob), 0);
        ASSERT_TRUE(blob);
        const std::string json = TakeBlock(blob);
        EXPECT_EQ(json.find('\n'), std::string::npos);   // the line break is escaped
        // Each entry reads item:arg:context, so the first is 3, the awkward text and 5, and the
        // second ends in 0. Nothing follows the slash because the action list is empty.
        EXPECT_EQ(PythonReads(json, "actionFrameAttrRec", "actionFrameCritList", "actionFrameActionList"),
                  "3:" + awkward + ":5|2:\xC3\xA9t\xC3\xA9:0 / ");
    }
}

TEST_F(AttributeRecordsHost, DamagedOrForeignTableRecordsAlertAndKeepWhatWasRead)
{
    // result is what the decoder answers and status is what it leaves in the record. They differ
    // on purpose: a missing member answers 0 with status -1, while text that cannot be parsed
    // answers 1.
    struct Case {
        const char* json;
        const char* owner;
        int16 result, status;
        size_t criteria, actions;
        const char* alert;   // "" for none
    };
    // A named string, because the case below holds only a pointer into it and it has to outlive
    // the loop.
    const std::string deep(1000000, '[');
    // In the first row the criteria are read before the missing action list is noticed, so one
    // criterion stays, with status -1 and an alert. In the second the criteria are missing and
    // nothing is kept. Unknown or absent version numbers do not stop a read.
    const Case cases[] = {
        {R"({"version":1,"varTableAttrRec":{"varTableCritList":[{"item":4,"arg":"a","context":0}]}})", "Corvane",
         0, -1, 1, 0, "DecodeVarTableAttrRec(): JSON object missing member 'varTableActionList'."},
        {R"({"version":1,"varTableAttrRec":{"varTableActionList":[]}})", "Corvane", 0, -1, 0, 0,
         "DecodeVarTableAttrRec(): JSON object missing member 'varTableCritList'."},
        {R"({"version":1})", "Corvane", 0, -1, 0, 0,
         "DecodeVarTableAttrRec(): JSON object missing member 'varTableAttrRec'."},
        // A list of the wrong type counts as missing.
        {R"({"varTableAttrRec":{"varTableCritList":{},"varTableActionList":[]}})", "Corvane", 0, -1, 0, 0,
         "DecodeVarTableAttrRec(): JSON object missing member 'varTableCritList'."},
        {R"({"version":1,"varTableAttrRec":{)", "Corvane", 1, -1, 0, 0,
         "DecodeVarTableAttrRec(): Cannot parse VarTableAttrRec JSON buffer."},
        // Nesting deeper than any stack holds is refused as a damaged record.
        {deep.c_str(), "Corvane", 1, -1, 0, 0, "DecodeVarTableAttrRec(): Cannot parse VarTableAttrRec JSON buffer."},
        // Version missing or another number; members an entry lacks read as 0 or "".
        {R"({"varTableAttrRec":{"varTableCritList":[{}],"varTableActionList":[{"item":4}]}})", "Corvane", 0, 0,
         1, 1, ""},
        {R"({"version":7,"varTableAttrRec":{"varTableCritList":[],"varTableActionList":[]}})", "Corvane", 0, 0, 0,
         0, ""},
        // Another owner's tag is not read.
        {R"({"version":1,"varTableAttrRec":{"varTableCritList":[{"item":1}],"varTableActionList":[]}})", "Tarifex",
         0, -1, 9, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        StoreTableJson(c.json, c.owner);
        // Cleared after the tag is stored, so that the count below covers the alerts of the
        // decoder alone.
        AlertLog::Clear();
        // Nine entries in each list tell apart a list that was emptied from one never touched. For
        // another owner's tag both sizes stay 9; for text that cannot be parsed both become 0.
        attrRuleRec r = Record({Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9),
                                Entry(9)},
                               {Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9), Entry(9),
                                Entry(9)});
        // Starts as the value for success, so a -1 afterwards must have been written by the
        // decoder.
        r.status = 0;
        EXPECT_EQ(decodeTable(table.get(), &r), c.result);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.criteria.size(), c.criteria);
        EXPECT_EQ(r.actions.size(), c.actions);
        if (*c.alert) {
            ASSERT_EQ(AlertLog::Records().size(), 1u);
            EXPECT_EQ(AlertLog::Records()[0].text, c.alert);
        } else {
            EXPECT_TRUE(AlertLog::Records().empty());
        }
    }
    // Criteria kept from the missing-actions case, with their values.
    StoreTableJson(cases[0].json);
    // The loop ended on another owner's tag, so the first case was stored again; here the values
    // are checked and not only the count.
    attrRuleRec r;
    decodeTable(table.get(), &r);
    ASSERT_EQ(r.criteria.size(), 1u);
    EXPECT_EQ(r.criteria[0].item, 4);
    EXPECT_EQ(r.criteria[0].arg.GetUTF8String(), "a");

    // Cleared: nothing to read, status -1, answer 0.
    EXPECT_EQ(clearTable(table.get()), 0);
    EXPECT_EQ(StoredTableJson(), "");
    attrRuleRec after;
    EXPECT_EQ(decodeTable(table.get(), &after), 0);
    EXPECT_EQ(after.status, -1);
    // A null table is an error and answers 1, whereas a table that merely has no record answers 0
    // and shows it by the status.
    EXPECT_EQ(clearTable(nullptr), 1);
    EXPECT_EQ(decodeTable(nullptr, &after), 1);
}

TEST_F(AttributeRecordsHost, FrameRecordsOfMissingItemsAndEmptyLists)
{
    const UID frame = TextFrame(u"x");
    attrRuleRec r;
    // Set to 0 so that the -1 for a frame without a record has to come from the decoder.
    r.status = 0;
    EXPECT_EQ(decodeFrame(doc.db, frame, &r), 0);   // no wzkP
    EXPECT_EQ(r.status, -1);
    // No item in this document has this UID. Reading and writing both answer 1, unlike a frame
    // that exists without a record, which answers 0.
    EXPECT_EQ(decodeFrame(doc.db, UID(999999), &r), 1);
    EXPECT_EQ(encodeFrame(doc.db, UID(999999), &r), 1);
    EXPECT_EQ(encodeFrame(nullptr, frame, &r), 1);

    // An empty record is still stored, with two empty lists. It reads back with status 0, so it
    // can be told from a frame that has no record at all.
    attrRuleRec empty;
    ASSERT_EQ(encodeFrame(doc.db, frame, &empty), 0);
    Ptr blob = nullptr;
    tagDataRec info;
    manager->GetFrameActionBlob(doc.db, frame, info, &blob);
    EXPECT_EQ(TakeBlock(blob),
              "{\"version\":1,\"actionFrameAttrRec\":{\"actionFrameCritList\":[],\"actionFrameActionList\":[]}}");
    // Starts with an entry in each list, so the empty result shows that decoding replaces the
    // lists and does not add to them.
    attrRuleRec read = Record({Entry(1)}, {Entry(1)});
    EXPECT_EQ(decodeFrame(doc.db, frame, &read), 0);
    EXPECT_EQ(read.status, 0);
    EXPECT_TRUE(read.criteria.empty() && read.actions.empty());
}

// ---- Action frames ---------------------------------------------------------------------

TEST_F(AttributeRecordsHost, ActionFramesOmitThePagesWhoseCriteriaHold)
{
    for (int i = 0; i < 6; ++i)
        host::AddPage(doc);
    ASSERT_EQ(host::PageCount(doc), 7);
    // One row for each page: the frame's text, its single criterion and action, and whether its
    // page must be marked.
    struct Case {
        const char* name;
        std::u16string text;
        int32 criterion;
        const char* arg;
        int32 action;
        bool omitted;
    };
    // Criterion 1 holds for the text of a blank and a line break, but not where each range has a
    // letter, nor for an empty story. Criterion 3 holds although only the second of two ranges is
    // blank. Criterion 2 looks for the argument with case, so "World" is found and "world" is not.
    // Criterion 0 does not hold, and action 2 leaves the page alone even though its criterion is
    // met.
    const Case cases[] = {
        {"blank and a line break", u" \r", 1, "", 1, true},
        {"a character in every range", u" x\rb", 1, "", 1, false},
        {"one blank range of two", u"abc\r \r", 3, "", 1, true},
        {"contains", u"Hello World", 2, "World", 1, true},
        {"does not contain", u"Hello World", 2, "world", 1, false},
        {"never", u"", 0, "", 1, false},
        {"other action", u" ", 1, "", 2, false},
        {"no range at all", u"", 1, "", 1, false},
    };
    host::AddPage(doc);
    JobPages(8);
    std::vector<UID> frames;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Case i gets page i to itself, so the mark on that page is the outcome of that case and
        // of no other.
        const UID f = TextFrame(cases[i].text, int32(i));
        SetAction(f, {Entry(cases[i].criterion, cases[i].arg)}, cases[i].action);
        frames.push_back(f);
    }
    EXPECT_EQ(CollectAndRun(frames), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Omitted(int32(i)), cases[i].omitted ? 1 : 0) << cases[i].name;
    // Everything was emptied: a second run acts on nothing.
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(storyList(), 0);
    // A fresh page list has no marks. Page 0 still carries a frame whose criterion holds, so if it
    // stays unmarked the run acted only on kept frames and did not search the document.
    JobPages(7);
    InterfacePtr<IDocument> document(host::QueryDocument(doc));
    EXPECT_EQ(run(document), 0);
    EXPECT_EQ(Omitted(0), 0);
}

TEST_F(AttributeRecordsHost, OneVotePerPageAndFramesWithoutRecordsAreLeftOut)
{
    host::AddPage(doc);
    JobPages(2);
    // Both frames are on page 0, and only this one meets its criterion. It is collected after the
    // filled one, and the page must still be marked: a frame that does not hold does not speak
    // against the others.
    const UID empty = TextFrame(u" ", 0, 36);
    const UID filled = TextFrame(u"text", 0, 200);
    const UID plain = TextFrame(u" ", 1, 36);   // no record
    SetAction(empty, {Entry(1)}, 1);
    SetAction(filled, {Entry(1)}, 1);
    int32 count = 0;
    // The frame is blank but has no record, so it is not counted and its page stays in, whatever
    // its text.
    EXPECT_EQ(collect(Model(plain), 1, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CollectAndRun({filled, empty, plain}), 0);
    EXPECT_EQ(Omitted(0), 1);
    EXPECT_EQ(Omitted(1), 0);

    // The count adds, and counting without keep lists nothing.
    count = 5;
    // With 0 as the second argument the frames are counted but not listed: 5 becomes 6, the story
    // list stays empty and the keep that follows has nothing to put aside.
    EXPECT_EQ(collect(Model(empty), 0, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(storyList(), 0);
    keep();
    EXPECT_EQ(kept(), 0);
}

// A document that closes with frames kept (no text pass ran them) takes them
// with it: the next document's run reaches and marks its own page.
TEST_F(AttributeRecordsHost, AClosedDocumentTakesItsKeptFramesWithIt)
{
    // This page list is not rebuilt after the document closes, so its entry 0 serves for page 0 of
    // the second document as well.
    JobPages(1);
    // Its text does not meet the criterion, so a mark on the page at the end can only come from
    // the second document's frame.
    const UID first = TextFrame(u"text");
    SetAction(first, {Entry(1)}, 1);
    int32 count = 0;
    ASSERT_EQ(collect(Model(first), 1, &count), 0);
    keep();
    ASSERT_EQ(kept(), 1);
    // Released first, because the pointer belongs to the document about to close.
    table.reset();
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    // No run has taken place, so it is the closing itself that must have emptied the list.
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(storyList(), 0);

    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID second = TextFrame(u" ");
    SetAction(second, {Entry(1)}, 1);
    EXPECT_EQ(CollectAndRun({second}), 0);
    EXPECT_EQ(Omitted(0), 1);
}

TEST_F(AttributeRecordsHost, AFramePastTheJobsPagesStopsTheMarkingAndEmptiesTheLists)
{
    host::AddPage(doc);
    // The document has two pages but the job lists one, so the frame on page index 1 has no entry
    // to mark.
    JobPages(1);   // the job knows page 0 only
    const UID onSecond = TextFrame(u" ", 1);
    SetAction(onSecond, {Entry(1)}, 1);
    // The run answers 1 here instead of 0. The kept list must be empty even so, or the next run
    // would meet the same frame again.
    EXPECT_EQ(CollectAndRun({onSecond}), 1);
    EXPECT_EQ(kept(), 0);
}

}  // namespace
