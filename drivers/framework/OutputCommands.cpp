// The export and print runners of the job document and the job set-up's name
// helpers (see OutputCommands.h).
#include "drivers/framework/OutputCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/PostRequests.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportStyles.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/SDKFileSaveChooser.h"

namespace {

constexpr int32 kPrintOptions = 14;
constexpr int32 kPrintOptionsWithDialogs = 255;
constexpr int32 kPrintSessionValueDuringPrint = 999999;
constexpr ErrorCode kPrintUserCancel = 2;
constexpr ErrorCode kPrintPostScriptError = 2570;

OutputJobState& Job() { return GetOutputJob(); }

// The driver's form-XObject registry reset (none in drivers without one).
void (*gFormXObjectReset)(int32) = nullptr;

// A request whose slot 0 is the job document.
class JobDocumentRequest : public DriverRequest {
public:
    explicit JobDocumentRequest(int32 code) : DriverRequest(code) { SetArg(0, &GetOutputJob().jobDocument); }
};

int32 PdfByte(int32 offset) { return GetDriverSettings().Byte(kFamilyC.current + offset); }

int32 PointsToFixed16(double points) { return int32(std::floor(points * 65536 + 0.5)); }

bool IsWrittenFile(const char* path)
{
    std::error_code ec;
    return path && std::filesystem::is_regular_file(path, ec);
}

InterfacePtr<IWorkspace> SessionWorkspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

// The hook context for the length of one runner.
class RunnerScope {
public:
    RunnerScope(const std::vector<int32>* pages, const UIDList* draw, IDFile* file, int16 optionA)
    {
        OutputHookContext& c = GetOutputHookContext();
        c.outputRunning = 1;
        c.printToFile = 0;
        c.exportStopped = 0;
        c.pageList = pages;
        c.drawList = draw;
        c.printOptionA = optionA;
        c.outputFile = file;
    }
    ~RunnerScope()
    {
        OutputHookContext& c = GetOutputHookContext();
        c.outputRunning = 0;
        c.vtActive = 0;
    }
    RunnerScope(const RunnerScope&) = delete;
    RunnerScope& operator=(const RunnerScope&) = delete;
};

// One pass of the pre-pass command over the pages; true when it ran.
bool RunPrePassExport(const UIDList& pages, IPDFPrePassResult* result, int32* passCount)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFPrePassCmdBoss));
    InterfacePtr<IPDFPrePassData> data(cmd, IID_IPDFPREPASSDATA);
    InterfacePtr<IWorkspace> workspace(SessionWorkspace());
    InterfacePtr<IPDFExportPrefs> prefs(workspace, IID_IPDFEXPORTPREFS);
    if (!cmd || !data || !prefs)
        return false;
    *passCount = 10 * pages.Length();
    const PMRect offsets(prefs->GetBleedInside(), prefs->GetBleedTop(), prefs->GetBleedOutside(),
                         prefs->GetBleedBottom());
    constexpr int32 kPrePassFlags = 1552 | 4;
    data->Set(offsets, kPrePassFlags, PMString("kCannotExportDCSPlatesToPDF"), pages, result);
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
        ErrorUtils::PMResetGlobalErrorCode();
        return false;
    }
    *passCount += 1;
    return true;
}

