// The main plug-in's request table and dispatcher through its module
// interfaces in the host: every request code with its name, product mode and
// path; codes without a handler answered as unknown and logged once; the
// built handlers with none of their arguments; the mode switches; and a
// status left behind during a module-driven run.
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/requests/RequestDispatcher.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "tests/support/ModuleBusHostFixture.h"
#include "tests/support/ScriptRequests.h"

using namespace bus_test;

namespace {

constexpr int16 C = 0;    // Corvane
constexpr int16 T = 1;    // Tarifex
constexpr int16 N = -1;   // no switch
constexpr bool D = true;  // direct case
constexpr bool M = false;

struct ExpectedRow {
    int32 code;
    const char* name;
    int16 mode;
    bool direct;
};

// Every code the engine answers, as its senders know it.
constexpr ExpectedRow kExpectedRows[] = {
    {59, "kRemoveMontageFramesMsg", N, M},
    {302, "kAddOutputDriverMsg", N, D},
    {305, "kRegisterOutputDriverMsg", N, D},
    {401, "kProbeModuleMsg", N, D},
    {503, "kOpenDataFileMsg", N, D},
    {504, "kMergeRecordBatchMsg", N, M},
    {506, "kSetRecordRangeMsg", C, M},
    {508, "kInitializeMergeMsg", C, M},
    {512, "kGetDefinitionFieldMsg", N, D},
    {525, "kGetLinkDataByKeyMsg", N, D},
    {526, "kIsDefinitionFieldMsg", N, D},
    {528, "kGetDefinitionNameMsg", N, D},
    {529, "kGetRecordCountMsg", N, D},
    {530, "kPrepareJobDocumentMsg", N, M},
    {531, "kOpenOutputDocumentMsg", N, M},
    {532, "kCloseOutputDocumentMsg", N, M},
    {533, "kSaveJobDocumentMsg", N, M},
    {534, "kReopenJobDocumentMsg", N, M},
    {537, "kGetTempFolderMsg", N, M},
    {538, "kBuildOutputFileNameMsg", N, M},
    {539, "kGetJobRecordCountsMsg", N, M},
    {540, "kGetJobPageListMsg", N, M},
    {541, "kSetOmitPageMsg", C, M},
    {542, "kGetJobRecordEntryMsg", N, M},
    {543, "kGetJobPageEntryMsg", N, M},
    {546, "kUseTemporaryDefinitionMsg", N, D},
    {547, "kGetJobStoryTextMsg", N, M},
    {548, "kHasDataLinksMsg", N, M},
    {549, "kNoOperationMsg", N, M},
    {550, "kInitializeTarifexMergeMsg", T, M},
    {553, "kChangeTarifexKeysMsg", T, M},
    {557, "kAddTarifexTextVariableLinkMsg", T, M},
    {558, "kUseTarifexRecordDefinitionMsg", T, M},
    {559, "kSetTarifexDataFileMsg", T, M},
    {560, "kSetTarifexPageRangeMsg", T, M},
    {561, "kSetTarifexMergeParamsMsg", T, M},
    {562, "kStartTarifexMergeSessionMsg", T, M},
    {566, "kGetTarifexMergeSessionInfoMsg", T, M},
    {567, "kGetTarifexMergeStatusMsg", T, M},
    {568, "kGetTarifexSearchKeysMsg", N, M},
    {570, "kCheckJobResourcesMsg", N, M},
    {571, "kOptimizeDocumentMsg", N, M},
    {572, "kWriteFontBoxMsg", N, M},
    {573, "kBuildJobDocumentMsg", N, M},
    {575, "kGetItemLinkEntryMsg", N, M},
    {576, "kSetJobRecordRangeMsg", N, M},
    {579, "kDeletePageMsg", C, M},
    {580, "kCollectSelectedItemsMsg", N, M},
    {581, "kGetItemsLinkMsg", N, M},
    {582, "kTagItemsWithLinkMsg", N, M},
    {583, "kClearItemLinksMsg", N, M},
    {584, "kGetExtractionValueMsg", N, M},
    {586, "kNextJobPageSetMsg", N, M},
    {587, "kHasLinkListMsg", N, M},
    {588, "kCollectNamedBoxesMsg", N, M},
    {589, "kFilterItemsByRangeMsg", N, M},
    {590, "kGetTarifexVariableLinkInfoMsg", T, M},
    {591, "kGetTarifexObjectVariableLinkMsg", T, M},
    {592, "kGetNextTarifexTextVariableLinkMsg", T, M},
    {593, "kGetRecordDefinitionInfoMsg", C, M},
    {594, "kGetVariableLinkInfoMsg", C, M},
    {595, "kGetFieldInfoMsg", N, M},
    {596, "kGetRuleInfoMsg", C, M},
    {597, "kGetNextTextVariableLinkMsg", C, M},
    {598, "kGetObjectVariableLinkMsg", C, M},
    {599, "kGetTarifexRecordDefinitionInfoMsg", T, M},
    {610, "kSetRecordRangeListMsg", C, M},
    {611, "kSetSheetLayoutParamsMsg", C, M},
    {612, "kGetDocumentTagsReportMsg", N, M},
    {613, "kSetRecordCopiesMsg", C, M},
    {614, "kOpenDocumentFileMsg", N, M},
    {615, "kOpenDocumentDoneMsg", N, M},
    {616, "kClonePreflightRecordsMsg", N, M},
    {617, "kCollectPreflightObjectsMsg", N, M},
    {618, "kReadPreflightResultsMsg", N, M},
    {620, "kGetPreflightInfoMsg", N, M},
    {621, "kResetJobCounterMsg", N, M},
    {622, "kGetTarifexSearchCriteriaInfoMsg", N, M},
    {623, "kInvokeEngineActionMsg", N, M},
    {624, "kSetTarifexObjectRuleMsg", T, M},
    {625, "kGetTarifexObjectRuleMsg", T, M},
    {626, "kSetObjectRuleMsg", C, M},
    {627, "kGetObjectRuleMsg", C, M},
    {628, "kChangeKeysMsg", C, M},
    {1203, "kGetMergeSessionInfoMsg", C, M},
    {1204, "kSetLogFileMsg", C, M},
    {1205, "kSetMergeParamsMsg", C, M},
    {1206, "kGetMergeStatusMsg", C, M},
    {1207, "kUseRecordDefinitionMsg", C, M},
    {1208, "kGetLinkDataMsg", C, M},
    {1209, "kSetDataFileMsg", C, M},
    {1210, "kStartPPMLPrintSessionMsg", C, M},
    {1211, "kStartMergeSessionMsg", C, M},
    {1212, "kStartBuildDocumentMsg", C, M},
    {1213, "kSetAlertDisplayMsg", C, M},
    {1214, "kAppendErrorLogMsg", N, M},
    {1216, "kSetObjectSearchValueMsg", C, M},
    {1217, "kFindNamedObjectMsg", N, M},
    {1218, "kStoreObjectNameMsg", N, M},
    {1219, "kReadObjectNameMsg", N, M},
    {1220, "kCheckResourcesMsg", C, M},
    {1221, "kClearGraphicSearchFoldersMsg", C, M},
    {1222, "kAddGraphicSearchFolderMsg", C, M},
    {1223, "kAddSessionErrorMsg", N, M},
    {1229, "kSetErrorHandlingPrefsMsg", C, M},
    {1230, "kSetDefaultTextsMsg", C, M},
    {1231, "kSetOutputPrefsMsg", C, M},
    {1232, "kCleanUpFilesMsg", C, M},
    {1233, "kConvertTarifexTextTagsMsg", T, M},
    {1234, "kLookupDefinitionRecordMsg", N, M},
    {1235, "kGetMergeErrorMsg", C, M},
    {1237, "kGetTarifexFieldInfoMsg", N, M},
    {1238, "kGetTarifexLinkDataMsg", T, M},
    {1239, "kShowTextDialogMsg", N, M},
    {1240, "kStartPreflightSessionMsg", C, M},
    {1241, "kGetAssetInfoMsg", C, M},
    {1242, "kGetTarifexLinkDataByKeyMsg", T, M},
    {1244, "kAddTarifexObjectVariableLinkMsg", T, M},
    {1246, "kStartPDFPrintSessionMsg", C, M},
    {1248, "kStartPSPrintSessionMsg", C, M},
    {1250, "kStartOptPSPrintSessionMsg", C, M},
    {1251, "kGetOutputFileInfoMsg", C, M},
    {1252, "kAddOutputFileMsg", N, M},
    {1253, "kGetSessionCountersMsg", N, M},
    {1254, "kLookupTarifexFieldValueMsg", T, M},
    {1255, "kGetGraphicSearchFoldersMsg", C, M},
    {1256, "kGetDisplayFlagsMsg", N, M},
    {1257, "kConvertTextTagsMsg", C, M},
    {1258, "kLookupFieldValueMsg", C, M},
    {1260, "kCopyDocumentSetupMsg", N, M},
    {1261, "kSetGeneralPrefsMsg", C, M},
    {1262, "kSwitchToTarifexModeMsg", N, M},
    {1263, "kSwitchToCorvaneModeMsg", N, M},
    {1264, "kCheckTarifexResourcesMsg", T, M},
    {1265, "kAddTarifexGraphicSearchFolderMsg", T, M},
    {1266, "kClearTarifexGraphicSearchFoldersMsg", T, M},
    {1267, "kCleanUpTarifexFilesMsg", T, M},
    {1268, "kGetTarifexRuleInfoMsg", T, M},
    {1269, "kGetTarifexGraphicSearchFoldersMsg", T, M},
    {1270, "kAddObjectVariableLinkMsg", C, M},
    {1271, "kAddTextVariableLinkMsg", C, M},
    {1272, "kSetDisplayFlagsMsg", T, M},
    {1273, "kStartTarifexUpdateSessionMsg", T, M},
    {1274, "kSetUpdatePendingMsg", N, M},
    {1275, "kExpandPlaceholdersMsg", N, M},
    {1277, "kGetSessionDocumentPathMsg", N, M},
    {1278, "kGetItemExtractionRecordMsg", N, M},
    {1279, "kSetPDFPageNumbersMsg", N, M},
    {1288, "kGetGeneralPrefsMsg", N, M},
    {1289, "kGetErrorHandlingPrefsMsg", N, M},
    {1290, "kGetDefaultTextsMsg", N, M},
    {1291, "kGetOutputPrefsMsg", N, M},
    {1292, "kGetDataFilePathMsg", N, D},
    {1293, "kMapRecordRangeMsg", C, M},
    {1294, "kGetPageSetCopiesMsg", C, M},
    {1296, "kGetWorkingDocumentMsg", N, M},
    {1297, "kTakePendingChangeMsg", N, M},
    {1404, "kExportRecordDefinitionsMsg", N, M},
    {1405, "kImportRecordDefinitionsMsg", N, M},
    {1406, "kGetControlFrameKindMsg", N, M},
    {1407, "kGetItemFlagMsg", N, M},
    {2021, "kReloadDataFilesMsg", N, D},
    {2024, "kSaveMergeSetupMsg", N, D},
    {2025, "kReloadRulesMsg", N, D},
};

constexpr int32 kUntouched = 0x5A5A;
constexpr uint8 kFill = 0xA5;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test_support::SendAsScripting;

class RequestTableHost : public HostBus {
protected:
    void SetUp() override
    {
        HostBus::SetUp();
        countRows = reinterpret_cast<int32 (*)()>(Symbol("vdpcore.so", "_Z19CountEngineRequestsv"));
        rowAt = reinterpret_cast<const EngineRequestEntry* (*)(int32)>(
            Symbol("vdpcore.so", "_Z16GetEngineRequesti"));
        switchFor = reinterpret_cast<int16 (*)(int32)>(Symbol("vdpcore.so", "_Z20SwitchModeForMessagei"));
        setModuleDriven = reinterpret_cast<void (*)(bool)>(Symbol("vdpcore.so", "_Z18SetModuleDrivenRunb"));
        engineStatus = static_cast<int16*>(Symbol("vdpcore.so", "VXCVEngineStatus"));
        ASSERT_TRUE(countRows && rowAt && switchFor && setModuleDriven && engineStatus);
    }

