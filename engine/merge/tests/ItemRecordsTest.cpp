// The records of page items and documents against the real model plug-in
// (the rules stub answering page and frame rules): place options of placed
// PDF pages read from every stored form and written byte for byte, the
// pass-through mark and its adornment, the label layout across product
// modes, preflight results byte for byte, all of them again after a save
// and reopen; every change rolled back whole when one of its commands fails;
// the page-item tests; and the master-spread apply, whose failed second
// apply leaves every page on its old master.
#include "engine/merge/ItemRecords.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/pages/ThreadMarks.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "tests/support/Blocks.h"
#include "tests/support/DocumentOpsFixture.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ObjectModel.h"

namespace {

using namespace docops_test;

// Stands for an item that is not stored, which the tests keep apart from an item stored with no
// bytes: the latter reads back as an empty string. In the case tables the same value means that
// nothing is put before the call.
constexpr const char* kAbsent = "<absent>";
// The text expected when page 3 is set with no options given and none stored as text: crop 0 and a
// transparent background. It is compared byte for byte, so member order and the absence of spaces
// count.
const std::string kJsonPage3 =
    R"({"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":0,"transparentBackground":true}})";

// Builds a Pascal string, a length byte followed by the characters: "Logo" becomes 4, 'L', 'o',
// 'g', 'o'. The length has to fit one byte, so the text may have at most 255 characters, which
// with the length byte just fills the array.
struct Pascal {
    explicit Pascal(const char* s)
    {
        bytes[0] = uint8(std::strlen(s));
        std::memcpy(bytes + 1, s, bytes[0]);
    }
    // The pointer leads into this object. A temporary passed straight to a call lasts until that
    // call returns, but the pointer must not be kept longer.
    operator ConstStringPtr() const { return bytes; }
    uint8 bytes[256];
};

// The bytes are in the machine's own order, as the raw item holds them; on a little-endian machine
// 3 gives 03 00 00 00.
std::string Int32Bytes(int32 v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// Stops the nth command of one class (1 the first) that is processed while
// it is installed, as a failing host command would end.
class StopNthCommand : public ICommandInterceptor {
public:
    // Construction installs the interceptor and destruction removes it, so the enclosing scope
    // decides which commands it can see. Tests use an inner block or a loop body where later calls
    // must run undisturbed.
    StopNthCommand(ClassID cls, int32 nth) : fClass(cls), fNth(nth) { InstallSelf(); }
    ~StopNthCommand() { DeinstallSelf(); }

    // Hands out the object without counting a reference. Lifetime belongs to the scope that
    // declares the object, which is also why AddRef and Release do nothing.
    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        return iid == IID_ICOMMANDINTERCEPTOR ? const_cast<StopNthCommand*>(this) : nullptr;
    }
    void AddRef() const override {}
    void Release() const override {}
    // Processed and scheduled commands share one counter through Decide; dynamic and immediate
    // execution passes through uncounted.
    InterceptResult InterceptProcessCommand(ICommand* cmd) override { return Decide(cmd); }
    InterceptResult InterceptScheduleCommand(ICommand* cmd) override { return Decide(cmd); }
    InterceptResult InterceptExecuteDynamic(ICommand*) override { return kCmdNotHandled; }
    InterceptResult InterceptExecuteImmediate(ICommand*) override { return kCmdNotHandled; }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }
    // Public so that a test can check that the failure really came from the intended command, and
    // how many commands of the class were tried.
    int32 seen = 0;

private:
    // Commands of other classes pass without being counted. With fNth 2 the first command of the
    // class raises seen to 1 and passes, the second raises it to 2 and is stopped, and a third
    // would pass again because the test is for equality.
    InterceptResult Decide(ICommand* cmd)
    {
        if (hostsdk::GetClass(cmd) != fClass)
            return kCmdNotHandled;
        return ++seen == fNth ? kCmdStopped : kCmdNotHandled;
    }
    ClassID fClass;
    int32 fNth;
};

class ItemRecords : public DocumentOps {
protected:
    void SetUp() override
    {
        DocumentOps::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
        // asked for here before the document is used.
        if (HasFatalFailure())
            return;
        SetDefaultPreferences();
        SetCurrentProductMode(kCorvaneMode);
        // The shared item of the tests: a frame on the first page with a placed PDF. Preferences
        // and product mode are set before it is made, so each test starts from the same state.
        frame = host::CreateGraphicFrame(doc, Page(0), PMRect(36, 36, 236, 236), "/assets/brochure.pdf");
        ASSERT_NE(frame, kInvalidUID);
    }
    void TearDown() override
    {
        // Several tests end in the other mode. The mode is put back here so that it does not carry
        // over into the next test.
        SetCurrentProductMode(kCorvaneMode);
        DocumentOps::TearDown();
    }

