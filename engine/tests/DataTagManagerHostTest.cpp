// The data-tag manager of the main plug-in, reached through the host's
// session with the model plug-in loaded: whole tags found, reported, applied
// and removed in text (a table of cases), runs holding inline or anchored
// items never part of a tag, tags of another mode or owner left alone, tag
// ids that stay apart from tags of an earlier session, frame items in the
// right product mode's store, table tags, the two visitor runs as one undo
// step each, the text-link functions, and tags through save, reopen and
// tagged-text export and import.
#include "tests/support/EngineHostFixture.h"

#include <memory>

#include "common/ModelInterfaces.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "tests/support/Blocks.h"
#include "tests/support/CommandWatch.h"

namespace {

using namespace engine_host_test;

using ModeFn = int16 (*)();
using SetModeFn = int16 (*)(int16, int16);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using TextLinkAtFn = int16 (*)(ITextModel*, int32, int32, dbLinkRec*, int32*, int32*, int16);
using TextLinkFn = int16 (*)(ITextModel*, int32, int32, dbLinkRec*, int32*, int32*);

// Digits stand at positions 0 to 9 and letters at 10 to 19, so a position in a case can be checked
// by eye: 12 is C. The closing character is at 20, which makes 21 the length of the whole story.
constexpr const char16_t* kText = u"0123456789ABCDEFGHIJ";   // 20 characters and the closing one

using test_support::NewBlock;
using test_support::TakeBlock;

// The tags of a keyed blob (uint32 total, uint32 version, then uint32 length,
// uint32 tag, data), as text: "WZKp WZKq".
std::string BlobTags(const std::string& blob)
{
    // An item starts with eight bytes of length and tag, so the walk begins behind the eight-byte
    // header and stops when no full item header is left. Text shorter than 16 bytes gives an empty
    // result.
    std::string tags;
    for (size_t at = 8; at + 8 <= blob.size();) {
        // The length is read high byte first. The cast to uint8 comes before the widening because
        // a plain char may be signed, and a byte such as 0x90 would then fill the upper bits with
        // ones.
        const uint32 length = uint32(uint8(blob[at])) << 24 | uint32(uint8(blob[at + 1])) << 16 |
                              uint32(uint8(blob[at + 2])) << 8 | uint32(uint8(blob[at + 3]));
        tags += (tags.empty() ? "" : " ") + blob.substr(at + 4, 4);
        // The length counts the data alone, so the eight bytes of the item header are added. An
        // item at 8 with 4 bytes of data puts the next one at 20.
        at += 8 + length;
    }
    return tags;
}

// Shared ground for the tests below: a running engine, the session's tag manager, and a new
// document with one text frame holding kText. The helpers work on that frame's story unless
// another story is named. Searches go through Find, which also checks what the manager does to its
// in/out arguments.
class DataTagManagerHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        // A failed command leaves the error set for whoever runs the next
        // sequence, and earlier tests fail commands on purpose.
        ErrorUtils::PMResetGlobalErrorCode();
        // A failed assertion in StartEngine leaves that function but not SetUp. The test body is
        // still skipped, since GoogleTest does not run it after a fatal failure during set-up.
        StartEngine();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        db = doc.db;
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 400, 200), kText);
        story = host::StoryOfFrame(UIDRef(db, frame));
        ASSERT_NE(story, kInvalidUID);
    }
    void TearDown() override
    {
        // The manager belongs to the engine's session, so the reference is given up before the
        // documents are closed and the base class takes the host down.
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // Kept apart from SetUp because one test stops the host and starts it again. The function
    // pointers and the manager come from the running host, so they are fetched anew on each start.
    void StartEngine()
    {
        Start({"slugtags.so"});
        ASSERT_EQ(host.PlugIns().size(), 2u) << "slugtags.so is needed";
        // A mangled name spells out the parameter types, and the alias in the template argument
        // has to agree with it: the two closing letters s in SetProductModess are the two int16 of
        // SetModeFn. The return type is not part of such a name, so a change there still finds the
        // symbol and has to be followed by hand.
        mode = Engine<ModeFn>("_Z21GetCurrentProductModev");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        linkAt = Engine<TextLinkAtFn>("_Z13GetTextLinkAtP10ITextModeliiP9dbLinkRecPiS3_s");
        linkAfter = Engine<TextLinkFn>("_Z16GetTextLinkAfterP10ITextModeliiP9dbLinkRecPiS3_");
        linkBefore = Engine<TextLinkFn>("_Z17GetTextLinkBeforeP10ITextModeliiP9dbLinkRecPiS3_");
        ASSERT_TRUE(mode && setMode && encode && linkAt && linkAfter && linkBefore);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        // The cast is unchecked: the interface ID and the type named here have to belong together.
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager) << "the session has no data-tag manager";
    }

    void Mode(int16 m) { setMode(m, 1); }
    // The owner text follows the product mode at the moment of the call, so a test that switches
    // modes fills the record after the switch. Tag does this by itself, as it builds a new record
    // for every call.
    void Info(tagDataRec& info)
    {
        info[0] = PMString(mode() == kModelModeCorvane ? "Corvane" : "Tarifex");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    // A default argument cannot name the member story, so kInvalidUID stands in for it. The model
    // is looked up in the current db on each call, which keeps the helper usable after a document
    // has been reopened.
    InterfacePtr<ITextModel> Model(UID s = kInvalidUID)
    {
        return InterfacePtr<ITextModel>(db, s == kInvalidUID ? story : s, IID_ITEXTMODEL);
    }

    // The new block passes to the manager, which disposes of it even when applying fails; callers
    // have nothing to free. The answer is the manager's own status, 0 for success.
    int16 Tag(int32 start, int32 length, const std::string& blob, UID s = kInvalidUID)
    {
        tagDataRec info;
        Info(info);
        return manager->ApplyDataTag(Model(s), info, NewBlock(blob), start, length);
    }
    // A tag written by someone else: any class, owner and id, over exactly
    // the range given (the closing character too when the range reaches it).
    void RawTag(int32 start, int32 length, const std::string& blob, uint32 id, const char* owner = "Corvane",
                ClassID cls = kVXCVDataTagTextAttrBoss)
    {
        // The attribute is built and applied directly, going round the manager: tags already in
        // the range are not cleared first, and the closing character is not left out. That gives
        // the searches input which ApplyDataTag would not write.
        InterfacePtr<IVXCVDataTagTextAttr> tag(static_cast<IVXCVDataTagTextAttr*>(
            CreateObject(cls, IID_IVXCVDATATAGTEXTATTR)));
        ASSERT_TRUE(tag);
        tag->SetOwnerName(PMString(owner));
        tag->SetSecondText(PMString("Highlight"));
        tag->SetTagId(&id);
        tag->SetBlob(NewBlock(blob));
        AttributeBossList list;
        list.ApplyAttribute(tag);
        InterfacePtr<ICommand> apply(TextAttrUtils::BuildApplyTextAttrCmd(UIDRef(db, story), start, length, list));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
    }
    // Changes the point size of a part of the text. Its use is to put run boundaries inside a tag,
    // so that the searches have to join runs of one tag again.
    void Format(int32 start, int32 length, UID s = kInvalidUID)
    {
        InterfacePtr<ITextAttrRealNumber> size(
            CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
        size->SetRealNumber(9);
        AttributeBossList list;
        list.ApplyAttribute(size);
        InterfacePtr<ICommand> apply(
            TextAttrUtils::BuildApplyTextAttrCmd(UIDRef(db, s == kInvalidUID ? story : s), start, length, list));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
    }

    // The order matters: kAt, kNext and kPrev repeat these values as plain numbers, and the case
    // table's numbers are cast back to this type.
    enum Op { At, Next, Prev };
    // The defaults describe a search that found nothing. The blob text has to be what TakeBlock
    // gives when no block came back, since such a search is compared with Found{} as a whole.
    struct Found {
        int32 start = -1, length = -1;
        std::string blob = "<none>";
        std::string owner;
        bool operator==(const Found&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Found& f)
        {
            return o << "{" << f.start << ", " << f.length << ", \"" << f.blob << "\", " << f.owner << "}";
        }
    };
    // Runs one search and checks the rules common to the three kinds: the status is 0 with or
    // without a hit, a hit overwrites the in/out range and the info texts, and a miss leaves both
    // as they were. Callers compare only the range, blob and owner returned.
    Found Find(Op op, int32 start, int32 length, UID s = kInvalidUID)
    {
        tagDataRec info;
        Info(info);
        // A marker in place of the owner shows on a hit that the manager wrote the tag's owner,
        // and on a miss that it left the record alone.
        info[0] = PMString("unchanged");
        Ptr blob = reinterpret_cast<Ptr>(1);   // set null first
        // Zero rather than -1, so the -1 of a miss must have been written by the manager.
        int32 startOut = 0, lengthOut = 0;
        int32 inStart = start, inLength = length;
        InterfacePtr<ITextModel> model = Model(s);
        int16 answer = 0;
        switch (op) {
        case At: answer = manager->GetDataTagAt(model, info, &inStart, &inLength, &blob, &startOut, &lengthOut); break;
        case Next: answer = manager->GetNextDataTag(model, info, &inStart, &inLength, &blob, &startOut, &lengthOut); break;
        case Prev: answer = manager->GetPrevDataTag(model, info, &inStart, &inLength, &blob, &startOut, &lengthOut); break;
        }
        EXPECT_EQ(answer, 0);
        Found f;
        f.start = startOut;
        f.length = lengthOut;
        f.blob = TakeBlock(blob);
        // A miss is told by the start alone, as the answer is 0 in both cases. The owner is copied
        // on a hit only and stays empty otherwise, which matches Found{}.
        if (startOut >= 0) {
            // The in/out arguments get the range too; the info the tag's texts.
            EXPECT_EQ(inStart, startOut);
            EXPECT_EQ(inLength, lengthOut);
            f.owner = info[0].GetUTF8String();
            EXPECT_EQ(info[1].GetUTF8String(), "Highlight");
        } else {
            EXPECT_EQ(inStart, start);
            EXPECT_EQ(inLength, length);
            EXPECT_EQ(info[0].GetUTF8String(), "unchanged");
        }
        return f;
    }
    // The default owner suits tests that do not switch modes, as these run in Corvane mode.
    static Found Tagged(int32 start, int32 length, const char* blob, const char* owner = "Corvane")
    {
        return Found{start, length, blob, owner};
    }

    // Undo steps are kept by database, so the name and the undo both refer to the document that db
    // currently points to.
    PMString UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(db); }
    bool Undo() { return CmdUtils::GetCommandProcessor()->Undo(db) == kSuccess; }
    IDFile FileIn(const char* name) const { return IDFile((root / name).string()); }

    UIDRef doc;
    // Copied from doc and not updated with it: a test that reopens the document has to assign it
    // again. The frame and story UIDs below stay usable, since they are the same in the saved
    // document.
    IDataBase* db = nullptr;
    UID frame = kInvalidUID;
    UID story = kInvalidUID;
    InterfacePtr<IVXCVDataTagManager> manager;
    ModeFn mode = nullptr;
    SetModeFn setMode = nullptr;
    EncodeFn encode = nullptr;
    TextLinkAtFn linkAt = nullptr;
    TextLinkFn linkAfter = nullptr;
    TextLinkFn linkBefore = nullptr;
};