// The PDF/VT pre-pass before the first PDF/VT export of a job: each distinct
// page once, in a sequence that is rolled back; the pre-pass object is kept
// in the hook context for the job's later exports. False when it failed:
// the export is then not run.
bool RunPrePass(const UIDRef& document, const UIDList& items)
{
    UIDList distinct(document.db);
    for (UID page : items)
        if (!distinct.Contains(page))
            distinct.Append(page);
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, IID_IK2SERVICEREGISTRY);
    if (!registry || registry->GetServiceProviderCount(kPDFPrePassService) < 1)
        return false;
    InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kPDFPrePassService, 0));
    InterfacePtr<IPDFPrePassResult> result(provider, IID_IPDFPREPASSRESULT);
    if (!result)
        return false;
    result->Prepare();
    // The form-XObject providers read and hand back its tables while the
    // pass runs.
    OutputHookContext& c = GetOutputHookContext();
    c.prePassResult = result.forget();
    IPDFPrePassResult* passResult = static_cast<IPDFPrePassResult*>(c.prePassResult);
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    // 617 moves the preflight clones over their frames; for mode 3 it tells
    // whether pages carry parent-page rules, which run 620 page by page.
    int16 noPageRules = 0;
    int16 perPass = 0;
    const int32 pdfMode = GetDriverSettings().Int32(kFamilyC.current + kPDFMode);
    JobDocumentRequest bounds(617);
    bounds.Params().Set<int32>(100, pdfMode);
    bounds.SetArg(1, &noPageRules);
    bounds.SetArg(2, &pdfMode);
    bounds.SetArg(3, &perPass);
    const int16 answer = bounds.Send();
    ResetFormXObjectRegistry(distinct.Length());
    int32 passCount = 0;
    bool ran = false;
    if (GetDriverSettings().Int32(kFamilyC.current + kPDFMode) == 3 && perPass) {
        for (int32 k = 0;; ++k) {
            ran = RunPrePassExport(distinct, passResult, &passCount);
            JobDocumentRequest next(620);
            next.SetArg(1, &k);
            if (next.Send() != 0)
                break;
        }
    } else {
        ran = RunPrePassExport(distinct, passResult, &passCount);
    }
    // Whatever the pass changed in the working copy is undone.
    CmdUtils::AbortCommandSequence(sequence);
    ErrorUtils::PMResetGlobalErrorCode();
    if (answer != 0 || !ran) {
        ReleasePrePassResult();
        return false;
    }
    return true;
}

void ShowError(const std::string& text)
{
    Str255 p;
    CStrToPStr(p, text.substr(0, 255).c_str());
    ShowDriverAlert(p, kAlertOK);
}

}  // namespace

void SetFormXObjectRegistryReset(void (*reset)(int32 pageCount)) { gFormXObjectReset = reset; }

void ResetFormXObjectRegistry(int32 pageCount)
{
    if (gFormXObjectReset)
        gFormXObjectReset(pageCount);
}

OutputHookContext& GetOutputHookContext()
{
    static OutputHookContext context;
    return context;
}

void ReleasePrePassResult()
{
    OutputHookContext& c = GetOutputHookContext();
    if (c.prePassResult) {
        c.prePassResult->Release();
        c.prePassResult = nullptr;
    }
}

// ---- The page list of one file ------------------------------------------------------------

void BuildOutputPageList(int32 pageSetCount, std::vector<int32>* pages, int32* planned)
{
    const OutputJobState& job = Job();
    pages->clear();
    *planned = 0;
    if (pageSetCount <= 0 || job.pagesPerRecord < 1)
        return;
    InterfacePtr<IPageList> list(job.jobDocument, IID_IPAGELIST);
    const int32 slotCount = (list ? list->GetPageCount() : 0) / job.pagesPerRecord;
    if (slotCount < 1)
        return;
    const int32* copies = nullptr;
    void* record = nullptr;
    if (RequestOutputDocumentRecord(&record) == 0 && record)
        std::memcpy(&copies, static_cast<const uint8*>(record) + 8, sizeof copies);
    int32 slot = job.batchCursor % slotCount;
    for (int32 i = 0; i < pageSetCount; ++i) {
        int32 times = 1;
        if (copies && i + job.pageSetsDone < copies[0])
            times = copies[1 + i + job.pageSetsDone];
        for (int32 t = 0; t < times; ++t)
            for (int32 k = 0; k < job.pagesPerRecord; ++k) {
                pages->push_back(slot * job.pagesPerRecord + k);
                ++*planned;
            }
        slot = slot + 1 == slotCount ? 0 : slot + 1;
    }
}

// ---- Runners ------------------------------------------------------------------------------

