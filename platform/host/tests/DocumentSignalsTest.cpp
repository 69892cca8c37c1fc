// Document operations: the signals each raises, in the host's order and with
// the document and file they carry; revert, close, the document list and
// the file handler plug-ins use; the session workspace as a database.
#include "DocumentTestSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

using Sig = std::vector<uint32>;

// Reduces the recorded signals to their service IDs, in the order they arrived, so a test can
// compare a whole sequence at once. It reads the shared list without clearing it; a test that
// wants one operation's signals clears the list first.
Sig Services()
{
    Sig out;
    for (const SignalRecord& r : Signals())
        out.push_back(r.service.v);
    return out;
}

class DocumentSignalsTest : public DocumentTest {};

// Runs a table of operations on one document and compares the signals and file path each leaves
// behind. The rows depend on their order: save and revert need the file that save-as gave the
// document, and a row that opens needs the close before it.
TEST_F(DocumentSignalsTest, EachOperationRaisesItsSignalsInOrder)
{
    UIDRef doc = NewDoc();
    // SetUp emptied the list, so index 0 is the first signal of this creation and index 2 its
    // last.
    EXPECT_EQ(Services(), (Sig{3594, 3595, 3596}));
    EXPECT_EQ(Signals()[0].docName, "");   // no document before it is made
    EXPECT_EQ(Signals()[2].docName, host::DocumentName(doc).GetUTF8String());

    const IDFile a = FileIn("a.vdoc"), b = FileIn("b.vdoc");
    struct Step {
        const char* name;
        std::function<ErrorCode()> run;
        Sig signals;
        std::string file;
    };
    // The lambdas capture doc by reference, so the open rows replace the closed document's
    // reference and the close after them acts on the new one. Saving a copy reports b but leaves
    // the document on a, which is why the revert after it reports a again.
    const Step steps[] = {
        {"save as", [&] { return host::SaveDocumentAs(doc, a); }, {3602, 3603}, a.GetPath()},
        {"save", [&] { return host::SaveDocument(doc); }, {3600, 3601}, a.GetPath()},
        {"save a copy", [&] { return host::SaveACopy(doc, b); }, {3604, 3605}, b.GetPath()},
        {"revert", [&] { return host::RevertDocument(doc); }, {3606, 3607, 3608}, a.GetPath()},
        {"close", [&] { return host::CloseDocument(doc); }, {3609, 3610}, a.GetPath()},
        {"open", [&] { return host::OpenDocument(a, &doc); }, {3597, 3598, 3599}, a.GetPath()},
        {"close again", [&] { return host::CloseDocument(doc); }, {3609, 3610}, a.GetPath()},
        {"open through the utility",
         [&] { return Utils<IOpenDocumentUtils>()->OpenDocument(&doc, a, 0, 0, 0, 0, 0); },
         {3597, 3598, 3599}, a.GetPath()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Without this, the signals of earlier rows would be counted in this row's sequence.
        Signals().clear();
        ASSERT_EQ(s.run(), kSuccess);
        EXPECT_EQ(Services(), s.signals);
        for (const SignalRecord& r : Signals())
            EXPECT_EQ(r.file, s.file);
    }
    // The document is known by its file's name from save-as on; open names
    // it from the file before its after-open.
    EXPECT_EQ(Signals().back().docName, "a.vdoc");
    // The list now holds the last open alone: 3597 in front comes before there is a document, 3599
    // at the back has one.
    EXPECT_EQ(Signals().front().docName, "");
    // These are the options of the utility call, the last open in the table, whose zeros arrive as
    // level 0 and no window.
    EXPECT_EQ(host::LastOpenDocumentOptions().uiLevel, 0);
    EXPECT_FALSE(host::LastOpenDocumentOptions().openWindow);
    EXPECT_EQ(host::DocumentName(doc).GetUTF8String(), "a.vdoc");
}

// Shows how far a failing operation gets: one refused for lack of a file raises nothing, while one
// that fails at the file has raised its first signal and no later one.
TEST_F(DocumentSignalsTest, FailedOperationsStopAfterTheFailure)
{
    UIDRef doc = NewDoc();
    Signals().clear();
    std::string why;
    EXPECT_EQ(host::SaveDocument(doc, &why), kFailure);   // untitled: no file
    EXPECT_NE(why.find("no file"), std::string::npos);
    EXPECT_EQ(host::RevertDocument(doc), kFailure);
    EXPECT_TRUE(Signals().empty());

    EXPECT_EQ(host::SaveDocumentAs(doc, IDFile("/nonexistent-dir/x.vdoc"), &why), kFailure);
    // 3602 without 3603: the failure falls between the two signals of save-as.
    EXPECT_EQ(Services(), (Sig{3602}));
    // A failed save-as must not leave the document tied to the path it could not write.
    EXPECT_TRUE(host::DocumentFile(doc).IsEmpty());

    Signals().clear();
    UIDRef none;
    EXPECT_EQ(host::OpenDocument(FileIn("missing.vdoc"), &none), kFailure);
    EXPECT_EQ(Services(), (Sig{3597}));
    // The database is that of an open document, but UID 12345 is not the document's, so a matching
    // database is not enough to close it.
    EXPECT_EQ(host::CloseDocument(UIDRef(doc.db, 12345)), kFailure);
}

// Revert keeps the document's database and references in use and restores the content beneath
// them, so doc, frame and the held interface all still work afterwards.
TEST_F(DocumentSignalsTest, RevertPutsTheFileBackInPlace)
{
    UIDRef doc = NewDoc();
    const UID page = host::PageUID(doc, 0);
    const UID frame = host::CreateTextFrame(doc, page, PMRect(0, 0, 50, 50), u"saved text");
    const IDFile f = FileIn("r.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
    // Taken after the save, so it describes exactly the state that revert has to bring back.
    const std::string saved = Serialized(doc);

    // Hold an interface across the revert: it stays valid and shows the file's state.
    InterfacePtr<ITestTagData> held(QueryTag(doc.db, frame));
    ASSERT_TRUE(held);
    held->Set("changed");
    host::SetFrameText(UIDRef(doc.db, frame), u"changed");
    // This frame is made after the save, so its UID must stop being valid on revert.
    const UID extra = host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    EXPECT_TRUE(host::DocumentIsModified(doc));

    ASSERT_EQ(host::RevertDocument(doc), kSuccess);
    EXPECT_EQ(Serialized(doc), saved);
    // The tag was never set before the save, so the file's state is the empty text.
    EXPECT_EQ(held->Get(), "");
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"saved text");
    EXPECT_FALSE(doc.db->IsValidUID(extra));
    EXPECT_FALSE(host::DocumentIsModified(doc));
    // The earlier steps describe a state that revert has discarded, so nothing may be left to
    // undo.
    EXPECT_FALSE(CmdUtils::GetCommandProcessor()->CanUndo(doc.db));
}

// Follows two documents through the application's list and file handler, checking that both agree
// with the host's own functions.
TEST_F(DocumentSignalsTest, DocumentListAndFileHandler)
{
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDocumentList> list(app, IID_IDOCUMENTLIST);
    InterfacePtr<IDocFileHandler> handler(app, IID_IDOCFILEHANDLER);
    ASSERT_TRUE(list && handler);
    UIDRef one, two;
    ASSERT_EQ(handler->NewDocument(&one), kSuccess);
    ASSERT_EQ(handler->NewDocument(&two), kSuccess);
    EXPECT_EQ(list->GetDocCount(), 2);
    EXPECT_EQ(::GetDataBase(list->GetNthDoc(1)), two.db);
    // Indexes start at 0, so with two documents 2 is the first one past the end and answers null.
    EXPECT_EQ(list->GetNthDoc(2), nullptr);
    EXPECT_NE(host::DocumentName(one), host::DocumentName(two));
    EXPECT_EQ(host::FindDocumentByName(host::DocumentName(two)), two);

    EXPECT_FALSE(handler->CanSave(one));
    // The handler also leaves its failure in the global error code, which stays set until it is
    // reset; resetting it here keeps it out of the steps that follow.
    EXPECT_EQ(handler->Save(one), kFailure);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    ErrorUtils::PMResetGlobalErrorCode();

    const IDFile f = FileIn("one.vdoc");
    ASSERT_EQ(handler->SaveAs(one, f), kSuccess);
    EXPECT_TRUE(handler->CanSave(one));
    EXPECT_EQ(list->FindDoc(f), list->GetNthDoc(0));
    // Opening an open file answers the open document.
    UIDRef same;
    Signals().clear();
    ASSERT_EQ(handler->OpenDocument(f, &same), kSuccess);
    EXPECT_EQ(same, one);
    // No signals at all shows that the file was not opened a second time.
    EXPECT_TRUE(Signals().empty());

    ASSERT_EQ(handler->Close(one), kSuccess);
    EXPECT_EQ(list->GetDocCount(), 1);
    EXPECT_FALSE(host::IsOpenDocument(one));
    EXPECT_EQ(list->FindDoc(f), nullptr);
}

TEST_F(DocumentSignalsTest, StoppingTheHostClosesDocuments)
{
    // The document is deliberately left open, so that stopping the host has one to close. TearDown
    // stops the host again, so Stop must accept a repeated call.
    NewDoc();
    Signals().clear();
    fHost.Stop();
    EXPECT_EQ(Services(), (Sig{3609, 3610}));
    EXPECT_TRUE(host::OpenDocuments().empty());
}

TEST_F(DocumentSignalsTest, SessionWorkspaceIsADatabase)
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    ASSERT_TRUE(ws);
    IDataBase* db = ws->GetDataBase();
    ASSERT_TRUE(db);
    // The workspace is itself the root object of its database, as a document is of its own.
    EXPECT_EQ(db->GetRootUID(), ::GetUID(ws));
    EXPECT_EQ(db->GetClass(db->GetRootUID()), kWorkspaceBoss);
}

}  // namespace