// ---- Tags in text -------------------------------------------------------------

struct Step {
    // Apply and ApplyInTarifex go through the manager. The two Foreign kinds use RawTag with the
    // Corvane class, and ForeignTarifexOwner puts the other mode's owner on that class. Formatting
    // adds no tag.
    enum Kind { Apply, ApplyInTarifex, Foreign, ForeignTarifexOwner, Formatting } kind;
    int32 start, length;
    // Null is for Formatting alone; the other kinds turn it into a std::string, which must not be
    // built from a null pointer.
    const char* blob;
};
struct Query {
    // The table writes the modes as numbers: 0 is Corvane and 1 is Tarifex. The mode also settles
    // which owner a hit is expected to have.
    int16 productMode;
    int op;   // DataTagManagerHost::Op
    int32 start, length;
    int32 foundStart, foundLength;   // -1: nothing
    // A null blob is what marks a query as finding nothing. The two -1 beside it are for the
    // reader and are not looked at then.
    const char* blob;
};
struct TextCase {
    // Becomes part of the GoogleTest name, so it has to be unique in the table and made of letters
    // and digits.
    const char* name;
    std::vector<Step> steps;
    std::vector<Query> queries;
};

// GoogleTest finds this through the namespace of TextCase and prints the case name in failure
// messages, where it would otherwise dump the bytes of the structure.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Repeated here because Op is a protected member of the fixture and cannot be named from the table
// at namespace scope.
constexpr int kAt = 0, kNext = 1, kPrev = 2;