int16 ExportPDFFile(int32 pageSets, const char* path)
{
    OutputHookContext& c = GetOutputHookContext();
    static std::vector<int32> pages;
    BuildOutputPageList(pageSets, &pages, &c.plannedPositions);
    IDFile file(path ? path : "");
    int16 stopped = 0;
    if (pages.empty()) {
        ReportJobError("The output file has no pages: the job document holds no page set to export.");
        return -1;
    }
    if (!RunExportCommands(Job().jobDocument, &pages, nullptr, true, file, 1, 1, int16(PdfByte(kPDFVT)), &stopped)) {
        ReportJobError("The PDF export could not be set up; no output file was written.");
        return -1;
    }
    if (stopped)
        return 1;
    if (!IsWrittenFile(path)) {
        ReportJobError("The PDF export did not write the output file.");
        return -1;
    }
    return 0;
}

int16 ExportPostScriptFile(int32 pageSets, const char* path)
{
    OutputHookContext& c = GetOutputHookContext();
    static std::vector<int32> pages;
    BuildOutputPageList(pageSets, &pages, &c.plannedPrintPositions);
    IDFile file(path ? path : "");
    int16 stopped = 0;
    if (pages.empty()) {
        ReportJobError("The output file has no pages: the job document holds no page set to print.");
        return -1;
    }
    if (!PrintJobDocument(Job().jobDocument, &pages, nullptr, file, 1, 1, &stopped)) {
        ReportJobError("The print of the job document could not be set up; no output file was written.");
        return -1;
    }
    if (stopped)
        return 1;
    if (!IsWrittenFile(path)) {
        ReportJobError("The print did not write the output file.");
        return -1;
    }
    return 0;
}

bool RunExportCommands(const UIDRef& document, const std::vector<int32>* pageList, const UIDList* drawList,
                       bool pdf, IDFile& file, int16 optionA, int16 option, int16 vt, int16* stopped)
{
    if (!pageList)
        return false;
    RunnerScope scope(pageList, drawList, &file, optionA);
    OutputHookContext& c = GetOutputHookContext();
    InterfacePtr<IDocument> doc(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (!doc)
        return false;
    const UIDRef root(document.db, document.db->GetRootUID());

    if (!pdf) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
        InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
        InterfacePtr<IIntData> eps(cmd, IID_IEPSEXPORTOPTION);
        if (!cmd || !data || !eps)
            return false;
        data->Set(file, root, 1, 0);
        eps->Set(0);
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IBoolData> warnings(session, IID_IEXPORTWARNINGS);
        const bool16 before = warnings ? warnings->Get() : 0;
        if (warnings)
            warnings->Set(option ? 0 : 1);
        const ErrorCode result = CmdUtils::ProcessCommand(cmd);
        if (warnings)
            warnings->Set(before);
        if (result != kSuccess)
            c.exportStopped = 1;
        *stopped = int16(*stopped | (c.exportStopped == 1));
        return true;
    }

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
    InterfacePtr<IPDFExportPrefs> prefs(cmd, IID_IPDFEXPORTPREFS);
    InterfacePtr<IPDFExportPrefs> settingsSet(cmd, IID_IPDFEXPORTSETTINGSSET);
    InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
    InterfacePtr<IBoolData> silent(cmd, IID_IPDFEXPORTSILENT);
    InterfacePtr<ISysFileData> fileData(cmd, IID_ISYSFILEDATA);
    InterfacePtr<IIntData> uiOption(cmd, IID_IEXPORTUIOPTION);
    InterfacePtr<IOutputPages> outputPages(cmd, IID_IOUTPUTPAGES);
    InterfacePtr<IWorkspace> workspace(SessionWorkspace());
    InterfacePtr<IPDFExportPrefs> defaults(workspace, IID_IPDFEXPORTPREFS);
    InterfacePtr<IPageList> pageUIDs(document.db, root.uid, IID_IPAGELIST);
    if (!cmd || !prefs || !bound || !fileData || !outputPages || !defaults || !pageUIDs)
        return false;
    prefs->CopyFrom(defaults.get());
    if (settingsSet)
        settingsSet->CopyFrom(defaults.get());
    bound->Set(root);
    if (silent)
        silent->Set(1);
    fileData->Set(file);
    if (uiOption)
        uiOption->Set(option);

    UIDList items(document.db);
    for (int32 index : *pageList) {
        const UID page = pageUIDs->GetNthPageUID(index);
        if (page == kInvalidUID)
            return false;
        items.Append(page);
    }
    c.vtActive = vt;
    if (vt) {
        if (!c.prePassResult && !RunPrePass(document, items))
            return false;
        ResetFormXObjectRegistry(0);
    }
    cmd->SetItemList(items);
    outputPages->Clear();
    outputPages->InitializeFrom(document.db);
    for (UID page : items)
        outputPages->AppendOutputPageUIDRef(UIDRef(document.db, page));
    items = UIDList();   // a page each: the command holds its own copy through the export
    cmd->SetName(doc->GetName());
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    if (result != kSuccess) {
        c.exportStopped = 1;
        ErrorUtils::PMResetGlobalErrorCode();
    }
    *stopped = int16(*stopped | (c.exportStopped == 1));
    return true;
}

