// The page-item and document stores against the real model plug-in, in both
// product modes: items read, replaced and deleted one by one in the model's
// blocks with their big-endian layout, damaged blocks refused and replaced,
// stored blocks kept when memory is short, page-item writes undone with the
// caller's sequence, and the job slug, definition text and frame links of
// documents through a save and reopen.
#include "engine/tags/KeyedBlob.h"

#include <gtest/gtest.h>

#include "engine/shell/EngineGlobals.h"
#include "common/BigEndian.h"
#include "engine/tags/LinkRecords.h"
#include "tests/support/ModelHostFixture.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"

namespace {

using namespace tags_test;

uint32 Tag(const char* s) { return ReadBE32(s); }

class PageItemStore : public ModelHost, public ::testing::WithParamInterface<int16> {
protected:
    int16 Mode() const { return GetParam(); }
    int16 OtherMode() const { return Mode() == kModelModeCorvane ? kModelModeTarifex : kModelModeCorvane; }

    int16 Set(const char* tag, const Bytes& data)
    {
        return SetPageItemBlob(doc.db, frame, Tag(tag), NewBlock(data),
                               int32(data.size()), Mode());
    }
    int16 Delete(const char* tag)
    {
        return SetPageItemBlob(doc.db, frame, Tag(tag), nullptr, 0, Mode());
    }
    Bytes Get(const char* tag)
    {
        Ptr data = nullptr;
        int32 length = -1;
        if (!GetPageItemBlob(doc.db, frame, Tag(tag), &data, &length, Mode())) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0);
            return "<absent>";
        }
        EXPECT_EQ(GetPtrSize(data), length);
        return TakeBlock(data);
    }
};

TEST_P(PageItemStore, ItemsAreWrittenReplacedAndDeletedInTheModesTagData)
{
    EXPECT_EQ(Get("WZKp"), "<absent>");
    ASSERT_EQ(Set("WZKp", "abc"), 1);
    EXPECT_EQ(FrameBlob(Mode()), Bytes("\0\0\0\x0b\0\0\0\x01\0\0\0\x03WZKpabc", 19));
    EXPECT_EQ(FrameBlob(OtherMode()), "<none>");
    EXPECT_EQ(TagData(Mode())->GetOwnerName(), PMString(ModelOwnerName(Mode())));

    ASSERT_EQ(Set("wzkH", ""), 1);
    ASSERT_EQ(Set("WZKp", "link"), 1);
    EXPECT_EQ(FrameBlob(Mode()), Blob(Item("wzkH", "") + Item("WZKp", "link")));
    EXPECT_EQ(Get("WZKp"), "link");
    EXPECT_EQ(Get("wzkH"), "");

    ASSERT_EQ(Delete("wzkH"), 1);
    ASSERT_EQ(Delete("wzkQ"), 1);   // not there: success, nothing else changes
    EXPECT_EQ(FrameBlob(Mode()), Blob(Item("WZKp", "link")));
    EXPECT_EQ(Get("wzkH"), "<absent>");
}

TEST_P(PageItemStore, AWriteIsUndoneWithTheCallersSequence)
{
    ASSERT_EQ(Set("WZKp", "kept"), 1);
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(Set("WZKp", "dropped"), 1);
    EXPECT_EQ(Get("WZKp"), "dropped");
    CmdUtils::AbortCommandSequence(sequence);
    EXPECT_EQ(Get("WZKp"), "kept");
    ErrorUtils::PMResetGlobalErrorCode();
}

TEST_P(PageItemStore, ADamagedBlockReadsAsEmptyAndIsReplacedWhole)
{
    // The sizes agree but the second item runs past the end.
    TagData(Mode())->SetBlob(NewBlock(Blob(Item("WZKp", "aa") + BE32(50) + "wzkH")));
    EXPECT_EQ(Get("WZKp"), "<absent>");
    ASSERT_EQ(Set("wzkI", "12345678"), 1);
    EXPECT_EQ(FrameBlob(Mode()), Blob(Item("wzkI", "12345678")));
}