// In the first case "old" covers 0 to 9 and "new" is put on 5 to 14; "old" goes as a whole, so
// position 4 holds nothing. A Next search of length 0 at 2 reports the tag starting there, while
// length 1 moves on to the tag at 8. A Prev search at 8 passes over the tag starting at 8 and
// gives the one at 2. A raw tag on 15 to 20 includes the closing character and is reported with
// length 5.
const TextCase kTextCases[] = {
    {"OverlappingTheSecondHalfRemovesTheWholeTag",
     {{Step::Apply, 0, 10, "old"}, {Step::Apply, 5, 10, "new"}},
     {{0, kAt, 0, 0, -1, -1, nullptr}, {0, kAt, 4, 0, -1, -1, nullptr}, {0, kAt, 5, 0, 5, 10, "new"},
      {0, kAt, 14, 0, 5, 10, "new"}, {0, kAt, 15, 0, -1, -1, nullptr}}},
    {"ATagToTheEndOfTheStoryIsReportedOneShorter",
     {{Step::Foreign, 15, 6, "end"}},
     {{0, kAt, 15, 0, 15, 5, "end"}, {0, kAt, 19, 0, 15, 5, "end"}, {0, kNext, 0, 0, 15, 5, "end"},
      {0, kPrev, 20, 0, 15, 5, "end"}}},
    {"TheFinalCharacterWithLengthZeroHoldsNoTag",
     {{Step::Foreign, 0, 21, "all"}},
     {{0, kAt, 20, 0, -1, -1, nullptr}, {0, kAt, 19, 0, 0, 20, "all"}, {0, kAt, 0, 0, 0, 20, "all"}}},
    {"NextAndPrevious",
     {{Step::Apply, 2, 3, "A"}, {Step::Apply, 8, 3, "B"}},
     {{0, kNext, 2, 0, 2, 3, "A"}, {0, kNext, 3, 0, 8, 3, "B"}, {0, kNext, 2, 1, 8, 3, "B"},
      {0, kNext, 0, 0, 2, 3, "A"}, {0, kNext, 6, 0, 8, 3, "B"}, {0, kNext, 9, 0, -1, -1, nullptr},
      {0, kPrev, 9, 0, 2, 3, "A"}, {0, kPrev, 8, 0, 2, 3, "A"}, {0, kPrev, 6, 0, 2, 3, "A"},
      {0, kPrev, 15, 0, 8, 3, "B"}, {0, kPrev, 3, 0, -1, -1, nullptr}, {0, kPrev, 1, 0, -1, -1, nullptr}}},
    {"AFormattingChangeInsideOneTagKeepsOneTag",
     {{Step::Apply, 2, 8, "A"}, {Step::Formatting, 5, 2, nullptr}},
     {{0, kAt, 6, 0, 2, 8, "A"}, {0, kAt, 9, 0, 2, 8, "A"}, {0, kNext, 0, 0, 2, 8, "A"},
      {0, kNext, 2, 1, -1, -1, nullptr}}},
    {"NeighboursWithTheSameDataAreTwoTags",
     {{Step::Apply, 2, 4, "A"}, {Step::Apply, 6, 4, "A"}},
     {{0, kAt, 2, 0, 2, 4, "A"}, {0, kAt, 6, 0, 6, 4, "A"}, {0, kNext, 3, 0, 6, 4, "A"},
      {0, kPrev, 7, 0, 2, 4, "A"}}},
    {"ATarifexTagIsNotFoundInCorvaneMode",
     {{Step::ApplyInTarifex, 2, 4, "T"}},
     {{0, kAt, 3, 0, -1, -1, nullptr}, {0, kNext, 0, 0, -1, -1, nullptr}, {0, kPrev, 19, 0, -1, -1, nullptr},
      {1, kAt, 3, 0, 2, 4, "T"}}},
    {"AnotherOwnersTagOfTheModesClassIsInvisible",
     {{Step::ForeignTarifexOwner, 2, 4, "X"}},
     {{0, kAt, 2, 0, -1, -1, nullptr}, {0, kNext, 0, 0, -1, -1, nullptr}, {1, kAt, 2, 0, -1, -1, nullptr}}},
    {"TheWindowIsSearchedRunByRun",
     {{Step::Apply, 3, 3, "W"}},
     {{0, kAt, 0, 5, 3, 3, "W"}, {0, kAt, 0, 3, -1, -1, nullptr}, {0, kAt, 0, 0, -1, -1, nullptr},
      {0, kAt, 4, 0, 3, 3, "W"}, {0, kAt, 5, 10, 3, 3, "W"}}},
};