    // One request; the reply is zeroed as senders do (or filled with a
    // pattern, for requests that must not read it) and R+0 holds a marker,
    // so that whatever the engine wrote shows. Answers the status.
    int32 Send(int32 code, std::vector<const void*> args = {}, bool withReply = true, bool withParams = true,
               uint32 interfaceCode = kCorvaneModuleCode)
    {
        ModuleRequest request(code);
        std::memset(&request.Reply(), replyFill, sizeof(ModuleReply));
        request.Reply().result = kUntouched;
        std::memcpy(&sent, &request.Reply(), sizeof sent);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        if (!withReply)
            request.WithoutReply();
        if (!withParams)
            request.WithoutParams();
        EXPECT_EQ(request.Send(&SendAsScripting, interfaceCode), 0);
        std::memcpy(&reply, &request.Reply(), sizeof reply);
        return request.Status();
    }
    bool ReplyUntouched() const { return std::memcmp(&sent, &reply, sizeof reply) == 0; }

    // The engine's product mode, asked through request 1256 (which switches none).
    int16 Mode()
    {
        int16 flag = -7, mode = -7;
        EXPECT_EQ(Send(kGetDisplayFlagsMsg, {&flag, &mode}), 0);
        EXPECT_EQ(reply.result, 0);
        return mode;
    }
    void SetMode(int16 mode)
    {
        ASSERT_EQ(Send(mode == T ? kSwitchToTarifexModeMsg : kSwitchToCorvaneModeMsg), 0);
        ASSERT_EQ(Mode(), mode);
    }

