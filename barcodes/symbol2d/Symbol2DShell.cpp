// The 2D bar-code plug-in's shell (see Symbol2DShell.h).
#include "barcodes/symbol2d/Symbol2DShell.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "barcodes/symbol2d/Symbol2DBuilder.h"
#include "barcodes/symbol2d/Symbol2DEPS.h"
#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "barcodes/symbol2d/Symbol2DSettings.h"
#include "barcodes/symbol2d/Symbol2DSuites.h"
#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/ModuleBus.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace symbol2d_prefs;

// Kept in the settings record as a Pascal string: the length byte 11, then the characters.
// SetDefaultPrefs writes it and IsOwnRecord checks it.
constexpr const char* kSignature = "2D Bar Code";
constexpr const char* kTemplateEditor = "ZPX 2D Template Editor.jsxbin";
constexpr const char* kDocumentFontFile = "ZPXBarCode2D-Regular.otf";
constexpr int64 kDamagedFontSize = 10000;
// Fills the last 16 bytes of the record, from kClosing (13464) to kSize (13480).
constexpr uint8 kClosingBytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x00, 0x00, 0xEF, 0x01, 0x00, 0x00, 0xC5, 0x01};
// The notice of the font that stands in for the vendor's 2D font.
constexpr const char* kFontNotice =
    "ZPX 2D bar-code font: modules of QR Code, Data Matrix and PDF417 as letters and digits.";

// The one live copy of the settings, held as raw bytes at fixed offsets in the machine's byte
// order. Load2DPrefs fills it, Save2DPrefs writes it out whole, and Get2DPrefs hands out a pointer
// to it, so a later load changes what earlier callers see.
uint8 gPrefs[kSize];

// Goes through memcpy because the area is a plain byte array, with no promise of alignment for T.
template <class T>
void Put(void* area, size_t offset, T value)
{
    std::memcpy(static_cast<uint8*>(area) + offset, &value, sizeof value);
}

template <class T>
T At(const void* area, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8*>(area) + offset, sizeof value);
    return value;
}

// Fields not named here are 0. The signature and version must be those IsOwnRecord tests, or the
// file saved from these defaults would be rejected at the next load.
void SetDefaultPrefs()
{
    std::memset(gPrefs, 0, sizeof gPrefs);
    CStrToPStr(gPrefs, kSignature);
    Put<int32>(gPrefs, 32, kVersion);
    Put<int16>(gPrefs, 48, 1);
    Put<int32>(gPrefs, 3124, 300);
    Put<int32>(gPrefs, 3128, 65);
    Put<uint8>(gPrefs, 3134, 1);
    // The default block has the in-memory layout of SYMX2DSettings, not the big-endian stored one,
    // hence offsetof: sizeMode lands at 3136 + 4 = 3140. The block ends at 3136 + 10328 = 13464,
    // exactly where the closing bytes begin, so growing the struct would move kClosing and kSize.
    Put<int32>(gPrefs, kDefaultBlock + offsetof(SYMX2DSettings, sizeMode), 5);
    Put<int32>(gPrefs, kDefaultBlock + offsetof(SYMX2DSettings, pointSize), 8);
    Put<int32>(gPrefs, kDefaultBlock + offsetof(SYMX2DSettings, framePosition), 4);
    std::memcpy(gPrefs + kClosing, kClosingBytes, sizeof kClosingBytes);
}

// Reads up to byte 35, so it needs at least 36 bytes. The length byte is compared first, so a
// longer name that merely starts with the signature doesn't match.
bool IsOwnRecord(const uint8* bytes)
{
    const size_t n = std::strlen(kSignature);
    return bytes[0] == n && std::memcmp(bytes + 1, kSignature, n) == 0 && At<int32>(bytes, 32) == kVersion;
}

// Asking for the path also creates the base folder and then Config inside it, so that both loading
// and saving find the folder in place. The parent has to come first.
std::string PrefsPath()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("ZPX 2D Bar Code Module.prf"));
    return folder.GetPath();
}

InterfacePtr<IFontMgr> SessionFonts()
{
    InterfacePtr<IApplication> app = QueryHostApplication();
    return app ? InterfacePtr<IFontMgr>(app, IID_IFONTMGR) : InterfacePtr<IFontMgr>();
}

// The copy of the font beside a document: -1 none, -2 damaged, 0 sound.
int16 Check2DFontFile(IDocument* document)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    const IDFile* file = db ? db->GetSysFile() : nullptr;
    // A document that has no file yet has no folder to search, so it answers as if there were no
    // copy.
    if (!file || file->GetPath().empty())
        return -1;
    std::string folder = file->GetPath();
    // Drops the document's own name: "/jobs/card.indd" gives "/jobs", and the font is looked for
    // in "/jobs/Document Fonts/".
    folder = folder.substr(0, folder.rfind('/'));
    const std::string copy = folder + "/Document Fonts/" + kDocumentFontFile;
    struct stat st {};
    if (stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Size is the only test of soundness: 9,999 bytes answer -2, 10,000 answer 0. The font's
    // contents aren't read.
    return st.st_size >= kDamagedFontSize ? 0 : -2;
}

