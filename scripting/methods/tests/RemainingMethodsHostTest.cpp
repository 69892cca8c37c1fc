// The preference, link, data, definition, asset, file, document, script and
// layout methods called from scripts in the real host with the real engine:
// per group, each method's main path, a missing required parameter, a
// wrongly typed optional one, and the engine's answer handed through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ISpread.h"
#include "scripting/methods/tests/ScriptCaseHost.h"
#include "tests/plugins/RequestRecorder.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

using scriptcases::Case;
using scriptcases::Print;

// Each test calls Start itself with the plug-ins it wants, so that first line decides whether the
// engine answers. RunCases pairs a script with the exact text it must print, and Outcome gives the
// printed text of one script for a direct comparison. Paths are built under root.
class RemainingMethodsHost : public scriptcases::ScriptCaseHost {
protected:
    RemainingMethodsHost() : ScriptCaseHost("scriptlink-remaining") {}
};

// The rows share one host and lean on their order: the general flags are set before they are read,
// and the text 'No pic' given in one row turns up in the list that a later row reads. Moving a
// reading row above its setting row changes what it sees.
TEST_F(RemainingMethodsHost, PreferencesGoThroughTheEngine)
{
    Start({"vdpcore.so", "slugtags.so"});
    // Two kinds of refusal appear here. A value of the wrong type throws, so the printed text
    // starts with "error:", while a value of the right type but out of bounds comes back as a
    // negative status in the answer. Such a status depends on the combination too: format 3 with
    // '.abcdef' gives -6035, format 3 alone -6034, and an extension without a format -6033.
    RunCases({
        {"set the general flags to their defaults", Print("app.PrefsSetGeneralParams()"), "[0]\n"},
        {"read them back", Print("app.PrefsGetGeneralParams()"),
         "[0,true,true,false,true,true,true,false,true,false,false,true,true]\n"},
        {"a wrongly typed flag", "app.PrefsSetGeneralParams({pvds: 'yes'});",
         "error: Error: PrefsSetGeneralParams: a value has the wrong type (error 23554)"},
        {"an error text too long", Print("app.PrefsSetErrorParams({pbjc: 'abcd'})"), "[-6037]\n"},
        {"one default text", Print("app.PrefsSetDefaultStrings({p_mp: 'No pic'})"), "[0]\n"},
        {"the default texts", Print("app.PrefsGetDefaultStrings()"),
         "[0,\"Empty Field!\",\"No pic\",\"Missing Article!\",\"EOF\",\"Stack Pad\"]\n"},
        {"an extension too long", Print("app.PrefsSetOutputParams({p_ft: 3, p_fe: '.abcdef'})"), "[-6035]\n"},
        {"no extension for a format", Print("app.PrefsSetOutputParams({p_ft: 3})"), "[-6034]\n"},
        {"an extension without a format", Print("app.PrefsSetOutputParams({p_fe: '.x'})"), "[-6033]\n"},
        {"too many pages per batch", Print("app.PrefsSetOutputParams({p_ws: 251})"), "[-6032]\n"},
        {"the PPML extension", Print("app.PrefsGetOutputParams({p_ft: 5}).slice(0, 3)"), "[0,5,\".ppml\"]\n"},
        {"a format given as text", "app.PrefsGetOutputParams({p_ft: 'five'});",
         "error: Error: PrefsGetOutputParams: a value has the wrong type (error 23554)"},
        {"a bad definitions choice", Print("app.DeleteWorkFiles({pddf: 3})"), "[-6040]\n"},
        {"a bad preferences choice", Print("app.DeleteTarifexWorkFiles({p_pr: 3})"), "[-6041]\n"},
        {"nothing to delete", Print("app.DeleteWorkFiles()"), "[0]\n"},
    });
}