// Joins the fixture with the table: every case gets its own engine start and document, so tags of
// one case cannot reach the next.
class DataTagText : public DataTagManagerHost, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DataTagText, FindsWholeTags)
{
    const TextCase& c = GetParam();
    // Counted up for each raw tag, because tag runs that meet are told apart by their id.
    uint32 foreignId = 0x70000000;
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Apply: ASSERT_EQ(Tag(s.start, s.length, s.blob), 0); break;
        case Step::ApplyInTarifex:
            // Tag takes the owner from the mode in force, so the switch has to come before it. The
            // mode is set back for the steps that follow.
            Mode(kModelModeTarifex);
            ASSERT_EQ(Tag(s.start, s.length, s.blob), 0);
            Mode(kModelModeCorvane);
            break;
        case Step::Foreign: RawTag(s.start, s.length, s.blob, ++foreignId); break;
        case Step::ForeignTarifexOwner: RawTag(s.start, s.length, s.blob, ++foreignId, "Tarifex"); break;
        case Step::Formatting: Format(s.start, s.length); break;
        }
    }
    // Tagging must leave the characters alone; the positions in the queries count on it. The text
    // read back is without the closing character.
    ASSERT_EQ(host::StoryText(UIDRef(db, story)), kText);
    for (const Query& q : c.queries) {
        SCOPED_TRACE(::testing::Message() << "mode " << q.productMode << " op " << q.op << " at " << q.start
                                          << " length " << q.length);
        // Set for each query, as one case can ask the same position in both modes.
        Mode(q.productMode);
        const Found expected = q.blob ? Tagged(q.foundStart, q.foundLength, q.blob,
                                               q.productMode == kModelModeCorvane ? "Corvane" : "Tarifex")
                                      : Found{};
        EXPECT_EQ(Find(Op(q.op), q.start, q.length), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataTagText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(DataTagManagerHost, RemovingTakesWholeTagsAndWritesTheRangeBack)
{
    ASSERT_EQ(Tag(2, 3, "A"), 0);
    ASSERT_EQ(Tag(8, 3, "B"), 0);
    ASSERT_EQ(Tag(14, 3, "C"), 0);
    tagDataRec info;
    Info(info);

    // Length 0: the tag at the position, whole.
    int32 start = 3, length = 0;
    // Position 3 lies inside A, which covers 2 to 4. The whole tag is removed and its range, 2 and
    // 3, is written over the arguments.
    EXPECT_EQ(manager->RemoveDataTag(Model(), info, &start, &length), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Find(At, 2, 0), Found{});
    EXPECT_EQ(Find(At, 8, 0), Tagged(8, 3, "B"));

    // Nothing at the position: nothing to do.
    start = 0, length = 0;
    EXPECT_EQ(manager->RemoveDataTag(Model(), info, &start, &length), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);

    // A range reaching into two tags removes both whole.
    start = 10, length = 5;
    // The range covers 10 to 14: it meets B in its last character, 10, and C in its first, 14.
    // Both tags go as a whole, yet the arguments keep 10 and 5; the range is written back only in
    // the case of length 0.
    EXPECT_EQ(manager->RemoveDataTag(Model(), info, &start, &length), 0);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(length, 5);
    // A search from the start of the story finds nothing, which covers the remains of B and C as
    // well as A.
    EXPECT_EQ(Find(Next, 0, 0), Found{});
    EXPECT_EQ(AlertLog::Records().size(), 0u);
}

TEST_F(DataTagManagerHost, ApplyingLeavesTheClosingCharacterAndNeedsABlob)
{
    tagDataRec info;
    Info(info);
    // The range of 21 takes in the closing character, which the manager leaves out; the tag ends
    // up 20 long.
    EXPECT_EQ(manager->ApplyDataTag(Model(), info, NewBlock("whole"), 0, 21), 0);
    // The last run has to be the closing character on its own. If it had been tagged, it would
    // carry an attribute or be part of a longer run.
    const TextRun& last = Model()->GetRun(Model()->GetRunCount() - 1);
    EXPECT_EQ(last.length, 1);
    EXPECT_TRUE(last.attributes.empty()) << "the closing character is not tagged";
    EXPECT_EQ(Find(At, 0, 0), Tagged(0, 20, "whole"));

    // Without a blob the range is only cleared.
    EXPECT_EQ(manager->ApplyDataTag(Model(), info, nullptr, 5, 1), 0);
    EXPECT_EQ(Find(Next, 0, 0), Found{});
}

// Merging a tag replaces its text, and with it an item standing in it: a run
// that holds an inline or anchored item is never part of a tag, and a tag
// whose runs meet one ends there.
TEST_F(DataTagManagerHost, ARunHoldingAnInlineOrAnchoredItemIsNoTag)
{
    for (const bool anchored : {false, true}) {
        SCOPED_TRACE(anchored ? "anchored" : "inline");
        // A new frame in each round keeps the tags and the item of the first round out of the
        // second.
        const UID holder = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 400, 500), kText);
        const UID s = host::StoryOfFrame(UIDRef(db, holder));
        InterfacePtr<ICommand> insert(
            OwnedItemUtils::BuildNewOwnedFrameCmd(UIDRef(db, s), 10, PMRect(0, 0, 20, 10), anchored, 0, WideString()));
        ASSERT_EQ(CmdUtils::ProcessCommand(insert), kSuccess);
        // The item takes up one character of the story, at 10, so the letters move along by one: A
        // is now at 11.
        ASSERT_EQ(host::StoryText(UIDRef(db, s)), u"0123456789\uFFFCABCDEFGHIJ");
        ASSERT_EQ(Tag(2, 3, "before", s), 0);
        ASSERT_EQ(Tag(8, 5, "item", s), 0);   // 89, the item, AB: one run
        ASSERT_EQ(Tag(13, 2, "after", s), 0);
        EXPECT_EQ(Find(At, 2, 0, s), Tagged(2, 3, "before"));
        // The item hides the whole run from 8 to 12, including the characters beside it. The
        // searches from 5 and from 12 below pass over it to the next tag on either side.
        EXPECT_EQ(Find(At, 8, 0, s), Found{});
        EXPECT_EQ(Find(At, 11, 0, s), Found{});
        EXPECT_EQ(Find(Next, 5, 0, s), Tagged(13, 2, "after"));
        EXPECT_EQ(Find(Prev, 12, 0, s), Tagged(2, 3, "before"));

        // Split into three runs of one tag id, the item's run between.
        Format(10, 1, s);
        EXPECT_EQ(Find(At, 9, 0, s), Tagged(8, 2, "item"));
        EXPECT_EQ(Find(At, 10, 0, s), Found{});
        EXPECT_EQ(Find(At, 11, 0, s), Tagged(11, 2, "item"));
    }
}