    // The raw item of the page item in the mode (kAbsent when there is none).
    std::string ItemOf(UID item, uint32 tag, int16 mode = kCorvaneMode)
    {
        Ptr data = nullptr;
        int32 length = 0;
        // A failed lookup becomes kAbsent. On success the bytes are copied into a string first and
        // the block is disposed afterwards, so callers have nothing to release.
        if (!GetPageItemBlob(db, item, tag, &data, &length, mode))
            return kAbsent;
        std::string bytes = test_support::BlockBytes(data);
        if (data)
            DisposePtr(data);
        return bytes;
    }
    std::string Item(uint32 tag, int16 mode = kCorvaneMode) { return ItemOf(frame, tag, mode); }
    void Put(uint32 tag, const std::string& bytes, int16 mode = kCorvaneMode)
    {
        // The blob setters report success as 1, whereas the record functions under test return 0
        // for success. Mixing the two up would turn these checks round. A failed assertion here
        // leaves just this helper, not the calling test.
        ASSERT_EQ(SetPageItemBlob(db, frame, tag, test_support::NewBlockWith(bytes.data(), bytes.size()),
                                  int32(bytes.size()), mode),
                  1);
    }
    // Reads the document's stored bytes without going through the label layout or preflight
    // functions, so a test can tell what was stored from what those functions make of it.
    std::string DocItem(uint32 tag)
    {
        Ptr data = nullptr;
        int32 length = 0;
        if (!GetDocBlob(db, doc.uid, tag, &data, &length, 0))
            return kAbsent;
        std::string bytes = test_support::BlockBytes(data);
        if (data)
            DisposePtr(data);
        return bytes;
    }
    // A default argument cannot name the member frame, so kInvalidUID stands for it. An item
    // without an adornment list counts as not adorned.
    bool Adorned(ClassID adornment, UID item = kInvalidUID)
    {
        InterfacePtr<IPageItemAdornmentList> list(db, item == kInvalidUID ? frame : item,
                                                  IID_IPAGEITEMADORNMENTLIST);
        return list && list->HasAdornment(adornment);
    }
    PMString UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(db); }

    UID frame = kInvalidUID;
};

// ---- Reading place options -------------------------------------------------------

struct readCase {
    const char* name;
    std::string wzkQ;   // kAbsent: not stored
    std::string wzkM;
    // The expected return value: 0 as soon as an item with content is found, even if its content
    // is unusable, and -1 when there is no item or the item that counts is empty.
    int32 result;
    int32 page, crop;
    // fromJson is expected to be 1 whenever non-empty content comes from the place options item,
    // even if it does not parse, and also when the older item holds JSON. An older item of plain
    // bytes gives 0.
    int16 transparent, fromJson;
};

// GoogleTest finds this function by argument type and prints the case name; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const readCase& c, std::ostream* os) { *os << c.name; }

class PlacedPdfOptionsRead : public ItemRecords, public ::testing::WithParamInterface<readCase> {};

// The preferences give crop 6 and no transparency, so that every value
// shows where it came from.
TEST_P(PlacedPdfOptionsRead, TakesTheStoredFormOverTheDefaults)
{
    const readCase& c = GetParam();
    // With these preferences an untouched result reads page 1, crop 6, transparent 0. Crop 6
    // appears in none of the stored texts, so a 6 in the outcome must be the fallback.
    GetAppPrefs().SetInt32(kPrefsDefaultPdfCrop, 6);
    GetAppPrefs().SetInt16(kPrefsDefaultPdfTransparent, 0);
    if (c.wzkQ != kAbsent)
        Put(kBlobPdfPlaceOptions, c.wzkQ);
    if (c.wzkM != kAbsent)
        Put(kBlobPdfPageNumber, c.wzkM);
    // No case expects -7, so an out parameter that is left unwritten fails its check.
    int32 page = -7, crop = -7;
    int16 transparent = -7, fromJson = -7;
    EXPECT_EQ(GetPlacedPdfOptions(db, frame, &page, &crop, &transparent, &fromJson), c.result);
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(crop, c.crop);
    EXPECT_EQ(transparent, c.transparent);
    EXPECT_EQ(fromJson, c.fromJson);
}

// Page 4, crop 2 and transparent each differ from the fallback values 1, 6 and 0, so a value that
// was not taken from the text shows up.
const std::string kFull = R"({"pdfImportOptions":{"version":"2","pageNumber":4,"cropTo":2,"transparentBackground":true}})";

