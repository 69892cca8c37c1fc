// The scripting plug-in's module receiver and the script values (see
// ScriptingModule.h).
#include "scripting/core/ScriptingModule.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/HostApplication.h"
#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IScriptRunner.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/ScriptData.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/Utils.h"
#include "scripting/core/NamedObjects.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingUtilities.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

constexpr int32 kDefaultValueA = 18;

PMString gInputValue;
PMString gResultValue;
std::string gResultBytes;   // the result value's platform bytes, for LoadScriptResultValue

PMString Untranslatable(const PMString& s)
{
    PMString copy = s;
    copy.SetTranslatable(false);
    return copy;
}

void SetResult(const PMString& text)
{
    gResultValue = Untranslatable(text);
    gResultBytes = gResultValue.GetPlatformString();
}

template <class T>
T* Arg(const ModuleMessage* m, int32 k)
{
    return m->params ? m->params->ArgAs<T>(k) : nullptr;
}

// A name that may be looked up inside a folder: not empty, not absolute,
// no ".." part.
bool StaysInFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(at, end - at, "..") == 0 && end - at == 2)
            return false;
        at = end + 1;
    }
    return true;
}

IDFile Inside(const IDFile& folder, const std::string& name)
{
    IDFile file = folder;
    FileUtils::AppendPath(&file, PMString::FromUTF8(name));
    return file;
}

bool IsFile(const IDFile& file) { return FileUtils::DoesFileExist(file) && !FileUtils::IsDirectory(file); }

// The script file a name stands for; empty when there is none.
IDFile FindScript(ConstStringPtr name, const IDFile* folder)
{
    PMString text;
    text.SetPString(name);
    const std::string platformName(reinterpret_cast<const char*>(name + 1), name[0]);
    const std::string utf8 = text.GetUTF8String();
    IDFile file = platformName.find('/') != std::string::npos ? FileUtils::PosixPathToSysFile(text)
                                                                : FileUtils::PMStringToIDFile(text);
    if (!file.IsEmpty() && platformName.find('/') != std::string::npos && IsFile(file))
        return file;
    if (!StaysInFolder(utf8))
        return IDFile();
    if (folder) {
        file = Inside(*folder, utf8);
        return IsFile(file) ? file : IDFile();
    }
    IDFile panel, plain;
    GetScriptPanelFolder(&panel);
    file = Inside(panel, utf8);
    if (IsFile(file))
        return file;
    GetScriptPlainFolder(&plain);
    file = Inside(plain, utf8);
    return IsFile(file) ? file : IDFile();
}

