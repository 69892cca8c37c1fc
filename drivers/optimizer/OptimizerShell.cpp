// The optimiser's shell (OptimizerShell.h): settings file, idle task, the
// dispatcher and the requests it sends.
//
// A settings file is accepted only when it was read whole (52 bytes) and
// names "VDP Optimizer" with version 116; a file read whole with another name
// or version gives the reset warning, a missing or short one is replaced
// silently; either way the defaults are written back.
#include "drivers/optimizer/OptimizerShell.h"

#include <cstring>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/ModuleBus.h"
#include "common/SettingsFile.h"
#include "drivers/optimizer/OptimizerIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr const char* kRecordName = "VDP Optimizer";
constexpr const char* kPrefsFileName = "ZPX VDP Optimizer.prf";

// The one copy of the settings record in memory. LoadPrefs fills it from the file or from the
// defaults, and WritePrefs writes it out as it stands, bytes without a meaning here included.
uint8 gPrefs[kOptimizerPrefsSize];

// Copies the four bytes at offset 32 instead of casting the pointer, since a byte buffer promises
// no alignment for an int32.
int32 VersionField(const uint8* b)
{
    int32 v = 0;
    std::memcpy(&v, b + 32, sizeof v);
    return v;
}

// The name is a Pascal string: byte 0 is 13 and bytes 1 to 13 hold the letters. The version goes
// to bytes 32 to 35. The clearing comes first, so the gaps and the tail up to byte 51 are zero
// whatever the buffer held before.
void SetDefaultPrefs()
{
    std::memset(gPrefs, 0, sizeof gPrefs);
    const size_t n = std::strlen(kRecordName);
    gPrefs[0] = uint8(n);
    std::memcpy(gPrefs + 1, kRecordName, n);
    const int32 version = kOptimizerPrefsVersion;
    std::memcpy(gPrefs + 32, &version, sizeof version);
}

// The length byte is compared as well as the letters, so a longer name that merely begins with
// these 13 is refused. b must have at least 36 readable bytes.
bool IsOwnRecord(const uint8* b)
{
    const size_t n = std::strlen(kRecordName);
    return b[0] == n && std::memcmp(b + 1, kRecordName, n) == 0 && VersionField(b) == kOptimizerPrefsVersion;
}

// The folder is created before a name is appended to it, first the base folder and then Config, so
// that the file has a place to go on a first start.
std::string PrefsPath()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString(kPrefsFileName));
    return folder.GetPath();
}

// Changes only the memory copy. StartOptimizerPlugIn calls WritePrefs straight afterwards, which
// puts the defaults on disk after a refusal and writes an accepted record back unchanged.
void LoadPrefs()
{
    const std::string path = PrefsPath();
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), gPrefs, kOptimizerPrefsSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return;
    if (read.wholeRecord)
        ShowOptimizerAlert(optimizer_keys::kPrefsReset, 2);
    SetDefaultPrefs();
}

void WritePrefs()
{
    WriteWholeFile(PrefsPath().c_str(), gPrefs, kOptimizerPrefsSize);
}

// T is the type pointed at, so Arg<char*>(m, 1) yields the char** through which a path is
// returned. A message without a parameter block gives null.
template <class T>
T* Arg(const ModuleMessage* m, int32 k)
{
    return m->params ? m->params->ArgAs<T>(k) : nullptr;
}

int32 SendOptimizerMessage(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kLeanjobRoutingCodes, code, reserved, message);
}

// 571: the pass inside one host command sequence, so that it is one undo step.
int16 RunOptimizeCommand(ModuleMessage* m)
{
    OptimizerOptions& o = Optimizer();
    const ModuleParams* p = m->params;
    // The options are copied before the mode is tested, so a request with mode 0 still changes
    // them. The numbers are byte positions in the parameter block; the four offsets lie at 104,
    // 108, 112 and 116.
    if (p) {
        o.fontsFlag = p->Get<uint8>(0);
        o.placeFileFlag = p->Get<uint8>(1);
        o.epsOption1 = p->Get<int16>(20);
        o.epsOption2 = p->Get<int16>(22);
        o.mode = p->Get<int32>(100);
        for (int32 k = 0; k < 4; ++k)
            o.offsets[k] = p->Get<int32>(104 + 4 * size_t(k));
        // A Pascal string again. Length 0 keeps the preset that is already set.
        const uint8* preset = p->Bytes(904);
        if (preset[0] != 0)
            o.flattenerPreset.assign(reinterpret_cast<const char*>(preset + 1), preset[0]);
    } else {
        o.mode = 0;
    }
    // Tested before the document, so mode 0 answers 0 even when no document came along.
    if (o.mode == 0)
        return 0;
    const UIDRef* ref = Arg<const UIDRef>(m, 0);
    IDataBase* db = ref ? ref->GetDataBase() : nullptr;
    if (!db || !InterfacePtr<IDocument>(db, ref->GetUID(), IID_IDOCUMENT))
        return -1;
    // The checks that can fail come before this point, so no return between a successful begin and
    // EndCommandSequence leaves the sequence open.
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence) {
        ShowOptimizerAlert(optimizer_keys::kSequenceFailed, 0);
        return -1;
    }
    PMString name(optimizer_keys::kSequenceName);
    name.Translate();
    sequence->SetName(name);
    const int16 result = RunVDPOptimizePass(*ref, o.mode);
    // The stop flag travels apart from the result: a pass that was stopped can still answer 0.
    if (uint8* stop = Arg<uint8>(m, 1))
        *stop = o.stopFlag;
    CmdUtils::EndCommandSequence(sequence);
    return result;
}

}  // namespace