bool PrintJobDocument(const UIDRef& document, const std::vector<int32>* pageList, const UIDList* drawList,
                      IDFile& file, int16 optionA, int16 optionB, int16* stopped)
{
    if (!pageList)
        return false;
    RunnerScope scope(pageList, drawList, &file, optionA);
    OutputHookContext& c = GetOutputHookContext();
    c.printOptionB = optionB;
    if (!document.db)
        return false;

    // The workspace's print-session value is set for the print and put back.
    InterfacePtr<IWorkspace> workspace(SessionWorkspace());
    InterfacePtr<IIntData> sessionValue(workspace, IID_IPRINTSESSIONVALUE);
    const int32 before = sessionValue ? sessionValue->GetInt() : 0;
    auto setSessionValue = [](int32 value) {
        InterfacePtr<ICommand> set(CmdUtils::CreateCommand(kSetPrintSessionValueCmdBoss));
        InterfacePtr<IIntData> data(set, IID_IPRINTSESSIONVALUE);
        if (!set || !data)
            return;
        data->Set(value);
        CmdUtils::ProcessCommand(set);
    };
    setSessionValue(kPrintSessionValueDuringPrint);

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrintCmdBoss));
    InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
    if (!cmd || !data) {
        setSessionValue(before);
        return false;
    }
    data->SetDocument(UIDRef(document.db, document.db->GetRootUID()));
    data->SetOptions(optionA ? kPrintOptions : kPrintOptionsWithDialogs);
    const ErrorCode error = CmdUtils::ProcessCommand(cmd);
    if (error != kSuccess) {
        c.exportStopped = 1;
        if (error != kPrintUserCancel) {
            ErrorUtils::PMResetGlobalErrorCode();
            if (error == kPrintPostScriptError) {
                PMString text(DriverKey("kCVPDOptPSExportErrorMsgKey").c_str());
                text.Translate();
                ShowError(text.GetUTF8String());
            } else {
                ShowError("The print of the job document failed (error " + std::to_string(error) + ").");
            }
        }
    }
    *stopped = int16(*stopped | (c.exportStopped == 1));
    setSessionValue(before);
    return true;
}

// ---- PDF export settings of the job ------------------------------------------------------