Ptr NewBlockOf(const std::string& bytes)
{
    Ptr block = NewPtr(Size(bytes.size()));
    if (block && !bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

int32 ReadNameRecord(const ModuleMessage* m)
{
    const UIDRef* item = Arg<UIDRef>(m, 0);
    uint8* name = Arg<uint8>(m, 1);
    if (!item || !name)
        return kScriptMissingArgument;
    char* note = nullptr;
    uint8 flag = 0;
    int32 valueC = 0, valueA = 0, valueB = 0;
    int32* outA = Arg<int32>(m, 5);
    int32* outB = Arg<int32>(m, 6);
    if (outA)
        valueA = *outA;
    if (outB)
        valueB = *outB;
    if (ReadObjectNameRecord(item->db, item->uid, name, &note, &flag, &valueC, &valueA, &valueB) != 0)
        return kScriptMissingArgument;
    if (char** outNote = Arg<char*>(m, 2))
        *outNote = note;
    else if (note)
        DisposePtr(note);
    if (uint8* f = Arg<uint8>(m, 3))
        *f = flag;
    if (int32* c = Arg<int32>(m, 4))
        *c = valueC;
    if (outA)
        *outA = valueA;
    if (outB)
        *outB = valueB;
    return name[0] == 0 ? kScriptEmptyName : 0;
}

int32 WriteNameRecord(const ModuleMessage* m)
{
    const UIDRef* item = Arg<UIDRef>(m, 0);
    const uint8* name = Arg<uint8>(m, 1);
    if (!item || !name)
        return kScriptMissingArgument;
    const uint8* flag = Arg<uint8>(m, 3);
    const int32* c = Arg<int32>(m, 4);
    const int32* a = Arg<int32>(m, 5);
    const int32* b = Arg<int32>(m, 6);
    WriteObjectNameRecord(item->db, item->uid, name, Arg<const char>(m, 2), flag ? *flag : 0, c ? *c : 0,
                          a ? *a : kDefaultValueA, b ? *b : 0);
    return 0;
}

}  // namespace

// ---- Script values ---------------------------------------------------------------

int16 StoreScriptInputValue(const char* text)
{
    gInputValue = Untranslatable(PMString(text));
    return 0;
}

int16 LoadScriptInputValue(PMString* out)
{
    if (out)
        *out = gInputValue;
    return 0;
}

int16 StoreScriptResultValue(const char* text)
{
    SetResult(PMString(text));
    return 0;
}

int16 LoadScriptResultValue(char** text, uint32* length)
{
    if (text)
        *text = gResultBytes.data();
    if (length)
        *length = uint32(gResultBytes.size());
    return 0;
}

int16 ResetScriptValues()
{
    gInputValue = Untranslatable(PMString());
    SetResult(PMString());
    return 0;
}

// ---- Folders -------------------------------------------------------------------

void GetScriptsFolder(IDFile* out)
{
    if (!out)
        return;
    IDFile folder;
    FileUtils::GetAppFolder(&folder);
    for (int i = 0; i < 3; ++i) {
        IDFile parent;
        if (FileUtils::GetParentDirectory(folder, parent))
            folder = parent;
    }
    FileUtils::AppendPath(&folder, PMString("Scripts"));
    *out = folder;
}

void GetScriptPanelFolder(IDFile* out)
{
    GetScriptsFolder(out);
    if (out)
        FileUtils::AppendPath(out, PMString("Scripts Panel/Tarnell"));
}

void GetScriptPlainFolder(IDFile* out)
{
    GetScriptsFolder(out);
    if (out)
        FileUtils::AppendPath(out, PMString("Tarnell"));
}

// ---- Requests --------------------------------------------------------------------

int32 RunScriptFile(ConstStringPtr name, char** outText, int32* outLength, const IDFile* folder)
{
    if (!name)
        return kScriptNotFound;
    const IDFile file = FindScript(name, folder);
    if (file.IsEmpty())
        return kScriptNotFound;
    Utils<IScriptUtils> scripts;
    InterfacePtr<IScriptRunner> runner(scripts ? scripts->QueryScriptRunner(file) : nullptr);
    if (!runner || !runner->CanHandleFile(file))
        return kScriptRefused;
    RunScriptParams params(runner.get());
    const ErrorCode rc = runner->RunFile(file, params);
    if (rc != kSuccess)
        return rc;

    IScriptRequestData* request = params.GetRequestData();
    const ScriptReturnList& values = request->GetReturnData(params.GetTarget());
    PMString joined;
    for (size_t i = 0; i < values.size(); ++i) {
        PMString text;
        values[i].GetReturnValue().GetValueAsString(text, request->GetRequestContext());
        if (i > 0)
            joined.Append("\r");
        joined.Append(text);
    }
    if (outText && outLength) {
        const std::string bytes = joined.GetPlatformString();
        *outLength = int32(bytes.size());
        *outText = static_cast<char*>(std::malloc(bytes.size()));
        if (*outText)
            std::memcpy(*outText, bytes.data(), bytes.size());
        else
            *outLength = 0;
    }
    return 0;
}

int32 GetScriptFileName(int32 index, char** outName, int32* outLength, const IDFile* folder)
{
    if (!outName || !outLength)
        return 1;
    *outName = nullptr;
    *outLength = 0;
    std::vector<IDFile> files;
    IDFile from;
    if (folder)
        from = *folder;
    else
        GetScriptPanelFolder(&from);
    ListFolderFiles(from, &files, 0);
    if (!folder && uint32(index) >= files.size()) {
        files.clear();
        GetScriptPlainFolder(&from);
        ListFolderFiles(from, &files, 0);
    }
    if (uint32(index) >= files.size())
        return 1;
    const std::string name = files[size_t(index)].GetFileName().GetPlatformString();
    *outName = static_cast<char*>(std::malloc(name.size() + 1));
    if (!*outName)
        return 1;
    std::memcpy(*outName, name.c_str(), name.size() + 1);
    *outLength = int32(name.size());
    return 0;
}

int32 CopyScriptResultValue(Ptr* outBlock, int32* outLength)
{
    if (outBlock) {
        *outBlock = NewBlockOf(gResultBytes);
        if (!*outBlock)
            return kScriptNoMemory;
    }
    if (outLength)
        *outLength = int32(gResultBytes.size());
    return 0;
}

int32 OpenPluginDialog(int32 resourceID, int32 mode)
{
    IDialog* dialog = CreatePlugInDialog(scripting_ids::kPrefix, resourceID, mode);
    if (!dialog)
        return 0;
    dialog->Open();
    return 1;
}

int32 HandleScriptingModuleMessage(ModuleMessage* m)
{
    if (!m)
        return 0;
    switch (m->requestCode) {
    case 1:
        m->status = 0;
        break;
    case 2:
        m->status = 0;
        OpenPluginDialog(251, 1);
        break;
    case 1201:
        m->status = 0;
        m->status = RunScriptFile(Arg<const uint8>(m, 0), Arg<char*>(m, 1), Arg<int32>(m, 2), Arg<const IDFile>(m, 3));
        break;
    case 1202: {
        m->status = 0;
        const int32* index = Arg<int32>(m, 0);
        m->status = index ? GetScriptFileName(*index, Arg<char*>(m, 1), Arg<int32>(m, 2), Arg<const IDFile>(m, 3)) : 1;
        break;
    }
    case 1224: {
        m->status = 0;
        char** text = Arg<char*>(m, 0);
        const int32* length = Arg<int32>(m, 1);
        if (!text || !length || *length < 0 || (!*text && *length > 0)) {
            m->status = kScriptMissingArgument;
            break;
        }
        PMString value;
        value.SetPlatformString(*text ? *text : "", *length);
        gInputValue = Untranslatable(value);
        SetResult(value);
        break;
    }
    case 1227:
        m->status = 0;
        m->status = CopyScriptResultValue(Arg<Ptr>(m, 0), Arg<int32>(m, 1));
        break;
    case 1236:
        m->status = 0;
        m->status = ReadNameRecord(m);
        break;
    case 1259:
        m->status = 0;
        m->status = WriteNameRecord(m);
        break;
    case 1298: {
        // A PDF's embedded file for another plug-in: path and name (UTF-8 C
        // texts), where to store the new block and its length.
        const char* path = Arg<const char>(m, 0);
        const char* name = Arg<const char>(m, 1);
        m->status = path && name ? ReadPDFEmbeddedFile(path, name, Arg<Ptr>(m, 2), Arg<int32>(m, 3))
                                 : kScriptMissingArgument;
        break;
    }
    default:
        m->status = kModuleUnknownRequest;
        break;
    }
    return 0;
}
