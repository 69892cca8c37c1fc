// What document building asks of the host (IPageCommands.h, ISectionList.h,
// IPageItemListUtils.h): duplicating spreads, deleting pages, numbering
// sections, the preparation command and update service of a document, and
// the lists of a document's page items and the pages they touch.
//
// Sections are kept as objects of their own ({first page, settings}), found
// by class, so that a document without sections saves as it did before
// there were any; what the list answers is computed from the page order,
// so pages that move, come or go renumber on their own. Invariant: the
// sections name distinct pages; one whose page is no document page (the
// delete-page command moves them beforehand) is ignored.
#include <algorithm>
#include <map>
#include <set>

#include "Documents.h"
#include "Database.h"
#include "Selections.h"
#include "ModelSupport.h"
#include "TextComposer.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"

namespace host {
void DefineDocumentPageClasses();
}

namespace {

using host::FieldIO;

// The result is null when the object lacks the interface or the UID names nothing, so test it
// before use.
template <class T>
InterfacePtr<T> Get(IDataBase* db, UID uid, PMIID iid)
{
    return InterfacePtr<T>(db, uid, iid);
}

// This only records the error; it does not stop the caller, which is why it is used as "return
// Fail();".
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, ClassID change, void* by)
{
    // Listeners attach to the root object, so changes to any spread or page are reported there.
    // The database is used without a test, so it must not be null.
    if (InterfacePtr<ISubject> s{db, db->GetRootUID(), IID_ISUBJECT})
        s->Change(change, IID_IHIERARCHY, by);
}

UID NewChild(IDataBase* db, ClassID cls, UID parent)
{
    const UID uid = db->NewUID(cls);
    // A failed creation must not reach AddChild, or the parent would list an invalid child.
    // Callers recognise the failure by the kInvalidUID they get back.
    if (uid != kInvalidUID)
        if (auto h = Get<IHierarchy>(db, parent, IID_IHIERARCHY))
            h->AddChild(uid);
    return uid;
}

// Gives `to` every state of `from` but its place in the hierarchy: what
// plug-ins keep on spreads and pages goes with the copy.
void CopyAllButHierarchy(IDataBase* db, UID from, UID to)
{
    auto* hdb = dynamic_cast<host::Database*>(db);
    if (!hdb)
        return;
    // The target's own state is the base and the source's interfaces are laid over it. The target
    // therefore keeps its place in the tree, so it may be attached to a parent before or after the
    // copy, and it keeps interfaces the source does not have.
    host::ObjectState source = hdb->CaptureState(from);
    host::ObjectState target = hdb->CaptureState(to);
    for (auto& [iid, stored] : source.data)
        if (iid != IID_IHIERARCHY)
            target.data[iid] = stored;
    hdb->RestoreState(to, target);
}

std::vector<UID> DocumentPages(IDataBase* db)
{
    // The result is in page order, which the section code relies on: positions in this vector are
    // the page indexes it counts with. It is a snapshot and does not follow later changes.
    std::vector<UID> out;
    if (auto pages = Get<IPageList>(db, db->GetRootUID(), IID_IPAGELIST))
        for (int32 i = 0; i < pages->GetPageCount(); ++i)
            out.push_back(pages->GetNthPageUID(i));
    return out;
}

// --- Sections ------------------------------------------------------------------------

struct SectionEntry {
    // The section covers this page and those after it, up to the next section's page. Its length
    // is not stored but worked out from the page order.
    UID page = kInvalidUID;
    std::u16string prefix, marker;
    int32 style = kArabicNumbers;
    int32 start = 1;
    // When set, numbering runs on from the section before and start is ignored, except in the
    // first section, which has nothing to continue.
    bool continued = false;
    void Fields(FieldIO& io)
    {
        io.Ref("page", page);
        io.Text("prefix", prefix);
        io.Text("marker", marker);
        io.Int32("style", style);
        io.Int32("start", start);
        io.Bool("continue", continued);
    }
    bool operator==(const SectionEntry&) const = default;
};

class ISectionData : public IPMUnknown {
public:
    // Returns a copy. To change a section, take the copy, alter it and hand it back with Put;
    // altering the copy alone has no effect.
    virtual SectionEntry Get() const = 0;
    virtual void Put(const SectionEntry& e) = 0;   // PreDirty, then store
};

class SectionDataImpl : public host::PersistentImpl<ISectionData, SectionEntry> {
public:
    using PersistentImpl::PersistentImpl;
    SectionEntry Get() const override { return fState; }
    void Put(const SectionEntry& e) override { Set(fState, e); }
};
CREATE_PERSIST_PMINTERFACE(SectionDataImpl, kSectionDataImpl);
host::FieldCodecRegistration gSectionCodec(kSectionDataImpl, host::MakeFieldCodec<SectionEntry>("section"));