int32 SelectPDFExportStyle(IPDFExportPrefs* target, const PMString& styleName)
{
    InterfacePtr<IWorkspace> workspace(SessionWorkspace());
    if (!target || !workspace)
        return -1;
    PMString name = styleName;
    if (name.IsEmpty()) {
        InterfacePtr<IPDFExportStyleName> current(workspace, IID_IPDFEXPORTSTYLENAME);
        name = current ? current->GetName() : PMString();
        PMString modified("(modified)"), custom("GenStlEdtCustomName");
        modified.Translate();
        custom.Translate();
        const std::string n = name.GetUTF8String(), m = modified.GetUTF8String();
        if ((n.size() > m.size() && n.compare(n.size() - m.size(), m.size(), m) == 0) || name == custom) {
            InterfacePtr<IPDFExportPrefs> session(workspace, IID_IPDFEXPORTPREFS);
            if (session)
                target->CopyFrom(session.get());
            return -1;
        }
    }
    InterfacePtr<IPDFExportStyleList> styles(workspace, IID_IPDFEXPORTSTYLELIST);
    if (!styles)
        return -1;
    const int32 found = name.IsEmpty() ? -1 : styles->FindStyle(name);
    const int32 index = found < 0 ? 0 : found;
    InterfacePtr<IPDFExportPrefs> settings(styles->QueryNthStyleSettings(index));
    if (settings)
        target->CopyFrom(settings.get());
    return index;
}