TEST_F(DataTagManagerHost, AFailedRemovalIsAnsweredWithItsAlert)
{
    ASSERT_EQ(Tag(2, 3, "A"), 0);
    ASSERT_EQ(Tag(8, 3, "B"), 0);
    // Every character-attribute command is stopped, so that removing tags fails.
    auto stop = std::make_unique<test_support::CommandWatch>([](ICommand* c) {
        // Other commands pass, so the failure comes from the attribute changes alone.
        return hostsdk::GetClass(c) == kApplyTextAttrCmdBoss ? ICommandInterceptor::kCmdStopped
                                                             : ICommandInterceptor::kCmdNotHandled;
    });
    // Without the interceptor the commands would succeed, and the checks below would not be about
    // a failure.
    ASSERT_TRUE(stop->Installed());

    tagDataRec info;
    Info(info);
    // Counted before NewBlock makes the blob inside the next call, so an equal count afterwards
    // means that this block was freed.
    const long blocks = macmem::LiveBlocks();
    // The range meets A and B, which have to be removed before the new tag is written. That
    // removal fails, so "new" is not applied.
    EXPECT_EQ(manager->ApplyDataTag(Model(), info, NewBlock("new"), 0, 20), kCancel);
    EXPECT_EQ(macmem::LiveBlocks(), blocks) << "the blob is disposed of on the failure too";
    int32 start = 9, length = 0;
    EXPECT_EQ(manager->RemoveDataTag(Model(), info, &start, &length), kCancel);
    // A failed removal does not write the range of B back.
    EXPECT_EQ(start, 9);
    // Taken out before the searches below, so that they and the tear-down run with commands
    // working again.
    stop.reset();

    // Two failed calls, one alert each.
    ASSERT_EQ(AlertLog::Records().size(), 2u);
    // The first check ties the alert to its string key, the second to the wording; a key without a
    // translation would pass the first alone.
    EXPECT_EQ(AlertLog::Records()[0].text, Translated("0x1B9B00kVXCVErrorRemoveSequenceFailed"));
    EXPECT_EQ(AlertLog::Records()[0].text, "The data tags could not be removed.");
    // Both tags are still whole: a failed removal leaves nothing half done.
    EXPECT_EQ(Find(At, 2, 0), Tagged(2, 3, "A"));
    EXPECT_EQ(Find(At, 8, 0), Tagged(8, 3, "B"));
}

// Tick counts start again in every session, so a new tag could take the id
// of a tag written before; it then joined that tag.
TEST_F(DataTagManagerHost, ATagNeverJoinsANeighbourFromAnotherSession)
{
    ASSERT_EQ(Tag(0, 5, "same"), 0);
    ASSERT_EQ(host::SaveDocumentAs(doc, FileIn("doc.json")), kSuccess);
    // The order follows TearDown: the reference into the session goes first, then the documents,
    // then the host. StartEngine fetches a new manager and new function pointers.
    manager.reset();
    host::CloseAllDocuments();
    host.Stop();
    StartEngine();
    ASSERT_EQ(host::OpenDocument(FileIn("doc.json"), &doc), kSuccess);
    db = doc.db;

    // The new tag begins where the old one ends and has the same texts and blob, so the id is all
    // that can keep the two apart.
    ASSERT_EQ(Tag(5, 5, "same"), 0);
    EXPECT_EQ(Find(At, 0, 0), Tagged(0, 5, "same"));
    EXPECT_EQ(Find(At, 5, 0), Tagged(5, 5, "same"));

    // A tag carrying the id that the next tag would be given.
    const TextRun& run = Model()->GetRun(Model()->GetRunIndexAt(5));
    // Reads the id given to the latest tag from the attribute stored in its run. The call to at()
    // throws if the run carries no attribute, where an index would read past the end.
    InterfacePtr<IVXCVDataTagTextAttr> last(
        static_cast<IVXCVDataTagTextAttr*>(hostsdk::CreateAttribute(run.attributes.at(0), IID_IVXCVDATATAGTEXTATTR)));
    ASSERT_TRUE(last);
    // This tag takes the next id in advance and ends at 15, where the manager's next tag begins
    // with the same blob. If the manager used that id, the two would be read as one tag from 10 to
    // 17.
    RawTag(10, 5, "next", *last->GetTagId() + 1);
    ASSERT_EQ(Tag(15, 3, "next"), 0);
    EXPECT_EQ(Find(At, 10, 0), Tagged(10, 5, "next"));
    EXPECT_EQ(Find(At, 15, 0), Tagged(15, 3, "next"));
}

// ---- Frame items ----------------------------------------------------------------

class DataTagFrames : public DataTagManagerHost, public ::testing::WithParamInterface<int16> {
protected:
    std::string StoredTags(int16 m)
    {
        // A frame has one store for each mode, reached through different interface IDs, so both
        // can be read whatever mode is set. An empty answer means a store without items, as
        // opposed to a frame without the interface.
        InterfacePtr<IVXCVFrameTagData> data(db, frame, FrameTagDataIID(m));
        return data ? BlobTags(TakeBlock(data->CopyBlob())) : "<no tag data>";
    }
};