// The script lies in (Plug-Ins maker folder)/Options/VDP.
IDFile OptionsFolder()
{
    IDFile folder;
    GetPlugInsMakerFolder(&folder);
    FileUtils::AppendPath(&folder, PMString("Options"));
    FileUtils::AppendPath(&folder, PMString("VDP"));
    return folder;
}

// Sends request 1201 to the scripting module with four pointer arguments and returns its status
// cut to 16 bits. The pointers must stay valid until Send returns.
int16 Send2DScriptMessage(const void* a, const void* b, const void* c, const void* d)
{
    ModuleRequest request(1201);
    request.SetArg(0, a);
    request.SetArg(1, b);
    request.SetArg(2, c);
    request.SetArg(3, d);
    request.Send(kSymbol2DRoutingCodes, kScriptingModuleCode);
    return int16(request.Status());
}

// Null when the message has no parameters at all, so handlers test each pointer they can't do
// without and treat the others as optional.
template <class T>
T* Arg(const ModuleMessage* m, int32 k)
{
    auto* params = static_cast<ModuleParams*>(m->params);
    return params ? params->ArgAs<T>(k) : nullptr;
}

// One request with three uses, chosen by two flag bytes: with neither set it only reports on the
// frame's record, makeEPS writes an EPS file from the given data, and writeBack stores that data
// in the record. A frame without a record answers 0 in each case, so callers tell by hasSettings,
// not by the status.
int16 Make2DBarCodeEPS(const ModuleMessage* m)
{
    const UIDRef* frame = Arg<const UIDRef>(m, 0);
    const uint8* makeEPS = Arg<const uint8>(m, 1);
    const uint8* writeBack = Arg<const uint8>(m, 2);
    const char* data = Arg<const char>(m, 3);
    const int32* length = Arg<const int32>(m, 4);
    uint8* hasSettings = Arg<uint8>(m, 5);
    IDFile* epsFile = Arg<IDFile>(m, 6);
    int32* version = Arg<int32>(m, 7);
    uint8* sizeMode5 = Arg<uint8>(m, 8);
    // Both flags are cleared before any return, so they're defined even when no frame was given.
    // The version isn't: it's written only once a record is found.
    if (hasSettings)
        *hasSettings = 0;
    if (sizeMode5)
        *sizeMode5 = 0;
    if (!frame)
        return 0;
    uint32 stored = 0;
    if (!(makeEPS && *makeEPS) && !(writeBack && *writeBack)) {
        // The query form: the data given would go into a record nobody keeps.
        int32 sizeMode = 0;
        if (!Read2DSettingsHead(frame->GetDataBase(), frame->GetUID(), &stored, &sizeMode))
            return 0;
        if (version)
            *version = int32(stored);
        if (hasSettings)
            *hasSettings = 1;
        if (sizeMode5)
            *sizeMode5 = sizeMode == 5 ? 1 : 0;
        return 0;
    }
    const std::unique_ptr<SYMX2DSettings> s = Read2DSettings(frame->GetDataBase(), frame->GetUID(), &stored);
    if (!s)
        return 0;
    if (version)
        *version = int32(stored);
    if (hasSettings)
        *hasSettings = 1;
    if (sizeMode5)
        *sizeMode5 = s->sizeMode == 5 ? 1 : 0;
    // The given data replaces the stored text entirely. If data or length is missing, or the
    // length isn't positive, the text becomes empty rather than keeping its old value.
    std::memset(s->data, 0, sizeof s->data);
    // At most 4,095 bytes are taken, so a length of 5,000 is cut and the last byte of the field
    // stays 0. The view points into the caller's buffer, not into the record.
    const std::string_view given(data, data && length && *length > 0
                                           ? size_t(std::min<int32>(*length, int32(sizeof s->data) - 1))
                                           : 0);
    if (!given.empty())
        std::memcpy(s->data, given.data(), given.size());
    if (makeEPS && *makeEPS) {
        IDFile file;
        int32 err = Make2DTempFileName(&file, s->symbology);
        // The size is fitted on a copy, so that the write-back below stores the record's own size
        // and not one adapted to the frame for this EPS.
        SYMX2DSettings sized = *s;
        Fit2DEPSSizeToFrame(frame->GetDataBase(), frame->GetUID(), sized);
        if (err == 0)
            err = Write2DBarCodeEPS(file, sized, given);
        // A failure returns before epsFile is set and before the write-back, so the frame's record
        // stays as it was. Only a refusal by the EPS writer shows an alert here; other errors are
        // just returned.
        if (err != 0) {
            if (err == k2DEPSRefused)
                Show2DAlertKey(symbol2d_keys::kEPSRefused, 0);
            return int16(err);
        }
        if (epsFile)
            *epsFile = file;
    }
    if (writeBack && *writeBack)
        Write2DSettings(frame->GetDataBase(), frame->GetUID(), *s);
    return 0;
}