    std::vector<const EngineRequestEntry*> Rows(bool withHandler)
    {
        std::vector<const EngineRequestEntry*> rows;
        for (int32 k = 0; k < countRows(); ++k)
            if ((rowAt(k)->handler != nullptr) == withHandler)
                rows.push_back(rowAt(k));
        return rows;
    }

    size_t ErrorAlerts() const
    {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == AlertKind::Error;
        return n;
    }

    int32 (*countRows)() = nullptr;
    const EngineRequestEntry* (*rowAt)(int32) = nullptr;
    int16 (*switchFor)(int32) = nullptr;
    void (*setModuleDriven)(bool) = nullptr;
    int16* engineStatus = nullptr;
    uint8 replyFill = 0;
    ModuleReply sent{}, reply{};
};

}  // namespace

TEST_F(RequestTableHost, TableHoldsEveryCodeWithItsNameModeAndPath)
{
    ASSERT_EQ(countRows(), int32(std::size(kExpectedRows)));
    for (int32 k = 0; k < countRows(); ++k) {
        const ExpectedRow& want = kExpectedRows[k];
        const EngineRequestEntry& row = *rowAt(k);
        SCOPED_TRACE(want.code);
        EXPECT_EQ(row.code, want.code);
        EXPECT_STREQ(row.name, want.name);
        EXPECT_EQ(row.mode, want.mode);
        EXPECT_EQ(row.path == EngineRequestPath::kDirect, want.direct);
    }
}