TEST_P(DataTagFrames, LinkAndChartItemsGoToTheModesStoreActionItemsToCorvanes)
{
    const int16 m = GetParam();
    const int16 other = m == kModelModeCorvane ? kModelModeTarifex : kModelModeCorvane;
    Mode(m);
    tagDataRec info;
    Info(info);
    const std::string chart(268, '\x5c');
    // The current mode decides the store for the link and chart items; the action item goes to
    // Corvane's in either mode. With Tarifex set, its own store ends up with two items and
    // Corvane's with one.
    EXPECT_EQ(manager->SetFrameLinkBlob(db, frame, info, NewBlock("link")), 0);
    EXPECT_EQ(manager->SetFrameHeronBlob(db, frame, info, NewBlock(chart)), 0);
    EXPECT_EQ(manager->SetFrameActionBlob(db, frame, info, NewBlock("{\"actions\":[]}")), 0);
    EXPECT_EQ(StoredTags(m), m == kModelModeCorvane ? "WZKp WZKq wzkP" : "WZKp WZKq");
    EXPECT_EQ(StoredTags(other), m == kModelModeCorvane ? "" : "wzkP");

    Ptr blob = nullptr;
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "link");
    EXPECT_EQ(manager->GetFrameHeronBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), chart);
    EXPECT_EQ(manager->GetFrameActionBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "{\"actions\":[]}");

    // The other mode sees the action item only.
    Mode(other);
    // An absent link or chart item is answered with 1 and a null blob. The action item is found
    // from both modes, because they share its store.
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 1);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(manager->GetFrameHeronBlob(db, frame, info, &blob), 1);
    EXPECT_EQ(manager->GetFrameActionBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "{\"actions\":[]}");
    // Clearing works on the current mode's store, so the mode that wrote the items has to be back
    // first.
    Mode(m);

    EXPECT_EQ(manager->ClearFrameLinkBlob(db, frame, info), 0);
    EXPECT_EQ(manager->ClearFrameHeronBlob(db, frame, info), 0);
    EXPECT_EQ(manager->ClearFrameActionBlob(db, frame, info), 0);
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 1);
    EXPECT_EQ(manager->GetFrameHeronBlob(db, frame, info, &blob), 1);
    // A pointer that is not null beforehand shows that the call itself wrote the null.
    blob = reinterpret_cast<Ptr>(1);
    EXPECT_EQ(manager->GetFrameActionBlob(db, frame, info, &blob), 0) << "no action item still answers 0";
    EXPECT_EQ(blob, nullptr);

    // The reserved operations.
    blob = reinterpret_cast<Ptr>(1);
    EXPECT_EQ(manager->Reserved1(db, frame, info, &blob), 1);
    EXPECT_EQ(blob, nullptr);
    // These three are called through member pointers without a database or an item: they answer 1
    // and set the blob to null regardless of their other arguments.
    for (auto op : {&IVXCVDataTagManager::Reserved2, &IVXCVDataTagManager::Reserved3,
                    &IVXCVDataTagManager::Reserved4}) {
        blob = reinterpret_cast<Ptr>(1);
        EXPECT_EQ((manager.get()->*op)(nullptr, kInvalidUID, info, &blob), 1);
        EXPECT_EQ(blob, nullptr);
    }

    // A page item that is not there.
    EXPECT_EQ(manager->SetFrameLinkBlob(db, 0x7FFFFF, info, NewBlock("link")), 1);
    EXPECT_EQ(manager->GetFrameLinkBlob(db, 0x7FFFFF, info, &blob), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, DataTagFrames, ::testing::Values(kModelModeCorvane, kModelModeTarifex),
                         [](const ::testing::TestParamInfo<int16>& info) {
                             return info.param == kModelModeCorvane ? "Corvane" : "Tarifex";
                         });

// ---- Table tags ------------------------------------------------------------------

