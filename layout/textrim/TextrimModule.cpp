// The copy-fitting plug-in's shell (see TextrimModule.h).
//
// The settings file is accepted only when all 3,344 bytes were read and the
// record is named "Textrim" with version 105; anything else is replaced by
// the defaults (with one warning when a file was there). It is rewritten at
// every start.
#include "layout/textrim/TextrimModule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/ModuleBus.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "layout/textrim/TextrimFacade.h"
#include "layout/textrim/TextrimIDs.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFrontDocumentUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace textrim_request;
using namespace textrim_status;

// Answers module requests from one in-memory preferences record and one current prm, handing the
// fitting itself to the facade. StartTextrimPlugIn fills the record from the settings file or with
// defaults. DispatchTextrimMessage then views a message's reply area as a Request, HandleRequest
// chooses the work by request code, and the number it returns is stored in kResult. Requests 907
// and 913 replace the current prm and 900 fits with it, so what a 900 does depends on the last of
// those two that succeeded.
constexpr const char* kRecordName = "Textrim";
constexpr int32 kPathRoom = 1024;
// The answer of 909 and 913 when the frame cannot be resolved or has no usable tag, kept apart
// from the general -1.
constexpr int32 kUntagged = -1001;

TextrimPrefsRecord gPrefs{};
prm gCurrent{};   // all zero until 907 or 913

// Laid over the caller's reply area by a cast and never constructed, so input and answers share
// the same memory. Another data member or a virtual function would shift the bytes.
struct Request : ModuleAreaAccess {
    uint8 bytes[kSize];
};

// Creates the base folder and its Config folder on the way, even when the caller only wants to
// read. A path of 1,024 bytes or more comes back empty, which SaveTextrimPrefs takes as a reason
// not to write.
std::string PrefsPath()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("ZPX Textrim.prf"));
    const std::string& p = folder.GetPath();
    return p.size() < size_t(kPathRoom) ? p : std::string();
}

// The name is a length byte followed by the characters: here 7, then "Textrim". Bytes after these
// eight are not compared.
bool IsOwnRecord(const TextrimPrefsRecord& r)
{
    const size_t n = std::strlen(kRecordName);
    return r.name[0] == n && std::memcmp(r.name + 1, kRecordName, n) == 0 && r.version == kTextrimPrefsVersion;
}

// The check handed to ReadSettingsFile. It copies the bytes into a real record first, since a raw
// byte pointer need not be aligned for one.
bool IsOwnBytes(const uint8* bytes)
{
    TextrimPrefsRecord r;
    std::memcpy(&r, bytes, sizeof r);
    return IsOwnRecord(r);
}

// Takes i from 0 to 9 and numbers the name from 1, so i = 0 gives "Copy Fit Setting 1" with length
// byte 18. The slot has 32 bytes and the first is the length, hence the cut at 31.
void SetDefaultPreset(int32 i)
{
    PMString name(textrim_keys::kPresetBaseName);
    name.Translate();
    name.Append(" ");
    name.AppendNumber(i + 1);
    const std::string text = name.GetPlatformString();
    const size_t n = std::min<size_t>(text.size(), 31);
    uint8* out = gPrefs.presetNames[i];
    std::memset(out, 0, 32);
    out[0] = uint8(n);
    std::memcpy(out + 1, text.data(), n);
    gPrefs.presets[i] = DefaultTextrimSettings();
}

// 0xF4B04 counts as success once the frame fits (the list fit says so by
// answering it at all: a frame still overset answers 0xF4B0A).
int32 MapStatus(int32 status)
{
    // Codes without a case pass through unchanged: 0xF4B08 becomes -6215, but 0xF4B03 reaches the
    // caller as 1002243.
    switch (status) {
    case kAtLimit: return 0;
    case 0xF4B05: return -6212;
    case 0xF4B06: return -6213;
    case 0xF4B07: return -6214;
    case kAutoLeading: return -6215;
    case 1: return -1;
    default: return status;
    }
}