// Both product lists switch whole, driver parameter codes included; other
// codes leave the mode alone.
TEST_F(RequestTableHost, ModeListsSwitchEveryCodeOfTheirProduct)
{
    std::set<int32> corvane = {1215, 1245, 1247}, tarifex;
    for (const ExpectedRow& r : kExpectedRows) {
        if (r.mode == C)
            corvane.insert(r.code);
        if (r.mode == T)
            tarifex.insert(r.code);
    }
    EXPECT_EQ(corvane.size(), 52u);
    EXPECT_EQ(tarifex.size(), 29u);
    for (int32 code = 0; code <= 2100; ++code) {
        SCOPED_TRACE(code);
        SetMode(corvane.count(code) ? T : C);
        const int16 before = Mode();
        ASSERT_EQ(switchFor(code), 0);
        EXPECT_EQ(Mode(), corvane.count(code) ? C : tarifex.count(code) ? T : before);
    }
}

// Every row has its handler. A code without one is taken (status 0) and
// left undone: the reply as sent, the mode as it was, whether or not the
// areas are there; and the host's log names it once, however often it comes.
TEST_F(RequestTableHost, CodesWithoutHandlerAreTakenUndoneAndLoggedOnce)
{
    EXPECT_TRUE(Rows(false).empty());
    EXPECT_EQ(Rows(true).size(), 164u);
    const std::vector<int32> codes = {0, 300, 306, 307, 402, 527, 1215, 1245, 1247, 11007, -1};
    AlertLog::Clear();
    for (const int16 mode : {C, T}) {
        SetMode(mode);
        replyFill = kFill;
        for (const int32 code : codes) {
            SCOPED_TRACE(testing::Message() << "code " << code << " mode " << mode);
            EXPECT_EQ(Send(code), 0);
            EXPECT_TRUE(ReplyUntouched());
            EXPECT_EQ(Send(code, {}, true, false, kTarifexModuleCode), 0);
            EXPECT_TRUE(ReplyUntouched());
            EXPECT_EQ(Send(code, {}, false), 0);
            replyFill = 0;
            EXPECT_EQ(Mode(), mode);
            replyFill = kFill;
        }
        replyFill = 0;
    }
    std::vector<std::string> warnings;
    for (const AlertRecord& a : AlertLog::Records())
        if (a.kind == AlertKind::Warning)
            warnings.push_back(a.text);
    ASSERT_EQ(warnings.size(), codes.size());
    for (size_t k = 0; k < codes.size(); ++k)
        EXPECT_EQ(warnings[k],
                  "The main plug-in has no handler for request " + std::to_string(codes[k]) +
                      "; it was taken and nothing was done.");
}

