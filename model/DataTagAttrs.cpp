// The data-tag text attribute (VXCVDataTagTextAttr) and table attribute
// (KRLDataTagTableAttr): one implementation over their shared operations,
// and their factories.
#include "model/DataTagAttrs.h"

#include <algorithm>

#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/mac/MacFolders.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IPMStream.h"

namespace {

// Holds the state of a data tag for both the text and the table attribute, so the two differ only
// in the interface they expose. Four texts, an ID and one owned memory block make up the tag. The
// factories below create an object, fill it through the setters and number it last; copying goes
// through the same interface, and ReadWrite carries the state to and from a stream.
template <class I>
class DataTagAttrImpl : public CPMUnknown<I> {
public:
    explicit DataTagAttrImpl(IPMUnknown* boss) : CPMUnknown<I>(boss) {}
    ~DataTagAttrImpl() override { DisposePtr(fBlob); }

    const PMString& GetOwnerName() const override { return fTexts[0]; }
    void SetOwnerName(const PMString& t) override { SetText(0, t); }
    const PMString& GetSecondText() const override { return fTexts[1]; }
    void SetSecondText(const PMString& t) override { SetText(1, t); }
    const PMString& GetThirdText() const override { return fTexts[2]; }
    void SetThirdText(const PMString& t) override { SetText(2, t); }
    const PMString& GetFourthText() const override { return fTexts[3]; }
    void SetFourthText(const PMString& t) override { SetText(3, t); }
    // The joined form is rebuilt on every call, so it reflects the current texts. The returned
    // reference points at a member that the next call overwrites.
    const PMString& GetJoinedText() override
    {
        slugtags::JoinDataTagTexts(fTexts, &fJoined);
        return fJoined;
    }
    // A null pointer leaves the current ID as it was.
    void SetTagId(const uint32* id) override
    {
        if (id)
            fTagId = *id;
    }
    const uint32* GetTagId() const override { return &fTagId; }
    int32 GetBlobSize() const override { return fBlobSize; }
    Ptr GetBlobPtr() const override { return fBlob; }
    // The caller owns the returned block. Null can mean that there is no block to copy, so compare
    // with GetBlobPtr before treating it as a failure.
    Ptr CopyBlob() const override { return fBlob ? slugtags::CopyToNewBlock(fBlob, fBlobSize) : nullptr; }
    void SetBlob(Ptr block) override { slugtags::TakeBlock(&fBlob, &fBlobSize, block); }

    // Stream form: uint32 tag ID, the four texts, int32 blob length, the bytes.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        // The order of these transfers is the stored format, for reading and writing alike. The
        // joined text is left out because it can be rebuilt from the four texts.
        s->XferInt32(fTagId);
        for (PMString& t : fTexts)
            t.ReadWrite(s);
        fBlobSize = slugtags::XferCountedBlock(s, &fBlob, 0);
    }

private:
    void SetText(int i, const PMString& t)
    {
        // The getters return references to these members, so a caller may hand a text back to its
        // own setter; that case is skipped.
        if (&t != &fTexts[i])
            fTexts[i] = t;
    }

    uint32 fTagId = 0;
    PMString fTexts[4];
    int32 fBlobSize = 0;
    Ptr fBlob = nullptr;
    PMString fJoined;
};

using VXCVDataTagTextAttr = DataTagAttrImpl<IVXCVDataTagTextAttr>;
using KRLDataTagTableAttr = DataTagAttrImpl<IKRLDataTagTableAttr>;
CREATE_PERSIST_PMINTERFACE(VXCVDataTagTextAttr, kVXCVDataTagTextAttrImpl);
CREATE_PERSIST_PMINTERFACE(KRLDataTagTableAttr, kKRLDataTagTableAttrImpl);

// Tag IDs come from the tick count and rise strictly, so two attributes made
// in the same tick differ without waiting for the clock (which tests stop).
uint32 NextTagId(uint32& last)
{
    // With last at 500, a tick count of 500 gives 501, while a tick count of 900 gives 900.
    last = std::max<uint32>(TickCount(), last + 1);
    return last;
}
// Text and table tags count separately, so an ID is distinct only within its own kind.
uint32 gLastTextTagId = 0;
uint32 gLastTableTagId = 0;

template <class I>
I* MakeTag(ClassID cls, PMIID iid, const PMString texts[4], Ptr blob, uint32& last)
{
    auto* attr = static_cast<I*>(CreateObject(cls, iid));
    if (!attr) {
        // The block belongs to this function from the call on, so it is released here when no
        // attribute exists to take it over.
        DisposePtr(blob);
        return nullptr;
    }
    attr->SetOwnerName(texts[0]);
    attr->SetSecondText(texts[1]);
    attr->SetThirdText(texts[2]);
    attr->SetFourthText(texts[3]);
    attr->SetBlob(blob);
    const uint32 id = NextTagId(last);
    attr->SetTagId(&id);
    return attr;
}

}  // namespace

namespace slugtags {

void InitDataTagInfo(PMString texts[4], int16 mode)
{
    // In any other mode the caller's owner text stays untouched, while the remaining three texts
    // are still filled in.
    if (mode == kModelModeCorvane || mode == kModelModeTarifex) {
        texts[0] = PMString(ModelOwnerName(mode));
        texts[0].SetTranslatable(0);
    }
    const char* rest[3] = {kTagSecondText, kTagThirdText, kTagFourthText};
    for (int i = 0; i < 3; ++i) {
        texts[i + 1] = PMString(rest[i]);
        texts[i + 1].SetTranslatable(0);
    }
}

IVXCVDataTagTextAttr* CreateDataTagTextAttr(const PMString& owner, const PMString& second, const PMString& third,
                                            const PMString& fourth, Ptr blob, int16 mode)
{
    if (mode != kModelModeCorvane && mode != kModelModeTarifex) {
        // The block is consumed on this path too, so the caller must not use or release it after
        // the call, whatever the result.
        DisposePtr(blob);
        return nullptr;
    }
    const PMString texts[4] = {owner, second, third, fourth};
    return MakeTag<IVXCVDataTagTextAttr>(DataTagTextAttrClass(mode), IID_IVXCVDATATAGTEXTATTR, texts, blob,
                                         gLastTextTagId);
}

IKRLDataTagTableAttr* CreateTableTagAttr(const PMString& owner, const PMString& second, const PMString& third,
                                         const PMString& fourth, Ptr blob)
{
    const PMString texts[4] = {owner, second, third, fourth};
    return MakeTag<IKRLDataTagTableAttr>(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR, texts, blob,
                                         gLastTableTagId);
}

void JoinDataTagTexts(const PMString texts[4], PMString* joined)
{
    // The output is cleared before the texts are read, so it must not be one of them. Texts A, B,
    // C and D give <A_B_C_D>; empty texts keep their separators, so four of them give <___>.
    joined->Clear();
    joined->Append("<");
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            joined->Append("_");
        joined->Append(texts[i]);
    }
    joined->Append(">");
}

bool CopyDataTag(const IVXCVDataTagAttr& from, IVXCVDataTagAttr& to)
{
    to.SetOwnerName(from.GetOwnerName());
    to.SetSecondText(from.GetSecondText());
    to.SetThirdText(from.GetThirdText());
    to.SetFourthText(from.GetFourthText());
    to.SetTagId(from.GetTagId());
    Ptr copy = from.CopyBlob();
    to.SetBlob(copy);
    // False means that the source has a block but no copy could be made. By then the texts and the
    // ID have already been carried over, so the target is partly updated.
    return copy || !from.GetBlobPtr();
}

}  // namespace slugtags
