// The engine's copy fitting with the real copy-fitting plug-in (textrimkit)
// in the host, measured by the host's composition: the first idle tick's
// probe, the preset chosen for a merge (907), and a merged record whose text
// oversets its frame fitted after the merge, with the frame's own tag
// (909, 913, 900) or with the chosen preset (900). Busstubs answers the other
// siblings, without its copy-fitting receiver.
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/PullStory.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "layout/textrim/TextrimTags.h"
#include "layout/textrim/tests/TextrimTestRecords.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

using PullCtorFn = void (*)(void*, int16, int32, const PMString&, int16*, int16*, int16*, int16*, ddfRec*,
                            databaseRec*, int16, ConstStringPtr, int16);
using WalkFn = int32 (*)(IDocument*, IFrameCallback*, IStoryCallback*, int32, int32, int32, int16, int16, int32*,
                         int32*, int16*, int16);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
using AppPrefsFn = appPrefsRec& (*)();
using RunStateFn = engineRunState& (*)();
using MergeRunStateFn = mergeRunState& (*)();
using MergeJobFn = VXCVMergeJob& (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using ClearListsFn = void (*)();
using SelectFn = int16 (*)(int16);
using CountTaggedFn = int32 (*)(IDocument*);
using SetBlobFn = int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16);

// The delimiters are given as character codes: 44 is the comma and 10 the line feed, which is how
// kData is written. The extraction record "Body" is the name LinkedFrame puts in its link, so the
// two must stay the same.
const std::string kDefinition = "\"Letters\" recordDefinition;\r"
                                "\t\"TARNELLDEF\" signature;\r"
                                "\t\"Id\" keyField;\r"
                                "\t1:\"Id\", 2:\"Body\" fieldName;\r"
                                "\t0 dataAccessMode;\r"
                                "\t0 dataType;\r"
                                "\t44 fieldDelimiter;\r"
                                "\t10 recordDelimiter;\r"
                                "\tFALSE \"\" textQualifier;\r"
                                "\r"
                                "\t\"Body\" extractionRecord;\r\t\t\"Body\" field;\r\r";

// Record 1 fits a 100 x 50 pt frame, record 2 oversets it by a line or two.
const std::string kData = "Id,Body\n"
                          "1,Short\n"
                          "2,Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";

// SetUp builds one complete merge environment per test: plug-ins, opened data source, resolved
// engine functions, merge state and an empty document. The helpers then act on a single frame at a
// time, and Merge expects exactly one link to be replaced per call.
class CopyFitHost : public DataSourceHost {
protected:
    // The definitions and the preset file are written before Start, so that they are in place when
    // the plug-ins come up. The engine functions can be looked up only after it.
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        WriteFile(DefinitionsFile(), kDefinition);
        // Preset 4 moves only the point size: what it did shows which preset ran.
        TextrimPrefsRecord settings{};
        // Names in this record are Pascal strings: byte 0 holds the length, here 7 for "Textrim",
        // and the characters follow without a terminator.
        settings.name[0] = 7;
        std::memcpy(settings.name + 1, "Textrim", 7);
        settings.version = 105;
        // Fills the ten presets, named "Setting 1" to "Setting 10", with the same default
        // settings, so that a preset differs from the others only where it is changed below.
        for (int i = 0; i < 10; ++i) {
            const std::string name = "Setting " + std::to_string(i + 1);
            settings.presetNames[i][0] = uint8(name.size());
            std::memcpy(settings.presetNames[i] + 1, name.data(), name.size());
            settings.presets[i] = textrim_test::Defaults();
        }
        // The array counts from 0, so index 3 is the preset that select(4) chooses. With its first
        // two steps off, tracking stays at 0, which the test uses to tell this preset from the
        // defaults.
        settings.presets[3].steps[0].active = 0;
        settings.presets[3].steps[1].active = 0;
        // The file is the raw bytes of the structure, so its layout must match what the plug-in
        // reads.
        WriteFile(BaseFolder() / "Config" / "ZPX Textrim.prf",
                  std::string(reinterpret_cast<const char*>(&settings), sizeof settings));