int16 Create2DBarCodeText(const ModuleMessage* m)
{
    const UIDRef* frame = Arg<const UIDRef>(m, 0);
    const char* data = Arg<const char>(m, 1);
    const int32* length = Arg<const int32>(m, 2);
    if (!frame || !data || !length)
        return -1;
    PMString text;
    text.SetFromUTF8(data, *length < 0 ? 0 : *length);
    // The text is data, so it mustn't be looked up as a key in the string tables.
    text.SetTranslatable(false);
    const uint8* o1 = Arg<const uint8>(m, 3);
    const uint8* o2 = Arg<const uint8>(m, 4);
    const uint8* o3 = Arg<const uint8>(m, 5);
    // An option byte that wasn't passed counts as 0. The last argument is handed on as it is,
    // possibly null.
    return Build2DBarCodeText(text, frame->GetDataBase(), frame->GetUID(), o1 ? *o1 : 0, o2 ? *o2 : 0,
                              o3 ? *o3 : 0, Arg<uint16>(m, 6));
}

int16 Get2DSettingsText(const ModuleMessage* m)
{
    const UIDRef* frame = Arg<const UIDRef>(m, 0);
    PMString* out = Arg<PMString>(m, 1);
    // -1 stands for a missing argument, an invalid frame or, below, a frame without a record. A
    // record whose text is empty answers 0 with an empty string.
    if (!frame || !out || !frame->GetDataBase() || frame->GetUID() == kInvalidUID)
        return -1;
    const std::unique_ptr<SYMX2DSettings> s = Read2DSettings(frame->GetDataBase(), frame->GetUID(), nullptr);
    if (!s)
        return -1;
    // The record holds UTF-8 (older records are converted when read).
    out->SetFromUTF8(s->data, int32(strnlen(s->data, sizeof s->data)));
    return 0;
}

// The command sequence makes removing the record and removing the adornment one step for undo. If
// no sequence can be begun, the removal still goes ahead, only without the grouping and name.
void Remove2DBarCode(const UIDRef& frame)
{
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (sequence) {
        PMString name(symbol2d_keys::kRemoveSequence);
        name.Translate();
        sequence->SetName(name);
    }
    // Without a valid frame the selected one is used. This is how request 1333 works when it comes
    // without a frame argument.
    const UIDRef target = frame.GetDataBase() && frame.GetUID() != kInvalidUID ? frame : Get2DSelectedFrame();
    Remove2DSettings(target.GetDataBase(), target.GetUID());
    // A begun sequence must be ended, so keep early returns out of the lines above.
    if (sequence)
        CmdUtils::EndCommandSequence(sequence);
}

// Turns the signed font status into the word the requester gets: -1 is 0xFFFF as uint16 and gives
// 59451, -2 is 0xFFFE and gives 59450, and anything else gives 0.
uint16 FontStatusWord(int16 status)
{
    return uint16(status) == 0xFFFF ? 59451 : uint16(status) == 0xFFFE ? 59450 : 0;
}

}  // namespace

const uint8* Get2DPrefs() { return gPrefs; }
const char* Get2DFontNotice() { return kFontNotice; }

int32 Load2DPrefs()
{
    const std::string path = PrefsPath();
    // Only a whole record counts: a short file would leave bytes undefined.
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), gPrefs, kSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return 0;
    // A missing file, as on a first start, gets the defaults silently. The user is told of the
    // reset only when a file was there but couldn't be taken.
    if (read.state != SettingsFileState::Absent)
        Show2DAlertKey(symbol2d_keys::kPrefsReset, 2);
    // Starts by zeroing all of gPrefs, so nothing of a rejected file survives. Saving at once
    // leaves a file the next start can accept.
    SetDefaultPrefs();
    Save2DPrefs();
    return 0;
}

int32 Save2DPrefs()
{
    WriteWholeFile(PrefsPath().c_str(), gPrefs, kSize);
    return 0;
}

void Show2DAlert(const PMString& text, int16 kind)
{
    ShowAlertEvenWhenOff(text, kind);
}

void Show2DAlertKey(const char* key, int16 kind)
{
    PMString text(key);
    text.Translate();
    Show2DAlert(text, kind);
}

// The 2D font by its PostScript name; null when the host has none.
InterfacePtr<IPMFont> Query2DBarCodeFont()
{
    InterfacePtr<IFontMgr> fonts = SessionFonts();
    return InterfacePtr<IPMFont>(fonts ? fonts->QueryFontByPostScriptName(PMString(k2DFontPostScriptName)) : nullptr);
}

