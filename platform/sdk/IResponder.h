// Document signals and their responders. Around every document operation
// (new, open, save, save as, save a copy, revert, close) the host raises the
// signals of that operation in order: before-x, during-x where there is one,
// after-x. For each signal it makes every service provider whose service IDs
// list that signal (or kDocResponderService, meaning every document signal),
// takes the IResponder of the provider's object and calls Respond with a
// signal manager. The manager answers the signal's service ID; its
// IDocumentSignalData (IID_IDOCUMENTSIGNALDATA) gives the document and file.
// Responders run on the caller's stack and cannot stop the operation.
#pragma once

#include "CPMUnknown.h"
#include "HostIDs.h"
#include "IDFile.h"
#include "UIDRef.h"

class ISignalMgr : public IPMUnknown {
public:
    virtual ServiceID GetServiceID() const = 0;
};

class IDocumentSignalData : public IPMUnknown {
public:
    // The document (its database and root UID); the invalid reference in
    // before-new and before-open, when there is no document yet.
    virtual UIDRef GetDocument() const = 0;
    // The file read or written: the file opened, saved to, saved as or
    // copied to; the document's own file for revert and close.
    virtual const IDFile& GetFile() const = 0;
};

// When spreads have been duplicated (inside the duplicating command, so that
// a responder's commands join it) the host raises
// kDuplicateSpreadSignalResponderService to the providers that list it; the
// signal manager's IDuplicateSpreadSignalData pairs each source spread with
// its copy, entry by entry.
class IDuplicateSpreadSignalData : public IPMUnknown {
public:
    virtual const UIDList& GetSourceSpreads() const = 0;
    virtual const UIDList& GetCopiedSpreads() const = 0;
};

class IResponder : public IPMUnknown {
public:
    virtual void Respond(ISignalMgr* signalMgr) = 0;   // slot 4 of the host's layout
};

class CResponder : public CPMUnknown<IResponder> {
public:
    explicit CResponder(IPMUnknown* boss) : CPMUnknown<IResponder>(boss) {}
    void Respond(ISignalMgr*) override {}
};
