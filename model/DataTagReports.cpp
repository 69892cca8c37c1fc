// What the host's text and table machinery asks of the data-tag attributes
// (VXCVDataTagReport, KRLDataTagTableReport): fixed answers, and the text
// adornment that marks tagged text in the attribute's mode.
#include "model/SlugTagsIDs.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IAttrReport.h"

namespace {

class VXCVDataTagReport : public CPMUnknown<IAttrReport> {
public:
    explicit VXCVDataTagReport(IPMUnknown* boss) : CPMUnknown<IAttrReport>(boss) {}
    bool16 IsParagraphAttribute() const override { return 0; }
    bool16 IsCharacterAttribute() const override { return 1; }
    bool16 AffectsDrawing() const override { return 1; }
    bool16 AffectsComposition() const override { return 0; }
    bool16 IsStyleAttribute() const override { return 0; }
    void AddTextAdornments(ITextModel*, IPMUnknown* adornments) override
    {
        InterfacePtr<IVXCVDataTagTextAttr> tag(this, IID_IVXCVDATATAGTEXTATTR);
        if (!tag || tag->GetOwnerName().IsEmpty())
            return;
        const ClassID cls = hostsdk::GetClass(this);
        InterfacePtr<ITextAdornmentList> list(adornments, IID_ITEXTADORNMENTLIST);
        if (cls == kVXDataTagTextAttrBoss || cls == kVXCVDataTagTextAttrBoss) {
            if (list)
                list->AddAdornment(cls == kVXDataTagTextAttrBoss ? kVXDataTagTextAdornmentBoss
                                                                 : kVXCVDataTagTextAdornmentBoss,
                                   cls, 0);
            return;
        }
        CAlert::ErrorAlert(PMString("VXDataTagReport classID does not match Tarifex or Corvane!"));
    }
    void RemoveTextAdornments(IPMUnknown*) override {}
    bool16 IsCopiedWithText() const override { return 1; }
    bool16 IsShownInOverrides() const override { return 0; }
};
CREATE_PMINTERFACE(VXCVDataTagReport, kVXCVDataTagReportImpl);

class KRLDataTagTableReport : public CPMUnknown<ITableAttrReport> {
public:
    explicit KRLDataTagTableReport(IPMUnknown* boss) : CPMUnknown<ITableAttrReport>(boss) {}
    void Describe() override {}
    int32 GetScope() const override { return 3; }
    bool16 AffectsLayout() const override { return 0; }
};
CREATE_PMINTERFACE(KRLDataTagTableReport, kKRLDataTagTableReportImpl);

}  // namespace