TEST_P(PageItemStore, AStoredBlockThatCannotBeCopiedIsLeftAsItWas)
{
    ASSERT_EQ(Set("WZKp", "link"), 1);
    Ptr data = NewBlock("x");
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(SetPageItemBlob(doc.db, frame, kBlobVariableContent, data, 1, Mode()), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(FrameBlob(Mode()), Blob(Item("WZKp", "link")));
}

TEST_P(PageItemStore, AnItemWithoutTagDataAnswersNothingAndTheDataIsStillTaken)
{
    const UID page = host::PageUID(doc, 0);
    EXPECT_EQ(SetPageItemBlob(doc.db, page, FourCC("WZKp"), NewBlock("x"), 1, Mode()), 0);
    EXPECT_EQ(SetPageItemBlob(nullptr, frame, FourCC("WZKp"), NewBlock("x"), 1, Mode()), 0);
    Ptr data = nullptr;
    int32 length = 0;
    EXPECT_EQ(GetPageItemBlob(doc.db, page, FourCC("WZKp"), &data, &length, Mode()), 0);
}

TEST_P(PageItemStore, FrameLinksFollowTheCurrentMode)
{
    SetCurrentProductMode(Mode());
    dbLinkRec link{};
    link.key[0] = 3;
    std::memcpy(link.key + 1, "K42", 3);
    link.locked = 1;
    ASSERT_EQ(SetFrameLinkRecord(doc.db, frame, &link), 0);
    EXPECT_NE(Get("WZKp"), "<absent>");
    EXPECT_EQ(FrameBlob(OtherMode()), "<none>");

    dbLinkRec back{};
    ASSERT_EQ(GetFrameLinkRecord(doc.db, frame, &back), 0);
    EXPECT_EQ(back.readStatus, 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(back.key) + 1, back.key[0]), "K42");
    EXPECT_EQ(back.locked, 1);

    // A damaged link item reads as no link with the reader's status.
    ASSERT_EQ(Set("WZKp", Bytes("\0\0\0\x0c\0\x01\0\0\0\0\x05z", 12)), 1);
    EXPECT_EQ(GetFrameLinkRecord(doc.db, frame, &back), kLinkUnknownItem);
    EXPECT_EQ(back.readStatus, -1);
    ASSERT_EQ(Delete("WZKp"), 1);
    EXPECT_EQ(GetFrameLinkRecord(doc.db, frame, &back), 0);
    EXPECT_EQ(back.readStatus, -1);
    SetCurrentProductMode(kCorvaneMode);
}

INSTANTIATE_TEST_SUITE_P(Modes, PageItemStore, ::testing::Values(kModelModeCorvane, kModelModeTarifex),
                         [](const auto& info) { return std::string(ModelOwnerName(info.param)); });

// ---- Documents ----------------------------------------------------------------------

using DocumentStore = ModelHost;

TEST_F(DocumentStore, ItemsAreWrittenReplacedAndDeleted)
{
    Ptr data = nullptr;
    int32 length = -1;
    EXPECT_EQ(GetDocBlob(doc.db, doc.uid, FourCC("wzkO"), &data, &length, kModelModeCorvane), 0);
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("wzkO"), NewBlock("{}"), 2), 1);
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("wzkN"), NewBlock(Bytes(20, '\x01')), 20), 1);
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("wzkO"), NewBlock("[1]"), 3), 1);
    EXPECT_EQ(DocumentBlob(), Blob(Item("wzkN", Bytes(20, '\x01')) + Item("wzkO", "[1]")));

    // Both modes read the one document block.
    for (int16 mode : {kModelModeCorvane, kModelModeTarifex}) {
        ASSERT_EQ(GetBlobItem(doc.db, doc.uid, kBlobStoreDocument, FourCC("wzkO"), &data, &length, mode), 1);
        EXPECT_EQ(TakeBlock(data), "[1]");
    }
    ASSERT_EQ(SetBlobItem(doc.db, doc.uid, kBlobStoreDocument, FourCC("wzkN"), nullptr, 0, 0), 1);
    EXPECT_EQ(DocumentBlob(), Blob(Item("wzkO", "[1]")));

    // An empty item is found, with an empty copy.
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("wzkH"), NewBlock(""), 0), 1);
    ASSERT_EQ(GetDocBlob(doc.db, doc.uid, FourCC("wzkH"), &data, &length, kModelModeCorvane), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(TakeBlock(data), "");
}

TEST_F(DocumentStore, ADocumentBlockThatCannotBeCopiedIsLeftAsItWas)
{
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("WZKg"), NewBlock("text"), 4), 1);
    // The store's first allocation clears the Memory Manager's error; the
    // second is the model's copy of the block.
    Ptr data = NewBlock("{}");
    macmem::FailAllocations(1, 1);
    EXPECT_EQ(SetDocBlob(doc.db, doc.uid, FourCC("wzkO"), data, 2), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(DocumentBlob(), Blob(Item("WZKg", "text")));
}

TEST_F(DocumentStore, UnknownStoreKindsLeaveTheDataToTheCaller)
{
    Ptr data = NewBlock("x");
    EXPECT_EQ(SetBlobItem(doc.db, doc.uid, 2, FourCC("WZKs"), data, 1, 0), 0);
    EXPECT_EQ(GetPtrSize(data), 1);   // still the caller's
    DisposePtr(data);
    int32 length = 0;
    EXPECT_EQ(GetBlobItem(doc.db, doc.uid, -1, FourCC("WZKs"), nullptr, &length, 0), 0);
}

