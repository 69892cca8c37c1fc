// The preflight asset uses and the preflight report (see PreflightAssetList.h).
#include "engine/reports/PreflightAssetList.h"

#include <memory>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/Preflight.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr int32 kLinkKindArticle = 2;
constexpr int32 kLinkKindMontage = 3;
constexpr int32 kLinkKindCVImage = 4;
constexpr int32 kHttpOK = 200;
constexpr uint32 kReportCreator = FourCC("VxXt");
constexpr uint32 kReportFileType = FourCC("TEXT");

struct PreflightAssetUse {
    PMString assetName;
    PMString fieldName;
    int32 linkKind = 0;
    int16 isFrameLink = 0;
};

using AssetGroup = std::vector<PreflightAssetUse>;
std::unique_ptr<std::vector<AssetGroup>> gList;

// The walk of GetAssetListEntry, kept between calls.
struct Cursor {
    int32 lastEntryIndex = -1;
    uint32 assetCursor = 0;
    uint32 useCursor = 0;
} gCursor;

PMString Text(int16 translate, const char* key, const char* literal)
{
    PMString text(translate ? key : literal);
    if (translate)
        text.Translate();
    text.SetTranslatable(false);
    return text;
}

PMString FileTypeText(int32 type, int16 translate)
{
    switch (type) {
    case 0: return Text(translate, "0x1B9B00kVXCVFileTypeGenericStringKey", "Generic");
    case 1: return Text(translate, "0x1B9B00kVXCVFileTypeMontageStringKey", "Montage");
    case 2: return Text(translate, "0x1B9B00kVXCVFileTypeMontageMasterStringKey", "Montage Master");
    default: return Text(translate, "0x1B9B00kVXCVFileTypeBarlynxStringKey", "Barlynx");
    }
}

PMString LinkTypeText(const PreflightAssetUse& use, int16 translate)
{
    switch (use.linkKind) {
    case kLinkKindCVImage: return Text(translate, "0x1B9B00kVXCVLinkTypeCVImageStringKey", "CV Image");
    case kLinkKindMontage: return Text(translate, "0x1B9B00kVXCVLinkTypeMontageStringKeyy", "Montage");
    case kLinkKindArticle: {
        PMString text = Text(translate, "0x1B9B00kVXCVLinkTypeArticleStringKeyy", "Article");
        if (use.isFrameLink)
            text.Append(Text(translate, "0x1B9B00kVXCVLinkTypeBoxStringKey", " (Frame)"));
        return text;
    }
    default: return Text(translate, "0x1B9B00kVXCVLinkTypePictureStringKey", "Picture");
    }
}

PMString StatusText(int32 code, const PMString& path, int32 check, int16 translate)
{
    PMString text = code == kHttpOK || !path.IsEmpty()
                        ? Text(translate, "0x1B9B00kVXCVPreFlightAssetStatusOKStringKey", "OK")
                        : Text(translate, "0x1B9B00kVXCVPreFltAssetStatusMissingStringKey", "Missing");
    if (!path.IsEmpty() && check != kAssetNotChecked)
        text = check == kAssetVerified
                   ? Text(translate, "0x1B9B00kVXCVPreFlightAssetStatusVerifiedStringKey", "Verified")
                   : Text(translate, "0x1B9B00kVXCVPreFlightAssetStatusDamagedStringKey", "Damaged");
    return text;
}

void Clear(PMString* text)
{
    if (text)
        text->Clear();
}

}  // namespace

bool IsPreflightListActive() { return gList != nullptr; }

int16 BeginPreflightList(int16 status)
{
    if (status == 0)
        gList = std::make_unique<std::vector<AssetGroup>>();
    return status;
}

int16 FreePreflightList(int16 status)
{
    gList.reset();
    std::vector<PreflightAsset>().swap(GetPreflightList());
    return status;
}

int16 AddPreflightAsset(const extractionRec* extraction, int16 isFrameLink, const char* assetText,
                        int32 assetLength, int16 isUTF8, int32 assetIndex, bool* recorded, int16 status)
{
    if (status != 0)
        return status;
    if (!extraction || !assetText)
        return 0;
    if (recorded)
        *recorded = false;
    if (!gList)
        return 0;
    if (recorded)
        *recorded = true;
    if (assetIndex < 0)
        return 0;
    std::vector<AssetGroup>& groups = *gList;
    if (size_t(assetIndex) > groups.size())
        return kPreflightIndexBeyondList;
    if (size_t(assetIndex) == groups.size())
        groups.emplace_back();

    PreflightAssetUse use;
    if (isUTF8 == 1)
        use.assetName.SetFromUTF8(assetText);
    else
        use.assetName.SetCString(std::string(assetText, assetLength > 0 ? size_t(assetLength) : 0).c_str());
    use.assetName.SetTranslatable(false);
    use.fieldName.SetCString(std::string(reinterpret_cast<const char*>(extraction->name + 1),
                                         extraction->name[0]).c_str());
    use.fieldName.SetTranslatable(false);
    use.linkKind = extraction->type;
    use.isFrameLink = isFrameLink;
    AssetGroup& group = groups[size_t(assetIndex)];
    for (const PreflightAssetUse& known : group)
        if (known.fieldName == use.fieldName && known.assetName == use.assetName)
            return 0;
    group.push_back(std::move(use));
    return 0;
}