bool Find2DBarCodeFont(IDocument*, PMString* family, PMString* style)
{
    InterfacePtr<IPMFont> font = Query2DBarCodeFont();
    if (!font)
        return false;
    // The names are written only when the font was found, so on false the caller's strings are
    // unchanged.
    if (family)
        *family = font->GetFamilyName();
    if (style)
        *style = font->GetStyleName();
    return true;
}

void Get2DFontStatus(IDocument* document, int16* fontStatus, int16* documentFontStatus)
{
    *fontStatus = *documentFontStatus = -1;
    InterfacePtr<IPMFont> font = Query2DBarCodeFont();
    // If the host doesn't know the font, the copy beside the document isn't examined and both
    // statuses stay -1.
    if (!font)
        return;
    *documentFontStatus = Check2DFontFile(document);
    // A font that is known but not available stays at -1, like a missing one. The notice is
    // compared only for an available font, and a different notice gives -2.
    if (font->IsAvailable())
        *fontStatus = font->GetNotice() == PMString::FromUTF8(kFontNotice) ? 0 : -2;
}

int16 Run2DTemplateEditor(const PMString* templateData)
{
    // The script arguments are shared by the session, so they're cleared of earlier entries and
    // must be set before the message that runs the script.
    if (Utils<IScriptArgs> args; args) {
        args->Clear();
        args->Set(PMString("templateSource"), PMString("2D"));
        args->Set(PMString("templateData"), templateData ? *templateData : PMString());
    }
    Str255 name;
    CStrToPStr(name, kTemplateEditor);
    const IDFile folder = OptionsFolder();
    // The script's name travels as a Pascal string and its folder as a pointer to the local
    // variable.
    const int16 status = Send2DScriptMessage(name, nullptr, nullptr, &folder);
    if (status != 0) {
        // Status 29446 selects the text for a script that wasn't found, any other non-zero status
        // the general one. The script's name is filled in after translation, because the
        // placeholder is in the translated text and not in the key.
        PMString text(status == 29446 ? symbol2d_keys::kScriptNotFound : symbol2d_keys::kScriptError);
        text.Translate();
        const PMString script(kTemplateEditor);
        ReplaceParams(text, &script);
        Show2DAlert(text, 0);
    }
    return status;
}

// Each case sets the answer, and an unlisted request code keeps kModuleUnknownRequest. Results
// beyond the status go back through the argument pointers.
int32 Dispatch2DBarCodeMessage(ModuleMessage* m)
{
    int32 answer = kModuleUnknownRequest;
    switch (m->requestCode) {
        case 1330: answer = Make2DBarCodeEPS(m); break;
        case 1331:
            Delete2DTempFiles();
            answer = 0;
            break;
        case 1332: answer = 0; break;
        case 1333: {
            const UIDRef* frame = Arg<const UIDRef>(m, 0);
            Remove2DBarCode(frame ? *frame : UIDRef());
            answer = 0;
            break;
        }
        case 1334: answer = Create2DBarCodeText(m); break;
        case 1335: {
            const UIDRef* frame = Arg<const UIDRef>(m, 0);
            const PMString* text = Arg<const PMString>(m, 1);
            // A missing frame or text answers 1 without touching the document. The text is passed
            // as a copy, so the sender's string stays unchanged.
            answer = frame && text ? Place2DStringInFrame(PMString(*text), frame->GetDataBase(), frame->GetUID()) : 1;
            break;
        }
        case 1336: {
            IDocument* document = Arg<IDocument>(m, 0);
            int16 font = -1, documentFont = -1;
            Get2DFontStatus(document, &font, &documentFont);
            // Either status word may be left out; the one that was passed is still filled.
            if (uint16* out = Arg<uint16>(m, 1))
                *out = FontStatusWord(font);
            if (uint16* out = Arg<uint16>(m, 2))
                *out = FontStatusWord(documentFont);
            answer = 0;
            break;
        }
        case 1337: answer = Run2DTemplateEditor(Arg<const PMString>(m, 0)); break;
        case 1338: answer = Get2DSettingsText(m); break;
        default: break;
    }
    // Cutting to 16 bits before widening makes 0x0000FFFF arrive as -1, so handlers must keep
    // their answers within the int16 range.
    m->status = int32(int16(answer));
    return m->status;
}

void Start2DBarCodePlugIn()
{
    SetUsePlugInsConfigFolder(0);
    DetectPlugInsConfigFolder();
    Load2DPrefs();
    // Load2DPrefs saves only when it had to set defaults. This call also rewrites a file that was
    // accepted.
    Save2DPrefs();
}

// Nothing is saved at shutdown: gPrefs reaches the file only through Save2DPrefs.
void Stop2DBarCodePlugIn() {}
