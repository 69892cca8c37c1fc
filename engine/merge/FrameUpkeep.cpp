// The relink and group-picture deletion visitors (see FrameUpkeep.h).
#include "engine/merge/FrameUpkeep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "common/StringHelpers.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/pages/PlaceFile.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/AssetLocation.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/TagFrames.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/Utils.h"

VXCVUpdtLnkdFilesFrameCallback::VXCVUpdtLnkdFilesFrameCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int32 VXCVUpdtLnkdFilesFrameCallback::ProcessData()
{
    itemHasLink = 1;
    return 0;
}

int32 VXCVUpdtLnkdFilesFrameCallback::FinishItem()
{
    int32 result = 0;
    Utils<IPageItemTypeUtils> types;
    // Only frames with placed content have a file to relink.
    if (!itemHasLink && types && types->IsGraphicFrame(itemRef)) {
        int32 state = kLinkInOrder;
        Str255 name = {0};
        if (GetFrameContentName(itemRef.db, itemRef.uid, &state, name) == 0 && state == kLinkMissing) {
            // The asset of the file's own name, wherever the asset folders hold it.
            std::string full(reinterpret_cast<const char*>(name + 1), name[0]);
            const size_t slash = full.find_last_of('/');
            std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
            std::vector<char> cName(leaf.begin(), leaf.end());
            cName.push_back(0);
            char path[kAssetPathBufferSize] = {0};
            bool found = false;
            VXCVEngineStatus = LocateAssetFile(itemRef.db, cName.data(), 1, "", true, false, false, false, 0, path,
                                               &found, nullptr, nullptr, nullptr, VXCVEngineStatus);
            if (found)
                result = RelinkItemToFile(itemRef.db, itemRef.uid, path);
        }
    }
    itemHasLink = 0;
    return result;
}

VXCVDeleteMontageCallback::VXCVDeleteMontageCallback(int16 show, int32 count, const PMString& title, int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    if (status != 0)
        return;
    status = 1;
    VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &recordDefinition, VXCVEngineStatus);
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVDeleteMontageCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    if (code)
        *code = 0;
    if (message)
        message[0] = 0;
}

int32 VXCVDeleteMontageCallback::ProcessData()
{
    extractionRec* extraction = nullptr;
    if (FindExtractionRecord(recordDefinition, linkRec.extractionRecord, &extraction, VXCVEngineStatus) != 0 ||
        !extraction)
        return 0;
    Utils<IPageItemTypeUtils> types;
    if (types && types->IsTextFrame(itemRef))
        return 0;
    const int16 kept = VXCVEngineStatus;
    if (kept == 0 && !linkRec.locked && !extraction->locked) {
        uint8 isMontage = 0, ofFrame = 0;
        if (RequestMontageFrameState(itemRef, &isMontage, &ofFrame) == 0 && isMontage && ofFrame)
            RequestDeleteMontageItem(itemRef);
    }
    VXCVEngineStatus = kept;
    return 0;
}

// ---- Tag frames --------------------------------------------------------------------------

namespace {

constexpr double kEdgeTolerance = 1.99999999;

bool IsPageTagSquare(const PMRect& b)
{
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-8; };
    return near(b.Left(), 0) && near(b.Top(), 0) && near(b.Width(), 72) && near(b.Height(), 72);
}

bool Covers(const PMRect& a, const PMRect& b)
{
    return std::fabs(a.Left() - b.Left()) < kEdgeTolerance && std::fabs(a.Top() - b.Top()) < kEdgeTolerance &&
           std::fabs(a.Right() - b.Right()) < kEdgeTolerance && std::fabs(a.Bottom() - b.Bottom()) < kEdgeTolerance;
}

// The text between the opening tag (from `skip` characters after its start)
// and the closing one; empty without an opening tag.
bool TagRange(const std::u16string& text, const char16_t* open, const char16_t* close, size_t skip, size_t* start,
              size_t* length)
{
    const size_t at = text.find(open);
    if (at == std::u16string::npos)
        return false;
    const size_t end = text.find(close);
    *start = at + skip;
    *length = end == std::u16string::npos || end < *start ? 0 : end - *start;
    return true;
}

}  // namespace

VXCVConvertFrameTagsToLinksCallback::VXCVConvertFrameTagsToLinksCallback(int16 show, UIDList* frames,
                                                                         const PMString& title)
    : standardFrames(frames)
{
    StartProgress(show, title);
    status = 0;
}