int16 GetAssetListEntry(int32 entryIndex, int16 translate, PMString* name, PMString* fileTypeText,
                        PMString* fieldName, PMString* linkTypeText, PMString* statusText, PMString* path,
                        int32* infoCode, PMString* infoText, int32* assetIndex, int32* entryCount)
{
    for (PMString* text : {name, fileTypeText, fieldName, linkTypeText, statusText, path, infoText})
        Clear(text);
    if (infoCode)
        *infoCode = -1;
    if (entryIndex <= gCursor.lastEntryIndex)
        gCursor = Cursor{};

    PMString registeredName;
    PMString registeredPath;
    int32 type = 0;
    assetStatusRec info;
    const PreflightAssetUse* taken = nullptr;
    bool walked = true;
    while (gCursor.lastEntryIndex != entryIndex) {
        if (!GetRegisteredAsset(gCursor.assetCursor, &registeredName, &registeredPath, nullptr, &type, &info)) {
            walked = false;
            break;
        }
        const AssetGroup* group =
            gList && gCursor.assetCursor < gList->size() ? &(*gList)[gCursor.assetCursor] : nullptr;
        if (group && gCursor.useCursor < group->size()) {
            const PreflightAssetUse& use = (*group)[gCursor.useCursor];
            if (use.assetName == registeredName) {
                ++gCursor.lastEntryIndex;
                taken = &use;
            }
            ++gCursor.useCursor;
        } else {
            gCursor.useCursor = 0;
            ++gCursor.assetCursor;
        }
    }
    if (entryCount)
        *entryCount = gCursor.lastEntryIndex + 1;
    if (!walked || !taken)
        return 0;

    if (name)
        *name = registeredName;
    if (fileTypeText)
        *fileTypeText = FileTypeText(type, translate);
    if (fieldName)
        *fieldName = taken->fieldName;
    if (linkTypeText)
        *linkTypeText = LinkTypeText(*taken, translate);
    if (path)
        *path = registeredPath;
    if (infoCode)
        *infoCode = info.code;
    if (infoText)
        *infoText = info.message;
    if (assetIndex)
        *assetIndex = int32(gCursor.assetCursor);
    if (statusText)
        *statusText = StatusText(info.code, registeredPath, info.check, translate);
    return 1;
}

int16 WritePreflightReport(int16 descriptor, int16 status, int32 encoding)
{
    if (status != 0)
        return status;
    const PMString tab("\t");
    const PMString newLine = Text(1, "0x1B9B00kVXCVPreFltRptWriteReportNewLineStringKey", "\n");
    PMString text = Text(1, "0x1B9B00kVXCVPreFltRptWriteReportFileNameColumnTitleKeyy", "");
    text.Append(tab);
    text.Append(Text(1, "0x1B9B00kVXCVPreFltRptWriteReportLinkStatusColumnTitleKey", ""));
    text.Append(tab);
    text.Append(Text(1, "0x1B9B00kVXCVPreFltRptWriteReportAdditionalInfoColumnTitleKey", ""));
    text.Append(newLine);
    PMString name, statusText, path, info;
    int32 code = -1;
    for (int32 i = 0; GetAssetListEntry(i, 1, &name, nullptr, nullptr, nullptr, &statusText, &path, &code, &info,
                                        nullptr, nullptr) != 0;
         ++i) {
        text.Append(name);
        text.Append(tab);
        text.Append(statusText);
        text.Append(tab);
        if (!path.IsEmpty()) {
            text.Append(path);
        } else {
            text.Append(name);
            if (code != -1) {
                text.Append(PMString(" ["));
                text.Append(info);
                text.Append(PMString("]"));
            }
        }
        text.Append(newLine);
    }
    std::string bytes = encoding == 1 || encoding == 2 ? text.GetUTF8String() : text.GetPlatformString();
    if (encoding == 2)
        bytes.insert(0, "\xEF\xBB\xBF");
    int32 count = int32(bytes.size());
    int16 err = 0;
    return FileWrite(descriptor, bytes.data(), &count, &err, 0);
}

int16 WritePreflightReportFile(const char* path, int32 encoding)
{
    if (!path || !path[0])
        return -1;
    int16 err = 0;
    if (FileExists(path))
        FileDelete(path, &err, 0);
    int16 status = FileCreate(path, kReportCreator, kReportFileType, &err, 0);
    int16 descriptor = -1;
    status = FileOpen(path, 3, &descriptor, &err, status);
    if (status != 0)
        return status;
    status = WritePreflightReport(descriptor, 0, encoding);
    FileClose(descriptor);
    return status;
}
