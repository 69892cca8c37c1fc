// The link status list and the link-report visitors (see LinkStatusList.h).
#include "engine/reports/LinkStatusList.h"

#include <string>
#include <vector>

#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/VisitorBases.h"
#include "engine/pages/PageLocation.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/EngineStatus.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Collects one item per checked link in a list and later turns the items into readable text for
// the report. The two visitors at the end fill the list: each finds the page name of its link and
// hands both to AddVariableLinkReportItem, which checks the link and appends the result.
// GetLinkStatusItem reads an item back by index and builds its type, status and info texts at each
// call, so no translated text is stored. The list is shared by the whole process and keeps growing
// until FreeLinkStatusList empties it.
std::vector<linkStatusItem> gItems;

// Gives an empty text for a null pointer. The text is marked as not translatable because names and
// keys from the user's data must appear as they are, not be looked up as string keys.
PMString FromP(ConstStringPtr p)
{
    PMString text;
    if (p)
        text.SetPString(p);
    text.SetTranslatable(false);
    return text;
}

// The page that holds the item, by name.
void PageNameOf(const UIDRef& item, Str255 name)
{
    // Set to an empty Pascal string first, so the caller can read the name even if the lookup
    // writes nothing into it; the lookup's own result is not used.
    name[0] = 0;
    GetItemPageInfo(item.db, item.uid, nullptr, nullptr, name, nullptr, 0, 0, 0, nullptr);
}

}  // namespace

int16 AddVariableLinkReportItem(ddfRec* definition, IDataBase* db, UID uid, int32 storyRef, int32 textRef,
                                ConstStr255Param pageName, const dbLinkRec& link, int16 status)
{
    // An earlier error is handed back unchanged, before the definition is looked at, so a failed
    // pass adds no more items.
    if (status != 0)
        return status;
    extractionRec* extraction = nullptr;
    if (!definition)
        return 1;
    // Only a lookup error leaves here without an item. A lookup that answers 0 but finds no record
    // goes on with a null extraction, and the link is listed as a bad tag.
    if (const int16 err = FindExtractionRecord(definition, link.extractionRecord, &extraction, 0); err != 0)
        return err;
    linkStatusItem item;
    item.item = UIDRef(db, uid);
    item.storyRef = storyRef;
    item.textRef = textRef;
    // The sign of storyRef tells the two kinds of link apart: the frame visitor passes -1, the
    // text visitor the start of its run.
    item.isFrameLink = storyRef < 0 ? 1 : 0;
    item.pageName = FromP(pageName);
    item.key = FromP(link.key);
    item.extractionName = FromP(link.extractionRecord);
    item.ruleName = FromP(link.ruleName);
    item.searchCriteriaName = FromP(link.searchCriteria);
    item.styleName = FromP(link.styleRecord);
    item.linkLocked = link.locked;
    // The names above are filled in before the checks, so a link that fails them still shows up in
    // the report with its key and record names.
    if (!extraction) {
        item.status = kLinkStatusBadTag;
    } else {
        item.fileType = extraction->type;
        item.extractionLocked = extraction->locked;
        if (extraction->field[0] == 0) {
            item.status = kLinkStatusUnassignedField;
        } else {
            item.fieldName = FromP(extraction->field);
            // Starts at 0 and is cut to 0 when below 1, so 0 alone stands for a field the
            // definition lacks. A field found as number 3 keeps 3 and makes the link ok.
            int16 number = 0;
            FindFieldNumber(definition->fieldNames, extraction->field, &number, 0);
            item.fieldNumber = number < 1 ? 0 : number;
            // Keyword links and extraction records of type 4 are ok without a field number; for
            // other links, number 0 means a bad field.
            item.status = item.fieldNumber != 0 || IsKeywordLink(extraction) || extraction->type == 4
                              ? kLinkStatusOk
                              : kLinkStatusBadField;
        }
    }
    // A rule set the rules module does not know makes the tag bad as well.
    if (link.ruleName[0] != 0 && !HasRuleSetNamed(link.ruleName))
        item.status = kLinkStatusBadTag;
    // Appending can move the whole vector in memory, so a pointer from GetLinkStatusItemAt must
    // not be kept across this call.
    gItems.push_back(std::move(item));
    return 0;
}