// Every built handler with none of its arguments (no parameter area, then
// a zeroed one): nothing is read through a null pointer, the request is
// taken, and R+0 is the handler's missing-argument answer (untouched when an
// input it needs is absent).
TEST_F(RequestTableHost, HandlersWithoutArgumentsAnswerWithoutReadingThem)
{
    struct Case {
        int32 code;
        int32 result;
    } cases[] = {
        {59, 0}, {302, kUntouched}, {305, kUntouched}, {401, kUntouched}, {503, -6017}, {504, -1}, {506, kUntouched}, {508, -6005},
        {512, 0}, {525, -6006}, {526, kUntouched}, {528, 0}, {529, 0}, {530, 0}, {531, 0}, {532, 0}, {533, 0},
        {534, 0}, {537, -1}, {538, -1}, {539, 1}, {540, 1},
        {541, 1}, {542, 1}, {543, 1}, {546, 0}, {547, 1}, {548, kUntouched},
        {549, 0}, {550, kUntouched}, {553, 1}, {557, -1}, {558, kUntouched}, {559, kUntouched}, {560, -6026}, {561, 0},
        {562, 0}, {566, 0}, {567, 0}, {568, kUntouched}, {570, 0}, {571, 0}, {572, 0},
        {573, -1}, {575, -1}, {576, 0}, {579, 1}, {580, 0}, {581, 0}, {582, -1}, {583, -1}, {584, kUntouched},
        {586, 0}, {587, kUntouched}, {588, -1}, {589, -1}, {590, 0}, {591, 1},
        {592, 1}, {593, 1}, {594, 0}, {595, 1}, {596, 1}, {597, 1}, {598, 1}, {599, 1},
        {610, 0}, {611, 0}, {612, kUntouched}, {613, kUntouched}, {614, kUntouched}, {615, 0},
        {616, -1}, {617, -1}, {618, 0}, {620, 1}, {621, 0}, {622, 0}, {623, -1}, {624, kUntouched},
        {625, kUntouched}, {626, kUntouched}, {627, kUntouched}, {628, 1}, {1203, -6022}, {1204, 0},
        {1205, 0}, {1206, 0}, {1207, kUntouched}, {1208, kUntouched}, {1209, kUntouched},
        // A start with no session: refused, the state left at 0.
        {1210, -6022},
        {1211, -6022}, {1212, -6022}, {1213, kUntouched}, {1214, kUntouched}, {1216, 1}, {1217, 1}, {1218, 1},
        {1219, 1}, {1220, kUntouched}, {1221, 0}, {1222, 0}, {1223, 0}, {1229, 0}, {1230, 0},
        {1231, 0}, {1232, 0}, {1233, 1}, {1234, 0}, {1235, 1}, {1237, 1}, {1238, kUntouched}, {1239, 0},
        {1240, -6022}, {1241, 1}, {1242, kUntouched}, {1244, -1}, {1246, -6022}, {1248, -6022}, {1250, -6022},
        {1251, 1}, {1252, 0}, {1253, 0}, {1254, -6072}, {1255, 0}, {1256, 0},
        {1257, 1}, {1258, -6072}, {1260, kUntouched},
        {1261, 0}, {1262, 0}, {1263, 0}, {1264, kUntouched}, {1265, 0}, {1266, 0}, {1267, 0},
        {1268, 1}, {1269, 0}, {1270, -1}, {1271, -1}, {1272, 0}, {1273, 0}, {1274, 0}, {1275, kUntouched}, {1277, 1}, {1278, 1},
        {1279, 0}, {1288, 0}, {1289, 0}, {1290, 0}, {1291, 0}, {1292, 0},
        {1293, 0}, {1294, 0}, {1296, 0}, {1297, 0}, {1404, kUntouched}, {1405, kUntouched}, {1406, 0}, {1407, 0},
        {2021, kUntouched},
        {2024, kUntouched},
        {2025, kUntouched},
    };
    const std::vector<const EngineRequestEntry*> built = Rows(true);
    ASSERT_EQ(built.size(), std::size(cases)) << "a new handler needs its case here";
    for (size_t k = 0; k < built.size(); ++k) {
        const Case& c = cases[k];
        ASSERT_EQ(built[k]->code, c.code);
        for (const bool params : {false, true}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << (params ? " zeroed area" : " no area"));
            SetMode(T);
            EXPECT_EQ(Send(c.code, {}, true, params), 0);
            EXPECT_EQ(reply.result, c.result);
            const int16 expectedMode = c.code == kSwitchToCorvaneModeMsg ? C
                                       : built[k]->mode == N         ? T
                                                                     : built[k]->mode;
            EXPECT_EQ(Mode(), expectedMode);
        }
    }
}

