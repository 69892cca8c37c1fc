// The text-tag and table-tag script properties: 'CVvl' (Corvane) and 'VXvl'
// (Tarifex) on text, 'KRta' on tables and cells. The value is a list of two
// texts, the tag ID in decimal and the blob in hexadecimal; a put builds a
// new data tag with the suite's standard texts, a get reads the one there.
// Text changes are gathered by a TextAttrScriptUtility during the access and
// applied in PostAccessProperty as one command.
#include <memory>

#include "common/HexText.h"
#include "model/DataTagAttrs.h"
#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/TextAttrScriptUtility.h"

namespace {

// A property's value that is not a non-empty list.
constexpr ErrorCode kScriptNeedsListError = 0x770D;

// The two texts of a put: tag ID and blob. Answers 0 with both, else the
// failure (the request then carries a message for the script).
ErrorCode ReadTwoTexts(ScriptID id, IScriptRequestData* data, PMString* tagId, PMString* blob)
{
    ScriptData value;
    ScriptListData list;
    std::vector<PMString> texts;
    ErrorCode rc = data->ExtractRequestData(id, value);
    if (rc == kScriptParameterMissingError)
        rc = kFailure;
    else if (rc == kSuccess && (value.GetList(list) != kSuccess || list.empty()))
        rc = kScriptNeedsListError;
    for (size_t i = 0; rc == kSuccess && i < list.size(); ++i) {
        PMString t;
        rc = list[i].GetPMString(t);
        texts.push_back(t);
    }
    if (rc != kSuccess) {
        data->SetErrorString(PMString("the data tag needs a list of two texts: the tag ID and the blob in hexadecimal"));
        return rc;
    }
    if (texts.size() != 2)
        return kFailure;
    *tagId = texts[0];
    *blob = texts[1];
    return kSuccess;
}

void ReturnTag(IScriptRequestData* data, IScript* target, ScriptID id, const IVXCVDataTagAttr& tag)
{
    ScriptListData list(2);
    PMString number;
    number.AsNumber(int32(*tag.GetTagId()));
    number.SetTranslatable(0);
    list[0].SetPMString(number);
    list[1].SetPMString(slugtags::HexTextOf(tag.GetBlobPtr(), tag.GetBlobSize()));
    ScriptData value;
    value.SetList(list);
    data->AppendReturnData(target, id, value);
}

// Sets a template's tag ID and blob from a put's two texts; false when the
// blob text is not hexadecimal.
bool TakeTexts(IVXCVDataTagAttr& tag, const PMString& idText, const PMString& blobText)
{
    const uint32 id = uint32(idText.GetAsNumber());
    Ptr block = nullptr;
    if (HexTextToPtr(blobText, &block) != 0)
        return false;
    tag.SetTagId(&id);
    tag.SetBlob(block);
    return true;
}

// A put's two texts read into the template: kSuccess, the failure of the
// read, or kFailure when the blob text is not hexadecimal.
ErrorCode PutTexts(ScriptID id, IScriptRequestData* data, IVXCVDataTagAttr& tag)
{
    PMString idText, blobText;
    const ErrorCode rc = ReadTwoTexts(id, data, &idText, &blobText);
    if (rc != kSuccess)
        return rc;
    return TakeTexts(tag, idText, blobText) ? kSuccess : kFailure;
}

// A template starts with the tag ID and a copy of the blob of the tag
// already there, when there is one.
void StartFrom(IVXCVDataTagAttr& tag, const IVXCVDataTagAttr* there)
{
    if (there) {
        tag.SetTagId(there->GetTagId());
        tag.SetBlob(there->CopyBlob());
    }
}

template <uint32 kProperty, int16 kMode>
class TextTagScriptProvider : public CScriptProvider {
public:
    explicit TextTagScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ~TextTagScriptProvider() override = default;

    ErrorCode HandleMethod(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return CScriptProvider::HandleMethod(id, data, target);
    }

    ErrorCode PreAccessProperty(ScriptID, IScriptRequestData* data, IScript* target) override
    {
        fUtility = std::make_unique<TextAttrScriptUtility>(target, data ? data->GetRequestContext() : RequestContext());
        return kSuccess;
    }

