// Frame tag data: the tag record of a page item (persistent, on page items
// under both modes' interface IDs) and the same record as the data of the
// set-data command (not persistent). One implementation serves both; only
// the persistent one notes its changes so that they are undoable.
#include "common/ModelInterfaces.h"
#include "model/DataTagAttrs.h"
#include "model/ModelBlobs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IPMStream.h"

namespace {

// Keeps one tag record in memory: a name, four texts, flags and a blob block that the object owns
// and frees. Setters that find a change call Dirty before they store, so that a persistent object
// announces itself while its old values are still in place. Blocks given to SetBlob and SetAll go
// to slugtags::TakeBlock, while CopyBlob hands out a separate copy. The set-data command passes
// such a copy to SetAll for each page item.
template <bool kPersistent>
class FrameTagDataImpl : public CPMUnknown<IVXCVFrameTagData> {
public:
    explicit FrameTagDataImpl(IPMUnknown* boss) : CPMUnknown<IVXCVFrameTagData>(boss) {}
    ~FrameTagDataImpl() override { DisposePtr(fBlob); }

    void SetTagName(const PMString& name) override
    {
        if (&name == &fTagName || name == fTagName)
            return;
        Dirty();
        fTagName = name;
        fTagName.SetTranslatable(0);
    }
    const PMString& GetTagName() const override { return fTagName; }
    const PMString& GetOwnerName() const override { return fTexts[0]; }
    void SetOwnerName(const PMString& t) override { SetText(0, t); }
    const PMString& GetSecondText() const override { return fTexts[1]; }
    void SetSecondText(const PMString& t) override { SetText(1, t); }
    const PMString& GetThirdText() const override { return fTexts[2]; }
    void SetThirdText(const PMString& t) override { SetText(2, t); }
    const PMString& GetFourthText() const override { return fTexts[3]; }
    void SetFourthText(const PMString& t) override { SetText(3, t); }
    const PMString& GetJoinedText() override
    {
        // The text is joined anew on each call because the setters do not touch fJoined; a
        // reference returned earlier shows the newer text after another call.
        slugtags::JoinDataTagTexts(fTexts, &fJoined);
        return fJoined;
    }
    int32 SetFlags(const int32& flags) override
    {
        if (flags != fFlags) {
            Dirty();
            fFlags = flags;
        }
        return fFlags;
    }
    const int32* GetFlags() const override { return &fFlags; }
    int32 GetBlobSize() const override { return fBlobSize; }
    Ptr GetBlobPtr() const override { return fBlob; }
    // The caller owns the new block. Null means either no blob or a failed copy; the set-data
    // command tells them apart by looking at GetBlobPtr as well.
    Ptr CopyBlob() const override { return fBlob ? slugtags::CopyToNewBlock(fBlob, fBlobSize) : nullptr; }
    void SetBlob(Ptr block) override
    {
        Dirty();
        Take(block);
    }
    void SetAll(const PMString& owner, const PMString& second, const PMString& third, const PMString& fourth,
                const int32* flags, Ptr block) override
    {
        // A null pointer keeps the current flags.
        const int32 newFlags = flags ? *flags : fFlags;
        // The blob is compared by address, so a fresh copy with equal bytes still counts as a
        // change, while two null blobs with equal texts and flags end here without dirtying the
        // item.
        if (kPersistent && owner == fTexts[0] && second == fTexts[1] && third == fTexts[2] && fourth == fTexts[3] &&
            newFlags == fFlags && block == fBlob)
            return;
        Dirty();
        // Without the copies, a call that swaps this object's first two texts would overwrite
        // fTexts[0] before it is read as the new second text.
        const PMString texts[4] = {owner, second, third, fourth};   // the arguments may be our own texts
        for (int i = 0; i < 4; ++i)
            fTexts[i] = texts[i];
        fFlags = newFlags;
        Take(block);
    }

    // Stream form: int32 flags, the four texts, int32 blob length, the bytes.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        s->XferInt32(fFlags);
        for (PMString& t : fTexts)
            t.ReadWrite(s);
        fBlobSize = slugtags::XferCountedBlock(s, &fBlob, 0);
    }

private:
    void Dirty()
    {
        if (kPersistent)
            PreDirty();
    }
    void SetText(int i, const PMString& t)
    {
        if (&t == &fTexts[i] || t == fTexts[i])
            return;
        Dirty();
        fTexts[i] = t;
    }
    void Take(Ptr block) { slugtags::TakeBlock(&fBlob, &fBlobSize, block); }

    PMString fTagName;
    int32 fFlags = 0;
    PMString fTexts[4];
    int32 fBlobSize = 0;
    Ptr fBlob = nullptr;
    PMString fJoined;
};

using VXCVFrameTagData = FrameTagDataImpl<false>;
using VXCVFrameTagDataPersist = FrameTagDataImpl<true>;
CREATE_PMINTERFACE(VXCVFrameTagData, kVXCVFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(VXCVFrameTagDataPersist, kVXCVFrameTagDataPersistImpl);

}  // namespace