// With no engine loaded, -1708 means that nobody took the request. Any other answer in these rows
// was therefore decided before an engine was needed, which is how the test tells the methods' own
// checks from the engine's.
TEST_F(RemainingMethodsHost, WithoutTheEngineEveryRequestAnswersNotTaken)
{
    Start({});
    // Record number 0 gives -6042 and field number 40000, above the int16 maximum of 32767, gives
    // -6048, though no engine is there to reject them. The answers also keep their full shape on
    // failure, with empty texts, zeros or presets after the status, so a script can index them
    // without testing the length. Some methods throw the -1708 instead, as GetItemFieldData does,
    // while GetObjectRule returns it.
    RunCases({
        {"a getter keeps its presets", Print("app.PrefsGetGeneralParams()"),
         "[-1708,false,false,false,false,false,false,false,false,false,false,false,true]\n"},
        {"a variable link keeps index -1", Print("app.GetVariableLinkInfo().slice(0, 3)"), "[-1708,\"\",-1]\n"},
        {"link data", Print("app.GetLinkData(1, 'Name')"), "[-1708,\"\",0,\"\"]\n"},
        {"a record number below 1 is past the records", Print("app.GetLinkData(0, 'Name')"),
         "[-6042,\"\",0,\"\"]\n"},
        {"link data without a name", "app.GetLinkData(1);",
         "error: Error: GetLinkData: a parameter is missing (error 23553)"},
        {"a field number beyond int16", Print("app.GetFieldInfo({DgFn: 40000})"), "[-6048,\"\",0]\n"},
        {"the label module missing", "app.GetItemFieldData({ZqOb: app});",
         "error: Error: GetItemFieldData failed with error -1708"},
        {"a rules tag answer is the status", Print("app.GetObjectRule({ZqOb: app})"), "[-1708]\n"},
        {"asset folders", Print("app.GetAssetFolders()"), "[-1708,false,false,false,false,0]\n"},
        {"a tags-report option as text", "app.GetDocumentTagsReport({jbdy: 'x'});",
         "error: Error: GetDocumentTagsReport: a value has the wrong type (error 23554)"},
        {"the SQL module missing", Print("app.RunSqlModuleRequest('n')"), "[-1708]\n"},
        {"an unknown module", Print("app.SendMessageToModule('ZZZZ', 'hi')"), "[-1708,\"\"]\n"},
        {"a text range in no object", "app.AddTarifexTextVariableLink({from: 0, to: 5, SeKy: 'k', VrLN: 'n'});",
         "error: Error: AddTarifexTextVariableLink: a parameter is missing (error 23553)"},
        {"an empty text range", "app.AddTarifexTextVariableLink({in: app, from: 3, to: 3, SeKy: 'k', VrLN: 'n'});",
         "error: Error: AddTarifexTextVariableLink failed with error -1"},
        {"a range that ends before it starts",
         "app.AddTextVariableLink({in: app, from: 5, to: 2, SeKy: 'k', VrLN: 'n'});",
         "error: Error: AddTextVariableLink failed with error -1"},
        {"copy fitting not loaded", Print("app.TextrimDocument({TgOy: true})"), "[-1708,0,0,0]\n"},
        {"a group picture with no document", "app.PlaceMontage({from: '/no/such.pdf'});",
         "error: Error: PlaceMontage failed with error 1"},
    });
}

