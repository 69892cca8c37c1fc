// Document preferences: defaults and their stream form, setters that change
// only their own value and only when it differs, the blob's copies, a
// failed copy that keeps the old blob, and the stream read back exactly.
#include "tests/support/ModelHostFixture.h"
#include "platform/host/Database.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/StreamUtil.h"

using namespace model_test;

namespace {

// Checks the preferences through their getters and through the exact bytes they stream, since the
// bytes also show the flag bits and the difference between an empty blob and none. Most tests
// reach the object through a new document; the last one reads prepared bytes into an object
// created on its own. Blocks passed to SetDocBlob or returned by GetDocBlob belong to the test,
// which disposes of them.
class DocPrefs : public ModelHost {
protected:
    // The object's bytes as the host streams them.
    static Bytes Streamed(IVXCVDocPrefs* prefs)
    {
        Bytes out;
        InterfacePtr<IPMStream> w(StreamUtil::CreatePointerStreamWrite(out));
        EXPECT_TRUE(hostsdk::ReadWriteImplementation(prefs, kVXCVDocPrefsImpl, w));
        return out;
    }
};

}  // namespace

TEST_F(DocPrefs, ANewDocumentHasTheDefaults)
{
    const UIDRef doc = NewDoc();
    auto prefs = Prefs(doc);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetTagsDisplayed(), 0);
    EXPECT_EQ(prefs->GetTagsHilited(), 1);
    EXPECT_EQ(prefs->GetHeronChartTagsDisplayed(), 1);
    EXPECT_EQ(prefs->GetDocBlob(), nullptr);
    // Two bytes for the display value, 3 for both flag bits set, then -1 as the length that means
    // no blob.
    EXPECT_EQ(Streamed(prefs), (Bytes{0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(DocPrefs, SettersChangeOnlyTheirOwnValueAndOnlyWhenItDiffers)
{
    const UIDRef doc = NewDoc();
    auto* db = static_cast<host::Database*>(doc.db);
    auto prefs = Prefs(doc);
    // Creating the document may have marked it, so the flag is cleared first; the three calls
    // below repeat the defaults and must not start a transaction.
    db->SetModified(false);
    prefs->SetTagsHilited(1);
    prefs->SetHeronChartTagsDisplayed(1);
    prefs->SetTagsDisplayed(0);
    EXPECT_FALSE(db->IsModified());

    prefs->SetTagsHilited(0);
    EXPECT_TRUE(db->IsModified());
    EXPECT_EQ(prefs->GetTagsHilited(), 0);
    EXPECT_EQ(prefs->GetHeronChartTagsDisplayed(), 1);
    prefs->SetHeronChartTagsDisplayed(0);
    prefs->SetTagsHilited(1);
    EXPECT_EQ(prefs->GetTagsHilited(), 1);
    EXPECT_EQ(prefs->GetHeronChartTagsDisplayed(), 0);
    prefs->SetTagsDisplayed(-7);
    EXPECT_EQ(prefs->GetTagsDisplayed(), -7);
    // -7 is 0xFFF9 as an int16, high byte first, and the flags byte is 1 because just the
    // highlight bit was set again.
    EXPECT_EQ(Streamed(prefs), (Bytes{0xFF, 0xF9, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(DocPrefs, TheBlobIsCopiedInAndOut)
{
    UIDRef doc = NewDoc();
    auto prefs = Prefs(doc);

    // A block of size 0 is still a blob: it comes back as a non-null block and streams length 0,
    // not -1.
    Ptr empty = NewPtr(0);
    prefs->SetDocBlob(empty);
    DisposePtr(empty);
    Ptr got = prefs->GetDocBlob();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(GetPtrSize(got), 0);
    DisposePtr(got);
    EXPECT_EQ(Streamed(prefs), (Bytes{0, 0, 3, 0, 0, 0, 0}));

    const Bytes blob = KeyedBlob({{"WZKs", {1, 2, 3, 4}}});
    Ptr mine = BlockOf(blob);
    prefs->SetDocBlob(mine);
    // Had the object kept the caller's pointer, this write would show up in the blob read below.
    mine[8] = 0;   // the caller's block is its own
    DisposePtr(mine);
    Ptr a = prefs->GetDocBlob();
    Ptr b = prefs->GetDocBlob();
    EXPECT_NE(a, b);
    EXPECT_EQ(BytesOf(a), blob);
    DisposePtr(a);
    DisposePtr(b);

    // The interface is let go before its document is closed and opened again.
    prefs.reset();
    const UID root = doc.db->GetRootUID();
    doc = Reopen(doc);
    ASSERT_EQ(doc.db->GetRootUID(), root);
    auto again = Prefs(doc);
    Ptr back = again->GetDocBlob();
    EXPECT_EQ(BytesOf(back), blob);
    DisposePtr(back);

    again->SetDocBlob(nullptr);
    EXPECT_EQ(again->GetDocBlob(), nullptr);
}

TEST_F(DocPrefs, AFailedCopyKeepsTheOldBlobAndSetsTheErrorCode)
{
    const UIDRef doc = NewDoc();
    auto prefs = Prefs(doc);
    const Bytes old = {1, 2, 3};
    Ptr block = BlockOf(old);
    prefs->SetDocBlob(block);
    DisposePtr(block);

    Ptr bigger = BlockOf({4, 5, 6, 7});
    ErrorUtils::PMResetGlobalErrorCode();
    // The source block is made before allocations start to fail, so the failure hits the copy
    // inside SetDocBlob. Failing is switched off again before the checks, because GetDocBlob
    // allocates too.
    macmem::FailAllocations(0, 1);
    prefs->SetDocBlob(bigger);
    macmem::FailAllocations(0, 0);
    DisposePtr(bigger);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kOutOfMemoryError);
    ErrorUtils::PMResetGlobalErrorCode();
    Ptr got = prefs->GetDocBlob();
    EXPECT_EQ(BytesOf(got), old);
    DisposePtr(got);
    EXPECT_EQ(Streamed(prefs), (Bytes{0, 0, 3, 0, 0, 0, 3, 1, 2, 3}));
}

TEST_F(DocPrefs, TheStreamIsReadBackExactlyAndItsLengthIsChecked)
{
    // No document is needed here, because ReadWrite stores straight into the fields without a
    // transaction.
    InterfacePtr<IVXCVDocPrefs> prefs(static_cast<IVXCVDocPrefs*>(CreateObject(kDocWorkspaceBoss, IID_IVXCVDOCPREFS)));
    ASSERT_TRUE(prefs);
    // A length of 9 with one byte left must fail, and so must 0xFFFFFFF0, which is -16: -1 is the
    // one negative length allowed.
    struct Case {
        const char* name;
        Bytes bytes;
        bool good;
        Bytes blob;
    } cases[] = {
        {"a blob", {0, 2, 1, 0, 0, 0, 2, 0xAB, 0xCD}, true, {0xAB, 0xCD}},
        {"no blob", {0, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}, true, {}},
        {"longer than the stream", {0, 2, 1, 0, 0, 0, 9, 0xAB}, false, {}},
        {"negative", {0, 2, 1, 0xFF, 0xFF, 0xFF, 0xF0, 0xAB}, false, {}},
    };
    // One object serves all cases, so the later ones also show that the first case's blob is gone
    // after a read without a blob or a failed one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfacePtr<IPMStream> r(StreamUtil::CreatePointerStreamRead(c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE(hostsdk::ReadWriteImplementation(prefs, kVXCVDocPrefsImpl, r));
        EXPECT_EQ(r->GetStreamState() == kStreamStateGood, c.good);
        // The display value stands before the length, so it is read even when the length is bad.
        EXPECT_EQ(prefs->GetTagsDisplayed(), 2);
        Ptr got = prefs->GetDocBlob();
        EXPECT_EQ(BytesOf(got), c.blob);
        EXPECT_EQ(got != nullptr, c.good && c.name == std::string("a blob"));
        DisposePtr(got);
        if (c.good) {
            EXPECT_EQ(Streamed(prefs), c.bytes);
        }
    }
}