// The document's section objects in UID order.
std::vector<UID> SectionObjects(IDataBase* db)
{
    std::vector<UID> out;
    // This goes through all objects of the database, which is costly in a large document; View
    // keeps the outcome so that single queries need not repeat it.
    if (auto* hdb = dynamic_cast<host::Database*>(db))
        for (UID uid : hdb->UIDs())
            if (hdb->GetClass(uid) == kSectionBoss)
                out.push_back(uid);
    return out;
}

SectionSettings SettingsOf(const SectionEntry& e)
{
    SectionSettings s;
    s.prefix = PMString::FromUTF16(e.prefix);
    s.marker = PMString::FromUTF16(e.marker);
    s.style = e.style;
    s.startNumber = e.start;
    s.continueNumbering = e.continued;
    return s;
}

// Queries are answered from the snapshot that View builds. The two host-side methods write to the
// section objects instead and leave the snapshot alone; it is rebuilt at the next query, once the
// database's counters have moved.
class SectionListImpl : public CPMUnknown<ISectionList> {
public:
    explicit SectionListImpl(IPMUnknown* boss) : CPMUnknown<ISectionList>(boss) {}
    int32 GetSectionCount() const override { return int32(View().sections.size()); }
    int32 GetSectionIndexOfPage(UID page) const override
    {
        const View_& v = View();
        auto it = v.pageIndex.find(page);
        if (it == v.pageIndex.end())
            return -1;
        int32 s = 0;
        // The sections are sorted by first page, so the walk stops at the last one starting at or
        // before the page. With starts 0, 3 and 7, page index 5 passes 3, stops before 7 and gives
        // section 1. View makes sure a section starts at 0, so a page of the document has an
        // answer.
        while (s + 1 < int32(v.sections.size()) && v.sections[size_t(s + 1)].first <= it->second)
            ++s;
        return s;
    }
    UID GetSectionStartPage(int32 s) const override
    {
        const View_& v = View();
        return InRange(s) ? v.pages[size_t(v.sections[size_t(s)].first)] : kInvalidUID;
    }
    int32 GetSectionStartPageIndex(int32 s) const override { return InRange(s) ? View().sections[size_t(s)].first : -1; }
    int32 GetSectionPageCount(int32 s) const override
    {
        if (!InRange(s))
            return 0;
        const View_& v = View();
        // A section ends where the next one starts, and the last ends with the document. With
        // starts 0 and 3 in a document of 8 pages, the counts are 3 and 5.
        const int32 end = s + 1 < int32(v.sections.size()) ? v.sections[size_t(s + 1)].first : int32(v.pages.size());
        return end - v.sections[size_t(s)].first;
    }
    SectionSettings GetSectionSettings(int32 s) const override
    {
        return InRange(s) ? SettingsOf(View().sections[size_t(s)].second) : SectionSettings();
    }
    int32 GetPageNumber(UID page) const override
    {
        const int32 s = GetSectionIndexOfPage(page);
        // The section's first number plus the page's distance from its start: if a section starts
        // at index 3 with number 10, the page at index 5 is number 12. A page outside the document
        // gets 0.
        return s < 0 ? 0 : View().firstNumber[size_t(s)] + View().pageIndex.at(page) - GetSectionStartPageIndex(s);
    }
    PMString GetPageName(UID page, bool16 includePrefix) const override
    {
        const int32 s = GetSectionIndexOfPage(page);
        if (s < 0)
            return PMString();
        const SectionEntry& e = View().sections[size_t(s)].second;
        PMString name = includePrefix ? PMString::FromUTF16(e.prefix) : PMString();
        // Only the number is styled; the prefix goes in front as typed. Prefix "A-", number 4 and
        // lower Roman style give "A-iv", or just "iv" without the prefix.
        name.Append(SectionUtils::FormatNumber(GetPageNumber(page), e.style));
        return name;
    }

