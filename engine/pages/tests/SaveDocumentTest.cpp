// Saving through the suite's layout helper: a document with a file is saved
// (the file changes on disk); an untitled one answers 1 with the flag clear;
// something that is no open document has no file handler.
#include "engine/pages/SaveDocument.h"

#include <fstream>

#include "tests/support/DocumentOpsFixture.h"

namespace {

using namespace docops_test;

class SaveDocumentTest : public DocumentOps {};

TEST_F(SaveDocumentTest, UntitledDocumentCannotBeSaved)
{
    KRLLayoutHelper helper;
    uint16 canSave = 7;
    EXPECT_EQ(helper.SaveDocument(doc, 0, &canSave), 1);
    EXPECT_EQ(canSave, 0);
    EXPECT_EQ(helper.SaveDocument(doc, 0, nullptr), 1);
}

TEST_F(SaveDocumentTest, NoOpenDocumentHasNoHandler)
{
    KRLLayoutHelper helper;
    uint16 canSave = 7;
    EXPECT_EQ(helper.SaveDocument(kInvalidUIDRef, 0, &canSave), 1);
    EXPECT_EQ(canSave, 0);
}

TEST_F(SaveDocumentTest, SavesADocumentWithAFile)
{
    const fs::path file = root / "saved.vdpdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    const auto sizeBefore = fs::file_size(file);
    ASSERT_NE(TextFrame(0, PMRect(36, 36, 300, 200), u"Added after the first save"), kInvalidUID);
    ASSERT_TRUE(host::DocumentIsModified(doc));

    KRLLayoutHelper helper;
    uint16 canSave = 0;
    EXPECT_EQ(helper.SaveDocument(doc, 0, &canSave), 0);
    EXPECT_EQ(canSave, 1);
    EXPECT_FALSE(host::DocumentIsModified(doc));
    EXPECT_GT(fs::file_size(file), sizeBefore);
}

}  // namespace