void ReadPDFExportSettings(const UIDRef& document, IDFile& outputFile, int32 offsets[4], uint8* flagOut,
                           uint8* failed)
{
    OutputHookContext& c = GetOutputHookContext();
    c.outputRunning = 1;
    *failed = 1;
    c.printToFile = 1;
    c.exportStopped = 1;
    c.outputFile = &outputFile;
    InterfacePtr<IDocument> doc(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    InterfacePtr<IWorkspace> workspace(SessionWorkspace());
    InterfacePtr<IPDFExportPrefs> settings(workspace, IID_IPDFEXPORTPREFS);
    if (doc && settings) {
        PMString preset;
        preset.SetPString(GetJobOptions().exportPreset);
        SelectPDFExportStyle(settings.get(), preset);
        const PMReal edges[4] = {settings->GetBleedTop(), settings->GetBleedBottom(), settings->GetBleedInside(),
                                 settings->GetBleedOutside()};
        for (int k = 0; k < 4; ++k)
            offsets[k] = PointsToFixed16(double(edges[k]));
        *flagOut = settings->GetOption(IPDFExportPrefs::kCropMarks) != 0 ? 1 : 0;
        *failed = 0;
    }
    c.outputRunning = 0;
    c.outputFile = nullptr;   // the caller's, gone when it returns
}

void QueryPDFExportSettings(std::string* outputPath, int32 offsets[4], uint8* zeroFlag, uint8* flagOut,
                            uint8* cancel)
{
    IDFile file(outputPath ? *outputPath : std::string());
    uint8 failed = 1;
    ReadPDFExportSettings(Job().jobDocument, file, offsets, flagOut, &failed);
    if (outputPath && !file.GetPath().empty())
        *outputPath = file.GetPath();
    *zeroFlag = 0;
    *cancel |= failed;
}

// ---- Names ----------------------------------------------------------------------------------

void SanitizeJobName(StringPtr name)
{
    static constexpr const char kBad[] = "%&'*/:<>?\\^|~";
    // Controls past the 8-bit ones (DEL, C1, bidirectional marks) as the others.
    const std::string safe = ReplaceFileNameControls(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    name[0] = uint8(safe.size());
    for (size_t i = 0; i < safe.size(); ++i) {
        const uint8 b = uint8(safe[i]);
        name[i + 1] = b <= 0x22 || std::strchr(kBad, b) ? '_' : b == '.' ? '-' : b;
    }
}

bool IsValidJobName(ConstStringPtr name, StringPtr badChar)
{
    static constexpr const char kBad[] = "!\"%&'*./:<>?\\^|~";
    for (int32 i = 1; i <= name[0]; ++i) {
        const uint8 b = name[i];
        if (b < 0x21 || std::strchr(kBad, b)) {
            if (badChar) {
                badChar[0] = 1;
                badChar[1] = b;
            }
            return false;
        }
    }
    return true;
}

void SanitizeRecordName(char* text)
{
    if (!text)
        return;
    std::string s(text);
    const auto blank = [](unsigned char c) { return c <= 32; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(static_cast<unsigned char>(s[start])))
        ++start;
    s.erase(0, start);
    for (size_t i = 0; i < s.size() && s[i] == '.'; ++i)
        s[i] = '_';
    for (size_t i = s.size(); i > 0 && s[i - 1] == '.'; --i)
        s[i - 1] = '_';
    // A name from the data becomes one path component and nothing else.
    s = ReplaceFileNameControls(s);
    for (char& c : s)
        if (c == ':' || c == '/')
            c = '_';
    if (s.size() > kRecordNameLimit) {
        size_t cut = kRecordNameLimit;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;   // not inside a UTF-8 sequence
        s.resize(cut);
    }
    if (s == "." || s == "..")
        s.clear();
    std::memcpy(text, s.c_str(), s.size() + 1);
}

bool CheckOutputNameLength(ConstStringPtr baseName, int32 recordNumber, int32 maxLength, int32* allowedLength)
{
    // The record number in both places: the longest name of the job's files.
    Str255 name;
    static const uint8 kFormat[] = {3, 'P', 'D', 'F'};
    if (RequestOutputFileName(kFormat, recordNumber, recordNumber, baseName, name) != 0)
        return true;   // the main plug-in names the file: nothing to check here
    if (name[0] <= maxLength)
        return true;
    // What the name adds to the job name; a name past 255 bytes lost part of
    // the job name, so the additions are measured on their own then.
    int32 added = name[0] - baseName[0];
    if (name[0] == 255 && RequestOutputFileName(kFormat, recordNumber, recordNumber, nullptr, name) == 0)
        added = name[0];
    if (allowedLength)
        *allowedLength = std::max(maxLength - added, int32(0));
    return false;
}

void GetJobDocumentFolder(std::string* path)
{
    const OutputJobState& job = Job();
    if (!job.jobDocument.db || !job.jobDocument.db->GetSysFile())
        return;
    const std::string file = job.jobDocument.db->GetSysFile()->GetPath();
    if (file.empty())
        return;
    *path = std::filesystem::path(file).parent_path().string() + "/";
}

bool GetDocumentPageSize(int32* width, int32* height)
{
    const UIDRef& document = Job().jobDocument;
    InterfacePtr<IDocumentSetup> setup(document.db, document.db ? document.db->GetRootUID() : kInvalidUID,
                                       IID_IDOCUMENTSETUP);
    if (!setup)
        return false;
    PMReal w = 0, h = 0;
    setup->GetPageSize(&w, &h);
    if (width)
        *width = PointsToFixed16(double(w));
    if (height)
        *height = PointsToFixed16(double(h));
    return true;
}

// ---- Save dialogs ---------------------------------------------------------------------------

bool ShowSavePDFDialog(std::string* outputPath, const char* titleKey)
{
    if (!JobShowsDialogs())
        return true;
    SDKFileSaveChooser chooser;
    PMString title(titleKey ? titleKey : DriverKey("kCVPDSavePDFFileDialogTitleKey").c_str());
    title.Translate();
    chooser.SetTitle(title);
    const std::filesystem::path proposed(*outputPath);
    chooser.SetFolder(IDFile(proposed.parent_path().string()));
    chooser.SetFilename(PMString::FromUTF8(proposed.filename().string()));
    chooser.ShowDialog();
    if (!chooser.IsChosen())
        return false;
    // The driver adds the extension itself, so the chosen one is dropped.
    const std::filesystem::path chosen(chooser.GetIDFile().GetPath());
    *outputPath = (chosen.parent_path() / chosen.stem()).string();
    return true;
}

void TakeOutputPath(const std::string& path)
{
    OutputJobState& job = Job();
    const std::filesystem::path chosen(path);
    const std::string folder = chosen.parent_path().string();
    if (!folder.empty())
        SetHeapPath(&job.outputFolder, (folder.back() == '/' ? folder : folder + "/").c_str());
    PMStringToUTF8PStringWhole(PMString::FromUTF8(chosen.filename().string()), job.jobName, sizeof(Str255));
}