TEST_F(RemainingMethodsHost, FilesAndFoldersAreHandledHere)
{
    // No plug-in is loaded, so the zip, unzip, verify and delete methods have to work without the
    // engine.
    Start({});
    // The blank and the apostrophe are deliberate: a command line built from this path without
    // proper quoting would split at the blank or end its quotation at the apostrophe.
    const fs::path folder = root / "a b'c";
    test_support::WriteFileInFolders(folder / "one.txt", "one");
    test_support::WriteFileInFolders(folder / "sub" / "two.txt", "two");
    const std::string zip = (root / "out.zip").string(), into = (root / "into").string();
    // The target has to exist beforehand, because VerifyFolderWritable answers 0 for an existing
    // writable folder and -6000 for one that is not there.
    fs::create_directories(into);
    // Double quotes are needed in the script text, since the apostrophe in the folder's name would
    // end a single-quoted literal early.
    const std::string folderText = "\"" + folder.string() + "\"";
    // The first row creates the archive that the listing and the unzip below depend on. A missing
    // source folder or archive is a status, -6000, whereas leaving out the folder argument throws.
    RunCases({
        {"zip a folder with a quote and a blank", Print("app.ZipFolder(" + folderText + ", '" + zip + "')"), "[0]\n"},
        {"zip a missing folder without an archive", Print("app.ZipFolder('" + (root / "none").string() + "')"),
         "[-6000]\n"},
        {"zip without a folder", "app.ZipFolder();", "error: Error: ZipFolder: a parameter is missing (error 23553)"},
        {"a wrongly typed flag", "app.ZipFolder(" + folderText + ", '" + zip + "', 'x');",
         "error: Error: ZipFolder: a value has the wrong type (error 23554)"},
        {"unzip a missing archive", Print("app.UnzipFile('" + (root / "none.zip").string() + "')"),
         "[\"\",-6000]\n"},
        {"nothing to verify", Print("app.VerifyFolderWritable('" + (root / "none").string() + "')"), "[-6000]\n"},
        {"a writable folder", Print("app.VerifyFolderWritable('" + into + "')"), "[0]\n"},
    });
    // The archive is read with the unzip tool rather than through the script methods. The names
    // must include the zipped folder itself, so the entry is "a b'c/one.txt" and not just
    // "one.txt", and the nested file must be there as well.
    std::string listing;
    EXPECT_EQ(test_support::RunTool({"unzip", "-l", zip}, &listing), 0);
    EXPECT_NE(listing.find("a b'c/sub/two.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("a b'c/one.txt"), std::string::npos) << listing;

    // UnzipFile puts the folder it created first, with a closing slash, and the status second.
    // ZipFolder and DeleteFolder answer with the status first, so scripts must not read the two
    // the same way.
    EXPECT_EQ(Outcome(Print("app.UnzipFile('" + zip + "', '" + into + "')")),
              "[\"" + into + "/a b'c/\",0]\n");
    EXPECT_EQ(test_support::ReadFileBytes(fs::path(into) / "a b'c" / "sub" / "two.txt"), "two");
    // Deleting works on a folder that still has contents. The same call repeated below finds
    // nothing and answers -6000, so a second delete is reported rather than passed over.
    EXPECT_EQ(Outcome(Print("app.DeleteFolder('" + into + "')")), "[0]\n");
    EXPECT_FALSE(fs::exists(into));
    EXPECT_EQ(Outcome(Print("app.DeleteFolder('" + into + "')")), "[-6000]\n");
}

// A path beyond the 1,023-byte field is refused whole: cutting it would
// name a shorter path that exists. A failed archive step is a non-zero status.
TEST_F(RemainingMethodsHost, LongPathsAndFailedArchiveStepsAnswerAStatus)
{
    Start({});
    // The length is built from names of 200 characters because common file systems limit a single
    // name to 255 bytes. Five levels add 1,005 bytes with their slashes, and a sixth follows when
    // root is shorter than 95 bytes, so the path ends at 1,100 bytes or more, past the 1,023-byte
    // field.
    fs::path deep = root / "deep";
    while (deep.string().size() < 1100)
        deep /= std::string(200, 'd');
    // This file is the witness that the refused delete removed nothing; its contents are read
    // again at the end.
    test_support::WriteFileInFolders(deep / "keep.txt", "keep");
    // The archive starts as plain text so that unzipping it fails. The later row that zips the job
    // writes to this same path, which also shows that an existing file that is no archive does not
    // stop ZipFolder.
    test_support::WriteFileInFolders(root / "job.zip", "this is not an archive");
    const std::string zip = (root / "job.zip").string(), deepText = "'" + deep.string() + "'";
    const std::string folder = (root / "job").string(), into = (root / "into").string();
    test_support::WriteFileInFolders(fs::path(folder) / "a.txt", "new");
    // An older copy already sits where the archive will unpack. The unzip therefore has no new
    // folder to name and must replace "old" with "new".
    test_support::WriteFileInFolders(fs::path(into) / "job" / "a.txt", "old");
    // Order matters: the unzip that must fail comes before the row that turns job.zip into a real
    // archive, and the successful unzip comes after it. Where an archive step fails, the test
    // checks just that the status is not 0 and leaves its value open. The status is at index 1 for
    // UnzipFile and index 0 for ZipFolder.
    RunCases({
        {"delete a long folder", Print("app.DeleteFolder(" + deepText + ")"), "[-37]\n"},
        {"zip a long folder", Print("app.ZipFolder(" + deepText + ", '" + (root / "long.zip").string() + "')"),
         "[-37]\n"},
        {"a long folder to write in", Print("app.VerifyFolderWritable(" + deepText + ")"), "[-37]\n"},
        {"unzip into a long folder", Print("app.UnzipFile('" + zip + "', " + deepText + ")"), "[\"\",-37]\n"},
        {"unzip what is no archive", Print("app.UnzipFile('" + zip + "', '" + into + "')[1] != 0"), "true\n"},
        {"zip into a folder that is not there",
         Print("app.ZipFolder('" + folder + "', '" + (root / "none" / "a.zip").string() + "')[0] != 0"), "true\n"},
        {"zip the job", Print("app.ZipFolder('" + folder + "', '" + zip + "')"), "[0]\n"},
        {"unzip over an older copy: no folder to create", Print("app.UnzipFile('" + zip + "', '" + into + "')"),
         "[\"\",0]\n"},
    });
    EXPECT_EQ(test_support::ReadFileBytes(deep / "keep.txt"), "keep");
    // A refused or failed zip leaves nothing behind: no archive for the long path, and no parent
    // folder created for the missing one.
    EXPECT_FALSE(fs::exists(root / "long.zip"));
    EXPECT_FALSE(fs::exists(root / "none"));
    EXPECT_EQ(test_support::ReadFileBytes(fs::path(into) / "job" / "a.txt"), "new") << "overwritten, not asked";
}

TEST_F(RemainingMethodsHost, ScriptValuesAndDialogs)
{
    Start({});
    // RunScript hands back the value of the child's last expression, so this one-line script must
    // arrive in the caller as the array [42,"x"].
    test_support::WriteFileInFolders(root / "child.jsx", "[42, 'x'];\n");
    // The setter rows feed the getter rows that follow them. For the accented letter the reported
    // length is 1, although UTF-8 needs two bytes for it, so the length is not that of the
    // script's UTF-8 text. The progress bar accepts 100 and refuses 101 with -6043. With no
    // document open, the page and document methods answer 1 instead of throwing.
    RunCases({
        {"set the input value", Print("app.SetScriptInputValue('\u00e9')"), "[0]\n"},
        {"read it with its byte length", Print("app.GetScriptInputValue()"), "[0,\"\u00e9\",1]\n"},
        {"set the result value", Print("app.SetScriptResultValue('abc')"), "[0]\n"},
        {"read the result value", Print("app.GetScriptResultValue()"), "[0,\"abc\",3]\n"},
        {"set without a value", "app.SetScriptInputValue();",
         "error: Error: SetScriptInputValue: a parameter is missing (error 23553)"},
        {"a percentage too high", Print("app.ShowProgressBar(101)"), "[-6043,0]\n"},
        {"a display mode of 0", Print("app.ShowProgressBar({p_pc: 50, p_dp: 0})"), "[-6044,0]\n"},
        {"a full bar", Print("app.ShowProgressBar(100)"), "[0,0]\n"},
        {"a mode as text", "app.ShowProgressBar({p_pc: 5, p_dp: 'x'});",
         "error: Error: ShowProgressBar: a value has the wrong type (error 23554)"},
        {"an empty batch list", Print("app.ShowBatchDialog()"), "[0,0,0]\n"},
        {"a panel", Print("app.SetPanelVisibility(3, 1)"), "[0]\n"},
        {"an alert", Print("app.ShowAlert('hello', 'Yes', 'No')"), "[0,1]\n"},
        {"a child script's values", Print("app.RunScript('" + (root / "child.jsx").string() + "')"), "[42,\"x\"]\n"},
        {"a script found nowhere", "app.RunScript('nowhere.jsx');", "error: Error: RunScript: The script file was not found. (error 29446)"},
        {"application facts", Print("app.GetApplicationInfo().slice(0, 2)"), "[0,\"Macintosh\"]\n"},
        {"the config folder", "print(/Tarnell\\/Config$/.test(app.GetConfigFolder()[1]));", "true\n"},
        {"blocking commands", Print("app.BlockInterceptedCommands()"), "[0]\n"},
        {"allowing them", Print("app.AllowInterceptedCommands()"), "[0]\n"},
        {"no document to override in", Print("app.OverrideMasterPageItems({Pgnb: 1})"), "[1]\n"},
        {"no document to remember", Print("app.SetCurrentDocument()"), "[1]\n"},
        {"no page number", "app.DeletePage();", "error: Error: DeletePage: a parameter is missing (error 23553)"},
    });
}

TEST_F(RemainingMethodsHost, DocumentsOpenAndPagesAreOverridden)
{
    Start({"vdpcore.so", "slugtags.so"});
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document, host::NewDocumentOptions{612, 792, 2, 1}), kSuccess);
    InterfacePtr<ISpread> master(document.db, host::MasterSpreads(document).front(), IID_ISPREAD);
    ASSERT_TRUE(master);
    // Every page of the master gets one frame, so whichever master page a document page is based
    // on, overriding that page must yield exactly one item.
    for (int32 i = 0; i < master->GetNumPages(); ++i)
        host::CreateTextFrame(document, master->GetNthPageUID(i), PMRect(36, 36, 300, 100), u"From the master");
    const fs::path path = root / "docs" / "two.vdoc";
    fs::create_directories(path.parent_path());
    // The document is saved and closed so that the script has to open it from disk. Left open, it
    // would already be in the host's list and the count of one below would prove nothing.
    ASSERT_EQ(host::SaveDocumentAs(document, IDFile(path.string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(document), kSuccess);
    test_support::WriteFileInFolders(root / "docs" / "plain.txt", "not a document");
    // The script must receive the document object itself, not the status array that many other
    // methods return.
    EXPECT_EQ(Outcome("var d = app.OpenDocument({Mdpt: '" + path.string() + "', psiw: false}); print(typeof d, d instanceof Array);"),
              "object false\n");
    // Needed beside the printed text, because typeof null is also "object" and a null answer would
    // print the same line.
    EXPECT_EQ(host::OpenDocuments().size(), 1u);
    // The script gives no user interface level, and the host still receives 2. The window setting
    // does come from the script, through psiw: false.
    EXPECT_EQ(host::LastOpenDocumentOptions().uiLevel, 2);
    EXPECT_FALSE(host::LastOpenDocumentOptions().openWindow);
    // SetCurrentDocument picks the open document by its file name and comes before the override
    // rows. The document has two pages, so 3, 0 and -1 lie on both sides of the valid range and
    // answer 1.
    RunCases({
        {"a file that is no document",
         "print(JSON.stringify(app.OpenDocument('" + (root / "docs" / "plain.txt").string() + "')));", "null\n"},
        {"remember it", Print("app.SetCurrentDocument({to: 'two.vdoc'})"), "[0]\n"},
        {"past the last page", Print("app.OverrideMasterPageItems({Pgnb: 3})"), "[1]\n"},
        {"before the first page", Print("app.OverrideMasterPageItems({Pgnb: 0})"), "[1]\n"},
        {"a negative page", Print("app.OverrideMasterPageItems({Pgnb: -1})"), "[1]\n"},
    });
    // A page outside the document overrides nothing anywhere.
    const UIDRef opened = host::OpenDocuments().front();
    // PageUID counts pages from 0 while Pgnb counts from 1, so indexes 0 and 1 are the script's
    // pages 1 and 2. Both must be empty before the next group overrides page 2, or the final
    // counts could not be traced to that row.
    EXPECT_TRUE(host::ItemsOnPage(opened, host::PageUID(opened, 0)).empty());
    EXPECT_TRUE(host::ItemsOnPage(opened, host::PageUID(opened, 1)).empty());
    RunCases({
        {"override page 2", Print("app.OverrideMasterPageItems({Pgnb: 2})"), "[0]\n"},
        {"no name to find", "app.FindNamedObject();",
         "error: Error: FindNamedObject: a parameter is missing (error 23553)"},
        {"a name nobody has", Print("app.FindNamedObject('Box')"), "[1,null]\n"},
        {"a page number as text", "app.FindNamedObject({ZPnm: 'Box', onPg: 'one'});",
         "error: Error: FindNamedObject: a value has the wrong type (error 23554)"},
        {"no name on no object", Print("app.GetObjectName({from: app})"), "[-1,\"\",\"\",false,0]\n"},
    });
    // Pgnb 2 must land on index 1 alone; a method that passed the number on unchanged, or shifted
    // it twice, would fail one of these two checks.
    EXPECT_TRUE(host::ItemsOnPage(opened, host::PageUID(opened, 0)).empty());
    EXPECT_EQ(host::ItemsOnPage(opened, host::PageUID(opened, 1)).size(), 1u);
}

// A script numbers the job's pages from 1: page 1 is the engine's first
// entry and the last page can be marked; past the end answers 1.
TEST_F(RemainingMethodsHost, PagesAreOmittedAndDeletedByTheirNumberFromOne)
{
    Start({"vdpcore.so", "slugtags.so"});
    using AppendFn = int16 (*)(int32, int32, int16);
    // These functions are looked up in the loaded vdpcore.so, so the test fills the same job and
    // lists that the script methods will use. The names are the mangled C++ ones and encode the
    // parameter types: "iis" is int, int, short, as in AppendFn. Changing a parameter in the
    // engine makes the lookup miss, but a changed return type is not part of the name and must be
    // matched here by hand.
    auto mergeJob = test_support::PlugInFunction<VXCVMergeJob& (*)()>(host, "vdpcore.so", "_Z11GetMergeJobv");
    auto appendSet = test_support::PlugInFunction<AppendFn>(host, "vdpcore.so", "_Z18AppendJobLinkEntryiis");
    auto appendPage = test_support::PlugInFunction<AppendFn>(host, "vdpcore.so", "_Z23AppendJobLinkIndexEntryiis");
    auto pageAt = test_support::PlugInFunction<VXCVJobLinkIndexEntry* (*)(int32)>(host, "vdpcore.so", "_Z20GetJobLinkIndexEntryi");
    auto clear = test_support::PlugInFunction<void (*)()>(host, "vdpcore.so", "_Z17ClearJobLinkListsv");
    ASSERT_TRUE(mergeJob && appendSet && appendPage && pageAt && clear);
    VXCVMergeJob& job = mergeJob();
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document, host::NewDocumentOptions{612, 792, 3, 1}), kSuccess);
    // The job needs both an output document and link lists before pages can be marked: one set
    // entry, then three page entries numbered from 0, one for each page of the document.
    job.outputDocument = document;
    ASSERT_EQ(appendSet(0, 3, 0), 0);
    for (int32 p = 0; p < 3; ++p)
        ASSERT_EQ(appendPage(0, p, 0), 0);
    // Pgnb 3 becomes entry 2, the last one, and 4 becomes entry 3, which does not exist and
    // answers 1. At the low end, -2147483647 less one still fits an int32 and is merely out of
    // range, while -2147483648 less one would overflow, so it is refused as a wrong type before
    // the subtraction.
    RunCases({
        {"omit page 1", Print("app.SetOmitPage({Pgnb: 1})"), "[0]\n"},
        {"omit the last page", Print("app.SetOmitPage({Pgnb: 3})"), "[0]\n"},
        {"past the last page", Print("app.SetOmitPage({Pgnb: 4})"), "[1]\n"},
        {"delete page 2", Print("app.DeletePage({Pgnb: 2})"), "[0]\n"},
        {"delete past the last page", Print("app.DeletePage({Pgnb: 4})"), "[1]\n"},
        // The engine takes the number less one: the lowest int32 has none.
        {"omit page -2147483647", Print("app.SetOmitPage({Pgnb: -2147483647})"), "[1]\n"},
        {"omit page -2147483648", "app.SetOmitPage({Pgnb: -2147483648});",
         "error: Error: SetOmitPage: a value has the wrong type (error 23554)"},
        {"delete page -2147483648", "app.DeletePage({Pgnb: -2147483648});",
         "error: Error: DeletePage: a value has the wrong type (error 23554)"},
    });
    // Omitting and deleting are separate marks: entries 0 and 2 carry the omitted flag, entry 1
    // the delete flag, and neither call touches the other's. DeletePage leaves its entry in the
    // list, which is why entry 1 can still be read here.
    EXPECT_NE(pageAt(0)->omittedFlags, 0);
    EXPECT_EQ(pageAt(1)->omittedFlags, 0);
    EXPECT_NE(pageAt(2)->omittedFlags, 0);
    EXPECT_EQ(pageAt(0)->deleteFlag, 0);
    EXPECT_EQ(pageAt(1)->deleteFlag, 1);
    EXPECT_EQ(pageAt(2)->deleteFlag, 0);
    // The lists and the job belong to the engine and outlast this function's variables, so they
    // are emptied to drop the reference to this test's document.
    clear();
    job.outputDocument = UIDRef();
}