// Requests number the presets 1 to 10 while the record's arrays run from 0 to 9, so each handler
// subtracts or adds one.
int16 Preset(const Request* r) { return r->Get<int16>(kPreset); }
bool PresetInRange(int16 n) { return n >= 1 && n <= 10; }
// A stored index outside the ten stands for the first preset.
int32 CurrentPresetIndex() { return gPrefs.currentPreset >= 0 && gPrefs.currentPreset <= 9 ? gPrefs.currentPreset : 0; }

// Clears all 32 bytes first, so an index outside 0 to 9 leaves an empty name instead of the
// caller's old bytes.
void PutName(Request* r, int32 index)
{
    std::memset(r->Bytes(kName), 0, 32);
    if (index >= 0 && index <= 9)
        std::memcpy(r->Bytes(kName), gPrefs.presetNames[index], size_t(gPrefs.presetNames[index][0]) + 1);
}

// Works on its own copy, so neither a preset nor gCurrent changes. Zero in the request means
// "keep": mode 0 and strategy 2 over the default preset (1, 3) give 1 and 2.
prm WithOverrides(prm settings, const Request* r)
{
    if (const uint16 mode = r->Get<uint16>(kFitMode))
        settings.fitMode = int16(mode);
    if (const uint16 strategy = r->Get<uint16>(kStrategy))
        settings.strategy = int16(strategy);
    return settings;
}

// Leaves *frame untouched on failure. Success proves that the UID is valid in that database, not
// that it belongs to a frame.
bool FrameOf(const Request* r, UIDRef* frame)
{
    IDataBase* db = r->Get<IDataBase*>(kDataBase);
    const UID uid = r->Get<uint32>(kUID);
    if (!db || uid == kInvalidUID || !db->IsValidUID(uid))
        return false;
    *frame = UIDRef(db, uid);
    return true;
}

// Fits and the overset search take this flag from the preferences; request 903 reads its own from
// the request.
uint8 IgnoreWhiteSpace() { return gPrefs.options[kIgnoreWhiteSpaceOption]; }

// A prm that the engine could loop on is refused before it is used.
int32 FitChecked(ITextrimFacade* facade, const prm& settings, const UIDList& frames)
{
    if (!CheckTextrimSettings(settings))
        return kNoActiveStep;
    return facade->FitTextrimFrames(frames, &settings, IgnoreWhiteSpace());
}

int32 FitPages(ITextrimFacade* facade, Request* r, bool tagged)
{
    IDataBase* db = r->Get<IDataBase*>(kDataBase);
    if (!db)
        return -1;
    const UIDRef document(db, db->GetRootUID());
    const int16 n = Preset(r);
    // A preset number out of range falls back to the current preset here, whereas 906 and 907
    // answer -1 for it.
    const int32 index = PresetInRange(n) ? n - 1 : CurrentPresetIndex();
    const prm settings = WithOverrides(gPrefs.presets[index], r);
    // A tagged run passes no settings to the facade, so there is nothing to check for it.
    if (!tagged && !CheckTextrimSettings(settings))
        return kNoActiveStep;
    int32 first = r->Get<int16>(kFirstPage), last = r->Get<int16>(kLastPage);
    // An incomplete or reversed range means the whole document: first 4 with last 0 runs from page
    // 1 to the last page, not from page 4 on.
    if (first == 0 || last == 0 || last < first) {
        first = 1;
        last = CountTextrimPages(document);
    }
    // Stays -1 when no page in the range can be resolved. Such pages are skipped without touching
    // the answer; the first non-zero answer ends the run and is the one reported.
    int32 answer = -1;
    for (int32 p = first; p <= last; ++p) {
        const UIDRef page = GetTextrimPage(document, p);
        if (!page.db)
            continue;
        answer = facade->FitTextrimPages(page, tagged ? nullptr : &settings, IgnoreWhiteSpace());
        if (answer != 0)
            break;
    }
    // Reported after a stopped run too. The early returns above leave these three fields of the
    // request as they were.
    const TextrimCounters& c = TextrimListCounters();
    r->Set<int32>(kStillOverset, c.stillOverset);
    r->Set<int32>(kFitAtLimit, c.fitAtLimit);
    r->Set<int32>(kTruncated, c.truncated);
    return MapStatus(answer);
}

