// The PDF/VT pre-pass (IPDFPrePass.h): the session's pre-pass object, offered
// as the provider of kPDFPrePassService, and the pre-pass command, which
// checks its pages and records them there as one pass.
#include "platform/sdk/Command.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

class PDFPrePassResultImpl : public CPMUnknown<IPDFPrePassResult> {
public:
    explicit PDFPrePassResultImpl(IPMUnknown* boss) : CPMUnknown<IPDFPrePassResult>(boss) {}
    void Prepare() override { fPasses.clear(); }
    void RecordPass(const UIDList& pages) override { fPasses.push_back(pages); }
    int32 GetPassCount() const override { return int32(fPasses.size()); }
    UIDList GetPassPages(int32 n) const override
    {
        return n >= 0 && size_t(n) < fPasses.size() ? fPasses[size_t(n)] : UIDList();
    }

private:
    std::vector<UIDList> fPasses;
};
CREATE_PMINTERFACE(PDFPrePassResultImpl, kPDFPrePassResultImpl);

class PDFPrePassService : public CServiceProvider {
public:
    explicit PDFPrePassService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFPrePassService; }
};
CREATE_PMINTERFACE(PDFPrePassService, kPDFPrePassServiceImpl);

class PDFPrePassDataImpl : public CPMUnknown<IPDFPrePassData> {
public:
    explicit PDFPrePassDataImpl(IPMUnknown* boss) : CPMUnknown<IPDFPrePassData>(boss) {}
    void Set(const PMRect&, int32 flags, const PMString&, const UIDList& pages, IPDFPrePassResult* result) override
    {
        fFlags = flags;
        fPages = pages;
        fResult = result;
    }
    const UIDList& GetPages() const override { return fPages; }
    IPDFPrePassResult* GetResult() const override { return fResult; }
    int32 GetFlags() const override { return fFlags; }

private:
    int32 fFlags = 0;
    UIDList fPages;
    IPDFPrePassResult* fResult = nullptr;
};
CREATE_PMINTERFACE(PDFPrePassDataImpl, kPDFPrePassDataImpl);

class PDFPrePassCmd : public Command {
public:
    explicit PDFPrePassCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IPDFPrePassData> data(this, IID_IPDFPREPASSDATA);
        if (!data || !data->GetResult() || data->GetPages().IsEmpty()) {
            Fail("no pages or no pre-pass object");
            return;
        }
        IDataBase* db = data->GetPages().GetDataBase();
        for (UID page : data->GetPages())
            if (!db || !db->IsValidUID(page) || db->GetClass(page) != kPageBoss) {
                Fail("the page list names an object that is no page");
                return;
            }
        data->GetResult()->RecordPass(data->GetPages());
    }

private:
    static void Fail(const char* why)
    {
        CAlert::WarningAlert(PMString::FromUTF8(std::string("PDF pre-pass: ") + why));
        ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
};
CREATE_PMINTERFACE(PDFPrePassCmd, kPDFPrePassCmdImpl);

}  // namespace

namespace host {

void DefinePrePassClasses()
{
    hostsdk::DefineClass({kPDFPrePassBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kPDFPrePassServiceImpl}, {IID_IPDFPREPASSRESULT, kPDFPrePassResultImpl}}});
    hostsdk::DefineClass({kPDFPrePassCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kPDFPrePassCmdImpl}, {IID_IPDFPREPASSDATA, kPDFPrePassDataImpl}}});
}

}  // namespace host
