// The main plug-in's senders to its sibling plug-ins, run inside the real
// plug-in in the host: with each receiver left out, every sender answers its
// preset (or -1708 where it reads the reply); with the busstubs receivers
// there, what arrives in which slot and how the answer comes back.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::P;
using test_support::Text;

// A Pascal string: the first byte is the length, 0x0f = 15, for the 15 characters of
// _BARCODE_CODE39. Change both together. The hex escape ends at the underscore; a keyword starting
// with a hex digit would be swallowed into it.
const uint8 kCode39[] = "\x0f_BARCODE_CODE39";

// The senders, by their symbols in vdpcore.so.
struct Senders {
    // The parameter lists here must agree with the mangled symbols looked up in StartWithout: Phs
    // at the end of the first symbol is StringPtr, int16. The symbols say nothing of return types,
    // so a sender whose return type changes is still found and has to be corrected here by hand.
    int16 (*textrimName)(StringPtr, int16);
    int16 (*selectTextrim)(int16);
    bool (*textrimOfFrame)(IDataBase*, UID);
    int16 (*useTextrimOfFrame)(IDataBase*, UID);
    int16 (*fitFrames)(IDataBase*, UID, int16);
    int16 (*barCodeText)(const PMString&, PMString*);
    // The block pointer and the length go both ways: the length passed in describes the data, and
    // both may be replaced by the answer. The caller owns the block that comes back and releases
    // it with DisposePtr.
    int16 (*barCodeEncode)(const uint8*, const char*, Ptr*, int32*, uint8, uint8, uint8*, double, PMString*);
    int16 (*make2D)(const UIDRef&, uint8, uint8, const char*, const int32*, uint8*, IDFile*, int32*, uint8*);
    int16 (*clear2D)();
    int16 (*create2D)(const UIDRef&, const char*, int32, uint8, uint8, int16*);
    int16 (*update2D)(const UIDRef&, const PMString&);
    int16 (*settings2D)(const UIDRef&, PMString*);
    int16 (*placeMontageFile)(const UIDRef&, const UIDRef&, int16, int16, const IDFile&, const int16*, UIDRef*);
    int16 (*placeMontagePath)(const UIDRef&, const UIDRef&, int16, int16, ConstStr255Param, const int16*, UIDRef*);
    int16 (*montageState)(const UIDRef&, uint8*, uint8*);
    int16 (*deleteMontage)(const UIDRef&);
    // The note comes back as a block the caller disposes of. The last three numbers are outputs
    // too, but what they hold before the call can matter: the second one's preset is sent along to
    // the receiver.
    int16 (*readObjectName)(IDataBase*, UID, StringPtr, char**, uint8*, int32*, int32*, int32*);
    int16 (*writeObjectName)(IDataBase*, UID, ConstStr255Param, const char*, uint8, int32, int32, int32);
    int16 (*runScript)(ConstStr255Param, const IDFile*, char**, int32*);
    int16 (*urlText)(const std::string&, std::string*, int32*);
    int16 (*linkDataParts)(const UIDRef&, int32, Ptr*, int32*);
    int16 (*labelPairs)(IDataBase*, UID, int16, Ptr*, int32*);
};

// Runs the senders against stub receivers. A test calls StartWithout first, which fills the sender
// table and makes the frame, then sets a reply with Answer (module, request code, status, result,
// text), calls a sender through s, and reads with Last what the stub received.
class SiblingRequests : public test_support::BusStubsHost, public test_support::HostDocument {
protected:
    SiblingRequests() : BusStubsHost("sibling-requests") {}

