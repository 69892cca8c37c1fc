// The PDF/VT pre-pass (IPDFPrePass.h): the session's pre-pass object, offered
// as the provider of kPDFPrePassService, and the pre-pass command, which
// checks its pages, asks the active form-XObject providers about each as an
// export would (drawing nothing) and records the groups and the pages there
// as one pass.
#include <algorithm>
#include <map>

#include "OutputHooks.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

using namespace host;

// Runs a pre-pass over a list of pages and keeps what it finds for later reading. The command
// checks the whole list before it calls a provider, then takes the pages in order: it asks the
// active providers for the page's groups, hands them to the result object and tells the providers
// that the page has ended. The list is recorded as a pass after the last page. The result object
// keeps groups under their numbers and, for each page, the numbers used there, and it hands both
// out by page range. Its contents add up from run to run until Prepare is called, which the
// command does not do itself.
class PDFPrePassResultImpl : public CPMUnknown<IPDFPrePassResult> {
public:
    explicit PDFPrePassResultImpl(IPMUnknown* boss) : CPMUnknown<IPDFPrePassResult>(boss) {}
    void Prepare() override
    {
        fPasses.clear();
        fGroups.clear();
        fPageForms.clear();
    }
    void RecordPass(const UIDList& pages) override { fPasses.push_back(pages); }
    int32 GetPassCount() const override { return int32(fPasses.size()); }
    // An index below zero or past the last pass gives an empty list.
    UIDList GetPassPages(int32 n) const override
    {
        return n >= 0 && size_t(n) < fPasses.size() ? fPasses[size_t(n)] : UIDList();
    }

    std::vector<Entry> GetGroups(int32 firstPage, int32 lastPage) const override
    {
        std::vector<Entry> out;
        // The first element of a stored list is its page, so front() is what the range is tested
        // against, both ends included. A group {3, 120, 121} is returned for pages 1 to 3 but not
        // for 4 to 5. Reading front() needs lists that are not empty; AddGroup and RecordPage both
        // see to that.
        for (const auto& [number, list] : fGroups)
            if (list.front() >= firstPage && list.front() <= lastPage)
                out.push_back({number, list});
        return out;
    }
    std::vector<Entry> GetPageForms(int32 firstPage, int32 lastPage) const override
    {
        std::vector<Entry> out;
        // Pages are the map's keys in rising order, so the walk starts at the first page not below
        // firstPage. With pages 1, 3 and 5 recorded, the range 2 to 4 starts at 3 and stops at 5.
        for (auto it = fPageForms.lower_bound(firstPage); it != fPageForms.end() && it->first <= lastPage; ++it)
            out.push_back({it->first, it->second});
        return out;
    }
    void AddGroup(const Entry& entry) override
    {
        // An empty list has no page in front and is dropped. A number that is already taken keeps
        // its first list, since emplace does not overwrite.
        if (!entry.list.empty())
            fGroups.emplace(entry.key, entry.list);
    }
    void AddPageForms(const Entry& entry) override
    {
        // Here the key is the page and the list holds form numbers, the reverse of AddGroup.
        for (int32 number : entry.list)
            AddForm(entry.key, number);
    }
    void RecordPage(int32 page, const std::vector<std::pair<std::vector<UID>, int32>>& groups) override
    {
        for (const auto& [items, given] : groups) {
            // The page goes in front of the items, so the same items on two pages make two
            // different lists and a lookup cannot match a group of another page.
            std::vector<int32> list{page};
            list.insert(list.end(), items.begin(), items.end());
            int32 number = given;
            // A negative number marks a group the provider reported as known. On page 2 with items
            // 40 and 41 the list is {2, 40, 41}; if that is stored under 7, page 2 gets form 7.
            if (number < 0) {
                // Known: the group of the same items on the page holds its number.
                const auto same = std::find_if(fGroups.begin(), fGroups.end(),
                                               [&](const auto& g) { return g.second == list; });
                // A known group with no equal list on record leaves no trace, neither as a group
                // nor among the page's forms.
                if (same == fGroups.end())
                    continue;
                number = same->first;
            }
            fGroups.emplace(number, list);
            AddForm(page, number);
        }
    }

private:
    void AddForm(int32 page, int32 number)
    {
        // The index operator makes the page's entry on first use. Numbers stay in the order they
        // were first added, each once per page.
        std::vector<int32>& forms = fPageForms[page];
        if (std::find(forms.begin(), forms.end(), number) == forms.end())
            forms.push_back(number);
    }

    std::vector<UIDList> fPasses;
    std::map<int32, std::vector<int32>> fGroups;      // number: page, items
    std::map<int32, std::vector<int32>> fPageForms;   // page: numbers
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
    // The rectangle and the string are not kept. The result object is held as a plain pointer with
    // no reference taken, so the caller must keep it alive until the command has run.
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
        // The whole list is checked before a provider is reset or asked, so one bad entry leaves
        // the result object untouched.
        for (UID page : data->GetPages())
            if (!db || !db->IsValidUID(page) || db->GetClass(page) != kPageBoss) {
                Fail("the page list names an object that is no page");
                return;
            }
        IPDFPrePassResult* result = data->GetResult();
        std::vector<InterfacePtr<IPDFFormXObjectSetupProvider>> forms;
        for (auto& f : output::Hooks<IPDFFormXObjectSetupProvider>(kPDFFormXObjectSetupService,
                                                                    IID_IPDFFORMXOBJECTSETUPPROVIDER))
            if (f->IsActive())
                forms.push_back(std::move(f));
        // The reset comes once, ahead of the first page, and is not repeated between pages.
        for (auto& f : forms)
            f->ResetForExport();
        InterfacePtr<IPageList> pageList(db, db->GetRootUID(), IID_IPAGELIST);
        const render::Options options;
        for (UID page : data->GetPages()) {
            const output::PageGroups groups = output::AskFormProviders(forms, db, page, options);
            std::vector<std::pair<std::vector<UID>, int32>> found;
            // A known group is passed on as -1, which makes RecordPage find its number by its
            // items.
            for (const output::FormGroup& g : groups.Groups())
                found.emplace_back(g.items, g.known ? -1 : g.number);
            // The page index counts from 0 and the record from 1, so index 0 is stored as page 1.
            // Without a page list the page is stored as 0.
            result->RecordPage(pageList ? pageList->GetPageIndex(page) + 1 : 0, found);
            // The page is closed for all the active providers, also for those that gave no group.
            for (auto& f : forms) {
                InterfacePtr<IPMUnknown> pageObject(db, page, IID_IHIERARCHY);
                f->EndPage(pageObject.get());
            }
        }
        result->RecordPass(data->GetPages());
    }

private:
    // DoExecute returns nothing, so the global error code is what tells the caller of the failure.
    static void Fail(const char* why)
    {
        CAlert::WarningAlert(PMString::FromUTF8(std::string("PDF pre-pass: ") + why));
        ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
};
CREATE_PMINTERFACE(PDFPrePassCmd, kPDFPrePassCmdImpl);

}  // namespace

namespace host {

// The provider and the result share one boss, so the result can be queried from the provider. The
// command shares its boss with its data, which is why DoExecute queries itself for it.
void DefinePrePassClasses()
{
    hostsdk::DefineClass({kPDFPrePassBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kPDFPrePassServiceImpl}, {IID_IPDFPREPASSRESULT, kPDFPrePassResultImpl}}});
    hostsdk::DefineClass({kPDFPrePassCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kPDFPrePassCmdImpl}, {IID_IPDFPREPASSDATA, kPDFPrePassDataImpl}}});
}

}  // namespace host