    ErrorCode PostAccessProperty(ScriptID, IScriptRequestData* data, IScript*) override
    {
        const ErrorCode rc = data && data->IsPropertyPut() && fUtility ? fUtility->ApplyScriptCmd() : kSuccess;
        fUtility.reset();
        return rc;
    }

    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        if (id != ScriptID(kProperty))
            return CScriptProvider::AccessProperty(id, data, target);
        if (!target || !data || !fUtility)
            return kFailure;
        const ClassID cls = DataTagTextAttrClass(kMode);
        PMString texts[4];
        slugtags::InitDataTagInfo(texts, kMode);
        InterfacePtr<IVXCVDataTagTextAttr> tmpl(
            slugtags::CreateDataTagTextAttr(texts[0], texts[1], texts[2], texts[3], nullptr, kMode));
        if (!tmpl)
            return kFailure;
        IPMUnknown* found = nullptr;
        const ErrorCode report = fUtility->GetAttributeReport(cls, &found, IID_IVXCVDATATAGTEXTATTR);
        InterfacePtr<IVXCVDataTagTextAttr> there(static_cast<IVXCVDataTagTextAttr*>(found));
        StartFrom(*tmpl, there.get());

        if (data->IsPropertyPut()) {
            ScriptData value;
            const ErrorCode err = data->ExtractRequestData(id, value);
            if (err != kSuccess)
                return err;
            if (value.IsNothing())
                return fUtility->RemoveAttribute(cls);
            const ErrorCode rc = PutTexts(id, data, *tmpl);
            if (rc != kSuccess)
                return rc;
            if (tmpl->GetBlobSize() == 0)
                return kSuccess;
            const PMString none;
            InterfacePtr<IVXCVDataTagTextAttr> attr(
                slugtags::CreateDataTagTextAttr(none, none, none, none, nullptr, kMode));
            if (!attr || !slugtags::CopyDataTag(*tmpl, *attr))
                return kFailure;
            return fUtility->AddAttribute(attr);
        }
        if (data->IsPropertyGet()) {
            if (report == kAttributeValuesMixed) {
                ScriptData value;
                value.SetEnumeration(FourCC("nada"));
                return data->AppendReturnData(target, id, value);
            }
            if (tmpl->GetBlobSize() > 0)
                ReturnTag(data, target, id, *tmpl);
            return kSuccess;
        }
        return kFailure;
    }

private:
    std::unique_ptr<TextAttrScriptUtility> fUtility;
};

class KRLTableTagScriptProvider : public CScriptProvider {
public:
    explicit KRLTableTagScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ~KRLTableTagScriptProvider() override = default;

    ErrorCode HandleMethod(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return CScriptProvider::HandleMethod(id, data, target);
    }

    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        if (id != kKRLTableTagProperty)
            return CScriptProvider::AccessProperty(id, data, target);
        InterfacePtr<ITableAttributes> table(target, IID_ITABLEATTRIBUTES);
        if (!target || !data || !table)
            return kFailure;
        PMString texts[4];
        slugtags::InitDataTagInfo(texts, kModelModeCorvane);
        InterfacePtr<IKRLDataTagTableAttr> tmpl(
            slugtags::CreateTableTagAttr(texts[0], texts[1], texts[2], texts[3], nullptr));
        if (!tmpl)
            return kFailure;
        InterfacePtr<IKRLDataTagTableAttr> there(static_cast<IKRLDataTagTableAttr*>(
            table->QueryAttribute(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR)));
        StartFrom(*tmpl, there.get());

        if (data->IsPropertyPut()) {
            ScriptData value;
            const ErrorCode err = data->ExtractRequestData(id, value);
            if (err != kSuccess)
                return err;
            // Removing a table tag by script is not offered: nothing changes.
            if (value.IsNothing())
                return kSuccess;
            const ErrorCode rc = PutTexts(id, data, *tmpl);
            if (rc != kSuccess)
                return rc;
            if (tmpl->GetBlobSize() == 0)
                return kSuccess;
            const PMString none;
            InterfacePtr<IKRLDataTagTableAttr> attr(slugtags::CreateTableTagAttr(none, none, none, none, nullptr));
            if (!attr || !slugtags::CopyDataTag(*tmpl, *attr))
                return kFailure;
            AttributeBossList list;
            list.ApplyAttribute(attr);
            return table->ApplyOverrides(list);
        }
        if (data->IsPropertyGet()) {
            if (tmpl->GetBlobSize() > 0)
                ReturnTag(data, target, id, *tmpl);
            return kSuccess;
        }
        return kFailure;
    }
};

using VXCVTextTagScriptProvider = TextTagScriptProvider<FourCC("CVvl"), kModelModeCorvane>;
using VXTextTagScriptProvider = TextTagScriptProvider<FourCC("VXvl"), kModelModeTarifex>;
CREATE_PMINTERFACE(VXCVTextTagScriptProvider, kVXCVTextTagScriptProviderImpl);
CREATE_PMINTERFACE(VXTextTagScriptProvider, kVXTextTagScriptProviderImpl);
CREATE_PMINTERFACE(KRLTableTagScriptProvider, kKRLTableTagScriptProviderImpl);

}  // namespace