// The place options item outranks the older one even when empty: EmptyJsonItem expects -1 and page
// 1, not the 9 stored beside it. A version other than the string "2" discards the remaining
// members, while a member of the wrong type falls back alone: page 2.5 gives 1 and crop "3" gives
// 6. CutShort keeps 40 characters and so ends inside the name pageNumber. A terminating zero after
// the JSON is accepted in the older item, but an extra "x" in the place options makes the text
// unusable.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacedPdfOptionsRead,
    ::testing::Values(
        readCase{"Nothing", kAbsent, kAbsent, -1, 1, 6, 0, 0},
        readCase{"OlderPageOf4Bytes", kAbsent, Int32Bytes(3), 0, 3, 6, 0, 0},
        readCase{"OlderEmpty", kAbsent, "", -1, 1, 6, 0, 0},
        readCase{"OlderShort", kAbsent, "ab", 0, 1, 6, 0, 0},
        readCase{"OlderJson", kAbsent, kFull, 0, 4, 2, 1, 1},
        readCase{"OlderJsonWithTerminatingZero", kAbsent, kFull + std::string(1, '\0'), 0, 4, 2, 1, 1},
        readCase{"OlderZeros", kAbsent, std::string(8, '\0'), 0, 1, 6, 0, 0},
        readCase{"Json", kFull, kAbsent, 0, 4, 2, 1, 1},
        readCase{"JsonOverOlder", kFull, Int32Bytes(9), 0, 4, 2, 1, 1},
        readCase{"EmptyJsonItem", "", Int32Bytes(9), -1, 1, 6, 0, 0},
        readCase{"Version1", R"({"pdfImportOptions":{"version":"1","pageNumber":4,"cropTo":2}})", kAbsent, 0, 1,
                 6, 0, 1},
        readCase{"VersionAsNumber", R"({"pdfImportOptions":{"version":2,"pageNumber":4}})", kAbsent, 0, 1, 6, 0,
                 1},
        readCase{"NoVersion", R"({"pdfImportOptions":{"pageNumber":4}})", kAbsent, 0, 1, 6, 0, 1},
        readCase{"OnlyThePage", R"({"pdfImportOptions":{"version":"2","pageNumber":12}})", kAbsent, 0, 12, 6, 0,
                 1},
        readCase{"OtherMembersOrder", R"({"pdfImportOptions":{"cropTo":5,"version":"2","transparentBackground":true}})",
                 kAbsent, 0, 1, 5, 1, 1},
        readCase{"NonIntegerPage", R"({"pdfImportOptions":{"version":"2","pageNumber":2.5,"cropTo":"3"}})",
                 kAbsent, 0, 1, 6, 0, 1},
        readCase{"TransparentNotTrue", R"({"pdfImportOptions":{"version":"2","transparentBackground":"yes"}})",
                 kAbsent, 0, 1, 6, 0, 1},
        readCase{"NoOptionsObject", R"({"pageNumber":4,"version":"2"})", kAbsent, 0, 1, 6, 0, 1},
        readCase{"OptionsNotAnObject", R"({"pdfImportOptions":[4]})", kAbsent, 0, 1, 6, 0, 1},
        readCase{"NotJson", "pageNumber=4", kAbsent, 0, 1, 6, 0, 1},
        readCase{"TrailingText", kFull + "x", kAbsent, 0, 1, 6, 0, 1},
        readCase{"CutShort", kFull.substr(0, 40), kAbsent, 0, 1, 6, 0, 1},
        // Nesting deeper than any stack holds is a parse error like another.
        readCase{"NestedAMillionDeep", std::string(1000000, '['), kAbsent, 0, 1, 6, 0, 1}),
    [](const ::testing::TestParamInfo<readCase>& info) { return std::string(info.param.name); });

