// The document preferences of the model plug-in, on every document's
// workspace: the tag display settings, which the engine's display commands
// read and change, and the document blob in which the engine keeps its
// per-document items. The object stores the blob opaquely.
//
// Invariant: with a blob the length is its block's size; a length of -1
// means no blob (no block).
#include "common/ModelInterfaces.h"
#include "model/ModelBlobs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPMStream.h"

namespace {

constexpr uint8 kTagsHilitedBit = 0x01;
constexpr uint8 kHeronChartTagsBit = 0x02;

class VXCVDocPrefs : public CPMUnknown<IVXCVDocPrefs> {
public:
    explicit VXCVDocPrefs(IPMUnknown* boss) : CPMUnknown<IVXCVDocPrefs>(boss) {}
    ~VXCVDocPrefs() override { DisposePtr(fBlob); }

    int16 GetTagsDisplayed() const override { return fTagsDisplayed; }
    void SetTagsDisplayed(int16 value) override
    {
        if (value != fTagsDisplayed)
            Change([&] { fTagsDisplayed = value; });
    }
    int16 GetTagsHilited() const override { return (fFlags & kTagsHilitedBit) ? 1 : 0; }
    void SetTagsHilited(int16 on) override { SetBit(kTagsHilitedBit, on != 0); }
    void SetHeronChartTagsDisplayed(int16 on) override { SetBit(kHeronChartTagsBit, on != 0); }
    int16 GetHeronChartTagsDisplayed() const override { return (fFlags & kHeronChartTagsBit) ? 1 : 0; }

    Ptr GetDocBlob() const override
    {
        return fBlob && fBlobLength >= 0 ? slugtags::CopyToNewBlock(fBlob, fBlobLength) : nullptr;
    }

    void SetDocBlob(Ptr block) override
    {
        if (!hostsdk::GetDataBase(this))
            return;
        // The copy is made before the old blob goes, so that a failure keeps it.
        Ptr copy = nullptr;
        if (block) {
            copy = slugtags::CopyToNewBlock(block, int32(GetPtrSize(block)));
            if (!copy)
                return ErrorUtils::PMSetGlobalErrorCode(kOutOfMemoryError);
        }
        Change([&] {
            DisposePtr(fBlob);
            fBlob = copy;
            fBlobLength = copy ? int32(GetPtrSize(copy)) : -1;
        });
    }

    // Stream form: int16 tags displayed, flags byte, int32 blob length (-1:
    // none) and the bytes.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        s->XferInt16(fTagsDisplayed);
        s->XferByte(fFlags);
        fBlobLength = slugtags::XferCountedBlock(s, &fBlob, -1);
    }

private:
    template <class F>
    void Change(F store)
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        if (!db)
            return;
        db->BeginTransaction();
        PreDirty();
        store();
        db->EndTransaction();
    }
    void SetBit(uint8 bit, bool on)
    {
        const uint8 flags = on ? uint8(fFlags | bit) : uint8(fFlags & ~bit);
        if (flags != fFlags)
            Change([&] { fFlags = flags; });
    }

    int16 fTagsDisplayed = 0;
    uint8 fFlags = kTagsHilitedBit | kHeronChartTagsBit;
    int32 fBlobLength = -1;
    Ptr fBlob = nullptr;
};
CREATE_PERSIST_PMINTERFACE(VXCVDocPrefs, kVXCVDocPrefsImpl);

}  // namespace