VXCVConvertFrameTagsToLinksCallback::~VXCVConvertFrameTagsToLinksCallback()
{
    if (unmatchedCount <= 0)
        return;
    PMString text("This document contains ");
    text.AppendNumber(unmatchedCount);
    text.Append(" ZPX Tag frame(s) with no corresponding standard frame.");
    text.SetTranslatable(false);
    ShowErrorString(text);
}

int32 VXCVConvertFrameTagsToLinksCallback::ProcessData()
{
    if (!itemRef.db || !IsTagFrame(itemRef.db, itemRef.uid))
        return 0;
    PMRect bounds;
    if (!GetItemBoundsInSpread(itemRef.db, itemRef.uid, &bounds))
        return 0;
    if (IsPageTagSquare(bounds)) {
        ConvertPageTagFrame();
        DeletePageItem(itemRef.db, itemRef.uid);
        return 0;
    }
    ConvertFrameTagFrame(bounds);
    return 0;
}

void VXCVConvertFrameTagsToLinksCallback::ConvertPageTagFrame()
{
    InterfacePtr<ITextModel> story(QueryFrameTextModel(itemRef.db, itemRef.uid));
    if (!story)
        return;
    const std::u16string text = story->GetText(0, std::max(story->TotalLength() - 1, int32(0)));
    size_t start = 0, length = 0;
    if (!TagRange(text, u"<PR>", u"</PR>", 5, &start, &length))
        return;
    int32 pageIndex = -1;
    GetItemPageInfo(itemRef.db, itemRef.uid, &pageIndex, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
    if (pageIndex < 0)
        return;
    uint8 tag[kRulesTagSize] = {};
    const int32 version = kRulesTagCurrentVersion;
    std::memcpy(tag + kRulesTagVersion, &version, sizeof version);
    PMStringToPStr(PMString::FromUTF16(text.substr(start, length)), tag + kRulesTagSetName, 255);
    RequestSetPageRulesTag(UIDRef(itemRef.db, itemRef.db->GetRootUID()), pageIndex + 1, tag);
}

void VXCVConvertFrameTagsToLinksCallback::ConvertFrameTagFrame(const PMRect& bounds)
{
    if (!standardFrames) {
        ++unmatchedCount;
        return;
    }
    for (UID frame : *standardFrames) {
        PMRect other;
        if (!GetItemBoundsInSpread(itemRef.db, frame, &other) || !Covers(bounds, other))
            continue;
        ApplyTagFrameContent(frame);
        DeletePageItem(itemRef.db, itemRef.uid);
        return;
    }
    ++unmatchedCount;
}

void VXCVConvertFrameTagsToLinksCallback::ApplyTagFrameContent(UID standardFrame)
{
    InterfacePtr<ITextModel> story(QueryFrameTextModel(itemRef.db, itemRef.uid));
    if (!story)
        return;
    const std::u16string text = story->GetText(0, std::max(story->TotalLength() - 1, int32(0)));
    size_t start = 0, length = 0;
    if (TagRange(text, u"<BT>", u"</BT>", 4, &start, &length) ||
        TagRange(text, u"<PT>", u"</PT>", 4, &start, &length)) {
        InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
        if (!manager)
            return;
        tagDataRec info;
        InitDataTagInfo(info, GetCurrentProductMode());
        int32 s = int32(start), l = int32(length), foundStart = -1, foundLength = -1;
        Ptr blob = nullptr;
        if (manager->GetDataTagAt(story, info, &s, &l, &blob, &foundStart, &foundLength) == 0 && blob)
            manager->SetFrameLinkBlob(itemRef.db, standardFrame, info, blob);
    }
    if (TagRange(text, u"<BR>", u"</BR>", 5, &start, &length)) {
        uint8 tag[kRulesTagSize] = {};
        Str255 name = {0};
        PMStringToPStr(PMString::FromUTF16(text.substr(start, length)), name, 255);
        const int32 version = kRulesTagCurrentVersion;
        std::memcpy(tag + kRulesTagVersion, &version, sizeof version);
        PStrCopy(tag + kRulesTagSetName, name);
        RequestSetItemRulesTag(itemRef.db, standardFrame, tag);
    }
}