TEST_F(ItemRecords, PlaceOptionsAreReadInTheCurrentModeAndTheOutsAreOptional)
{
    Put(kBlobPdfPlaceOptions, kFull, kTarifexMode);
    // The options were stored under the other mode, so nothing is found here. All outs are null at
    // once, which has to be allowed on the failing path as well as on the successful one below.
    EXPECT_EQ(GetPlacedPdfOptions(db, frame, nullptr, nullptr, nullptr, nullptr), -1);
    SetCurrentProductMode(kTarifexMode);
    int32 page = 0;
    EXPECT_EQ(GetPlacedPdfOptions(db, frame, &page, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(page, 4);
    // Even without a database the out is written: page still holds 4 from the call before and must
    // go back to the default 1.
    EXPECT_EQ(GetPlacedPdfOptions(nullptr, frame, &page, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(page, 1);
}

TEST_F(ItemRecords, BuiltOptionsAreCompactAndReadBack)
{
    PMString text;
    // A page of -2 and a crop of 7 must pass through building and parsing unchanged, which shows
    // that neither step clamps them to a range.
    BuildPdfImportOptions(-2, 7, 0, text);
    EXPECT_EQ(text.GetUTF8String(),
              R"({"pdfImportOptions":{"version":"2","pageNumber":-2,"cropTo":7,"transparentBackground":false}})");
    const std::string bytes = text.GetUTF8String();
    int32 page = 0, crop = 0;
    // Starts at 1 so that the 0 checked below can only come from the parsed text; page and crop
    // likewise start at values other than the expected ones.
    int16 transparent = 1;
    ParsePdfImportOptions(bytes.data(), bytes.size(), &page, &crop, &transparent);
    EXPECT_EQ(page, -2);
    EXPECT_EQ(crop, 7);
    EXPECT_EQ(transparent, 0);
}

// ---- Writing place options -------------------------------------------------------

struct writeCase {
    const char* name;
    std::string wzkQBefore, wzkMBefore;
    // False passes a null pointer for that option, which leaves the function to find the value
    // itself, from stored options if there are any.
    bool giveCrop, giveTransparent;
    std::string wzkQ, wzkM;
};

void PrintTo(const writeCase& c, std::ostream* os) { *os << c.name; }

class PlacedPdfPageWrite : public ItemRecords, public ::testing::WithParamInterface<writeCase> {};

TEST_P(PlacedPdfPageWrite, StoresTheJsonAndRewritesTheOlderItem)
{
    const writeCase& c = GetParam();
    if (c.wzkQBefore != kAbsent)
        Put(kBlobPdfPlaceOptions, c.wzkQBefore);
    if (c.wzkMBefore != kAbsent)
        Put(kBlobPdfPageNumber, c.wzkMBefore);
    // Crop 4 and transparent 0 differ both from kFull, with 2 and true, and from what is written
    // when nothing is stored, 0 and true. The stored text therefore shows which source won.
    const int32 crop = 4;
    const int16 transparent = 0;
    EXPECT_EQ(SetPlacedPDFPageNumber(db, frame, 3, c.giveCrop ? &crop : nullptr,
                                     c.giveTransparent ? &transparent : nullptr),
              0);
    EXPECT_EQ(Item(kBlobPdfPlaceOptions), c.wzkQ);
    // The older item is brought up to date only where one existed; otherwise it must stay absent.
    // Whatever it held before, JSON included, it is expected to end as the four bytes of the page
    // number.
    EXPECT_EQ(Item(kBlobPdfPageNumber), c.wzkM);
    EXPECT_TRUE(Adorned(kVXCVPdfOptionsAdornmentBoss));
    EXPECT_EQ(UndoName(), PMString("0x1B9D00kVXCVSetPDFPageNumberMenuKey"));
}

// Serves as a stored state and as an expected result. In the case that starts from it the page is
// already 3, so the text must come out unchanged.
const std::string kCrop4Opaque =
    R"({"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":4,"transparentBackground":false}})";

// The new text is put together option by option. OnlyTheCropGiven starts from page 4, crop 2,
// transparent and ends with page 3 and crop 4 as given, and transparent as stored. In OlderJson
// crop 2 and the transparency are carried over from the JSON in the older item before that item is
// reduced to the page number.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacedPdfPageWrite,
    ::testing::Values(
        writeCase{"NothingStored", kAbsent, kAbsent, false, false, kJsonPage3, kAbsent},
        writeCase{"OlderPage", kAbsent, Int32Bytes(9), false, false, kJsonPage3, Int32Bytes(3)},
        writeCase{"OlderJson", kAbsent, kFull, false, false,
                  R"({"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":2,"transparentBackground":true}})",
                  Int32Bytes(3)},
        writeCase{"PresentOptionsFillTheMissingOnes", kCrop4Opaque, kAbsent, false, false, kCrop4Opaque, kAbsent},
        writeCase{"OnlyTheCropGiven", kFull, kAbsent, true, false,
                  R"({"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":4,"transparentBackground":true}})",
                  kAbsent},
        writeCase{"BothGiven", kFull, Int32Bytes(1), true, true, kCrop4Opaque, Int32Bytes(3)}),
    [](const ::testing::TestParamInfo<writeCase>& info) { return std::string(info.param.name); });

TEST_F(ItemRecords, AFailedMarkLeavesThePlaceOptionsAsTheyWere)
{
    // An older item is stored first, so the test covers both sides of the rollback: a new item
    // that must not remain and an existing one that must keep its 9.
    Put(kBlobPdfPageNumber, Int32Bytes(9));
    {
        StopNthCommand stop(kAddPageItemAdornmentCmdBoss, 1);
        EXPECT_EQ(SetPlacedPDFPageNumber(db, frame, 3, nullptr, nullptr), 1);
        // Shows that the adornment command was reached and stopped, so the return value 1 above
        // does not come from an earlier refusal.
        EXPECT_EQ(stop.seen, 1);
    }
    EXPECT_EQ(Item(kBlobPdfPlaceOptions), kAbsent);
    EXPECT_EQ(Item(kBlobPdfPageNumber), Int32Bytes(9));
    EXPECT_FALSE(Adorned(kVXCVPdfOptionsAdornmentBoss));
    // The global error code is shared by whatever runs next, so the error of the stopped command
    // must not outlast the call.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

    // The interceptor went out of scope above, so these refusals come from the arguments
    // themselves: an unknown UID and a missing database.
    EXPECT_EQ(SetPlacedPDFPageNumber(db, UID(987654), 3, nullptr, nullptr), 1);
    EXPECT_EQ(SetPlacedPDFPageNumber(nullptr, frame, 3, nullptr, nullptr), 1);
    EXPECT_EQ(Item(kBlobPdfPlaceOptions), kAbsent);
}

// ---- Pass-through mark -----------------------------------------------------------

TEST_F(ItemRecords, PassThroughToggledTwiceLeavesNoMark)
{
    EXPECT_FALSE(IsPassThroughImage(db, frame));
    ASSERT_EQ(TogglePassThroughImage(db, frame), 0);
    // The item holds four zero bytes, so its value says nothing; the mark consists in the item
    // being there.
    EXPECT_EQ(Item(kBlobPassThrough), std::string(4, '\0'));
    EXPECT_TRUE(Adorned(kVXCVPassThroughAdornmentBoss));
    EXPECT_TRUE(IsPassThroughImage(db, frame));
    EXPECT_EQ(UndoName(), PMString("0x1B9D00kVXCVMarkImageAsPassThruMenuKey"));

    // The second toggle has to remove both the item and the adornment. Writing some other value
    // into the item would still count as marked.
    ASSERT_EQ(TogglePassThroughImage(db, frame), 0);
    EXPECT_EQ(Item(kBlobPassThrough), kAbsent);
    EXPECT_FALSE(Adorned(kVXCVPassThroughAdornmentBoss));
    EXPECT_FALSE(IsPassThroughImage(db, frame));
    EXPECT_EQ(UndoName(), PMString("0x1B9D00kVXCVUnMarkImageAsPassThruMenuKey"));

    // Any item content counts: only the mark's presence is asked.
    Put(kBlobPassThrough, "");
    EXPECT_TRUE(IsPassThroughImage(db, frame));
    EXPECT_FALSE(IsPassThroughImage(nullptr, frame));
    EXPECT_FALSE(IsPassThroughImage(db, kInvalidUID));
    EXPECT_FALSE(IsPassThroughImage(db, UID(987654)));
}

TEST_F(ItemRecords, PassThroughFollowsTheModeAndAFailedMarkChangesNothing)
{
    // The toggle stores under the current mode alone, so after switching back the same frame
    // counts as unmarked although its item still exists in the other mode.
    SetCurrentProductMode(kTarifexMode);
    ASSERT_EQ(TogglePassThroughImage(db, frame), 0);
    EXPECT_EQ(Item(kBlobPassThrough, kTarifexMode), std::string(4, '\0'));
    EXPECT_EQ(Item(kBlobPassThrough, kCorvaneMode), kAbsent);
    SetCurrentProductMode(kCorvaneMode);
    EXPECT_FALSE(IsPassThroughImage(db, frame));

    // A new frame without mark or adornment, so that its toggle has to add the adornment and meets
    // the command that is stopped.
    const UID image = host::CreateGraphicFrame(doc, Page(1), PMRect(36, 36, 100, 100), "/assets/photo.jpg");
    StopNthCommand stop(kAddPageItemAdornmentCmdBoss, 1);
    EXPECT_EQ(TogglePassThroughImage(db, image), 1);
    EXPECT_EQ(stop.seen, 1);
    EXPECT_EQ(ItemOf(image, kBlobPassThrough), kAbsent);
    EXPECT_FALSE(Adorned(kVXCVPassThroughAdornmentBoss, image));
    // The interceptor is still installed but has used up its one stop, so this 1 comes from the
    // unknown UID.
    EXPECT_EQ(TogglePassThroughImage(db, UID(987654)), 1);
}

// ---- Document records ------------------------------------------------------------

const uint8 kLayout[kLabelLayoutRecordSize] = {3, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0xAB, 0xCD};

TEST_F(ItemRecords, LabelLayoutStoredInOneModeReadsInTheOther)
{
    uint8 back[kLabelLayoutRecordSize];
    // A fill pattern that shows whether a failed read leaves the caller's buffer alone.
    std::memset(back, 0x5A, sizeof back);
    EXPECT_EQ(GetLabelLayout(&doc, back), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), sizeof back), std::string(sizeof back, '\x5A'));

    // Storing in one mode and reading in the other shows that the layout does not depend on the
    // mode, unlike the page item records.
    SetCurrentProductMode(kTarifexMode);
    ASSERT_EQ(SetLabelLayout(&doc, kLayout), 0);
    SetCurrentProductMode(kCorvaneMode);
    // All twenty bytes are compared, including the last two, AB CD, so the record must be stored
    // as given and not rebuilt from its fields.
    EXPECT_EQ(DocItem(kBlobLabelLayout), std::string(reinterpret_cast<const char*>(kLayout), sizeof kLayout));
    ASSERT_EQ(GetLabelLayout(&doc, back), 0);
    EXPECT_EQ(std::memcmp(back, kLayout, sizeof back), 0);

    // A separate zeroed buffer, so that the second read cannot pass on bytes left by the first.
    uint8 again[kLabelLayoutRecordSize] = {};
    SetCurrentProductMode(kTarifexMode);
    ASSERT_EQ(GetLabelLayout(&doc, again), 0);
    EXPECT_EQ(std::memcmp(again, kLayout, sizeof again), 0);
}

TEST_F(ItemRecords, LabelLayoutNeedsADocumentAndTwentyBytes)
{
    uint8 back[kLabelLayoutRecordSize];
    std::memset(back, 0x5A, sizeof back);
    // One byte less than a full record. The read must refuse it before writing anything, so the
    // first byte of the buffer stays 0x5A.
    const std::string shortRecord(19, '\x01');
    ASSERT_EQ(SetDocBlob(db, doc.uid, kBlobLabelLayout, test_support::NewBlockWith(shortRecord.data(), 19), 19), 1);
    EXPECT_EQ(GetLabelLayout(&doc, back), 1);
    EXPECT_EQ(back[0], 0x5A);

    // Twenty-four bytes are accepted, but just the first twenty belong to the record; back has no
    // room for the tail.
    const std::string longer = std::string(reinterpret_cast<const char*>(kLayout), sizeof kLayout) + "tail";
    ASSERT_EQ(SetDocBlob(db, doc.uid, kBlobLabelLayout, test_support::NewBlockWith(longer.data(), longer.size()),
                         int32(longer.size())),
              1);
    ASSERT_EQ(GetLabelLayout(&doc, back), 0);
    EXPECT_EQ(std::memcmp(back, kLayout, sizeof back), 0);

    const UIDRef page(db, Page(0));
    const UIDRef none;
    // Covers a null pointer, an empty reference and a reference to a page instead of a document.
    // The cast is needed because a braced list mixing nullptr with pointers has no common type to
    // deduce.
    for (const UIDRef* target : {static_cast<const UIDRef*>(nullptr), &none, &page}) {
        EXPECT_EQ(GetLabelLayout(target, back), 1);
        EXPECT_EQ(SetLabelLayout(target, kLayout), 1);
    }
    EXPECT_EQ(GetLabelLayout(&doc, nullptr), 1);
    EXPECT_EQ(SetLabelLayout(&doc, nullptr), 1);
}

// The text of the results is the reports' business; here it is any text.
const std::string kResults =
    "{\"version\":1,\"assets\":[{\"name\":\"Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87.pdf\",\"status\":\"OK\"}],"
    "\"note\":\"\xF0\x9F\x98\x80 \\u00e9\\n\"}";

TEST_F(ItemRecords, PreflightResultsRoundTripByteForByte)
{
    // A failed read must leave the caller's string as it was, hence the recognisable content.
    PMString back("untouched");
    EXPECT_EQ(GetDocumentPreflightResults(&doc, back), 1);
    EXPECT_EQ(back, PMString("untouched"));

    SetCurrentProductMode(kTarifexMode);
    // The text has UTF-8 characters of two, three and four bytes as well as backslash escapes
    // spelled out. The former must survive the way through PMString, and the latter must stay
    // escapes and not turn into the characters they name.
    ASSERT_EQ(SetDocumentPreflightResults(&doc, PMString::FromUTF8(kResults)), 0);
    SetCurrentProductMode(kCorvaneMode);
    EXPECT_EQ(DocItem(kBlobPreflightResults), kResults);
    ASSERT_EQ(GetDocumentPreflightResults(&doc, back), 0);
    EXPECT_EQ(back.GetUTF8String(), kResults);

    const UIDRef none;
    EXPECT_EQ(SetDocumentPreflightResults(nullptr, PMString("x")), 1);
    EXPECT_EQ(SetDocumentPreflightResults(&none, PMString("x")), 1);
    EXPECT_EQ(GetDocumentPreflightResults(&none, back), 1);

    // Allocation failure is switched on around this one call and off again before the raw read,
    // which needs a block of its own. The earlier results must still be stored, so a failed store
    // may not remove them first.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(SetDocumentPreflightResults(&doc, PMString("other")), 1);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(DocItem(kBlobPreflightResults), kResults);
}

TEST_F(ItemRecords, RecordsSurviveSaveCloseAndReopen)
{
    ASSERT_EQ(SetLabelLayout(&doc, kLayout), 0);
    ASSERT_EQ(SetDocumentPreflightResults(&doc, PMString::FromUTF8(kResults)), 0);
    // With an older item in place, setting the page writes both stored forms, and both are checked
    // after reopening.
    Put(kBlobPdfPageNumber, Int32Bytes(9));
    ASSERT_EQ(SetPlacedPDFPageNumber(db, frame, 3, nullptr, nullptr), 0);
    const UID image = host::CreateGraphicFrame(doc, Page(1), PMRect(36, 36, 100, 100), "/assets/photo.jpg");
    ASSERT_EQ(TogglePassThroughImage(db, image), 0);

    const IDFile file((root / "records.vdoc").string());
    ReleaseHostDocument();
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    // The old database pointer belongs to the closed document, so the helpers need the new one.
    // The UIDs of frame and image are stored with the document and remain usable.
    db = doc.db;

    EXPECT_EQ(DocItem(kBlobLabelLayout), std::string(reinterpret_cast<const char*>(kLayout), sizeof kLayout));
    EXPECT_EQ(DocItem(kBlobPreflightResults), kResults);
    PMString results;
    ASSERT_EQ(GetDocumentPreflightResults(&doc, results), 0);
    EXPECT_EQ(results.GetUTF8String(), kResults);
    uint8 layout[kLabelLayoutRecordSize] = {};
    ASSERT_EQ(GetLabelLayout(&doc, layout), 0);
    EXPECT_EQ(std::memcmp(layout, kLayout, sizeof layout), 0);

    EXPECT_EQ(Item(kBlobPdfPlaceOptions), kJsonPage3);
    EXPECT_EQ(Item(kBlobPdfPageNumber), Int32Bytes(3));
    EXPECT_TRUE(Adorned(kVXCVPdfOptionsAdornmentBoss));
    // Each start value differs from the one expected, so a match shows that the call wrote it.
    int32 page = 0, crop = -1;
    int16 transparent = -1, fromJson = 0;
    EXPECT_EQ(GetPlacedPdfOptions(db, frame, &page, &crop, &transparent, &fromJson), 0);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(crop, 0);
    EXPECT_EQ(transparent, 1);
    EXPECT_EQ(fromJson, 1);
    EXPECT_TRUE(IsPassThroughImage(db, image));
    EXPECT_TRUE(Adorned(kVXCVPassThroughAdornmentBoss, image));
    EXPECT_EQ(ItemOf(image, kBlobPassThrough), std::string(4, '\0'));
}

// ---- Page-item tests -------------------------------------------------------------

TEST_F(ItemRecords, UnthreadedItemsStandAlone)
{
    const UID lone = TextFrame(0, PMRect(300, 36, 500, 100), u"alone");
    const UID head = TextFrame(1, PMRect(36, 36, 200, 100), u"threaded");
    const UID tail = TextFrame(1, PMRect(36, 200, 200, 300));
    ASSERT_EQ(LinkTextFrames(db, head, tail), kSuccess);
    const UID coloured = host::CreateGraphicFrame(doc, Page(2), PMRect(36, 36, 100, 100), "/assets/a.pdf");
    const UID stroked = host::CreateGraphicFrame(doc, Page(2), PMRect(200, 36, 300, 100), "/assets/b.pdf");
    const UID moved = host::CreateGraphicFrame(doc, Page(2), PMRect(400, 36, 500, 100), "/assets/c.pdf");
    InterfacePtr<IHierarchy> h(db, frame, IID_IHIERARCHY);
    ASSERT_TRUE(h && h->GetChildCount() > 0);
    // The placed graphic is a child of its frame. It has a UID of its own but must not count as a
    // standalone page item.
    const UID content = h->GetChildUID(0);
    // Maps item UIDs to lists of rule numbers. By the table below, the entries for coloured and
    // stroked exclude their frames, while the one for moved does not, so merely having a rule is
    // no reason for exclusion.
    const std::string rules = std::to_string(coloured) + "=14;" + std::to_string(stroked) + "=5,18;" +
                              std::to_string(moved) + "=29";
    SetRules(2001, rules.c_str());

    // The database is a column of the table so that a row can leave it out while keeping a valid
    // UID.
    struct { const char* name; IDataBase* db; UID uid; bool expected; } cases[] = {
        {"graphic frame", db, frame, true},
        {"frame content", db, content, false},
        {"text frame alone", db, lone, true},
        {"thread head", db, head, false},
        {"thread tail", db, tail, false},
        {"frame colour rule", db, coloured, false},
        {"stroke width rule", db, stroked, false},
        {"other rule", db, moved, true},
        {"no database", nullptr, frame, false},
        {"no UID", db, kInvalidUID, false},
        {"unknown UID", db, UID(987654), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUnthreadedPageItem(c.db, c.uid), c.expected) << c.name;
    // The host makes no inline or anchored holders.
    EXPECT_FALSE(HasOwnedItemParent(UIDRef(db, frame)));
    EXPECT_FALSE(HasOwnedItemParent(UIDRef(db, content)));
    EXPECT_FALSE(HasOwnedItemParent(UIDRef()));
}

TEST_F(ItemRecords, FrameExtractionRecordComesFromTheCurrentDefinition)
{
    rdsRec* list = nullptr;
    rdsRec* set = nullptr;
    ASSERT_EQ(NewDefinitionSet(Pascal("Test"), &list, &set, 0), 0);
    ddfNode* node = nullptr;
    ASSERT_EQ(NewDefinitionWithParts(set, Pascal("D"), Pascal(""), nullptr, Pascal("Photo"), Pascal("Logo"),
                                     nullptr, &node, 0),
              0);
    // The current definition is shared state. It is remembered here and put back at the end,
    // before the sets made by this test are disposed.
    ddfRec* saved = GetCurrentDefinition();
    SetCurrentDefinition(node->definition);

    // Writes a link record whose strings are Pascal strings: key[0] holds 4 for "K-17", and the
    // extraction name gets its length from the literal. The record is zeroed first, so the
    // remaining fields are empty.
    auto link = [&](UID item, const char* extraction) {
        dbLinkRec record{};
        record.key[0] = 4;
        std::memcpy(record.key + 1, "K-17", 4);
        record.extractionRecord[0] = uint8(std::strlen(extraction));
        std::memcpy(record.extractionRecord + 1, extraction, std::strlen(extraction));
        ASSERT_EQ(SetFrameLinkRecord(db, item, &record), 0);
    };
    link(frame, "Logo");
    const UID unknown = host::CreateGraphicFrame(doc, Page(1), PMRect(36, 36, 100, 100));
    // "Banner" is not among the parts of the definition, which are "Photo" and "Logo", so the link
    // exists but leads nowhere. The untagged frame below has no link at all; both must fail alike.
    link(unknown, "Banner");
    const UID untagged = host::CreateGraphicFrame(doc, Page(2), PMRect(36, 36, 100, 100));

    extractionRec* record = nullptr;
    uint8 key[65] = {};
    ASSERT_EQ(GetFrameExtractionRecord(UIDRef(db, frame), &record, key), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record->name) + 1, record->name[0]), "Logo");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key) + 1, key[0]), "K-17");
    EXPECT_EQ(GetFrameExtractionRecord(UIDRef(db, frame), &record, nullptr), 0);

    for (UID item : {unknown, untagged}) {
        // A non-null value that is never dereferenced; the failed call has to replace it with
        // null.
        record = reinterpret_cast<extractionRec*>(1);
        EXPECT_EQ(GetFrameExtractionRecord(UIDRef(db, item), &record, key), 1);
        EXPECT_EQ(record, nullptr);
    }
    EXPECT_EQ(GetFrameExtractionRecord(UIDRef(db, frame), nullptr, key), 1);
    // The frame's link is still valid, so the failure that follows is due to the missing current
    // definition alone.
    SetCurrentDefinition(nullptr);
    EXPECT_EQ(GetFrameExtractionRecord(UIDRef(db, frame), &record, key), 1);

    SetCurrentDefinition(saved);
    DisposeAllDefinitionSets(&list);
}