TEST_F(DocumentStore, TheJobSlugIsStoredBigEndianAndReadBack)
{
    jobSlugRec slug{};
    slug.reserved1 = 1;
    slug.reserved2 = 2;
    slug.reserved3 = 3;
    slug.reserved4 = 4;
    slug.reserved5 = -2;
    std::memcpy(slug.definitionName, "\x07" "Catalog", 8);
    slug.reserved8[10] = 0x5A;
    ASSERT_EQ(AccessJobSlug(doc, kAccessWrite, &slug, kModelModeCorvane), 1);

    Ptr data = nullptr;
    int32 length = 0;
    ASSERT_EQ(GetDocBlob(doc.db, doc.uid, kBlobJobSlug, &data, &length, kModelModeCorvane), 1);
    const Bytes stored = TakeBlock(data);
    ASSERT_EQ(stored.size(), 620u);
    EXPECT_EQ(stored.substr(0, 12), Bytes("\0\x01\0\x02\0\x03\0\x04\xff\xff\xff\xfe", 12));
    EXPECT_EQ(stored.substr(60, 8), "\x07" "Catalog");
    EXPECT_EQ(uint8(stored[374]), 0x5A);

    jobSlugRec back{};
    ASSERT_EQ(AccessJobSlug(doc, kAccessRead, &back, kModelModeTarifex), 1);
    EXPECT_EQ(std::memcmp(&back, &slug, sizeof slug), 0);

    // A slug item that is too short is refused and changes nothing.
    ASSERT_EQ(SetDocBlob(doc.db, doc.uid, kBlobJobSlug, NewBlock(Bytes(100, '\x01')), 100), 1);
    EXPECT_EQ(AccessJobSlug(doc, kAccessRead, &back, kModelModeCorvane), 0);
    EXPECT_EQ(std::memcmp(&back, &slug, sizeof slug), 0);

    EXPECT_EQ(AccessJobSlug(UIDRef(), kAccessRead, &back, 0), 0);
    EXPECT_EQ(AccessJobSlug(doc, kAccessRead, nullptr, 0), 0);
    EXPECT_EQ(AccessJobSlug(doc, 3, &back, 0), 0);
}

TEST_F(DocumentStore, TheDefinitionTextIsReplacedAndRemoved)
{
    Handle text = NewHandle(5);
    std::memcpy(*text, "abcde", 5);
    ASSERT_EQ(AccessDocDefinition(doc, kAccessWrite, &text, 0), 1);
    DisposeHandle(text);

    Handle back = reinterpret_cast<Handle>(1);
    ASSERT_EQ(AccessDocDefinition(doc, kAccessRead, &back, 0), 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Bytes(*back, size_t(GetHandleSize(back))), "abcde");
    DisposeHandle(back);

    Handle none = nullptr;
    ASSERT_EQ(AccessDocDefinition(doc, kAccessWrite, &none, 0), 1);
    EXPECT_EQ(DocumentBlob(), Blob(""));
    back = reinterpret_cast<Handle>(1);
    EXPECT_EQ(AccessDocDefinition(doc, kAccessRead, &back, 0), 0);
    EXPECT_EQ(back, nullptr);
    // Removing it again changes nothing and is no failure.
    EXPECT_EQ(AccessDocDefinition(doc, kAccessWrite, nullptr, 0), 1);
    EXPECT_EQ(AccessDocDefinition(doc, 0, &back, 0), 0);
}

TEST_F(DocumentStore, ItemsSurviveSaveAndReopen)
{
    jobSlugRec slug{};
    std::memcpy(slug.definitionName, "\x04" "Dept", 5);
    ASSERT_EQ(AccessJobSlug(doc, kAccessWrite, &slug, 0), 1);
    ASSERT_EQ(SetPageItemBlob(doc.db, frame, kBlobLinkRecord, NewBlock("corvane"), 7, kModelModeCorvane), 1);
    ASSERT_EQ(SetPageItemBlob(doc.db, frame, kBlobLinkRecord, NewBlock("tarifex"), 7, kModelModeTarifex), 1);
    const IDFile file((root / "slug.json").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);

    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    jobSlugRec back{};
    ASSERT_EQ(AccessJobSlug(doc, kAccessRead, &back, 0), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(back.definitionName), 5), "\x04" "Dept");
    for (int16 mode : {kModelModeCorvane, kModelModeTarifex}) {
        Ptr data = nullptr;
        int32 length = 0;
        ASSERT_EQ(GetPageItemBlob(doc.db, frame, kBlobLinkRecord, &data, &length, mode), 1);
        EXPECT_EQ(TakeBlock(data), ModelOwnerName(mode) == Bytes("Corvane") ? "corvane" : "tarifex");
    }
}

}  // namespace
