// The skeleton families' stream forms: what a settings blob and a tag record
// write, and that a stored length which is negative or beyond the stream's
// end is refused (no blob, the stream in an error state) instead of trusted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/PluginFamilies.h"
#include "platform/sdk/StreamUtil.h"

namespace {

// A boss that owns nothing: the stream forms need none.
class NoBoss : public IPMUnknown {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override {}
    void Release() const override {}
};
NoBoss gBoss;

std::vector<uchar> BE32(int32 v)
{
    const uint32 u = uint32(v);
    return {uchar(u >> 24), uchar(u >> 16), uchar(u >> 8), uchar(u)};
}

template <class T>
std::vector<uchar> Written(T& object)
{
    InterfacePtr<IPMStream> s(MemoryStream::NewWriter());
    object.ReadWrite(s.get(), ImplementationID(0));
    return static_cast<MemoryStream*>(s.get())->GetData();
}

template <class T>
StreamState ReadInto(T& object, const std::vector<uchar>& bytes)
{
    InterfacePtr<IPMStream> s(MemoryStream::NewReader(bytes));
    object.ReadWrite(s.get(), ImplementationID(0));
    return s->GetStreamState();
}

}  // namespace

TEST(PluginFamilies, NewObjectsAndTheirStreamForms)
{
    PluginDocPrefs doc(&gBoss);
    EXPECT_EQ(doc.GetValueA(), 0);
    EXPECT_EQ(doc.GetValueB(), 1);
    EXPECT_EQ(doc.GetSettingsData(), nullptr);
    // int16 0, int16 1, size -1, no bytes.
    EXPECT_EQ(Written(doc), (std::vector<uchar>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));

    PluginFrameTagDataPersist tag(&gBoss);
    tag.SetData(nullptr);
    EXPECT_EQ(tag.GetDataSize(), 0);
    // Flags, four empty strings, size 0.
    std::vector<uchar> want = BE32(0);
    for (int i = 0; i < 5; ++i) {
        const std::vector<uchar> zero = BE32(0);
        want.insert(want.end(), zero.begin(), zero.end());
    }
    EXPECT_EQ(Written(tag), want);
}

TEST(PluginFamilies, AStoredBlobLengthIsCheckedBeforeItIsUsed)
{
    struct Case {
        const char* what;
        int32 length;
        size_t bytesAfter;
        bool taken;
    } cases[] = {
        {"a length that fits", 3, 3, true},
        {"a negative length", -7, 3, false},
        {"a length past the end", 4, 3, false},
        {"a huge length", 0x7FFFFFF0, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tag record: flags, four empty strings, then the blob.
        std::vector<uchar> record(20, 0);
        std::vector<uchar> length = BE32(c.length);
        record.insert(record.end(), length.begin(), length.end());
        record.insert(record.end(), c.bytesAfter, 'x');
        PluginFrameTagDataPersist tag(&gBoss);
        const StreamState state = ReadInto(tag, record);
        EXPECT_EQ(state == kStreamStateGood, c.taken);
        EXPECT_EQ(tag.GetData() != nullptr, c.taken);
        EXPECT_EQ(tag.GetDataSize(), c.taken ? c.length : 0);

        // The settings blob: int32 size, then the bytes; -1 is "no blob".
        std::vector<uchar> prefs = BE32(c.length);
        prefs.insert(prefs.end(), c.bytesAfter, 'x');
        PluginAppPrefs app(&gBoss);
        EXPECT_EQ(ReadInto(app, prefs) == kStreamStateGood, c.taken);
        Ptr copy = app.GetPrefsData();
        EXPECT_EQ(copy != nullptr, c.taken);
        if (copy)
            DisposePtr(copy);
    }
}

TEST(PluginFamilies, TheTextFormJoinsTheFourStrings)
{
    PluginFrameTagData tag(&gBoss);
    EXPECT_EQ(tag.GetAsText().GetUTF8String(), "<___>");
    tag.SetAll(PMString("a"), PMString(""), PMString("c"), PMString("d"), 0, nullptr);
    EXPECT_EQ(tag.GetAsText().GetUTF8String(), "<a__c_d>");
}
