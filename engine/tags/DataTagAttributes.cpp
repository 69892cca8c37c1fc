// The data-tag attribute factories (see DataTagAttributes.h).
//
// Tag IDs come from the host's tick count. Two attributes made one after the
// other by the same factory never share an ID: when the tick has not moved
// on since the last ID (or went back), the next ID is the last one plus 1.
// Waiting for the tick instead would never end on the tests' virtual clock.
// Each factory counts apart, so a text and a table attribute made in the
// same tick may share an ID.
#include "engine/tags/DataTagAttributes.h"

#include "platform/mac/MacFolders.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"

namespace {

uint32 gLastTextTagId = 0;
uint32 gLastTableTagId = 0;

uint32 NextTagId(uint32* last)
{
    uint32 id = TickCount();
    if (int32(id - *last) <= 0)
        id = *last + 1;
    *last = id;
    return id;
}

// Fills a new attribute; the blob is taken over either way.
template <class Attr>
Attr* MakeAttribute(ClassID cls, PMIID iid, const PMString& owner, const PMString& second, const PMString& third,
                    const PMString& fourth, Ptr blob, uint32* lastId)
{
    Attr* attribute = static_cast<Attr*>(CreateObject(cls, iid));
    if (!attribute) {
        if (blob)
            DisposePtr(blob);
        return nullptr;
    }
    attribute->SetOwnerName(owner);
    attribute->SetSecondText(second);
    attribute->SetThirdText(third);
    attribute->SetFourthText(fourth);
    attribute->SetBlob(blob);
    const uint32 id = NextTagId(lastId);
    attribute->SetTagId(&id);
    return attribute;
}

PMString Untranslated(const char* text)
{
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

}  // namespace

IVXCVDataTagTextAttr* CreateDataTagTextAttr(const PMString& owner, const PMString& second, const PMString& third,
                                            const PMString& fourth, Ptr blob, int16 mode)
{
    if (mode != kModelModeCorvane && mode != kModelModeTarifex) {
        if (blob)
            DisposePtr(blob);
        return nullptr;
    }
    return MakeAttribute<IVXCVDataTagTextAttr>(DataTagTextAttrClass(mode), IID_IVXCVDATATAGTEXTATTR, owner, second,
                                               third, fourth, blob, &gLastTextTagId);
}

IKRLDataTagTableAttr* CreateTableTagAttr(const PMString& owner, const PMString& second, const PMString& third,
                                         const PMString& fourth, Ptr blob)
{
    return MakeAttribute<IKRLDataTagTableAttr>(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR, owner, second,
                                               third, fourth, blob, &gLastTableTagId);
}

void InitDataTagInfo(PMString texts[4], int16 mode)
{
    if (mode == kModelModeCorvane || mode == kModelModeTarifex)
        texts[0] = Untranslated(ModelOwnerName(mode));
    texts[1] = Untranslated(kDataTagSecondText);
    texts[2] = Untranslated(kDataTagThirdText);
    texts[3] = Untranslated(kDataTagFourthText);
}

UIDRef GetStoryFrameRef(ITextModel* story)
{
    if (!story || story->GetColumnCount() < 1)
        return UIDRef();
    IDataBase* db = GetDataBase(story);
    const UID column = story->GetNthColumnUID(0);
    if (!db || column == kInvalidUID)
        return UIDRef();
    InterfacePtr<IHierarchy> hierarchy(db, column, IID_IHIERARCHY);
    const UID frame = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
    return UIDRef(db, frame != kInvalidUID ? frame : column);
}
