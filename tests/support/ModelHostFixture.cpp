// The model plug-in's host fixtures (see ModelHostFixture.h).
#include "tests/support/ModelHostFixture.h"

namespace model_test {

void SlugTagsHost::SetUp()
{
    HostFixture::SetUp();
    // Only the product's plug-in folder is searched, and the host's base is a subfolder, which
    // keeps its files apart from those tests write directly in root.
    ASSERT_TRUE(StartHost({"slugtags.so"}, {VDP_PLUGIN_DIR}, root / "base"));
}

InterfacePtr<IVXCVDocPrefs> SlugTagsHost::DocumentPrefs(const UIDRef& doc)
{
    InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
    // The preferences sit on the document's workspace, not on the document itself; a reference
    // without IDocument gives a null pointer.
    return d ? InterfacePtr<IVXCVDocPrefs>(d->GetDocWorkSpace(), IID_IVXCVDOCPREFS) : InterfacePtr<IVXCVDocPrefs>();
}

UIDRef ModelHost::NewDoc()
{
    UIDRef doc;
    std::string why;
    EXPECT_EQ(host::NewDocument(&doc, {}, &why), kSuccess) << why;
    return doc;
}

UIDRef ModelHost::NewFrame(const UIDRef& doc, const std::u16string& text)
{
    const UID page = host::PageUID(doc, 0);
    // Empty text selects a graphic frame of 90 by 90 points (10 to 100 each way); other text gets
    // a larger text frame, 290 by 190.
    return UIDRef(doc.db, text.empty() ? host::CreateGraphicFrame(doc, page, PMRect(10, 10, 100, 100))
                                       : host::CreateTextFrame(doc, page, PMRect(10, 10, 300, 200), text));
}

// Saves, closes and opens again, so what the caller then reads has come from the file. The old doc
// is closed by then, and only the returned reference may be used. The file lies in root and goes
// with it at teardown.
UIDRef ModelHost::Reopen(const UIDRef& doc, const std::string& name)
{
    const IDFile file((root / name).string());
    EXPECT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    EXPECT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    std::string why;
    EXPECT_EQ(host::OpenDocument(file, &again, &why), kSuccess) << why;
    return again;
}

bool ModelHost::HasAdornment(const UIDRef& item, ClassID cls)
{
    InterfacePtr<IPageItemAdornmentList> list(item, IID_IPAGEITEMADORNMENTLIST);
    return list && list->HasAdornment(cls);
}

// -1 means the item has no adornment list at all, 0 that its list is empty.
int32 ModelHost::AdornmentCount(const UIDRef& item)
{
    InterfacePtr<IPageItemAdornmentList> list(item, IID_IPAGEITEMADORNMENTLIST);
    return list ? list->GetAdornmentCount() : -1;
}

ModelHost::ScriptRun ModelHost::Run(const std::string& text)
{
    // The counter gives each run its own file name, so a later script does not overwrite an
    // earlier one in the same test.
    return test_support::RunScriptFile(WriteFile(root / ("script" + std::to_string(++fScripts) + ".jsx"), text));
}

}  // namespace model_test

namespace tags_test {

void ModelHost::SetUp()
{
    SlugTagsHost::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check a
    // document would be asked of a host that did not start.
    if (HasFatalFailure())
        return;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 300, 200), u"Hello");
    ASSERT_NE(frame, kInvalidUID);
    // Read last, so blocks allocated while the document and frame were made are part of the
    // baseline and only later changes show in TearDown.
    liveBefore = macmem::LiveBlocks();
}

void ModelHost::TearDown()
{
    // Injected failures end before the documents close, so that closing them runs with normal
    // allocation.
    macmem::FailAllocations(0, 0);
    // The documents' blocks go with them.
    host::CloseAllDocuments();
    // Compared before the base TearDown, which stops the host, so the count does not include what
    // stopping changes.
    EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
    SlugTagsHost::TearDown();
}

}  // namespace tags_test
