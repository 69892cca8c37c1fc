// The host's PDF export of a document (see HostExport.h).
#include "tests/support/HostExport.h"

#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"

namespace test_support {

ErrorCode ExportDocumentPDF(const UIDRef& doc, const std::string& path, const std::vector<int32>& pageIndices)
{
    IDataBase* db = doc.GetDataBase();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
    InterfacePtr<IPDFExportPrefs> prefs(cmd, IID_IPDFEXPORTPREFS);
    InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
    InterfacePtr<ISysFileData> file(cmd, IID_ISYSFILEDATA);
    InterfacePtr<IOutputPages> pages(cmd, IID_IOUTPUTPAGES);
    // Every interface the command is filled through is checked before any is written, so a failure
    // here leaves the command unprocessed.
    if (!db || !prefs || !bound || !file || !pages)
        return kFailure;
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IPDFExportPrefs> defaults(ws, IID_IPDFEXPORTPREFS);
    // The command starts from the workspace's settings, so what a test changes there before the
    // call reaches the export.
    prefs->CopyFrom(defaults.get());
    bound->Set(UIDRef(db, db->GetRootUID()));
    file->Set(IDFile(path));
    pages->Clear();
    pages->InitializeFrom(db);
    std::vector<int32> indices = pageIndices;
    // A document of three pages and an empty list gives 0, 1, 2.
    if (indices.empty())
        for (int32 i = 0; i < host::PageCount(doc); ++i)
            indices.push_back(i);
    // The list is taken as it stands, order and repeats included: {2, 0, 2} appends three pages,
    // the third page first and last.
    for (int32 i : indices)
        pages->AppendOutputPageUIDRef(UIDRef(db, host::PageUID(doc, i)));
    // The result is the command's own error code, whereas kFailure above means it was never run.
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace test_support