// ---- Master spreads --------------------------------------------------------------

class MasterApply : public ItemRecords {
protected:
    void SetUp() override
    {
        ItemRecords::SetUp();
        if (HasFatalFailure())
            return;
        // The document's first master, on which all three pages start; the tests see this as
        // "AAA".
        masterA = host::MasterSpreads(doc).front();
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
        InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
        ASSERT_TRUE(cmd && data);
        data->Set(doc, PMString("B-Master"), PMString("B"), 1, kInvalidUID);
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        // The processed command's item list carries the UID of the master it created.
        masterB = cmd->GetItemList()->At(0);
        ASSERT_EQ(host::MasterSpreads(doc).size(), 2u);
        SetRules(2002, "1=23;2=25;3=5,24");   // pages 1 and 3 choose their parent page
    }

    // Condenses the state of the three pages into one letter each, in page order: "BAB" means that
    // the first and third are on masterB. '-' stands for no master and '?' for one that is neither
    // of the two.
    std::string Masters()
    {
        std::string out;
        for (int32 i = 0; i < 3; ++i) {
            InterfacePtr<IMasterPage> m(db, Page(i), IID_IMASTERPAGE);
            const UID master = m ? m->GetMasterSpreadUID() : kInvalidUID;
            out += master == masterA ? 'A' : master == masterB ? 'B' : master == kInvalidUID ? '-' : '?';
        }
        return out;
    }