    // Starts the main plug-in and busstubs without the receivers named
    // (module codes, comma-separated), and a document with one text frame.
    void StartWithout(const char* leftOut)
    {
        // The variable has to be set before the host loads busstubs, and is cleared straight
        // afterwards so that it does not reach a later test in the same process.
        setenv(kBusStubsWithoutVariable, leftOut, 1);
        // The outcome is kept and asserted after unsetenv, because a failing ASSERT returns at
        // once and would leave the variable set.
        const auto started = StartHost({"vdpcore.so", "busstubs.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_TRUE(started);
        ASSERT_TRUE(FindStubs());
        ASSERT_TRUE(NewHostDocument(1));
        // It has to be a text frame, since request 913 is sent for nothing else; the page itself
        // later serves as the item that is refused.
        frame = host::CreateTextFrame(doc, Page(0), PMRect(36, 36, 300, 200), u"text");
        ASSERT_NE(frame, kInvalidUID);
        // A symbol spells out the parameter types, so a sender whose parameters change is no
        // longer found under its old name, and Find reports that symbol.
        Find(s.textrimName, "_Z25RequestTextrimSettingNamePhs");
        Find(s.selectTextrim, "_Z20SelectTextrimSettings");
        Find(s.textrimOfFrame, "_Z28RequestTextrimSettingOfFrameP9IDataBasej");
        Find(s.useTextrimOfFrame, "_Z24UseTextrimSettingOfFrameP9IDataBasej");
        Find(s.fitFrames, "_Z23RequestTextrimFitFramesP9IDataBasejs");
        Find(s.barCodeText, "_Z27RequestBarCodeTextOfKeywordRK8PMStringPS_");
        Find(s.barCodeEncode, "_Z20RequestBarCodeEncodePKhPKcPPcPihhPhdP8PMString");
        Find(s.make2D, "_Z23RequestMake2DBarCodeEPSRK6UIDRefhhPKcPKiPhP6IDFilePiS6_");
        Find(s.clear2D, "_Z30RequestClear2DBarCodeTempFilesv");
        Find(s.create2D, "_Z22RequestCreate2DBarCodeRK6UIDRefPKcihhPs");
        Find(s.update2D, "_Z22RequestUpdate2DBarCodeRK6UIDRefRK8PMString");
        Find(s.settings2D, "_Z27Request2DBarCodeTagSettingsRK6UIDRefP8PMString");
        Find(s.placeMontageFile, "_Z23RequestPlaceMontageFileRK6UIDRefS1_ssRK6IDFilePKsPS_");
        Find(s.placeMontagePath, "_Z23RequestPlaceMontagePathRK6UIDRefS1_ssPKhPKsPS_");
        Find(s.montageState, "_Z24RequestMontageFrameStateRK6UIDRefPhS2_");
        Find(s.deleteMontage, "_Z24RequestDeleteMontageItemRK6UIDRef");
        Find(s.readObjectName, "_Z23RequestObjectNameRecordP9IDataBasejPhPPcS1_PiS4_S4_");
        Find(s.writeObjectName, "_Z20SendObjectNameRecordP9IDataBasejPKhPKchiii");
        Find(s.runScript, "_Z25RunScriptThroughScriptingPKhPK6IDFilePPcPi");
        // The __cxx11 part comes from the std::string of libstdc++'s newer ABI. The lookup
        // succeeds when the plug-in is built with that ABI, and the test must use the same one, as
        // strings cross the call.
        Find(s.urlText,
             "_Z14RequestURLTextRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPS4_Pi");
        Find(s.linkDataParts, "_Z20RequestLinkDataPartsRK6UIDRefiPPcPi");
        Find(s.labelPairs, "_Z18RequestModuleG1353P9IDataBasejsPPcPi");
    }
    // Reverse order of StartWithout: the document was made inside the running host, so it goes
    // before the base class takes the host down.
    void TearDown() override
    {
        ReleaseHostDocument();
        BusStubsHost::TearDown();
    }

    // Fn is deduced from the member passed in, so the cast takes the signature declared in Senders
    // and no type is written twice. The function returns void because ASSERT_NE needs that.
    template <class Fn>
    void Find(Fn& fn, const char* symbol)
    {
        fn = reinterpret_cast<Fn>(Symbol("vdpcore.so", symbol));
        ASSERT_NE(fn, nullptr) << symbol;
    }

    // Meaningful after StartWithout has made the frame; before that the UID is kInvalidUID.
    UIDRef Frame() const { return UIDRef(db, frame); }

    // Value-initialised, so a sender that was not looked up is a null pointer and not a stray
    // address.
    Senders s{};
    UID frame = kInvalidUID;
};

// One sender call with its arguments bound in a lambda, which gives senders of different
// signatures one table. The lambdas capture by reference, so a table must not outlive the locals
// of its test.
struct AbsentCase {
    const char* what;
    std::function<int16()> send;
    int16 answer;
};

// Every receiver of the suite left out (the two outside modules are never
// loaded here): each sender answers what its caller is told to expect.
TEST_F(SiblingRequests, AbsentReceiversAnswerThePresets)
{
    // The codes are case-sensitive: WZKK and WZKk are separate entries. The list has to cover the
    // six modules whose counts are checked at the end of the test.
    StartWithout("WZKK,WZKk,Wzk6,WZKE,WZKS,WZKl");
    const UIDRef item = Frame();
    const int16 values[3] = {1, 2, 3};
    const IDFile file("/nowhere/group.pdf");
    // Just the returned number is compared; outputs are local to each lambda and dropped. 909
    // returns bool, so its false is cast to 0 to fit the table.
    const AbsentCase cases[] = {
        {"906", [&] { P name("keep"); return s.textrimName(name, 1); }, -1},
        {"907", [&] { return s.selectTextrim(3); }, -1},
        {"909", [&] { return int16(s.textrimOfFrame(db, frame)); }, 0},
        {"913", [&] { return s.useTextrimOfFrame(db, frame); }, -1},
        {"900", [&] { return s.fitFrames(db, frame, 0); }, -1},
        {"1106", [&] { PMString text; return s.barCodeText(PMString("_BARCODE_EAN13"), &text); }, -1018},
        {"1100", [&] {
             Ptr block = nullptr;
             int32 length = 4;
             uint8 isBarCode = 0;
             const int16 r = s.barCodeEncode(kCode39, "1234", &block, &length, 0, 0, &isBarCode, 1.0, nullptr);
             // A block can come back even when no receiver encoded anything, as the sender may
             // return the copy it made of the data. The answer is saved in r first so that the
             // block can be released before returning.
             if (block)
                 DisposePtr(block);
             return r;
         }, -1},
        {"1330", [&] {
             uint8 made = 0;
             return s.make2D(item, 0, 0, nullptr, nullptr, &made, nullptr, nullptr, nullptr);
         }, -1708},
        {"1331", [&] { return s.clear2D(); }, -1708},
        {"1334 create", [&] { return s.create2D(item, "QR", 2, 1, 0, nullptr); }, -1708},
        {"1334 update", [&] { return s.update2D(item, PMString("QR")); }, -1708},
        {"1338", [&] { PMString text; return s.settings2D(item, &text); }, -1708},
        {"56", [&] { return s.placeMontageFile(doc, item, 1, 2, file, values, nullptr); }, -1018},
        {"57", [&] { return s.placeMontagePath(doc, item, 1, 2, P("/nowhere/group.pdf"), values, nullptr); }, -1018},
        {"58", [&] { uint8 a = 0, b = 0; return s.montageState(item, &a, &b); }, -1018},
        {"59", [&] { return s.deleteMontage(item); }, -1018},
        {"1236", [&] {
             P name("");
             char* note = nullptr;
             return s.readObjectName(db, frame, name, &note, nullptr, nullptr, nullptr, nullptr);
         }, -1018},
        {"1259", [&] { return s.writeObjectName(db, frame, P("SEQ-1"), "n", 0, 0, 18, 0); }, -1018},
        {"1201", [&] { return s.runScript(P("A.jsx"), nullptr, nullptr, nullptr); }, -1},
        {"1319", [&] { std::string text; int32 code = 0; return s.urlText("http://x/", &text, &code); }, -1708},
        {"1320", [&] { Ptr parts[3]; int32 lengths[3]; return s.linkDataParts(item, 0, parts, lengths); }, -1018},
        {"1353", [&] { Ptr block = nullptr; int32 size = 0; return s.labelPairs(db, frame, 0, &block, &size); }, -1018},
    };
    for (const AbsentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.send(), c.answer);
    }
    // The counts show that the answers above came from the senders themselves: a stub that did
    // receive a request could have replied with the same -1 or -1018.
    for (uint32 module : {kTextrimModuleCode, kBarcode1DModuleCode, kBarcode2DModuleCode, kMontageModuleCode,
                          kScriptingModuleCode, kURLServiceModuleCode})
        EXPECT_EQ(Last(module).count, 0) << "left out, so nothing arrived";
}

// Leaving one receiver out leaves the others where they were.
TEST_F(SiblingRequests, OneReceiverLeftOutTheOthersStay)
{
    StartWithout("Wzk6");
    EXPECT_EQ(s.clear2D(), -1708);
    EXPECT_EQ(Last(kBarcode2DModuleCode).count, 0);
    // Status 0 and result 4: the sender returns the result when the status is 0, so 4 is expected
    // below.
    Answer(kTextrimModuleCode, 907, 0, 4);
    EXPECT_EQ(s.selectTextrim(2), 4);
    EXPECT_EQ(Last(kTextrimModuleCode).numbers[0], 2);
}

TEST_F(SiblingRequests, CopyFittingRecordsCarryTheirFields)
{
    StartWithout("");
    // The stub takes the reply text as the UID of the tagged frame, in decimal. The frame's own
    // UID makes it answer that there is a tag; another number, such as 99999, makes it answer that
    // there is none.
    const std::string tagged = std::to_string(frame);
    // 909: a frame whose tag names setting 0 still carries a tag.
    Answer(kTextrimModuleCode, 909, 0, 0, tagged.c_str());
    EXPECT_TRUE(s.textrimOfFrame(db, frame));
    EXPECT_EQ(Last(kTextrimModuleCode).numbers[0], int32(frame));
    EXPECT_EQ(Last(kTextrimModuleCode).statusOnEntry, -1);
    EXPECT_FALSE(Last(kTextrimModuleCode).hadParams);
    Answer(kTextrimModuleCode, 909, 0, 0, "99999");
    EXPECT_FALSE(s.textrimOfFrame(db, frame)) << "no tag: -1 in the record";
    // The text names the right frame, but the status is an error, so the answer must be false: the
    // status counts before the record.
    Answer(kTextrimModuleCode, 909, -1018, 0, tagged.c_str());
    EXPECT_FALSE(s.textrimOfFrame(db, frame));

    // 913 goes out only for a text frame.
    Answer(kTextrimModuleCode, 913, 0, 6);
    EXPECT_EQ(s.useTextrimOfFrame(db, frame), 6);
    EXPECT_EQ(Last(kTextrimModuleCode).numbers[0], int32(frame));
    // Taken before the two refused calls, so an unchanged count afterwards proves that the sender
    // turned them down before sending.
    const int32 sent = Last(kTextrimModuleCode).count;
    EXPECT_EQ(s.useTextrimOfFrame(db, Page(0)), -1);
    EXPECT_EQ(s.useTextrimOfFrame(nullptr, frame), -1);
    EXPECT_EQ(Last(kTextrimModuleCode).count, sent) << "nothing sent for a page or an invalid reference";

    // Neither the -3 nor the 5 reaches the caller: a failing status turns into -1. The 9 checked
    // afterwards shows that the request did go out.
    Answer(kTextrimModuleCode, 907, -3, 5);
    EXPECT_EQ(s.selectTextrim(9), -1);
    EXPECT_EQ(Last(kTextrimModuleCode).numbers[0], 9);
}

TEST_F(SiblingRequests, LinearBarCodeRecordsCarryTheirFields)
{
    StartWithout("");
    PMString text("untouched");
    Answer(kBarcode1DModuleCode, 1106, 0, 0, "EAN-13");
    EXPECT_EQ(s.barCodeText(PMString("_BARCODE_EAN13_"), &text), 0);
    EXPECT_EQ(text.GetUTF8String(), "EAN-13");
    EXPECT_STREQ(Last(kBarcode1DModuleCode).text, "_BARCODE_EAN13_");
    // The status the stub finds on arrival is the sender's preset. With no receiver it stays as it
    // is, which is why 1106 answers -1018 in the test of absent receivers.
    EXPECT_EQ(Last(kBarcode1DModuleCode).statusOnEntry, -1018);
    EXPECT_FALSE(Last(kBarcode1DModuleCode).hadParams);
    Answer(kBarcode1DModuleCode, 1106, -1);
    EXPECT_EQ(s.barCodeText(PMString("_NOT_A_CODE"), &text), -1);

    // The length goes in as 4 each time. "*1234X*" brings back 7 and "!!" brings back 2 despite
    // the error; with a null text the stub does not take the request and the 4 stays.
    struct Case {
        const char* what;
        int32 status;
        const char* encoded;
        int16 answer;
        int32 length;   // the caller's length afterwards
    } cases[] = {
        {"encoded", 0, "*1234X*", 0, 7},
        // The plug-in's length comes back also with its error.
        {"invalid data", -6301, "!!", -6301, 2},
        {"not a bar-code keyword", 0, nullptr, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(kBarcode1DModuleCode, 1100, c.status, 0, c.encoded);
        Ptr block = nullptr;
        int32 length = 4;
        uint8 isBarCode = 0;
        PMString details;
        // The option byte 2 and the flag 1 differ on purpose, so swapped bytes in the record would
        // show in the checks below.
        EXPECT_EQ(s.barCodeEncode(kCode39, "1234", &block, &length, 2, 1, &isBarCode, 2.5, &details), c.answer);
        EXPECT_EQ(length, c.length);
        const BusStubCall& call = Last(kBarcode1DModuleCode);
        EXPECT_EQ(call.requestCode, 1100);
        EXPECT_EQ(call.statusOnEntry, -1);
        EXPECT_STREQ(call.text, "1234");
        EXPECT_STREQ(call.text2, "_BARCODE_CODE39") << "the keyword at +904";
        EXPECT_EQ(call.numbers[0], 4);
        EXPECT_EQ(call.numbers[1], 2) << "option byte at +1";
        EXPECT_EQ(call.numbers[2], 1) << "UTF-8 flag at +0";
        // The size travels as a whole number of hundredths: 2.5 arrives as 250.
        EXPECT_EQ(call.numbers[3], 250) << "size at +264";
        // This branch also covers the invalid data case: the block, the bar-code flag and the
        // details come back although the answer is -6301.
        if (c.encoded) {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::string(block, size_t(length)), c.encoded);
            EXPECT_EQ(isBarCode, 1);
            EXPECT_EQ(details.GetUTF8String(), "details");
            DisposePtr(block);
        } else {
            // Not taken: the copy that was sent comes back unchanged.
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::string(block, size_t(length)), "1234");
            EXPECT_EQ(isBarCode, 0);
            DisposePtr(block);
        }
    }