    // Host side (the section and delete-page commands).
    bool StartSection(UID page, const SectionEntry& entry)
    {
        IDataBase* db = DB();
        // A page that starts a section already has that section's entry replaced. Adding a second
        // object for the same page would break the rule that sections name distinct pages.
        for (UID uid : SectionObjects(db))
            if (auto d = Get<ISectionData>(db, uid, IID_ISECTIONDATA); d && d->Get().page == page) {
                d->Put(entry);
                return true;
            }
        const UID uid = db->NewUID(kSectionBoss);
        auto d = Get<ISectionData>(db, uid, IID_ISECTIONDATA);
        if (!d)
            return false;
        d->Put(entry);
        return true;
    }
    // Before `doomed` go: each section starting on one of them starts on
    // the next page that stays, unless that page starts a section already.
    void MovePastDeletedPages(const std::set<UID>& doomed)
    {
        IDataBase* db = DB();
        // Read while the doomed pages are still in the order, since their position is what tells
        // which page comes next. This must therefore run before the pages are deleted.
        const std::vector<UID> pages = DocumentPages(db);
        std::map<UID, InterfacePtr<ISectionData>> sections;   // by object
        std::set<UID> starts;
        for (UID uid : SectionObjects(db)) {
            sections[uid] = Get<ISectionData>(db, uid, IID_ISECTIONDATA);
            // This first pass notes the start pages of the sections that stay. It has to finish
            // before a section is moved, because objects come in UID order and a later one may
            // already hold the page an earlier one would move to.
            if (sections[uid] && !doomed.count(sections[uid]->Get().page))
                starts.insert(sections[uid]->Get().page);
        }
        for (auto& [uid, d] : sections) {
            if (!d || !doomed.count(d->Get().page))
                continue;
            SectionEntry e = d->Get();
            // With pages A, B, C, D and A and B doomed, a section on A moves to C. If C starts a
            // section already, or no page after it stays, the section is deleted. A page missing
            // from the order ends the search at once, with the same result.
            auto at = std::find(pages.begin(), pages.end(), e.page);
            for (; at != pages.end() && doomed.count(*at); ++at) {}
            if (at == pages.end() || starts.count(*at)) {
                // The pointer is let go before its object is deleted, so the map holds no
                // interface to an object that is gone.
                d.reset();
                db->DeleteUID(uid);
                continue;
            }
            e.page = *at;
            // The page now counts as taken. When two sections would move to the same page, the one
            // with the lower UID gets it and the other is deleted.
            starts.insert(*at);
            d->Put(e);
        }
    }

private:
    struct View_ {
        uint64 changes = 0;
        bool valid = false;
        // pages gives the page at an index and pageIndex the index of a page; the two are filled
        // together and must agree.
        std::vector<UID> pages;
        std::map<UID, int32> pageIndex;
        std::vector<std::pair<int32, SectionEntry>> sections;   // {first page index, entry}
        // Runs parallel to sections: entry s is the number of the first page of section s.
        std::vector<int32> firstNumber;
    };

    bool InRange(int32 s) const { return s >= 0 && s < GetSectionCount(); }