TEST_F(DataTagManagerHost, TableTagsAreAppliedReadAndCleared)
{
    const UID tableUID = host::CreateTable(UIDRef(db, frame), 2, 2);
    ASSERT_NE(tableUID, kInvalidUID);
    InterfacePtr<ITableModel> table(db, tableUID, IID_ITABLEMODEL);
    ASSERT_TRUE(table);
    tagDataRec info;
    Info(info);
    Ptr blob = reinterpret_cast<Ptr>(1);

    // Unlike a missing frame link, a missing table tag is answered with 0; the null blob is the
    // sign that there is none.
    EXPECT_EQ(manager->GetTableTag(table, info, &blob), 0) << "a table without a tag";
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(manager->ApplyTableTag(table, info, nullptr), 0);
    EXPECT_EQ(manager->GetTableTag(table, info, &blob), 0);
    EXPECT_EQ(blob, nullptr) << "applying without a blob changes nothing";

    info[3] = PMString("table text");
    EXPECT_EQ(manager->ApplyTableTag(table, info, NewBlock("table link")), 0);
    // A record of its own, left empty, so the texts checked below must have come from the table.
    tagDataRec read;
    EXPECT_EQ(manager->GetTableTag(table, read, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "table link");
    EXPECT_EQ(read[0], PMString("Corvane"));
    EXPECT_EQ(read[3], PMString("table text"));
    // With a tag present a null blob again changes nothing. ApplyDataTag on text is different:
    // there a null blob clears the range.
    EXPECT_EQ(manager->ApplyTableTag(table, info, nullptr), 0);
    EXPECT_EQ(manager->GetTableTag(table, read, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "table link");

    EXPECT_EQ(manager->ClearTableTag(table, info), 0);
    EXPECT_EQ(manager->GetTableTag(table, read, &blob), 0);
    EXPECT_EQ(blob, nullptr);

    // The attribute target: a cell takes a tag without blob.
    const UID cell = host::CellsOfTable(UIDRef(db, tableUID)).at(1);
    InterfacePtr<ITableAttributes> cellAttributes(db, cell, IID_ITABLEATTRIBUTES);
    ASSERT_TRUE(cellAttributes);
    // This call takes the attributes of a cell rather than a table, and no blob, so the attribute
    // read back holds the texts with a null blob pointer.
    EXPECT_EQ(manager->SetTableTagAttr(cellAttributes, info), 0);
    InterfacePtr<IKRLDataTagTableAttr> cellTag(static_cast<IKRLDataTagTableAttr*>(
        cellAttributes->QueryAttribute(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR)));
    ASSERT_TRUE(cellTag);
    EXPECT_EQ(cellTag->GetBlobPtr(), nullptr);
    // A null target is accepted with 0 here, while the table functions below answer 1 for null and
    // for an object that is no table.
    EXPECT_EQ(manager->SetTableTagAttr(nullptr, info), 0);

    // Objects that are no tables.
    EXPECT_EQ(manager->GetTableTag(nullptr, read, &blob), 1);
    EXPECT_EQ(manager->GetTableTag(Model(), read, &blob), 1);
    EXPECT_EQ(manager->ApplyTableTag(Model(), info, NewBlock("lost")), 1);
    EXPECT_EQ(manager->ClearTableTag(Model(), info), 1);
}

// ---- Visitor runs ----------------------------------------------------------------

class ReplacingStoryVisitor : public IStoryCallback {
public:
    int32 ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                       int16* stop) override
    {
        seenStart = *start;
        seenLength = *length;
        seenItem = UIDRef(database, uid);
        seenStop = stop;
        const UIDRef story(database, GetUID(model));
        EXPECT_EQ(host::ReplaceStoryText(story, *start, *length, u"merged"), kSuccess);
        // "merged" has six characters, so the mark goes right behind it and the new length is 7.
        EXPECT_EQ(host::ReplaceStoryText(story, *start + 6, 0, u"!"), kSuccess);
        *length = 7;
        // Larger than an int16 can hold, so the result must come through the manager at full
        // width.
        return 70000;
    }
    int32 seenStart = -1, seenLength = -1;
    UIDRef seenItem;
    // Not null to begin with, so the null checked later must have been passed in.
    int16* seenStop = reinterpret_cast<int16*>(1);
};

TEST_F(DataTagManagerHost, MergeDataTagsWidensToWholeTagsInOneUndoStep)
{
    ASSERT_EQ(Tag(2, 3, "A"), 0);
    ASSERT_EQ(Tag(8, 3, "B"), 0);
    tagDataRec info;
    Info(info);
    ReplacingStoryVisitor visitor;
    // [3, 8) begins inside A, and B begins right after it: both are merged.
    int32 start = 3, length = 5;
    // The range 3 to 7 begins inside A and ends right before B. Widened to both tags it runs from
    // 2 to 10, so the visitor is given 2 and 9.
    EXPECT_EQ(manager->MergeDataTags(Model(), info, &visitor, "Merge Tags", &start, &length), 70000);
    EXPECT_EQ(visitor.seenStart, 2);
    EXPECT_EQ(visitor.seenLength, 9);
    // The visitor is told the frame that shows the text, not the story; it gets the story from the
    // model.
    EXPECT_EQ(visitor.seenItem, UIDRef(db, frame));
    EXPECT_EQ(visitor.seenStop, nullptr);
    // Characters 2 to 10 are replaced, so "01" stays in front and the rest goes on from B at 11.
    EXPECT_EQ(host::StoryText(UIDRef(db, story)), u"01merged!BCDEFGHIJ");
    // The arguments return what the visitor left in them, 2 and its new length 7, not the widened
    // range.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 7);

    EXPECT_EQ(UndoName().GetUTF8String(), "Merge Tags");
    // One undo takes back both text changes and brings the tags A and B back with the text.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(host::StoryText(UIDRef(db, story)), kText);
    EXPECT_EQ(Find(At, 2, 0), Tagged(2, 3, "A"));
    EXPECT_EQ(Find(At, 8, 0), Tagged(8, 3, "B"));

    // Length 0: the tag at the position.
    start = 9, length = 0;
    ReplacingStoryVisitor second;
    // Position 9 lies in B, so the visitor gets 8 and 3. A null name for the undo step is
    // accepted.
    EXPECT_EQ(manager->MergeDataTags(Model(), info, &second, nullptr, &start, &length), 70000);
    EXPECT_EQ(second.seenStart, 8);
    EXPECT_EQ(second.seenLength, 3);
}

// Changes the frame's text and its link item, two kinds of change that must end up in one undo
// step.
class TaggingFrameVisitor : public IFrameCallback {
public:
    explicit TaggingFrameVisitor(IVXCVDataTagManager* m) : manager(m) {}
    int32 ProcessItem(UIDRef& item, void* context) override
    {
        seenItem = item;
        seenContext = context;
        EXPECT_EQ(host::SetFrameText(item, u"changed"), kSuccess);
        tagDataRec info;
        // Uses the manager from inside the manager's own sequence, so a call to it has to work
        // while RunInSequence is still under way.
        EXPECT_EQ(manager->SetFrameLinkBlob(item.db, item.uid, info, NewBlock("link")), 0);
        return 70001;
    }
    IVXCVDataTagManager* manager;
    UIDRef seenItem;
    void* seenContext = reinterpret_cast<void*>(1);
};

TEST_F(DataTagManagerHost, RunInSequenceIsOneUndoStep)
{
    tagDataRec info;
    Info(info);
    TaggingFrameVisitor visitor(manager.get());
    // The visitor's result is handed on unchanged, and again it is too large for an int16.
    EXPECT_EQ(manager->RunInSequence(db, frame, info, &visitor, "Tag Frame"), 70001);
    EXPECT_EQ(visitor.seenItem, UIDRef(db, frame));
    EXPECT_EQ(visitor.seenContext, nullptr);
    EXPECT_EQ(host::FrameText(UIDRef(db, frame)), u"changed");
    Ptr blob = nullptr;
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "link");

    EXPECT_EQ(UndoName().GetUTF8String(), "Tag Frame");
    // A single undo restores the text and removes the link as well; the answer 1 at the end means
    // that the frame has no link.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(host::FrameText(UIDRef(db, frame)), kText);
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 1);
}

// ---- Text links and persistence --------------------------------------------------

class DataTagLinks : public DataTagManagerHost {
protected:
    // A data tag holding a link record with the key.
    void TagLink(int32 start, int32 length, const char* key, UID s = kInvalidUID)
    {
        dbLinkRec link{};
        // The key is stored with its length in the first byte and no closing zero: "K1" becomes 2,
        // K, 1. The extraction name has the same form, hence five bytes for four letters.
        link.key[0] = uint8(std::strlen(key));
        std::memcpy(link.key + 1, key, link.key[0]);
        std::memcpy(link.extractionRecord, "\x04Name", 5);
        link.locked = 1;
        Ptr blob = nullptr;
        // The encoder allocates the block, and ApplyDataTag takes it over, so nothing is freed
        // here.
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->ApplyDataTag(Model(s), info, blob, start, length), 0);
    }
    // The answer and the record's status are kept apart because they differ: a miss at a position
    // answers 0 with status -1, while a miss after or before it answers -1 as well.
    struct Link {
        int16 answer;
        int16 readStatus;
        std::string key;
        int32 start, length;
        bool operator==(const Link&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Link& l)
        {
            return o << "{answer " << l.answer << ", readStatus " << l.readStatus << ", \"" << l.key << "\", "
                     << l.start << ", " << l.length << "}";
        }
    };
    Link Read(Op op, int32 position, int32 length, UID s = kInvalidUID)
    {
        dbLinkRec record{};
        // The status and the key get markers before the call. A miss has to set the status to -1
        // and leave the key "old", which shows that the record was not cleared.
        record.readStatus = 7;
        std::memcpy(record.key, "\x03old", 4);
        int32 start = 0, count = 0;
        int16 answer = 0;
        switch (op) {
        // Only this function takes a pending status; 0 means that there is none and the text is
        // searched.
        case At: answer = linkAt(Model(s), position, length, &record, &start, &count, 0); break;
        case Next: answer = linkAfter(Model(s), position, length, &record, &start, &count); break;
        case Prev: answer = linkBefore(Model(s), position, length, &record, &start, &count); break;
        }
        // The other fields are checked only if a record was read; after a miss they were never
        // filled in.
        if (record.readStatus == 0) {
            EXPECT_EQ(record.locked, 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.extractionRecord) + 1, 4), "Name");
        }
        return Link{answer, record.readStatus, std::string(reinterpret_cast<const char*>(record.key) + 1,
                                                           record.key[0]), start, count};
    }
};