        // The variable must be set before busstubs loads, so that its own copy-fitting receiver
        // stays out and textrimkit answers. It is removed right after Start, before an assertion
        // can leave SetUp, or later hosts in this process would inherit it.
        setenv(kBusStubsWithoutVariable, "WZKK", 1);
        Start({"slugtags.so", "busstubs.so", "textrimkit.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_EQ(*EngineStatus(), 0);
        definition = FindDefinition("Letters");
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Letters"), 0);
        const OpenedSource opened = OpenSource(definition, false, WriteDataFile("letters.csv", kData));
        ASSERT_EQ(opened.status, 0);
        database = opened.database;
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(update);
        // The call gets the address of the member and may change the pointer, so later code must
        // read definition again and not keep an earlier copy.
        ASSERT_EQ(update(test_support::P("Letters"), database, &definition, 0), 0);

        // The lookup goes by mangled name and the cast to the alias is unchecked. If a signature
        // changes, both the string and the alias must change with it. The constructor is called as
        // a plain function whose first argument is the object's storage.
        construct = Engine<PullCtorFn>("_ZN21VXCVPullStoryCallbackC1EsiRK8PMStringPsS3_S3_S3_P6ddfRecP11databaseRecsPKhs");
        walk = Engine<WalkFn>("_Z21WalkDocumentPageItemsP9IDocumentP14IFrameCallbackP14IStoryCallbackiiissPiS5_Pss");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        runState = Engine<RunStateFn>("_Z17GetEngineRunStatev");
        mergeState = Engine<MergeRunStateFn>("_Z16GetMergeRunStatev");
        job = Engine<MergeJobFn>("_Z11GetMergeJobv");
        select = Engine<SelectFn>("_Z20SelectTextrimSettings");
        countTagged = Engine<CountTaggedFn>("_Z24CountLinkedTextrimFramesP9IDocument");
        setBlob = Engine<SetBlobFn>("_Z11SetBlobItemP9IDataBasejsjPcis");
        auto appendEntry = Engine<AppendEntryFn>("_Z18AppendJobLinkEntryiis");
        auto appendIndex = Engine<AppendEntryFn>("_Z23AppendJobLinkIndexEntryiis");
        clearLists = Engine<ClearListsFn>("_Z17ClearJobLinkListsv");
        ASSERT_TRUE(construct && walk && encode && prefs && runState && mergeState && job && select && countTagged &&
                    setBlob && appendEntry && appendIndex && clearLists);

        // Clearing first leaves each list with exactly the one zero entry appended here, whatever
        // was in it before.
        clearLists();
        ASSERT_EQ(appendEntry(0, 0, 0), 0);
        ASSERT_EQ(appendIndex(0, 0, 0), 0);
        // With one record per pass and a base of 0, Merge has to set only currentRecord to pick
        // its record.
        job().sequencing = 1;
        job().recordsPerPass = 1;
        job().sequenceBase = 0;
        runState().mergeSessionOpen = 1;
        mergeState().sessionKind = kSessionKindMerge;

        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    }
    // GoogleTest runs TearDown even when an assertion stopped SetUp, so each engine function may
    // still be null here. The state is reset and the manager released before EngineHost::TearDown,
    // while the plug-ins are still there to be called.
    void TearDown() override
    {
        if (runState)
            runState().mergeSessionOpen = 0;
        if (mergeState)
            mergeState() = mergeRunState();
        if (clearLists)
            clearLists();
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // A 100 x 50 pt frame reading "Dear BODY" with BODY linked to the field.
    UIDRef LinkedFrame(int32 top)
    {
        // The rectangle is left, top, right, bottom: 36 to 136 is 100 pt wide, and top to top + 50
        // is 50 pt high.
        const UIDRef frame(doc.db, host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, top, 136, top + 50),
                                                         u"Dear BODY"));
        const UIDRef story(doc.db, host::StoryOfFrame(frame));
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, "Body");
        // The key stays "1" for both merges. Merge(2) is still expected to bring in record 2's
        // text, so the job's current record decides, not this key.
        SetP(link.key, "1");
        Ptr blob = nullptr;
        EXPECT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
        // Start 5 and length 4 cover BODY: "Dear " takes positions 0 to 4. Value reads at position
        // 6, inside this run.
        EXPECT_EQ(manager->ApplyDataTag(model, info, blob, 5, 4), 0);
        return frame;
    }
    ErrorCode TagFrame(const UIDRef& frame, const prm& settings)
    {
        const std::string stored = textrim_test::StoredTag(settings);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(ClassID(0xF4B06)));
        InterfacePtr<ITextrimFrameTagData> data(cmd, PMIID(0xF4B05));
        if (!cmd || !data)
            return kFailure;
        // The tag is passed as a pointer into stored, which lives until the function returns. It
        // is therefore still valid while the command runs, whether or not SetTag copies it.
        data->SetTag(reinterpret_cast<const textrimslug*>(stored.data()));
        cmd->SetItemList(UIDList(frame));
        return CmdUtils::ProcessCommand(cmd);
    }
    void Merge(int32 record)
    {
        // Records count from 0 and the header line is record 0, so 1 is the "Short" line and 2 the
        // long one.
        job().currentRecord = record;
        // The callback is built in aligned stack memory because its constructor is reached through
        // a looked-up symbol, not through a normal declaration of the variable.
        alignas(VXCVPullStoryCallback) unsigned char storage[sizeof(VXCVPullStoryCallback)];
        int16 merged = 0;
        construct(storage, 0, 0, PMString("Merging"), &merged, nullptr, nullptr, nullptr, definition, database, 0,
                  nullptr, 0);
        // This cast adjusts no address, so it relies on the VXCVStoryCallback part lying at the
        // very start of the object.
        auto* visitor = reinterpret_cast<VXCVStoryCallback*>(storage);
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        int16 stop = 0;
        EXPECT_EQ(walk(document, nullptr, visitor, 0, 0, kWalkDocumentPages, 1, 0, nullptr, nullptr, &stop, 0), 0);
        // Nothing else destroys an object built this way, so the destructor is called by hand. It
        // must not be deleted, since its memory is on the stack.
        visitor->~VXCVStoryCallback();
        EXPECT_EQ(merged, 1);
    }
    void FitAfterMerge(bool on, int16 setting)
    {
        prefs().SetByte(kPrefsFitAfterMerge, on ? 1 : 0);
        // The setting is a two-byte number inside a byte array, so it is copied bytewise, which
        // works at any offset.
        std::memcpy(prefs().bytes + kPrefsFitSettingIndex, &setting, sizeof setting);
    }

    // What the frame shows: its last character, and the attribute in force.
    bool ShowsItsLastCharacter(const UIDRef& frame)
    {
        const UIDRef story(doc.db, host::StoryOfFrame(frame));
        InterfacePtr<IFrameList> frames(story, IID_IFRAMELIST);
        InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
        // Positions count from 0, so a story of length 11 is fully shown when composition reached
        // index 10. A smaller index means that the text oversets.
        return frames->GetLastComposedIndex() >= model->TotalLength() - 1;
    }
    double Value(const UIDRef& frame, ClassID cls, double fallback)
    {
        InterfacePtr<ITextModel> model(UIDRef(doc.db, host::StoryOfFrame(frame)), IID_ITEXTMODEL);
        InterfacePtr<IAttributeStrand> strand(
            static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
        // Position 6 is the second character of the linked text. When no such attribute is found
        // there, the fallback is returned, so callers pass the value that unfitted text has: 12
        // for size, 0 for tracking.
        InterfacePtr<ITextAttrRealNumber> v(
            static_cast<ITextAttrRealNumber*>(strand->QueryAttributeAt(6, cls, IID_ITEXTATTRREALNUMBER)));
        return v ? double(v->GetRealNumber()) : fallback;
    }

    ddfRec* definition = nullptr;
    databaseRec* database = nullptr;
    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    // These pointers start as null so that TearDown can tell which ones SetUp got as far as
    // resolving.
    PullCtorFn construct = nullptr;
    WalkFn walk = nullptr;
    EncodeFn encode = nullptr;
    AppPrefsFn prefs = nullptr;
    RunStateFn runState = nullptr;
    MergeRunStateFn mergeState = nullptr;
    MergeJobFn job = nullptr;
    SelectFn select = nullptr;
    CountTaggedFn countTagged = nullptr;
    SetBlobFn setBlob = nullptr;
    ClearListsFn clearLists = nullptr;
};