    // The data goes whole in its block, however long: the plug-in judges it.
    const std::string tooLong(300, '7');
    Answer(kBarcode1DModuleCode, 1100, 0);
    int32 length = 300;
    // 300 bytes are more than a Pascal string's 255, so a length cut to one byte would show here.
    // The null block, flag and details also check that these outputs are optional.
    EXPECT_EQ(s.barCodeEncode(kCode39, tooLong.c_str(), nullptr, &length, 0, 0, nullptr, 1.0, nullptr), 0);
    EXPECT_EQ(Last(kBarcode1DModuleCode).numbers[0], 300);
    EXPECT_EQ(length, 300);
}

TEST_F(SiblingRequests, TwoDBarCodeRequestsCarryTheSenderCode)
{
    StartWithout("");
    const UIDRef item = Frame();
    Answer(kBarcode2DModuleCode, 1331, 0, 0);
    EXPECT_EQ(s.clear2D(), 0);
    EXPECT_EQ(Last(kBarcode2DModuleCode).requestCode, 1331);
    EXPECT_EQ(Last(kBarcode2DModuleCode).senderCode, kEngineSenderCode);
    // The preset is -1, yet an absent receiver gives -1708, so that answer is not simply the
    // preset left in place.
    EXPECT_EQ(Last(kBarcode2DModuleCode).statusOnEntry, -1);
    // The plug-in answers in the status word: a delivered answer comes back as
    // it is, -1708 is kept for "no plug-in took it".
    Answer(kBarcode2DModuleCode, 1331, 5, 0);
    EXPECT_EQ(s.clear2D(), 5);

    // The update form: the text in UTF-8, 0, 0 and 1.
    Answer(kBarcode2DModuleCode, 1334, 0, 3);
    PMString text;
    // Four characters but five bytes, as the last letter takes two in UTF-8; a count of characters
    // would give 4 in the check below.
    text.SetUTF8String("Caf\xC3\xA9");
    // The 3 was given as the result, with status 0. The create form below gets its 1 from the
    // status instead.
    EXPECT_EQ(s.update2D(item, text), 3);
    const BusStubCall& update = Last(kBarcode2DModuleCode);
    EXPECT_EQ(update.requestCode, 1334);
    EXPECT_EQ(update.numbers[0], int32(frame));
    EXPECT_EQ(update.numbers[3], 5) << "bytes of the UTF-8 text";
    EXPECT_STREQ(update.text, "Caf\xC3\xA9");
    EXPECT_EQ(update.numbers[1], 0);
    EXPECT_EQ(update.numbers[2], 0);
    EXPECT_EQ(update.extra[0], 1);
    EXPECT_EQ(update.senderCode, kEngineSenderCode);

    Answer(kBarcode2DModuleCode, 1338, 0, 0, "QR|M|data");
    PMString settings;
    EXPECT_EQ(s.settings2D(item, &settings), 0);
    EXPECT_EQ(settings.GetUTF8String(), "QR|M|data");
    EXPECT_EQ(Last(kBarcode2DModuleCode).numbers[0], int32(frame));
    EXPECT_EQ(Last(kBarcode2DModuleCode).senderCode, kEngineSenderCode);
    Answer(kBarcode2DModuleCode, 1338, -1, 0, "ignored");
    EXPECT_EQ(s.settings2D(item, &settings), -1) << "a frame without settings";

    // The create form: encode, store (interactive), the alert byte at p5 and
    // the status word at p6; the builder's failure (1) reaches the caller.
    Answer(kBarcode2DModuleCode, 1334, 1, 0);
    int16 stop = 0;
    // Same request code as the update form, told apart by the two numbers after the frame: 1 and 1
    // here, 0 and 0 there. The length 2 is that of "QR" and arrives in numbers[3].
    EXPECT_EQ(s.create2D(item, "QR", 2, 1, 1, &stop), 1);
    const BusStubCall& create = Last(kBarcode2DModuleCode);
    EXPECT_EQ(create.numbers[1], 1);
    EXPECT_EQ(create.numbers[2], 1);
    EXPECT_EQ(create.numbers[3], 2);
    EXPECT_EQ(create.extra[0], 1) << "alerts in an interactive run";
    EXPECT_EQ(create.extra[1], 1) << "a status word to clear";
    EXPECT_EQ(stop, 0);
    Answer(kBarcode2DModuleCode, 1334, 0, 0);
    EXPECT_EQ(s.create2D(item, "QR", 2, 1, 0, nullptr), 0);
    EXPECT_EQ(Last(kBarcode2DModuleCode).extra[0], 0) << "no alerts in a batch run";
}