OptimizerOptions& Optimizer()
{
    static OptimizerOptions options;
    return options;
}

void ShowOptimizerAlert(const char* key, int16 kind, const PMString* parameter)
{
    PMString text(key);
    text.Translate();
    if (parameter) {
        std::string t = text.GetUTF8String();
        if (const size_t at = t.find("^0"); at != std::string::npos)
            t.replace(at, 2, parameter->GetUTF8String());
        text = PMString::FromUTF8(t);
    }
    ShowAlertEvenWhenOff(text, kind);
}

// Returns the dispatch status, 0 for a known code and -1 for another. How the request fared goes
// into the reply, so 571 without a document returns 0 with -1 in reply->result.
int32 DispatchOptimizerMessage(ModuleMessage* m)
{
    m->status = 0;
    auto* reply = static_cast<ModuleReply*>(m->reply);
    switch (m->requestCode) {
    case 571: {
        const int16 result = RunOptimizeCommand(m);
        if (reply)
            reply->result = result;
        break;
    }
    case 574: {
        const UIDRef* item = Arg<const UIDRef>(m, 0);
        if (!item)
            break;
        // The sense is turned round here: 1 for found becomes 0 in the reply, and none found
        // becomes 1.
        const int16 found = ReadOptimizerItemData(*item, Arg<char*>(m, 1), Arg<std::vector<PMRect>>(m, 2));
        if (reply)
            reply->result = found == 1 ? 0 : 1;
        break;
    }
    case 578: break;
    default: m->status = -1; break;
    }
    return m->status;
}

void StartOptimizerPlugIn()
{
    if (ISession* session = GetExecutionContextSession())
        if (InterfacePtr<IIdleTask> task{session, optimizer_ids::kIdleTaskIID})
            task->InstallTask(0);
    Optimizer().flattenerPreset = "[Medium Resolution]";
    SetUsePlugInsConfigFolder(0);
    DetectPlugInsConfigFolder();
    LoadPrefs();
    WritePrefs();
    ShowOptimizerAlert(optimizer_keys::kServerRunning, 1);
}

void StopOptimizerPlugIn()
{
    if (ISession* session = GetExecutionContextSession())
        if (InterfacePtr<IIdleTask> task{session, optimizer_ids::kIdleTaskIID})
            task->UninstallTask();
}

uint32 RunOptimizerIdleStep() { return Optimizer().stopFlag ? 50 : 500; }
const char* OptimizerIdleTaskName() { return optimizer_keys::kIdleTask; }

// ---- Requests sent ------------------------------------------------------------------

namespace {

// The request's reply result: -1 undelivered, -1708 not taken.
int16 Send(ModuleRequest& request, uint32 code) { return (request.Send(&SendOptimizerMessage, code), request.ReplyResult()); }

}  // namespace

// The flag starts at 0 and counts as yes only at 1, so a request that nobody answers reads as no.
// RequestControlFrameKind and RequestIsTwoDBarCodeFrame work the same way.
bool RequestHasLinks(const UIDRef& item)
{
    ModuleRequest request(548);
    uint8 flag = 0;
    request.SetArg(0, &item);
    request.SetArg(1, &flag);
    Send(request, kCorvaneModuleCode);
    return flag == 1;
}

bool RequestControlFrameKind(const UIDRef& item)
{
    ModuleRequest request(1406);
    uint8 flag = 0;
    request.SetArg(0, &item);
    request.SetArg(1, &flag);
    Send(request, kCorvaneModuleCode);
    return flag == 1;
}

// type & ~2 ignores bit 1, so 0 and 2 pass. A 1 stays 1 and fails, and so does the initial -1,
// which becomes -3.
bool RequestItemExtractionType(const UIDRef& item)
{
    ModuleRequest request(1278);
    int16 type = -1;
    request.SetArg(0, &item);
    request.SetArg(1, &type);
    return Send(request, kCorvaneModuleCode) == 0 && (type & ~2) == 0;
}

void RequestRemoveMontageFrames(const UIDRef& document, uint8* stopFlag)
{
    ModuleRequest request(59);
    InterfacePtr<IDocument> doc(document.GetDataBase(), document.GetUID(), IID_IDOCUMENT);
    request.SetArg(0, doc.get());
    request.SetArg(1, stopFlag);
    Send(request, kCorvaneModuleCode);
}

bool RequestIsTwoDBarCodeFrame(const UIDRef& item)
{
    ModuleRequest request(1330);
    uint8 optionA = 0, optionB = 0, result = 0;
    int32 length = 0;
    IDFile scratch;
    request.SetArg(0, &item);
    request.SetArg(1, &optionA);
    request.SetArg(2, &optionB);
    request.SetArg(3, nullptr);
    request.SetArg(4, &length);
    request.SetArg(5, &result);
    request.SetArg(6, &scratch);
    Send(request, kBarcode2DModuleCode);
    return result == 1;
}