// A module named by its code in a script gets the text (the recorder stands
// in for the HTTP source module); an unknown code reaches nobody.
TEST_F(RemainingMethodsHost, AMessageReachesTheModuleItsCodeNames)
{
    // Set before Start so that the code is already in the environment when the recorder is loaded.
    setenv("VDP_RECORDER_CODES", "WZKL", 1);
    Start({"requestrecorder.so"});
    auto journal = test_support::PlugInFunction<RecorderJournalFn>(host, "requestrecorder.so", "RecorderJournal");
    ASSERT_TRUE(journal);
    // The reversed code guards the byte order of the four-character code: a swap on the way would
    // make 'LKZW' reach the recorder and 'WZKL' miss it.
    RunCases({
        {"the module", Print("app.SendMessageToModule('WZKL', 'hi')"), "[0,\"\"]\n"},
        {"its code reversed", Print("app.SendMessageToModule('LKZW', 'hi')"), "[-1708,\"\"]\n"},
    });
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // journal begins with the text request, number 1276. The whole journal is printed if it does
    // not.
    EXPECT_EQ(std::string(journal()).rfind("1276 WZKS", 0), 0u) << journal();
}

// The engine serves no text messages: it takes one, does nothing and names
// the request once in the host's log, however often it comes.
TEST_F(RemainingMethodsHost, TheEngineTakesAMessageItDoesNotServe)
{
    Start({"vdpcore.so", "slugtags.so"});
    // Cleared after Start, so alerts raised while the plug-ins load cannot be counted below.
    AlertLog::Clear();
    // Status 0 here means taken, not acted upon; a code that no module answers to gives -1708
    // instead.
    RunCases({
        {"Corvane mode", Print("app.SendMessageToModule('WzkM', 'hi')"), "[0,\"\"]\n"},
        {"Tarifex mode", Print("app.SendMessageToModule('WzkL', 'hi')"), "[0,\"\"]\n"},
    });
    size_t named = 0;
    // Each record adds 1 if it names the request and 0 otherwise. Two messages were sent, so a
    // total of 1 shows that the second was not logged again, and a total of 0 would mean the
    // request was dropped without a trace.
    for (const AlertRecord& a : AlertLog::Records())
        named += a.text.find("no handler for request 1276") != std::string::npos;
    EXPECT_EQ(named, 1u);
}

}  // namespace
