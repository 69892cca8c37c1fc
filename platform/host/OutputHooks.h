// What the host's outputs share (ExportCommands.cpp, PrintCommands.cpp): the
// plug-ins' hook objects of a service, made once per output, and the draw-
// event handlers registered with a dispatcher for the time of one output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PageRenderer.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFFormXObjectSetupProvider.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace host::output {

// One object of each class that offers `service`, in registration order,
// answering `iid` (classes without it are left out).
std::vector<IPMUnknown*> MakeHooks(ServiceID service, PMIID iid);   // each AddRef'd
template <class T>
std::vector<InterfacePtr<T>> Hooks(ServiceID service, PMIID iid)
{
    std::vector<InterfacePtr<T>> out;
    for (IPMUnknown* p : MakeHooks(service, iid))
        out.emplace_back(static_cast<T*>(p));
    return out;
}

// The draw-event handlers of one output: registered on construction,
// unregistered on destruction. Fill() wires them into render options.
class DrawEvents {
public:
    DrawEvents();
    ~DrawEvents();
    DrawEvents(const DrawEvents&) = delete;
    DrawEvents& operator=(const DrawEvents&) = delete;
    void Fill(render::Options* options);
    void Page(IDataBase* db, UID page, bool done);

private:
    bool Send(int32 event, IDataBase* db, UID uid);
    InterfacePtr<IDrwEvtDispatcher> fDispatcher;
    std::vector<InterfacePtr<IDrwEvtHandler>> fHandlers;
};

// The groups of one page as the first form-XObject provider shaped them
// (IPDFFormXObjectSetupProvider.h): every run of items it closed with an
// XObject number, or as a group already written (3). A run that never
// closes is no group: its items are drawn one by one.
struct FormGroup {
    std::vector<UID> items;
    int32 number = -1;    // the provider's XObject number; -1 with `known`
    bool known = false;   // the same items were written before on this page
};

class PageGroups {
public:
    void Item(UID item, int32 mode, int32 number)
    {
        using M = IPDFFormXObjectSetupProvider;
        switch (mode) {
        case M::kStartGroup:
            Drop();
            fOpen = {item};
            break;
        case M::kJoinGroup:
            fOpen.push_back(item);
            break;
        case M::kJoinAndClose:
            fOpen.push_back(item);
            Close(number, false);
            break;
        case M::kCloseBefore:
            Close(number, false);
            break;
        case M::kCloseAndStart:
            Close(number, false);
            fOpen = {item};
            break;
        case M::kGroupKnown:
            Close(-1, true);
            break;
        default:
            Drop();
            break;
        }
    }
    void End(int32 mode, int32 number)
    {
        if (mode == IPDFFormXObjectSetupProvider::kCloseBefore || mode == IPDFFormXObjectSetupProvider::kGroupKnown)
            Close(number, mode == IPDFFormXObjectSetupProvider::kGroupKnown);
        Drop();
    }
    const std::vector<FormGroup>& Groups() const { return fGroups; }

private:
    void Close(int32 number, bool known)
    {
        if (!fOpen.empty())
            fGroups.push_back(FormGroup{std::move(fOpen), known ? -1 : number, known});
        fOpen.clear();
    }
    void Drop() { fOpen.clear(); }   // its items are drawn one by one
    std::vector<UID> fOpen;
    std::vector<FormGroup> fGroups;
};

// Asks every provider about the page's top-level items in drawing order
// (BeginPage, GetItemMode per item, GetPageMode); the first one's answers
// are the groups. The export and the PDF/VT pre-pass ask alike.
PageGroups AskFormProviders(const std::vector<InterfacePtr<IPDFFormXObjectSetupProvider>>& forms, IDataBase* db,
                            UID page, const render::Options& options);

// The document whose database holds `ref` (its root's IDocument), or null.
IDataBase* DocumentDataBase(const UIDRef& ref);
// Every page of the document in order.
UIDList AllPages(IDataBase* db);

}  // namespace host::output