// The first overset frame of the front document, selected and shown in the
// front view; -1 without a front document or an overset frame.
int32 ShowFirstOversetFrame(ITextrimFacade* facade)
{
    IDataBase* db = ::GetDataBase(GetTextrimFrontDocument());
    const UIDRef found = db ? facade->FindFirstOversetFrame(UIDRef(db, db->GetRootUID()), IgnoreWhiteSpace()) : UIDRef();
    if (!found.db)
        return -1;
    facade->SelectTextrimItem(found, 1);
    // A missing front view is no failure: the frame stays selected and the answer is still 0.
    if (InterfacePtr<ILayoutView> view{QueryTextrimFrontView()})
        facade->ShowTextrimItem(view.get(), found);
    return 0;
}

int32 HandleRequest(ITextrimFacade* facade, ModuleMessage* m, Request* r)
{
    UIDRef frame;
    switch (m->requestCode) {
    case 401: return 0;
    case 900:
        if (!FrameOf(r, &frame))
            return -1;
        return MapStatus(FitChecked(facade, WithOverrides(gCurrent, r), UIDList(frame)));
    case 901: return FitPages(facade, r, false);
    case 902: return FitPages(facade, r, true);
    case 903: {
        if (!FrameOf(r, &frame))
            return -1;
        const UID story = GetTextrimStoryUID(frame.db, frame.uid);
        if (story == kInvalidUID)
            return -1;
        r->Bytes(kOverset)[0] = facade->IsTextrimStoryOverset(UIDRef(frame.db, story), r->Bytes(kIgnoreWhite)[0]) ? 1 : 0;
        return 0;
    }
    case 904:
    case 910:
    case 911:
    case 912: return -1;
    case 905:
        if (!FrameOf(r, &frame))
            return -1;
        return MapStatus(facade->SetTextrimTag(UIDList(frame), nullptr));
    case 906: {
        // Cleared before the range check, so a refused preset number leaves an empty name behind.
        PutName(r, -1);
        const int16 n = Preset(r);
        if (!PresetInRange(n))
            return -1;
        PutName(r, n - 1);
        r->Set<uint16>(kFitMode, uint16(gPrefs.presets[n - 1].fitMode));
        r->Set<uint16>(kStrategy, uint16(gPrefs.presets[n - 1].strategy));
        return 0;
    }
    case 907: {
        const int16 n = Preset(r);
        if (!PresetInRange(n))
            return -1;
        gCurrent = gPrefs.presets[n - 1];
        return 0;
    }
    case 908: {
        const int32 index = CurrentPresetIndex();
        r->Set<int16>(kPreset, int16(index + 1));
        PutName(r, index);
        return 0;
    }
    case 909: {
        textrimslug tag;
        if (!FrameOf(r, &frame) || !facade->GetTextrimTag(frame, &tag) || tag.version != kTextrimSlugVersion)
            return kUntagged;
        r->Set<uint16>(kFitMode, uint16(tag.settings.fitMode));
        r->Set<uint16>(kStrategy, uint16(tag.settings.strategy));
        // The tag counts presets from 0. An index of -1 therefore answers preset 0 with an empty
        // name.
        r->Set<int16>(kPreset, int16(tag.presetIndex + 1));
        PutName(r, tag.presetIndex);
        return 0;
    }
    case 913: {
        textrimslug tag;
        if (!FrameOf(r, &frame) || !facade->GetTextrimTag(frame, &tag))
            return kUntagged;
        gCurrent = tag.settings;
        return 0;
    }
    case 914: return 0;
    case 915: return ShowFirstOversetFrame(facade);
    // Only an unknown code changes the message status. Requests 904 and 910 to 912 also answer -1
    // but leave the status 0, so a caller can tell the two apart.
    default: m->status = -1; return -1;
    }
}

}  // namespace

