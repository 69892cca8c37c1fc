// A script object as a provider sees it: the application, a document or a
// page item. It answers the interfaces of the object it stands for, so
// InterfacePtr<IFoo>(target, IID_IFOO) reaches the page item's IFoo, and
// GetUIDRef gives the object's database and UID.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "ScriptPublishing.h"
#include "UIDRef.h"

class IScript : public IPMUnknown {
public:
    virtual ScriptObjectKind GetObjectKind() const = 0;
    // The document's root or the page item; the null reference for the application.
    virtual UIDRef GetObjectRef() const = 0;
};

namespace hostsdk {
// A script object for the application (null ref with Application), a
// document or a page item; AddRef'd.
IScript* CreateScriptObject(ScriptObjectKind kind, const UIDRef& ref);
}

// The database and UID of an object: of the object a script object stands
// for, or of the boss behind any interface pointer.
UIDRef GetUIDRef(const IPMUnknown* object);