    UID masterA = kInvalidUID, masterB = kInvalidUID;
};

TEST_F(MasterApply, PagesWithAParentPageRuleTakeTheMaster)
{
    // A zero-based index into the document's masters, so 1 chooses masterB and, with two masters,
    // 2 is already out of range.
    const int32 second = 1;
    ASSERT_EQ(ApplyMasterSpreadToPages(&doc, &second), 0);
    EXPECT_EQ(Masters(), "BAB");
    // Both applies are one step.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(db), kSuccess);
    EXPECT_EQ(Masters(), "AAA");
}

TEST_F(MasterApply, AFailedApplyLeavesEveryPageOnItsMaster)
{
    const int32 second = 1;
    // Stopping the second apply is the telling round, as one page has already changed by then and
    // must be put back. Each round relies on the one before having left "AAA". The result is
    // kCancel, unlike the 1 returned for unusable arguments.
    for (int32 nth : {1, 2}) {
        StopNthCommand stop(kApplyMasterSpreadCmdBoss, nth);
        EXPECT_EQ(ApplyMasterSpreadToPages(&doc, &second), kCancel) << "apply " << nth;
        // Equality also shows that no further apply was attempted after the stopped one.
        EXPECT_EQ(stop.seen, nth);
        EXPECT_EQ(Masters(), "AAA") << "apply " << nth;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    }
}

TEST_F(MasterApply, WithoutTheirPartsNothingIsApplied)
{
    const int32 first = 0, beyond = 2, negative = -1;
    const UIDRef none;
    const UIDRef page(db, Page(0));
    EXPECT_EQ(ApplyMasterSpreadToPages(nullptr, &first), 1);
    EXPECT_EQ(ApplyMasterSpreadToPages(&none, &first), 1);
    EXPECT_EQ(ApplyMasterSpreadToPages(&page, &first), 1);
    EXPECT_EQ(ApplyMasterSpreadToPages(&doc, nullptr), 1);
    EXPECT_EQ(ApplyMasterSpreadToPages(&doc, &beyond), 1);
    EXPECT_EQ(ApplyMasterSpreadToPages(&doc, &negative), 1);
    // Replaces the rules with one that does not choose a parent page. The document and index 0 are
    // valid, so having no page to change is itself reported as 1.
    SetRules(2002, "2=25");
    EXPECT_EQ(ApplyMasterSpreadToPages(&doc, &first), 1);
    EXPECT_EQ(Masters(), "AAA");
}

}  // namespace