// A mode-dependent request switches to its product's mode before its handler
// runs and stays there; without a reply it is refused with -1 and the mode
// is kept; a direct case without a reply is taken and does nothing.
TEST_F(RequestTableHost, ModeIsSwitchedBeforeTheHandlerAndOnlyWithAReply)
{
    const uint8 on = 1;
    SetMode(T);
    EXPECT_EQ(Send(kSetAlertDisplayMsg, {&on}, false), kModuleStatusPreset);
    EXPECT_TRUE(ReplyUntouched());
    EXPECT_EQ(Mode(), T);

    // The log file (a Corvane request) is set, in Corvane mode.
    const fs::path log = base / "switch.log";
    EXPECT_EQ(Send(kSetLogFileMsg, {log.c_str()}, true, true, kTarifexModuleCode), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(Mode(), C);
    const char line[] = "set";
    const int32 length = 3;
    EXPECT_EQ(Send(kAppendErrorLogMsg, {line, &length}), 0);
    EXPECT_EQ(ReadFile(log), "set\r");

    // 594 sent in Tarifex mode runs in Corvane mode and leaves it there; 590
    // goes back.
    SetMode(T);
    int32 count = -1;
    EXPECT_EQ(Send(kGetVariableLinkInfoMsg, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, &count},
                   true, true, kTarifexModuleCode),
              0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_GE(count, 0);
    EXPECT_EQ(Mode(), C);
    EXPECT_EQ(Send(kGetTarifexVariableLinkInfoMsg), 0);
    EXPECT_EQ(Mode(), T);

    EXPECT_EQ(Send(kGetDefinitionNameMsg, {}, false), 0);
}

// 1262 in Tarifex mode answers 0 and changes nothing: no settings written,
// no word to the rules plug-in.
TEST_F(RequestTableHost, SwitchToTheCurrentModeChangesNothing)
{
    SetMode(C);
    reset();
    EXPECT_EQ(Send(kSwitchToTarifexModeMsg), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(Mode(), T);
    EXPECT_EQ(Last(kRulesModuleCode).requestCode, 2031) << "a real switch tells the rules plug-in";

    fs::path prefs;
    for (const auto& e : fs::recursive_directory_iterator(base))
        if (e.path().filename() == "Vellanix.prf")
            prefs = e.path();
    ASSERT_FALSE(prefs.empty());
    const std::string bytes = ReadFile(prefs);
    const auto written = fs::last_write_time(prefs);
    reset();
    EXPECT_EQ(Send(kSwitchToTarifexModeMsg, {}, true, false, kTarifexModuleCode), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(Mode(), T);
    EXPECT_EQ(Last(kRulesModuleCode).count, 0);
    EXPECT_EQ(ReadFile(prefs), bytes);
    EXPECT_EQ(fs::last_write_time(prefs), written);
}

// A status left behind is the engine's to report: shown as an alert
// outside a module-driven run; during one, the same text becomes one line of
// the 1204 log and no alert. Either way the next request starts clean.
TEST_F(RequestTableHost, StatusLeftDuringAModuleDrivenRunGoesToTheLogOnce)
{
    const fs::path log = base / "run.log";
    ASSERT_EQ(Send(kSetLogFileMsg, {log.c_str()}), 0);

    AlertLog::Clear();
    *engineStatus = 12;
    EXPECT_EQ(Send(kNoOperationMsg), 0);
    EXPECT_EQ(*engineStatus, 0);
    ASSERT_EQ(ErrorAlerts(), 1u);
    const std::string shown = AlertLog::Records().back().text;
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(ReadFile(log), "");

    AlertLog::Clear();
    setModuleDriven(true);
    *engineStatus = 12;
    EXPECT_EQ(Send(kNoOperationMsg), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(*engineStatus, 0);
    EXPECT_EQ(ErrorAlerts(), 0u);
    EXPECT_EQ(ReadFile(log), shown + "\r");

    // The next requests, known or not, find nothing left to report.
    EXPECT_EQ(Send(kNoOperationMsg), 0);
    EXPECT_EQ(Send(527), 0);
    EXPECT_EQ(ReadFile(log), shown + "\r");
    EXPECT_EQ(ErrorAlerts(), 0u);
    setModuleDriven(false);
}

// The definition and setup requests with their arguments: what they answer
// agrees with the exported definitions file and the settings file.
TEST_F(RequestTableHost, DefinitionRequestsAnswerFromTheLoadedSet)
{
    // 1274 marks the set changed, so the idle task writes its file again.
    auto tick = [] {
        HostClock::Advance(1000);
        hostsdk::RunDueIdleTasks();
    };
    tick();
    fs::path definitions;
    for (const auto& e : fs::recursive_directory_iterator(base))
        if (e.path().filename() == "Record Definitions")
            definitions = e.path();
    ASSERT_FALSE(definitions.empty());
    ASSERT_GT(fs::file_size(definitions), 0u);
    fs::remove(definitions);
    tick();
    EXPECT_FALSE(fs::exists(definitions)) << "a clean set is not written";
    EXPECT_EQ(Send(kSetUpdatePendingMsg), 0);
    EXPECT_EQ(reply.result, 0);
    tick();
    ASSERT_TRUE(fs::exists(definitions));

    const fs::path exported = base / "export" / "definitions.txt";
    fs::create_directories(exported.parent_path());
    EXPECT_EQ(Send(kExportRecordDefinitionsMsg, {exported.c_str()}), 0);
    EXPECT_EQ(reply.result, 0);
    const std::string text = ReadFile(exported);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Send(kExportRecordDefinitionsMsg, {""}), 0);
    EXPECT_EQ(reply.result, -1) << "an empty path is refused";
    EXPECT_EQ(Send(kImportRecordDefinitionsMsg, {exported.c_str()}), 0);
    EXPECT_EQ(reply.result, 0);

    // 528: the current definition's name, which the export holds, and the
    // data source's name where R+320 points, as 1292 answers it.
    Str255 source;
    std::memset(source, 0x77, sizeof source);
    {
        ModuleRequest request(kGetDefinitionNameMsg);
        request.Reply().Set<uint8*>(320, source);
        ASSERT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        EXPECT_EQ(request.Reply().result, 0);
        const std::string name(reinterpret_cast<const char*>(request.Reply().Bytes(57)), request.Reply().Bytes(56)[0]);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(Send(kGetDataFilePathMsg), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(std::memcmp(source, reply.Bytes(56), size_t(source[0]) + 1), 0);

    // 529 without a selected-record list: the source's count, list flag 0.
    EXPECT_EQ(Send(kGetRecordCountMsg), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.Get<uint8>(356), 0);
    EXPECT_GE(reply.Get<int32>(344), 0);

    // 584: an extraction record the definition does not have; the output
    // stays as the sender left it.
    const uint8 missing[] = "\x0bNoSuchField";
    int16 kind = 99;
    EXPECT_EQ(Send(kGetExtractionValueMsg, {missing, &kind}), 0);
    EXPECT_EQ(reply.result, -6006);
    EXPECT_EQ(kind, 99);

    // 1275: a text without placeholders comes back as it was.
    PMString plain("no fields here");
    const int32 record = 0;
    EXPECT_EQ(Send(kExpandPlaceholdersMsg, {&plain, &record}), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(plain, PMString("no fields here"));
}

// 1207: a named definition is made current; without a name the document's
// own embedded one is installed. What fails leaves the current one as it was.
TEST_F(RequestTableHost, UpdateDocumentSetupTakesTheNamedOrTheDocumentsDefinition)
{
    auto current = [this] {
        EXPECT_EQ(Send(kGetDefinitionNameMsg), 0);
        return std::string(reinterpret_cast<const char*>(reply.Bytes(57)), reply.Bytes(56)[0]);
    };
    const std::string name = current();
    ASSERT_FALSE(name.empty());
    UIDRef plain;
    ASSERT_EQ(host::NewDocument(&plain), kSuccess);
    auto pascal = [](const std::string& text) {
        std::vector<uint8> p(256, 0);
        p[0] = uint8(text.size());
        std::memcpy(p.data() + 1, text.data(), text.size());
        return p;
    };
    const UIDRef none;
    struct Case {
        const char* what;
        std::string definition;
        const UIDRef* document;
        uint8 detect;
        int32 result;
    } cases[] = {
        {"unknown name", "NoSuchDefinition", &plain, 0, -6002},
        {"unknown name, no document", "NoSuchDefinition", &none, 0, -6002},
        {"no name, no document", "", &none, 0, -6005},
        {"no name, nothing embedded", "", &plain, 0, -6003},
        {"the loaded definition", name, &none, 0, 0},
        {"with delimiter detection", name, &none, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> definition = pascal(c.definition);
        EXPECT_EQ(Send(kUseRecordDefinitionMsg, {c.document, definition.data(), &c.detect}), 0);
        EXPECT_EQ(reply.result, c.result);
        EXPECT_EQ(current(), name);
    }
    host::CloseDocument(plain);
}

// 1256: the display byte of the settings in Corvane mode, 0 in Tarifex mode;
// the mode itself in the second argument.
TEST_F(RequestTableHost, DisplayFlagsFollowTheSettingsAndTheMode)
{
    fs::path prefs;
    for (const auto& e : fs::recursive_directory_iterator(base))
        if (e.path().filename() == "Vellanix.prf")
            prefs = e.path();
    ASSERT_FALSE(prefs.empty());
    SetMode(C);
    const std::string bytes = ReadFile(prefs);
    ASSERT_GT(bytes.size(), 22388u);
    for (const int16 mode : {C, T}) {
        SetMode(mode);
        int16 flag = -7, answered = -7;
        EXPECT_EQ(Send(kGetDisplayFlagsMsg, {&flag, &answered}), 0);
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(flag, mode == T ? 0 : int16(uint8(bytes[22388])));
        EXPECT_EQ(answered, mode);
        EXPECT_EQ(Send(kGetDisplayFlagsMsg, {nullptr, &answered}), 0);
        EXPECT_EQ(answered, mode);
    }
}
