/*
 * Tests the output warning, the check whether an item fits an extraction kind, and the query for
 * 2D bar-code frames. Alerts are not shown but logged, with the answer set beforehand, so a test
 * clears the log, sets the answer, makes the call and reads the record. The bar-code tests run
 * against a stub plug-in: they set what it answers to request 1330, call the engine, and can then
 * inspect the request the stub received.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ModuleBus.h"
#include "engine/shell/MessageKeys.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/RuleStep.h"
#include "engine/reports/BarcodeFrames.h"
#include "tests/support/DocumentOpsFixture.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

// Expected texts are built from the message keys, so the test pins which messages appear and in
// what order, not their wording.
std::string Msg(int32 n)
{
    PMString s(GetMsgKey(n));
    s.Translate();
    return s.GetUTF8String();
}

// Message 212 opens the text and 216 closes it; the three conditions add 213, 214 and 215. Driver
// messages need both the flag and the right code: 235 goes with WzkD, 234 with WZKh or WZKf. Codes
// are case-sensitive, so WzkF gets neither although both flags are set.
TEST(AskOutputWarnings, TextsFollowConditionsAndDriver)
{
    struct Case {
        const char* driver;
        bool c1, c2, c3, f1, f2;
        std::vector<int32> numbers;
    } cases[] = {
        {"WzkF", false, false, false, true, true, {212, 216}},
        {"WzkF", true, false, true, false, false, {212, 213, 215, 216}},
        {"WzkD", false, true, false, true, true, {212, 214, 235, 216}},
        {"WZKh", false, false, false, true, true, {212, 234, 216}},
        {"WZKf", false, false, false, false, true, {212, 234, 216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(1);
        // Packs the four characters with the first in the highest byte, so "WzkF" becomes
        // 0x577A6B46.
        const uint32 code = uint32(c.driver[0]) << 24 | uint32(c.driver[1]) << 16 | uint32(c.driver[2]) << 8 |
                            uint32(c.driver[3]);
        EXPECT_EQ(AskOutputWarnings(code, c.c1, c.c2, c.c3, c.f1, c.f2), 0);
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        std::string expected;
        for (int32 n : c.numbers)
            expected += Msg(n);
        EXPECT_EQ(AlertLog::Records()[0].text, expected);
        EXPECT_EQ(AlertLog::Records()[0].buttons.size() >= 2, true);
    }
    AlertLog::Clear();
    // The second button gives 1, the first gave 0 above. The answer is set back to 1 afterwards
    // because the log and its answer are shared with other tests.
    AlertLog::SetQuestionAnswer(2);
    EXPECT_EQ(AskOutputWarnings(ModuleCode("WzkF"), false, false, false, false, false), 1);
    AlertLog::SetQuestionAnswer(1);
    AlertLog::Clear();
}

TEST(ItemFitsExtractionKind, MissingItemFitsNothing)
{
    EXPECT_FALSE(ItemFitsExtractionKind(nullptr, 5, nullptr, false));
    EXPECT_FALSE(ItemFitsExtractionKind(nullptr, kInvalidUID, nullptr, true));
}

// With the busstubs 2D bar-code receiver answering request 1330.
class BarcodeFrames : public docops_test::DocumentOps {
protected:
    // The stub records its calls inside its own library, so the function is looked up in the
    // handle the host has already loaded.
    const BusStubCall& LastQuery()
    {
        for (const LoadedPlugIn& p : host.PlugIns())
            if (p.path.find("busstubs") != std::string::npos) {
                auto last = reinterpret_cast<BusStubsLastCallFn>(dlsym(p.handle, "BusStubsLastCall"));
                return *last(kBarcode2DModuleCode);
            }
        // Static, because the method returns a reference that must outlive the call.
        static BusStubCall none{};
        return none;
    }
    // What the stub holds for every frame: bit 0 settings, bit 1 the second byte.
    void Holds(int32 bits, int32 status = 0) { setAnswer(kBarcode2DModuleCode, 1330, {status, bits, nullptr}); }
};

// The flag starts at 9 and must be written in each case, while the version stays -1 when there is
// no 2D tag. The 7 is the version the stub reports.
TEST_F(BarcodeFrames, QueryReadsTheAnswersOfTheQueryForm)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 200, 200), u"data");
    struct Case {
        const char* what;
        int32 bits, status;
        bool is2D;
        char flag;
        int32 version;
    } cases[] = {
        {"no 2D tag", 0, 0, false, 0, -1},
        {"settings", 1, 0, true, 0, 7},
        {"settings and the second byte", 3, 0, true, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Holds(c.bits, c.status);
        char flag = 9;
        int32 version = -1;
        EXPECT_EQ(Query2DBarCodeOfFrame(db, frame, &version, &flag), c.is2D);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(version, c.version);
        const BusStubCall& call = LastQuery();
        EXPECT_EQ(call.requestCode, 1330);
        EXPECT_EQ(call.statusOnEntry, -1);
        EXPECT_EQ(call.numbers[0], int32(frame));
        EXPECT_EQ(call.numbers[1], 0);   // no EPS is made
        EXPECT_EQ(call.numbers[2], 0);   // nothing is written back
        EXPECT_EQ(call.numbers[3], -1);  // no data
        EXPECT_STREQ(call.text2, "sender 575a4b38");   // 'WZK8'
    }
    // Both output pointers may be null. A null database or an invalid item gives false even though
    // the stub would report settings.
    Holds(1);
    EXPECT_TRUE(Query2DBarCodeOfFrame(db, frame, nullptr, nullptr));
    EXPECT_FALSE(Query2DBarCodeOfFrame(nullptr, frame, nullptr, nullptr));
    EXPECT_FALSE(Query2DBarCodeOfFrame(db, kInvalidUID, nullptr, nullptr));
}

// The stub gives the same answer for each frame, so the graphic frame and the group show that 2D
// settings matter for text frames only. There they let in kind 2 or a missing extraction record,
// which are refused without them; with the barcode argument off the settings have no effect.
TEST_F(BarcodeFrames, TextFrameOfThe2DPlugInTakesAnyDataAsText)
{
    const UID text = TextFrame(0, PMRect(36, 36, 200, 200), u"data");
    const UID graphic = host::CreateGraphicFrame(doc, Page(0), PMRect(300, 36, 400, 136));
    const UID a = TextFrame(1, PMRect(36, 36, 100, 100), u"a");
    const UID b = TextFrame(1, PMRect(200, 36, 300, 100), u"b");
    const UID group = host::GroupItems(doc, {a, b});
    ASSERT_NE(group, kInvalidUID);
    extractionRec kinds[4] = {};
    // Each record's type equals its index, so a case's kind picks its record directly and -1
    // becomes a null pointer.
    for (int16 k = 0; k < 4; ++k)
        kinds[k].type = k;
    struct Case {
        const char* what;
        UID item;
        int kind;   // -1: no extraction record
        bool holds2D, barcode, fits;
    } cases[] = {
        {"2D frame, no extraction record", text, -1, true, true, true},
        {"2D frame, kind 2", text, 2, true, true, true},
        {"the flag off: the query is not asked", text, 2, true, false, false},
        {"no 2D settings, no extraction record", text, -1, false, true, false},
        {"no 2D settings, kind 1", text, 1, false, true, true},
        {"a graphic frame stays graphic", graphic, 0, true, true, false},
        {"a group takes text of kind 0", group, 0, true, true, true},
        {"a group takes no other kind", group, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Holds(c.holds2D ? 1 : 0);
        EXPECT_EQ(ItemFitsExtractionKind(db, c.item, c.kind < 0 ? nullptr : &kinds[c.kind], c.barcode), c.fits);
    }
}

}  // namespace
