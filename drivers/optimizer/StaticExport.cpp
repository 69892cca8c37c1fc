// The export of one static run (OptimizerShell.h): its file name beside the
// document, the host's EPS export of the run's page with the optimiser's
// hooks cutting the drawing down to the run, and the user's export
// preferences kept across the pass.
//
// Invariant: the hook context's outputRunning is 1 only inside
// ExportItemsToFile; the hooks (OptimizerPlugIn.cpp) do nothing outside it.
#include <cctype>
#include <cstdio>

#include "common/ExportPrefs.h"
#include "common/FileLayer.h"
#include "common/BaseFolder.h"
#include "drivers/optimizer/OptimizerShell.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFlattenerStyleList.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Both are set by ResetOptimizerFileNames and used by MakeOptimizerFileName, so the reset has to
// come before the first name of a pass.
std::string gDocumentName;
int32 gFileCounter = 1;

InterfacePtr<IWorkspace> Workspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

// SaveOptimizerExportPrefs fills these and RestoreOptimizerExportPrefs puts them back.
// gSaved.saved and gHasSavedPrintValue tell whether there is something to put back.
SavedExportPrefs gSaved;
int32 gSavedPrintValue = 0;
bool gHasSavedPrintValue = false;

void SetPrintSessionValue(int32 value)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrintSessionValueCmdBoss));
    InterfacePtr<IIntData> data(cmd, IID_IPRINTSESSIONVALUE);
    if (!data)
        return;
    data->Set(value);
    CmdUtils::ProcessCommand(cmd);
}

// The folder of the document's file (or its second file), with no trailing '/'.
std::string DocumentFolder(const UIDRef& document)
{
    // The second file is asked for when the first is absent or has an empty path. "/jobs/a/x.vdoc"
    // gives "/jobs/a"; a file directly in the root gives an empty string, to which the caller adds
    // its '/'.
    IDataBase* db = document.GetDataBase();
    const IDFile* file = db ? db->GetSysFile() : nullptr;
    if ((!file || file->GetPath().empty()) && db)
        file = db->GetSecondFile();
    const std::string path = file ? file->GetPath() : std::string();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The item with its subtree and the groups above it: a group left out of
// the drawing would take its members with it.
void AppendSubtree(IDataBase* db, UID item, UIDList* set)
{
    // up is replaced by the parent before the test, so the item itself is not added here but at
    // the end. The walk stops at the first parent that is no group.
    for (UID up = item;;) {
        InterfacePtr<IHierarchy> h(db, up, IID_IHIERARCHY);
        up = h ? h->GetParentUID() : kInvalidUID;
        if (up == kInvalidUID || db->GetClass(up) != kGroupItemBoss)
            break;
        // Two items of one run can share a group, so a UID is looked up before it is added.
        if (!set->Contains(up))
            set->Append(up);
    }
    if (InterfacePtr<IHierarchy> h{db, item, IID_IHIERARCHY}) {
        UIDList descendants(db);
        h->GetDescendents(&descendants);
        for (UID d : descendants)
            if (!set->Contains(d))
                set->Append(d);
    }
    if (!set->Contains(item))
        set->Append(item);
}

// One host EPS export of the page; *stopped ORed with the export's failure.
// False when the command could not be made.
bool ExportItemsToFile(const UIDRef& document, const std::vector<int32>& pageList, const UIDList& exportSet,
                       IDFile& file, int16* stopped)
{
    OutputHookContext& c = OptimizerHooks();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
    InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
    InterfacePtr<IIntData> option(cmd, IID_IEPSEXPORTOPTION);
    if (!cmd || !data || !option)
        return false;
    // Starts from an empty context, so no stop mark of an earlier export counts for this one. It
    // then holds pointers to the caller's list, set and file, and has to be emptied again before
    // those go out of scope.
    c = OutputHookContext{};
    c.outputRunning = 1;
    c.pageList = &pageList;
    c.drawList = &exportSet;
    c.outputFile = &file;
    SetPrintSessionValue(999999);
    data->Set(file, UIDRef(document.GetDataBase(), document.GetDataBase()->GetRootUID()), 1, 0);
    option->Set(0);
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IBoolData> warnings(session, IID_IEXPORTWARNINGS);
    InterfacePtr<IBoolData> progress(session, IID_IEXPORTPROGRESS);
    // The session's own values are read before both are set to 1, and put back after the command
    // whether it succeeded or not.
    const bool16 warningsBefore = warnings ? warnings->Get() : 0;
    const bool16 progressBefore = progress ? progress->Get() : 0;
    if (warnings)
        warnings->Set(1);
    if (progress)
        progress->Set(1);
    // The failure travels on in exportStopped, so the host's global error code is cleared rather
    // than left set for the commands that follow.
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
        c.exportStopped = 1;
        ErrorUtils::PMResetGlobalErrorCode();
    }
    if (progress)
        progress->Set(progressBefore);
    if (warnings)
        warnings->Set(warningsBefore);
    *stopped = int16(*stopped | (c.exportStopped == 1));
    c = OutputHookContext{};
    return true;
}

}  // namespace

