// What the host's outputs share (ExportCommands.cpp, PrintCommands.cpp): the
// plug-ins' hook objects of a service, made once per output, and the draw-
// event handlers registered with a dispatcher for the time of one output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PageRenderer.h"
#include "platform/sdk/IK2ServiceProvider.h"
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

// The document whose database holds `ref` (its root's IDocument), or null.
IDataBase* DocumentDataBase(const UIDRef& ref);
// Every page of the document in order.
UIDList AllPages(IDataBase* db);

}  // namespace host::output