// Each case sets the preference, makes a frame, merges the short record, then the long one into
// the same frame, and reads from size and tracking which settings ran.
TEST_F(CopyFitHost, TheFirstTickFindsTheCopyFittingPlugInAndTheMergeFitsOversetFrames)
{
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    ASSERT_TRUE(setAnswer);
    setAnswer(kRulesModuleCode, 2001, {0, 0, ""});   // no frame has a rule
    // The flag must be 0 beforehand, or the 1 after the tick would not show that the tick set it.
    // The next check finds the same byte in the saved preferences file.
    ASSERT_EQ(prefs().GetByte(kPrefsCopyFitAnswered), 0);
    Tick(0);   // 906 for preset 1, answered by the plug-in
    ASSERT_EQ(prefs().GetByte(kPrefsCopyFitAnswered), 1);
    EXPECT_EQ(uint8(ReadFile(PrefsFile())[kPrefsCopyFitAnswered]), 1);

    struct Case {
        const char* what;
        bool fitOn;
        int16 setting;   // 12: each frame's own tag
        bool tagged;
        bool fits;
        bool tracked;    // the tag's (default) settings track first; preset 4 only sizes
    };
    // A chosen preset wins over the frame's own tag, so the tagged frame under preset 4 shows no
    // tracking. With own settings an untagged frame has nothing to be fitted by, and with fitting
    // off even a tagged one oversets.
    const Case cases[] = {
        {"own tag", true, kFitOwnSetting, true, true, true},
        {"own tag, frame untagged", true, kFitOwnSetting, false, false, false},
        {"preset 4 chosen by 907", true, 4, false, true, false},
        {"preset 4 on a tagged frame", true, 4, true, true, false},
        {"copy fitting off", false, 4, true, false, false},
    };
    int32 top = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // kFitOwnSetting is no preset number, there being only ten presets, so there is nothing to
        // select for it.
        if (c.setting != kFitOwnSetting) {
            ASSERT_EQ(select(c.setting), 0);
        }
        FitAfterMerge(c.fitOn, c.setting);
        const UIDRef frame = LinkedFrame(top);
        top += 60;
        if (c.tagged) {
            ASSERT_EQ(TagFrame(frame, textrim_test::Defaults()), kSuccess);
        }
        {
            // The build's scan asks the plug-in (909) which variable frames carry a tag: the
            // frame's tagged run makes it variable, as the marker does.
            InterfacePtr<IDocument> document(host::QueryDocument(doc));
            EXPECT_EQ(countTagged(document), c.tagged ? 1 : 0);
            Ptr variable = NewPtr(1);
            variable[0] = 1;
            // Success is 1 for this call, unlike the other engine calls here, which answer 0.
            ASSERT_EQ(setBlob(doc.db, frame.uid, kBlobStorePageItem, kBlobVariableContent, variable, 1, 0), 1);
            // With both the tagged run and the marker present the frame must still count once, not
            // twice.
            EXPECT_EQ(countTagged(document), c.tagged ? 1 : 0);
        }
        Merge(1);
        EXPECT_TRUE(ShowsItsLastCharacter(frame));
        EXPECT_EQ(Value(frame, kTextAttrPointSizeBoss, 12), 12) << "fitting text is not grown in fit mode 1";
        // The second merge finds the link again in the text that the first one put in, so the
        // linked run has to survive being replaced.
        Merge(2);
        EXPECT_EQ(host::FrameText(frame).substr(0, 10), u"Dear Alpha");
        EXPECT_EQ(ShowsItsLastCharacter(frame), c.fits);
        const double tracking = Value(frame, kTextAttrTrackingBoss, 0);
        const double size = Value(frame, kTextAttrPointSizeBoss, 12);
        // Tightened text has negative tracking. The small margin keeps a rounding remainder around
        // 0 from counting as tracked.
        EXPECT_EQ(tracking < -1e-9, c.tracked);
        // If the text fits without tracking, the smaller size must have done it. When tracking was
        // used the size is left unchecked, because tracking alone may have been enough.
        if (c.fits && !c.tracked) {
            EXPECT_LT(size, 12);
        }
        // Text that was not fitted must keep its original values, so a partial attempt would fail
        // here as well.
        if (!c.fits) {
            EXPECT_EQ(size, 12);
            EXPECT_NEAR(tracking, 0, 1e-9);
        }
        // The next case needs a document without this frame: a second linked story would raise
        // Merge's count above 1, and a leftover tag would raise countTagged.
        host::DeleteItem(frame);
    }
}

}  // namespace
