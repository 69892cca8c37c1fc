// A script object as a provider sees it: the application, a document, a
// page item, a range of text, a table or a cell. It answers the interfaces of the object it stands for, so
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
    // The document's root, the page item, the story of a text range, the
    // table or the cell; the null reference for the application.
    virtual UIDRef GetObjectRef() const = 0;
    // A text range: its first character and length (0 and 0 for other kinds).
    virtual int32 GetTextStart() const = 0;
    virtual int32 GetTextLength() const = 0;
};

namespace hostsdk {
// A script object for the application (null ref with Application), a
// document or a page item; AddRef'd.
IScript* CreateScriptObject(ScriptObjectKind kind, const UIDRef& ref);
// A script object for characters [start, start + length) of a story; AddRef'd.
IScript* CreateTextScriptObject(const UIDRef& story, int32 start, int32 length);
}

// The database and UID of an object: of the object a script object stands
// for, or of the boss behind any interface pointer.
UIDRef GetUIDRef(const IPMUnknown* object);