namespace {

PMString Text(const char* key)
{
    PMString text(key);
    text.Translate();
    return text;
}

// Cases are tried from the most specific: a text link is text whatever its file type, then file
// type 3 is a montage, then a frame that is not a text frame is a picture. What remains is a text
// frame, named by its file type plus the box text.
PMString LinkTypeText(const linkStatusItem& item)
{
    if (!item.isFrameLink)
        return Text("0x1B9B00kVXCVLinkTypeTextStringKey");
    if (item.fileType == 3)
        return Text("0x1B9B00kVXCVLinkTypeMontageStringKeyy");
    Utils<IPageItemTypeUtils> types;
    if (!types || !types->IsTextFrame(item.item))
        return Text("0x1B9B00kVXCVLinkTypePictureStringKey");
    // Stays empty for a file type outside 0 to 2, leaving just the box text. An item without an
    // extraction record still has file type 0 and so reads as text.
    PMString type;
    switch (item.fileType) {
    case 0: type = Text("0x1B9B00kVXCVLinkTypeTextStringKey"); break;
    case 1: type = Text("0x1B9B00kVXCVLinkTypePictureStringKey"); break;
    case 2: type = Text("0x1B9B00kVXCVLinkTypeArticleStringKeyy"); break;
    default: break;
    }
    type.Append(Text("0x1B9B00kVXCVLinkTypeBoxStringKey"));
    return type;
}

PMString StatusText(const linkStatusItem& item)
{
    switch (item.status) {
    case kLinkStatusOk: {
        PMString text = Text("0x1B9B00kVXCVLinkStatusOkStringKey");
        // At most one lock text is added, and the lock of the link itself goes before the lock of
        // its extraction record.
        if (item.linkLocked)
            text.Append(Text("0x1B9B00kVXCVLinkStatusLockedStringKey"));
        else if (item.extractionLocked)
            text.Append(Text("0x1B9B00kVXCVLinkStatusErLockedStringKey"));
        return text;
    }
    case kLinkStatusUnassignedField: return Text("0x1B9B00kVXCVLinkStatusUnassignedFieldStringKey");
    case kLinkStatusBadField: return Text("0x1B9B00kVXCVLinkStatusBadFieldStringKey");
    case kLinkStatusBadTag: return Text("0x1B9B00kVXCVLinkStatusBadTagStringKey");
    default: return Text("0x1B9B00kVXCVLinkStatusUnknownStringKey");
    }
}

// Builds the explanation from translated fragments with the item's values between them. For an ok
// link with field Price and number 3 the order is fragment 1, Price, fragment 2, 3, fragment 3, so
// a translation must keep that order of values.
PMString InfoText(const linkStatusItem& item)
{
    PMString text;
    switch (item.status) {
    case kLinkStatusOk: {
        text = Text("0x1B9B00kVXCVAddInfoNoErrStringKey1");
        text.Append(item.fieldName);
        text.Append(Text("0x1B9B00kVXCVAddInfoNoErrStringKey2"));
        text.Append(PMString(std::to_string(item.fieldNumber).c_str()));
        text.Append(Text("0x1B9B00kVXCVAddInfoNoErrStringKey3"));
        // With criteria A and style B this adds " Uses Search Criteria: A, Price Style: B."; with
        // the style alone, " Uses Price Style: B." The comma appears only when both are set.
        const bool criteria = !item.searchCriteriaName.IsEmpty(), style = !item.styleName.IsEmpty();
        if (criteria || style) {
            text.Append(PMString(" Uses "));
            if (criteria) {
                text.Append(PMString("Search Criteria: "));
                text.Append(item.searchCriteriaName);
            }
            if (criteria && style)
                text.Append(PMString(", "));
            if (style) {
                text.Append(PMString("Price Style: "));
                text.Append(item.styleName);
            }
            text.Append(PMString("."));
        }
        // The same precedence as in StatusText, so the status and its explanation name the same
        // lock.
        if (item.linkLocked)
            text.Append(Text("0x1B9B00kVXCVAddInfoNoErrStringKey4"));
        else if (item.extractionLocked)
            text.Append(Text("0x1B9B00kVXCVAddInfoNoErrStringKey5"));
        return text;
    }
    case kLinkStatusUnassignedField: return Text("0x1B9B00kVXCVAddInfoUnassignedFieldStringKey");
    case kLinkStatusBadField:
        text = Text("0x1B9B00kVXCVAddInfoBadFieldStringKey1");
        text.Append(item.fieldName);
        text.Append(Text("0x1B9B00kVXCVAddInfoBadFieldStringKey2"));
        return text;
    case kLinkStatusBadTag:
        text = Text("0x1B9B00kVXCVAddInfoBadTagStringKey1");
        text.Append(item.extractionName);
        text.Append(Text("0x1B9B00kVXCVAddInfoBadTagStringKey2"));
        return text;
    default: return Text("0x1B9B00kVXCVAddInfoUnknownStringKey");
    }
}

}  // namespace