OutputHookContext& OptimizerHooks()
{
    static OutputHookContext context;
    return context;
}

// "Spring Mailer.vdoc" gives "Spring-Mailer". The extension goes before the dots are turned into
// '-', or it could no longer be found; the cut to 18 comes last. A letter outside ASCII gives one
// '-' per UTF-8 byte.
std::string SanitizedDocumentName(const std::string& utf8Name)
{
    std::string name = utf8Name.substr(0, 255);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    for (char& ch : name) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (!(u < 0x80 && std::isalnum(u)))
            ch = '-';
    }
    if (name.size() > 18)
        name.resize(18);
    return name;
}

void ResetOptimizerFileNames(const UIDRef& document)
{
    InterfacePtr<IDocument> doc(document.GetDataBase(), document.GetUID(), IID_IDOCUMENT);
    gDocumentName = SanitizedDocumentName(doc ? doc->GetName().GetUTF8String() : std::string());
    gFileCounter = 1;
}

// The number has at least four digits: 1 gives 0001, while 12345 keeps its five. The counter moves
// on whether or not the export succeeds later.
std::string MakeOptimizerFileName(const UIDRef& document)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", int(gFileCounter));
    ++gFileCounter;
    const std::string path = DocumentFolder(document) + "/vdp_" + gDocumentName + "_" + number + ".eps";
    // With a leftover file gone, the FileExists test in ExportStaticRun can tell whether this
    // export wrote one.
    FileDelete(path.c_str(), nullptr, 0);
    return path;
}

bool ExportStaticRun(const UIDRef& document, int32 page, const std::vector<UIDRef>& run, const std::string& path)
{
    // An empty run counts as a success although no file is written.
    if (run.empty())
        return true;
    IDFile file(path);
    UIDList set(document.GetDataBase());
    for (const UIDRef& item : run)
        AppendSubtree(item.GetDataBase(), item.GetUID(), &set);
    const std::vector<int32> pageList{page};
    int16 stopped = 0;
    // A command that cannot be made writes nothing: that is a failure too.
    if (!ExportItemsToFile(document, pageList, set, file, &stopped))
        return false;
    return stopped == 0 && FileExists(path.c_str());
}

void SaveOptimizerExportPrefs()
{
    gSaved = ReadExportPrefs();
    gHasSavedPrintValue = false;
    if (InterfacePtr<IIntData> value{Workspace(), IID_IPRINTSESSIONVALUE}) {
        gSavedPrintValue = value->GetInt();
        gHasSavedPrintValue = true;
    }
}

void RestoreOptimizerExportPrefs()
{
    // saved is cleared at the end, so a second call does nothing and cannot overwrite preferences
    // changed in the meantime.
    if (!gSaved.saved)
        return;
    WriteExportPrefs(gSaved);
    if (gHasSavedPrintValue)
        SetPrintSessionValue(gSavedPrintValue);
    gSaved.saved = false;
}

// Passes gSaved on with the new values, so SaveOptimizerExportPrefs has to run first. The offsets
// are 16.16 numbers: 589824 / 65536 gives a bleed of 9 points.
void ApplyOptimizerPagePrefs(int32 pageIndex)
{
    const OptimizerOptions& o = Optimizer();
    ObjectEPSPrefs eps;
    eps.opi = 1;
    eps.epsOption1 = o.epsOption1;
    eps.epsOption2 = o.epsOption2;
    eps.colorMode = o.fontsFlag ? 27 : 29;
    // The offsets come top, left, bottom, right, as the bleeds are given.
    for (int32 k = 0; k < 4; ++k)
        eps.bleeds[k] = PMReal(double(o.offsets[k]) / 65536.0);
    InterfacePtr<IFlattenerStyleList> styles(Workspace(), IID_IFLATTENERSTYLELIST);
    eps.flattenerStyle = styles ? styles->FindByName(PMString::FromUTF8(o.flattenerPreset)) : kInvalidUID;
    eps.pageIndex = pageIndex;
    SetObjectEPSExportPrefs(eps, gSaved);
}

// AppendPath changes the folder in place, so the loop descends one level at a time and creates it
// before the next. The caller is left with the TempFiles folder.
int16 GetOptimizerTempFolder(IDFile* folder)
{
    GetBaseFolder(folder);
    FileUtils::CreateFolderIfNeeded(*folder, true);
    for (const char* part : {"Corvane", "TempFiles"}) {
        FileUtils::AppendPath(folder, PMString(part));
        FileUtils::CreateFolderIfNeeded(*folder, true);
    }
    return 0;
}