const TextrimPrefsRecord& TextrimPrefs() { return gPrefs; }

// Sets the name and version that IsOwnRecord tests, so a file saved from this record is accepted
// at the next load.
void SetDefaultTextrimPrefs()
{
    std::memset(&gPrefs, 0, sizeof gPrefs);
    gPrefs.name[0] = uint8(std::strlen(kRecordName));
    std::memcpy(gPrefs.name + 1, kRecordName, std::strlen(kRecordName));
    gPrefs.version = kTextrimPrefsVersion;
    gPrefs.stored36 = 1;
    gPrefs.currentPreset = 0;
    for (int32 i = 0; i < 10; ++i)
        SetDefaultPreset(i);
    gPrefs.options[1] = 1;
    gPrefs.options[2] = 1;
    gPrefs.options[10] = 1;   // 3330
}

int32 LoadTextrimPrefs()
{
    const std::string path = PrefsPath();
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), &gPrefs, int32(sizeof gPrefs), IsOwnBytes);
    if (read.state == SettingsFileState::Taken)
        return 0;
    if (read.state != SettingsFileState::Absent) {
        PMString text(textrim_keys::kPrefsReset);
        text.Translate();
        CAlert::WarningAlert(text);
    }
    // Overwrites the whole record, so nothing from a refused read stays in gPrefs.
    SetDefaultTextrimPrefs();
    SaveTextrimPrefs();
    return 0;
}

// Answers 0 on every path, so a failed write does not show in the result; the record in memory
// stays in force.
int32 SaveTextrimPrefs()
{
    const std::string path = PrefsPath();
    int16 fd = -1;
    if (path.empty() || FileCreate(path.c_str(), kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 ||
        FileOpen(path.c_str(), 2, &fd, nullptr, 0) != 0)
        return 0;
    int32 count = int32(sizeof gPrefs);
    FileWrite(fd, &gPrefs, &count, nullptr, 0);
    FileClose(fd);
    return 0;
}

// Gives two separate answers: the returned status tells whether the message was understood,
// kResult how the request went.
int32 DispatchTextrimMessage(ModuleMessage* m)
{
    if (!m)
        return kModuleUnknownRequest;
    m->status = 0;
    auto* r = static_cast<Request*>(m->reply);
    if (!r) {
        m->status = kModuleUnknownRequest;
        return m->status;
    }
    // The flag has to be cleared again below, so a new return between the two calls must clear it
    // as well.
    SetTextrimInRequest(true);
    Utils<ITextrimFacade> facade;
    // Without the facade, or with requests disabled, the code is not looked at: even 401 gets -1,
    // and the status stays 0.
    const int32 result = !facade || gPrefs.options[kRequestsDisabledOption] ? -1 : HandleRequest(facade.get(), m, r);
    r->Set<int32>(kResult, result);
    SetTextrimInRequest(false);
    return m->status;
}

void StartTextrimPlugIn()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return;
    InterfacePtr<IIdleTask> task(session, textrim_ids::kIdleTaskIID);
    if (!task)
        return;
    task->InstallTask(0);
    DetectPlugInsConfigFolder();
    LoadTextrimPrefs();
    SaveTextrimPrefs();
}

// Only removes the idle task; the preferences are not written at shut-down.
void StopTextrimPlugIn()
{
    if (ISession* session = GetExecutionContextSession())
        if (InterfacePtr<IIdleTask> task{session, textrim_ids::kIdleTaskIID})
            task->UninstallTask();
}

IDocument* GetTextrimFrontDocument()
{
    Utils<IFrontDocumentUtils> utils;
    return utils ? utils->GetFrontDocument() : nullptr;
}

ILayoutView* QueryTextrimFrontView()
{
    Utils<IFrontDocumentUtils> utils;
    return utils ? utils->QueryFrontView() : nullptr;
}

uint32 RunTextrimIdleStep() { return 500; }
const char* TextrimIdleTaskName() { return textrim_keys::kIdleTask; }