int16 GetLinkStatusItem(int32 index, PMString* extractionName, PMString* ruleName, PMString* key, PMString* linkType,
                        PMString* pageName, PMString* statusText, PMString* infoText, UIDRef* itemRef,
                        int32* storyRef, int32* textRef)
{
    // Emptied before the lookup, so texts from an earlier index do not survive a call past the
    // end; the three reference outputs keep their old values in that case.
    for (PMString* out : {extractionName, ruleName, key, linkType, pageName, statusText})
        if (out)
            out->Clear();
    const linkStatusItem* item = GetLinkStatusItemAt(index);
    if (!item)
        return 0;
    if (extractionName)
        *extractionName = item->extractionName;
    if (ruleName)
        *ruleName = item->ruleName;
    if (key)
        *key = item->key;
    if (linkType)
        *linkType = LinkTypeText(*item);
    if (pageName)
        *pageName = item->pageName;
    if (statusText)
        *statusText = StatusText(*item);
    if (infoText)
        *infoText = InfoText(*item);
    if (itemRef)
        *itemRef = item->item;
    if (storyRef)
        *storyRef = item->storyRef;
    if (textRef)
        *textRef = item->textRef;
    return 1;
}

int32 CountLinkStatusItems() { return int32(gItems.size()); }

const linkStatusItem* GetLinkStatusItemAt(int32 index)
{
    // The pointer leads into the vector itself and is valid until the next append or
    // FreeLinkStatusList.
    return index >= 0 && index < CountLinkStatusItems() ? &gItems[size_t(index)] : nullptr;
}

void FreeLinkStatusList() { gItems.clear(); }

// ---- Visitors ----------------------------------------------------------------------------

VXCVVarLnkRptFrameCallback::VXCVVarLnkRptFrameCallback(int16 show, int32 count, const PMString& title,
                                                       int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    if (status != 0)
        return;
    // Set to 1 before the lookup and back to 0 as the last step, so the early return without a
    // definition leaves the visitor marked as not ready and no progress display is started.
    status = 1;
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVVarLnkRptFrameCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    NoPrologue(code, message);
}

int32 VXCVVarLnkRptFrameCallback::ProcessData()
{
    // The engine status is shared by the pass: once one link has failed, later ones are skipped.
    // The answer is 0 either way, so a caller has to read the outcome from VXCVEngineStatus.
    if (VXCVEngineStatus != 0)
        return 0;
    Str255 page;
    PageNameOf(itemRef, page);
    // The two -1 values stand for run start and run length and mark the item as a frame link.
    VXCVEngineStatus = AddVariableLinkReportItem(recordDefinition, itemRef.db, itemRef.uid, -1, -1, page, linkRec,
                                                 VXCVEngineStatus);
    return 0;
}

VXCVVarLnkRptTextCallback::VXCVVarLnkRptTextCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status != 0)
        return;
    status = 1;
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVVarLnkRptTextCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    NoPrologue(code, message);
}

int16 VXCVVarLnkRptTextCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVVarLnkRptTextCallback::ProcessRun(ITextModel*)
{
    if (VXCVEngineStatus == 0) {
        // frameRef is the run's text column; the report names its frame.
        UIDRef frame = frameRef;
        // Both interfaces must be present before the parent is taken; otherwise the reference
        // stays as it was. Only the uid changes, since the parent lies in the same database.
        if (InterfacePtr<IHierarchy> column{frameRef, IID_IHIERARCHY};
            column && InterfacePtr<ITextFrameColumn>(frameRef, IID_ITEXTFRAMECOLUMN))
            frame.uid = column->GetParentUID();
        Str255 page;
        PageNameOf(frame, page);
        VXCVEngineStatus = AddVariableLinkReportItem(recordDefinition, frame.db, frame.uid, tagRunStart,
                                                     tagRunLength, page, linkRec, VXCVEngineStatus);
    }
    // Moved on even when an earlier error kept the run out of the list. A run at 120 with length
    // 15 leaves the position at 135.
    position = tagRunStart + tagRunLength;
    return 0;
}