TEST_F(SiblingRequests, GroupPictureAndObjectNameRequests)
{
    StartWithout("");
    const UIDRef item = Frame();
    const std::string listed = std::to_string(frame);
    Answer(kMontageModuleCode, 58, 0, 0, listed.c_str());
    // Both start at 0, so the two 1s must come from the reply, in which the stub finds this
    // frame's UID.
    uint8 isMontage = 0, ofFrame = 0;
    EXPECT_EQ(s.montageState(item, &isMontage, &ofFrame), 0);
    EXPECT_EQ(isMontage, 1);
    EXPECT_EQ(ofFrame, 1);
    EXPECT_EQ(Last(kMontageModuleCode).numbers[0], int32(frame));
    EXPECT_EQ(Last(kMontageModuleCode).statusOnEntry, -1018);
    Answer(kMontageModuleCode, 59, -7);
    EXPECT_EQ(s.deleteMontage(item), -7);
    EXPECT_EQ(Last(kMontageModuleCode).requestCode, 59);
    EXPECT_EQ(Last(kMontageModuleCode).numbers[0], int32(frame));

    Answer(kScriptingModuleCode, 1236, 0, 42, "SEQ-7");
    P name("");
    // A junk pointer that the call has to overwrite, since note is read as a string and disposed
    // of below.
    char* note = reinterpret_cast<char*>(1);
    uint8 flag = 0;
    // The 18 is both sent and replaced: the stub sees it in numbers[1], and the reply turns it
    // into 5.
    int32 valueC = 0, valueA = 18, valueB = 0;
    EXPECT_EQ(s.readObjectName(db, frame, name, &note, &flag, &valueC, &valueA, &valueB), 0);
    EXPECT_EQ(Last(kScriptingModuleCode).numbers[0], int32(frame));
    EXPECT_EQ(Last(kScriptingModuleCode).numbers[1], 18) << "the caller's preset reaches the receiver";
    EXPECT_EQ(Last(kScriptingModuleCode).statusOnEntry, -1018);
    EXPECT_EQ(Text(name), "SEQ-7");
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note, "note");
    DisposePtr(note);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(valueC, 42);
    EXPECT_EQ(valueA, 5);
    EXPECT_EQ(valueB, 6);

    Answer(kScriptingModuleCode, 1259, 0);
    // The four numbers 1, 3, 18 and 9 all differ, so a mix-up of slots would show. The first three
    // follow the frame in numbers, and the last arrives in extra[0].
    EXPECT_EQ(s.writeObjectName(db, frame, P("SEQ-8"), "a note", 1, 3, 18, 9), 0);
    const BusStubCall& write = Last(kScriptingModuleCode);
    EXPECT_EQ(write.requestCode, 1259);
    EXPECT_EQ(write.numbers[0], int32(frame));
    EXPECT_STREQ(write.text, "SEQ-8");
    EXPECT_STREQ(write.text2, "a note");
    EXPECT_EQ(write.numbers[1], 1);
    EXPECT_EQ(write.numbers[2], 3);
    EXPECT_EQ(write.numbers[3], 18);
    EXPECT_EQ(write.extra[0], 9);
}

}  // namespace