    const View_& View() const
    {
        auto* hdb = dynamic_cast<host::Database*>(DB());
        // The snapshot is reused while the sum of the two counters stands still. As long as
        // neither counter goes down, a step in either one changes the sum and forces a rebuild.
        if (fView.valid && hdb && fView.changes == hdb->ChangeCount() + hdb->PageOrderVersion())
            return fView;
        View_ v;
        v.pages = DocumentPages(DB());
        for (size_t i = 0; i < v.pages.size(); ++i)
            v.pageIndex.emplace(v.pages[i], int32(i));
        for (UID uid : SectionObjects(DB())) {
            auto d = Get<ISectionData>(DB(), uid, IID_ISECTIONDATA);
            const SectionEntry e = d ? d->Get() : SectionEntry();
            if (auto it = v.pageIndex.find(e.page); d && it != v.pageIndex.end())
                v.sections.emplace_back(it->second, e);
        }
        // The objects arrive in UID order, which says nothing of where their pages lie. The
        // lookups and the numbering below both need page order.
        std::sort(v.sections.begin(), v.sections.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Pages in front of the first stored section, or all pages if none is stored, get a
        // default one: Arabic numbers from 1, no prefix. With one stored section at index 2, the
        // list becomes {0, default}, {2, stored}. The default exists only in the snapshot and is
        // not saved.
        if (!v.pages.empty() && (v.sections.empty() || v.sections.front().first != 0)) {
            SectionEntry first;
            first.page = v.pages.front();
            v.sections.insert(v.sections.begin(), {0, first});
        }
        for (size_t s = 0; s < v.sections.size(); ++s) {
            const SectionEntry& e = v.sections[s].second;
            int32 n = e.start;
            // A continued section takes the previous first number plus the previous section's
            // length: 1 at index 0 and a continued section at index 3 give 1 + 3 = 4. This needs
            // the previous result, so the loop must run in page order.
            if (e.continued && s > 0)
                n = v.firstNumber[s - 1] + (v.sections[s].first - v.sections[s - 1].first);
            v.firstNumber.push_back(n);
        }
        // Read after the walk: instances it made read their bytes then.
        v.changes = hdb ? hdb->ChangeCount() + hdb->PageOrderVersion() : 0;
        // Without a host database there are no counters to compare, so the snapshot is not trusted
        // again and each query rebuilds it.
        v.valid = hdb != nullptr;
        // Callers get a reference into the member, which holds only until the next rebuild
        // replaces it. Do not keep it across a change to the database.
        fView = std::move(v);
        return fView;
    }

    IDataBase* DB() const { return hostsdk::GetDataBase(this); }

    // Mutable because the const queries fill it. It is a cache only and is not saved.
    mutable View_ fView;
};
CREATE_PMINTERFACE(SectionListImpl, kSectionListImpl);

class SectionCmdDataImpl : public CPMUnknown<ISectionCmdData> {
public:
    explicit SectionCmdDataImpl(IPMUnknown* boss) : CPMUnknown<ISectionCmdData>(boss) {}
    void Set(const UIDRef& page, const SectionSettings& s) override
    {
        fPage = page;
        fSettings = s;
    }
    UIDRef GetStartPage() const override { return fPage; }
    SectionSettings GetSettings() const override { return fSettings; }

private:
    UIDRef fPage;
    SectionSettings fSettings;
};
CREATE_PMINTERFACE(SectionCmdDataImpl, kSectionCmdDataImpl);

class SectionCmd : public Command {
public:
    explicit SectionCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ISectionCmdData> data(this, IID_ISECTIONCMDDATA);
        const UIDRef page = data ? data->GetStartPage() : UIDRef();
        InterfacePtr<IPageList> pages(page.db, page.db ? page.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
        InterfacePtr<ISectionList> list(pages, IID_ISECTIONLIST);
        const SectionSettings s = data ? data->GetSettings() : SectionSettings();
        // The checks precede the first change. The page must be in the document's page list, and
        // the style test relies on the styles being consecutive values from kArabicNumbers to
        // kLowerLetters; a style added outside that span would be refused.
        if (!pages || !list || pages->GetPageIndex(page.uid) < 0 || s.style < kArabicNumbers || s.style > kLowerLetters)
            return Fail();
        SectionEntry e;
        e.page = page.uid;
        e.prefix = s.prefix.GetUTF16();
        e.marker = s.marker.GetUTF16();
        e.style = s.style;
        e.start = s.startNumber;
        e.continued = s.continueNumbering != 0;
        // The cast relies on kDocBoss binding IID_ISECTIONLIST to SectionListImpl, as set up at
        // the end of the file.
        if (!static_cast<SectionListImpl*>(list.get())->StartSection(page.uid, e))
            return Fail();
        fItemList = UIDList(page);
        fDB = page.db;
    }
    void DoNotify() override { Announce(fDB, kSectionCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Numbering & Section Options"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(SectionCmd, kSectionCmdImpl);

// --- Duplicating a spread, deleting pages --------------------------------------------------

class DuplicateSpreadCmd : public Command {
public:
    explicit DuplicateSpreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.Length() != 1 || !db)
            return Fail();
        const UID source = fItemList.At(0);
        InterfacePtr<ISpreadList> spreads(db, db->GetRootUID(), IID_ISPREADLIST);
        auto from = Get<IHierarchy>(db, source, IID_IHIERARCHY);
        // The source must be in the document's spread list and have at least one layer, since its
        // first layer is where the pages are.
        if (!spreads || spreads->GetSpreadIndex(source) < 0 || !from || from->GetChildCount() < 1)
            return Fail();
        const UID copy = db->NewUID(kSpreadBoss);
        if (copy == kInvalidUID)
            return Fail();
        CopyAllButHierarchy(db, source, copy);
        // Items are only gathered during the walk and are copied in one call afterwards, when the
        // layers they go to all exist.
        std::vector<std::pair<UID, UID>> items;   // {item, the copy's layer}
        for (int32 i = 0; i < from->GetChildCount(); ++i) {
            const UID layer = from->GetChildUID(i);
            const UID layerCopy = NewChild(db, kSpreadLayerBoss, copy);
            if (layerCopy == kInvalidUID)
                return Fail();
            // The new layer already hangs under the copy at this point; leaving out the hierarchy
            // state is what keeps that link.
            CopyAllButHierarchy(db, layer, layerCopy);
            auto children = Get<IHierarchy>(db, layer, IID_IHIERARCHY);
            for (int32 c = 0; children && c < children->GetChildCount(); ++c) {
                const UID child = children->GetChildUID(c);
                // Pages are recreated one by one under the new first layer and take over the state
                // of their originals. Children of the later layers are page items and wait for
                // DuplicateItems.
                if (i == 0) {   // the pages layer: the pages themselves
                    const UID page = NewChild(db, kPageBoss, layerCopy);
                    if (page == kInvalidUID)
                        return Fail();
                    CopyAllButHierarchy(db, child, page);
                } else {
                    items.emplace_back(child, layerCopy);
                }
            }
        }
        for (UID made : host::edit::DuplicateItems(db, items, 0, 0))
            if (made == kInvalidUID)
                return Fail();
        // The spread enters the document's list only once its layers, pages and items are in
        // place. The failure returns above leave before this, so a half-built copy is not listed.
        spreads->InsertSpread(copy);
        // From here on the command's list names the copy, not the source. DoNotify takes its
        // database from this list.
        fItemList = UIDList(UIDRef(db, copy));
        // The copy already carries everything the source's objects hold;
        // responders may add what they keep beside it.
        host::RaiseSpreadsDuplicated(UIDList(UIDRef(db, source)), fItemList);
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kDuplicateSpreadCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Duplicate Spread"); }
};
CREATE_PMINTERFACE(DuplicateSpreadCmd, kDuplicateSpreadCmdImpl);

class DeletePageCmd : public Command {
public:
    explicit DeletePageCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        fDB = db;
        InterfacePtr<IPageList> pages(db, db ? db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
        InterfacePtr<ISpreadList> spreads(pages, IID_ISPREADLIST);
        if (!pages || !spreads || fItemList.IsEmpty())
            return Fail();
        // A set, so a page passed twice counts once. In a document of 3 pages, the list {a, a, b}
        // dooms 2 and is allowed; counting the entries would give 3 and refuse it.
        std::set<UID> doomed;
        for (UID page : fItemList) {
            // One page that is not in the document refuses the whole command, before a section is
            // moved or an object deleted.
            if (pages->GetPageIndex(page) < 0)
                return Fail();
            doomed.insert(page);
        }
        if (int32(doomed.size()) >= pages->GetPageCount())
            return Fail();   // a document keeps a page
        // Sections must move while the doomed pages are still in the page order; once they are
        // gone, the page that follows them can't be found.
        if (InterfacePtr<ISectionList> sections{pages, IID_ISECTIONLIST})
            static_cast<SectionListImpl*>(sections.get())->MovePastDeletedPages(doomed);
        // What each page owns is decided before any page goes.
        std::vector<UID> items, emptied;
        for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
            const UID spreadUID = spreads->GetNthSpreadUID(s);
            auto spread = Get<ISpread>(db, spreadUID, IID_ISPREAD);
            // Counts the pages that stay. A spread of two pages with one doomed ends at 1 and is
            // kept; with both doomed it reaches 0 and is removed as a whole further down.
            int32 left = spread ? spread->GetNumPages() : 0;
            for (int32 p = 0; spread && p < spread->GetNumPages(); ++p) {
                if (!doomed.count(spread->GetNthPageUID(p)))
                    continue;
                --left;
                UIDList on(db);
                spread->GetItemsOnPage(p, &on);
                items.insert(items.end(), on.begin(), on.end());
            }
            if (left == 0)
                emptied.push_back(spreadUID);
        }
        pages.reset();
        for (UID item : items)
            if (db->IsValidUID(item))
                host::model::DeleteItemTree(db, item);
        for (UID page : doomed)
            host::model::DeleteItemTree(db, page);
        for (UID spread : emptied) {
            // The spread leaves the list before its objects are deleted, so the list does not name
            // a spread that no longer exists.
            spreads->RemoveSpread(spread);
            host::model::DeleteItemTree(db, spread);
        }
        // The listed pages are deleted, so their UIDs must not stay in the list. DoNotify uses
        // fDB, stored at the start.
        fItemList = UIDList(db);
    }
    void DoNotify() override { Announce(fDB, kDeletePageCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Delete Pages"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(DeletePageCmd, kDeletePageCmdImpl);

// --- Preparation and update ---------------------------------------------------------------

ErrorCode ComposeAll(IDataBase* db)
{
    // Recomposition is a service of the document's root object. A null database or a root without
    // the service gives kFailure, which both callers pass on: the command as an error, the update
    // service as its result.
    InterfacePtr<IDocumentRecompose> recompose(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENTRECOMPOSE);
    return recompose ? recompose->Recompose() : kFailure;
}

class PrepareDocumentCmdDataImpl : public CPMUnknown<IPrepareDocumentCmdData> {
public:
    explicit PrepareDocumentCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IPrepareDocumentCmdData>(boss) {}
    void Set(const UIDRef& document, int32 flags, bool16 compose) override
    {
        fDocument = document;
        fFlags = flags;
        fCompose = compose;
    }
    UIDRef GetDocument() const override { return fDocument; }
    int32 GetFlags() const override { return fFlags; }
    bool16 GetCompose() const override { return fCompose; }

private:
    UIDRef fDocument;
    int32 fFlags = 0;
    bool16 fCompose = 0;
};
CREATE_PMINTERFACE(PrepareDocumentCmdDataImpl, kPrepareDocumentCmdDataImpl);

class PrepareDocumentCmd : public Command {
public:
    explicit PrepareDocumentCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IPrepareDocumentCmdData> data(this, IID_IPREPAREDOCUMENTCMDDATA);
        const UIDRef document = data ? data->GetDocument() : UIDRef();
        IDataBase* db = document.GetDataBase();
        // The reference must name the root object, not just something in the document. Composition
        // runs only if asked for; without it the command succeeds once the document has been
        // checked.
        if (!db || document.GetUID() != db->GetRootUID() || (data->GetCompose() && ComposeAll(db) != kSuccess))
            return Fail();
    }
    PMString* CreateName() override { return new PMString("Prepare Document"); }
};
CREATE_PMINTERFACE(PrepareDocumentCmd, kPrepareDocumentCmdImpl);

class DocumentUpdateImpl : public CPMUnknown<IDocumentUpdate> {
public:
    explicit DocumentUpdateImpl(IPMUnknown* boss) : CPMUnknown<IDocumentUpdate>(boss) {}
    ErrorCode UpdateDocument() override { return ComposeAll(hostsdk::GetDataBase(this)); }
};
CREATE_PMINTERFACE(DocumentUpdateImpl, kDocumentUpdateImpl);

// --- Page items and their pages ------------------------------------------------------------

// The items below `parent` in z order, with group members and the items
// anchored in text frames' stories.
void CollectItems(IDataBase* db, UID parent, std::vector<UID>& out)
{
    auto h = Get<IHierarchy>(db, parent, IID_IHIERARCHY);
    for (int32 i = 0; h && i < h->GetChildCount(); ++i) {
        const UID child = h->GetChildUID(i);
        // An item is listed before what it contains, so a group comes ahead of its members.
        out.push_back(child);
        if (db->GetClass(child) == kGroupItemBoss)
            CollectItems(db, child, out);
        auto frame = Get<IHierarchy>(db, child, IID_IHIERARCHY);
        // Text hangs below a frame as column objects. A child that is no column gives a null
        // column, then a null story, and is skipped by the test below.
        for (int32 c = 0; frame && c < frame->GetChildCount(); ++c) {
            auto column = Get<ITextFrameColumn>(db, frame->GetChildUID(c), IID_ITEXTFRAMECOLUMN);
            auto story = Get<ITextModel>(db, column ? column->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
            // A story's anchored items are listed once, with its first frame.
            auto frames = Get<IFrameList>(db, column ? column->GetStoryUID() : kInvalidUID, IID_IFRAMELIST);
            // If a story runs through columns c1 and c2, its anchored items are listed when the
            // walk meets c1 and passed over at c2. Without this test they would appear once per
            // column.
            if (!story || !frames || frames->GetNthFrameUID(0) != frame->GetChildUID(c))
                continue;
            for (int32 k = 0; k < story->GetOwnedItemCount(); ++k)
                if (auto holder = Get<IOwnedItemHolder>(db, story->GetNthOwnedItem(k).holder, IID_IOWNEDITEMHOLDER))
                    if (holder->GetItemUID() != kInvalidUID) {
                        out.push_back(holder->GetItemUID());
                        CollectItems(db, holder->GetItemUID(), out);
                    }
        }
    }
}

class PageItemListUtilsImpl : public CPMUnknown<IPageItemListUtils> {
public:
    explicit PageItemListUtilsImpl(IPMUnknown* boss) : CPMUnknown<IPageItemListUtils>(boss) {}
    void GetDocumentItems(const UIDRef& document, UIDList* items) const override
    {
        if (!items || !document.db)
            return;
        // A list bound to another database is replaced, which drops its entries, since UIDs mean
        // something only within their own database. A list already bound to this one keeps its
        // entries and the items are added behind them.
        if (items->GetDataBase() != document.db)
            *items = UIDList(document.db);
        for (UID uid : List(document.db))
            items->Append(uid);
    }
    bool16 IsInDocumentItems(IDataBase* db, UID item) const override
    {
        // Builds the whole list for one answer, so to test many items it is cheaper to fetch the
        // list once with GetDocumentItems. A null database gives an empty list and the answer no.
        const std::vector<UID> all = List(db);
        return db && std::find(all.begin(), all.end(), item) != all.end();
    }

private:
    static std::vector<UID> List(IDataBase* db)
    {
        std::vector<UID> out;
        InterfacePtr<ISpreadList> spreads(db, db ? db->GetRootUID() : kInvalidUID, IID_ISPREADLIST);
        for (int32 s = 0; spreads && s < spreads->GetSpreadCount(); ++s) {
            auto spread = Get<IHierarchy>(db, spreads->GetNthSpreadUID(s), IID_IHIERARCHY);
            // Starts at 1 because layer 0 holds the pages themselves, which are not page items.
            for (int32 l = 1; spread && l < spread->GetChildCount(); ++l)
                CollectItems(db, spread->GetChildUID(l), out);
        }
        return out;
    }
};
CREATE_PMINTERFACE(PageItemListUtilsImpl, kPageItemListUtilsImpl);

// The item right below a spread layer that holds `item`; kInvalidUID when
// the item hangs from no spread (anchored in text).
UID TopLevel(IDataBase* db, UID item)
{
    // The limit ends the climb even if the parent links form a loop. For an item in a group on a
    // layer, the first step moves up to the group, whose parent is the layer, so the group is
    // returned; an item directly on a layer is returned itself.
    for (int guard = 0; guard < 1000 && item != kInvalidUID; ++guard) {
        auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
        if (!h)
            return kInvalidUID;
        const UID parent = h->GetParentUID();
        if (parent != kInvalidUID && db->GetClass(parent) == kSpreadLayerBoss)
            return item;
        item = parent;
    }
    return kInvalidUID;
}

UID SpreadOf(IDataBase* db, UID item)
{
    auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
    return h ? h->GetSpreadUID() : kInvalidUID;
}

class OwnerPageUtilsImpl : public CPMUnknown<IOwnerPageUtils> {
public:
    explicit OwnerPageUtilsImpl(IPMUnknown* boss) : CPMUnknown<IOwnerPageUtils>(boss) {}
    UID GetOwnerPageUID(const UIDRef& item) const override
    {
        if (!item.db || !item.db->IsValidUID(item.uid))
            return kInvalidUID;
        // The page is chosen by the bounds of the outermost item, so a member of a group belongs
        // to the page of its group even if it lies over another. Items anchored in text have no
        // such outermost item and get kInvalidUID.
        const UID top = TopLevel(item.db, item.uid);
        auto spread = Get<ISpread>(item.db, SpreadOf(item.db, top), IID_ISPREAD);
        auto g = Get<IGeometry>(item.db, top, IID_IGEOMETRY);
        return spread && g ? spread->GetOwnerPageUID(g->GetBounds()) : kInvalidUID;
    }
    bool16 IsMasterPage(const UIDRef& page) const override
    {
        // A page is told to be a master's by the class of the spread it hangs from; its own class
        // is the same in both cases.
        return page.db && page.db->GetClass(page.uid) == kPageBoss &&
               page.db->GetClass(SpreadOf(page.db, page.uid)) == kMasterPagesBoss;
    }
    void InvalidateViews(const IDocument* document) const override
    {
        if (IDataBase* db = document ? hostsdk::GetDataBase(document) : nullptr)
            host::selection::NoteViewsInvalidated(db);
    }
};
CREATE_PMINTERFACE(OwnerPageUtilsImpl, kOwnerPageUtilsImpl);

class TouchedPageUtilsImpl : public CPMUnknown<ITouchedPageUtils> {
public:
    explicit TouchedPageUtilsImpl(IPMUnknown* boss) : CPMUnknown<ITouchedPageUtils>(boss) {}
    void GetTouchedPages(const UIDRef& item, UIDList* out) const override
    {
        if (!out || !item.db)
            return;
        if (out->GetDataBase() != item.db)
            *out = UIDList(item.db);
        std::vector<UID> pages;
        Touched(item.db, item.uid, pages, 0);
        // Touched may report a page more than once, for instance when a story's frames share one,
        // so duplicates are dropped here, also against what the list held before.
        for (UID p : pages)
            if (!out->Contains(p))
                out->Append(p);
    }
    ICommand* QueryOverrideMasterItemsCmd(const UIDList& pages, UID master, int32 option) const override
    {
        Utils<IMasterSpreadUtils> masters;
        return masters ? masters->QueryOverrideMasterItemsCmd(pages, master, option) : nullptr;
    }

private:
    static void Touched(IDataBase* db, UID item, std::vector<UID>& pages, int depth)
    {
        // The depth grows by one for each text the item is anchored in, and the limit ends the
        // recursion should such anchoring run in a circle.
        if (depth > 32 || !db->IsValidUID(item))
            return;
        const UID top = TopLevel(db, item);
        if (top != kInvalidUID) {
            auto spread = Get<ISpread>(db, SpreadOf(db, top), IID_ISPREAD);
            auto g = Get<IGeometry>(db, top, IID_IGEOMETRY);
            // The outermost item is compared with each page of its spread, so an item lying across
            // two facing pages reports both.
            for (int32 p = 0; spread && g && p < spread->GetNumPages(); ++p)
                if (auto pg = Get<IGeometry>(db, spread->GetNthPageUID(p), IID_IGEOMETRY))
                    if (host::model::LiesOn(g->GetBounds(), pg->GetBounds()))
                        pages.push_back(spread->GetNthPageUID(p));
            return;
        }
        // Anchored in text: climb to the holder, then to the frames of the story.
        UID holderUID = item;
        InterfacePtr<IOwnedItemHolder> holder;
        // The anchored object itself may sit inside a group, so the climb goes on through the
        // parents until one of them is a holder. If the top is reached without one, the item is in
        // no text and touches no page.
        for (int guard = 0; guard < 1000 && holderUID != kInvalidUID && !holder; ++guard) {
            holder = Get<IOwnedItemHolder>(db, holderUID, IID_IOWNEDITEMHOLDER);
            if (!holder) {
                auto h = Get<IHierarchy>(db, holderUID, IID_IHIERARCHY);
                holderUID = h ? h->GetParentUID() : kInvalidUID;
            }
        }
        if (!holder)
            return;
        auto frames = Get<IFrameList>(db, holder->GetStoryUID(), IID_IFRAMELIST);
        if (!frames)
            return;
        std::vector<UID> columns;
        // The column showing the anchor's position decides. If none contains it, as when the text
        // doesn't fit its frames, all columns of the story are taken instead.
        if (InterfacePtr<ITextFrameColumn> at{frames->QueryFrameContaining(holder->GetTextIndex(), nullptr)})
            columns.push_back(hostsdk::GetUID(at.get()));
        else
            for (int32 f = 0; f < frames->GetFrameCount(); ++f)
                columns.push_back(frames->GetNthFrameUID(f));
        for (UID column : columns)
            Touched(db, column, pages, depth + 1);
    }
};
CREATE_PMINTERFACE(TouchedPageUtilsImpl, kTouchedPageUtilsImpl);

}  // namespace

PMString SectionUtils::FormatNumber(int32 n, int32 style)
{
    std::string out;
    if (n >= 1 && (style == kUpperLetters || style == kLowerLetters)) {
        // There is no zero among the letters, hence the v - 1 in both places. For 28, 27 % 26 = 1
        // gives B, then v = 27 / 26 = 1 puts A in front: "AB". For 26, 25 % 26 gives Z and v
        // becomes 0: "Z".
        for (int32 v = n; v > 0; v = (v - 1) / 26)
            out.insert(out.begin(), char((style == kUpperLetters ? 'A' : 'a') + (v - 1) % 26));
    } else if (n >= 1 && n <= 3999 && (style == kUpperRoman || style == kLowerRoman)) {
        // Values must fall from top to bottom, with pairs such as CM and IV in their places,
        // because the loop below takes the largest that fits as often as it fits. 1994 comes out
        // as M, CM, XC, IV.
        static const std::pair<int32, const char*> digits[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                               {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                               {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                               {1, "I"}};
        for (int32 v = n; const auto& [value, text] : digits)
            for (; v >= value; v -= value)
                out += text;
        if (style == kLowerRoman)
            for (char& c : out)
                c = char(c - 'A' + 'a');
    } else {
        // Besides Arabic style this catches numbers the others can't express: 0 or less in any
        // style, and above 3999 in Roman. So 4000 in Roman style is written "4000".
        out = std::to_string(n);
    }
    return PMString(out.c_str());
}

namespace host {
void DefineDocumentPageClasses()
{
    using hostsdk::DefineClass;
    // The section list sits on the document's root object, beside the page list, so the commands
    // can reach one from the other.
    DefineClass({kDocBoss,
                 kInvalidClass,
                 {{IID_ISECTIONLIST, kSectionListImpl}, {IID_IDOCUMENTUPDATE, kDocumentUpdateImpl}},
                 true});
    // A section has only its data interface and no place in the hierarchy, so it can't be reached
    // from a parent and is found by its class.
    DefineClass({kSectionBoss, kInvalidClass, {{IID_ISECTIONDATA, kSectionDataImpl}}});
    DefineClass({kSectionCmdBoss, kInvalidClass, {{IID_ICOMMAND, kSectionCmdImpl}, {IID_ISECTIONCMDDATA, kSectionCmdDataImpl}}});
    DefineClass({kDuplicateSpreadCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDuplicateSpreadCmdImpl}}});
    DefineClass({kDeletePageCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeletePageCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kPrepareDocumentCmdBoss,
                 kInvalidClass,
                 {{IID_ICOMMAND, kPrepareDocumentCmdImpl}, {IID_IPREPAREDOCUMENTCMDDATA, kPrepareDocumentCmdDataImpl}}});
    DefineClass({kUtilsBoss,
                 kInvalidClass,
                 {{IID_IPAGEITEMLISTUTILS, kPageItemListUtilsImpl},
                  {IID_IOWNERPAGEUTILS, kOwnerPageUtilsImpl},
                  {IID_ITOUCHEDPAGEUTILS, kTouchedPageUtilsImpl}},
                 true});
}
}  // namespace host