TEST_F(DataTagLinks, TextLinksAtAfterAndBefore)
{
    TagLink(2, 3, "K1");
    TagLink(8, 3, "K2");
    // A link whose item tag is none of the table's.
    RawTag(14, 3, std::string("\0\0\0\x11\0\x01\0\0\0\x09\x05zz.r1\0", 17), 0x7000AAAA);
    struct Case {
        Op op;
        int32 position, length;
        Link expected;
    } cases[] = {
        {At, 3, 0, {0, 0, "K1", 2, 3}},
        {At, 0, 5, {0, 0, "K1", 2, 3}},
        {At, 6, 0, {0, -1, "old", -1, -1}},
        {Next, 2, 0, {0, 0, "K1", 2, 3}},
        {Next, 3, 0, {0, 0, "K2", 8, 3}},
        {Next, 18, 0, {-1, -1, "old", -1, -1}},
        {Prev, 9, 0, {0, 0, "K1", 2, 3}},
        {Prev, 1, 0, {-1, -1, "old", -1, -1}},
        {At, 15, 0, {95, -1, "", 14, 3}},
    };
    // The last case differs from a miss: the tag is found, so its range 14 and 3 is reported, but
    // its record cannot be read. The answer is then an error and the key is empty instead of
    // "old".
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "op " << c.op << " at " << c.position);
        EXPECT_EQ(Read(c.op, c.position, c.length), c.expected);
    }

    // Links of the other mode are not read; a pending status is answered.
    Mode(kModelModeTarifex);
    // The parentheses are needed because the macro would take the commas inside the braces for
    // separators between its arguments.
    EXPECT_EQ(Read(At, 3, 0), (Link{0, -1, "old", -1, -1}));
    EXPECT_EQ(Read(Next, 0, 0), (Link{-1, -1, "old", -1, -1}));
    Mode(kModelModeCorvane);
    dbLinkRec record{};
    record.readStatus = 7;
    // A status other than 0 comes straight back: the record keeps its 7, although there is a link
    // at position 3. The range pointers may be null in this call.
    EXPECT_EQ(linkAt(Model(), 3, 0, &record, nullptr, nullptr, 129), 129);
    EXPECT_EQ(record.readStatus, 7);
}

TEST_F(DataTagLinks, TagsSurviveSaveAndReopen)
{
    TagLink(2, 3, "K1");
    TagLink(8, 3, "K2");
    tagDataRec info;
    Info(info);
    ASSERT_EQ(manager->SetFrameLinkBlob(db, frame, info, NewBlock("frame link")), 0);
    const UID tableUID = host::CreateTable(UIDRef(db, frame), 1, 1);
    InterfacePtr<ITableModel> table(db, tableUID, IID_ITABLEMODEL);
    ASSERT_EQ(manager->ApplyTableTag(table, info, NewBlock("table link")), 0);
    // Released before the document is closed, so that no pointer into its database is left over.
    table.reset();
    ASSERT_EQ(host::SaveDocumentAs(doc, FileIn("tagged.json")), kSuccess);
    host::CloseAllDocuments();

    ASSERT_EQ(host::OpenDocument(FileIn("tagged.json"), &doc), kSuccess);
    // The reopened document has a database of its own; the UIDs of the frame, story and table
    // carry over from the saved one.
    db = doc.db;
    EXPECT_EQ(Read(At, 3, 0), (Link{0, 0, "K1", 2, 3}));
    EXPECT_EQ(Read(Next, 3, 0), (Link{0, 0, "K2", 8, 3}));
    Ptr blob = nullptr;
    EXPECT_EQ(manager->GetFrameLinkBlob(db, frame, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "frame link");
    InterfacePtr<ITableModel> reopened(db, tableUID, IID_ITABLEMODEL);
    EXPECT_EQ(manager->GetTableTag(reopened, info, &blob), 0);
    EXPECT_EQ(TakeBlock(blob), "table link");
}

TEST_F(DataTagLinks, TagsSurviveTaggedTextExportAndImport)
{
    TagLink(2, 3, "K1");
    TagLink(5, 3, "K2");   // right beside the first
    for (int32 encoding : {kTaggedTextPlatform, kTaggedTextUTF16}) {
        SCOPED_TRACE(encoding);
        // A file for each encoding, so the second round cannot read what the first one wrote.
        const IDFile file = FileIn(encoding == kTaggedTextUTF16 ? "utf16.txt" : "mac.txt");
        std::string why;
        ASSERT_EQ(host::ExportTaggedText(UIDRef(db, story), file, encoding, &why), kSuccess) << why;
        // The frame starts with a text of its own. The comparison with kText below therefore also
        // shows that the import replaces the text rather than adding to it.
        const UID target = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 400, 400), u"x");
        const UID targetStory = host::StoryOfFrame(UIDRef(db, target));
        ASSERT_EQ(host::ImportTaggedText(UIDRef(db, targetStory), file, &why), kSuccess) << why;
        EXPECT_EQ(host::StoryText(UIDRef(db, targetStory)), kText);
        EXPECT_EQ(Read(At, 2, 0, targetStory), (Link{0, 0, "K1", 2, 3}));
        // The two links meet at 5 without a gap, so both ranges are right only if the boundary
        // between the tags came through the file.
        EXPECT_EQ(Read(At, 5, 0, targetStory), (Link{0, 0, "K2", 5, 3}));
        EXPECT_EQ(Read(Next, 5, 0, targetStory), (Link{0, 0, "K2", 5, 3}));
        // Position 8 is the first one behind K2, and it must not have picked up the tag during the
        // import.
        EXPECT_EQ(Read(At, 8, 0, targetStory), (Link{0, -1, "old", -1, -1}));
    }
}

}  // namespace
