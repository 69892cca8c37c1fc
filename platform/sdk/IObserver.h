// Observers: told by the subjects they are attached to. CObserver is the base
// of plug-ins' observers: it is constructed with the interface ID under which
// its object attaches (its own interface ID), and leaves every subject when
// it goes away. AutoAttach and AutoDetach of the base do nothing; plug-ins
// override them to attach to the subjects they watch.
#pragma once

#include "CPMUnknown.h"
#include "HostIDs.h"

class ISubject;

class IObserver : public IPMUnknown {
public:
    virtual void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) = 0;   // slot 3
    virtual void AutoAttach() = 0;                                                                     // slot 4
    virtual void AutoDetach() = 0;                                                                     // slot 5
    virtual void SetAttachIID(PMIID iid) = 0;
    virtual PMIID GetAttachIID() const = 0;
    virtual void Enable(bool16 enabled) = 0;   // a disabled observer is not told
    virtual bool16 IsEnabled() const = 0;
};

class CObserver : public CPMUnknown<IObserver> {
public:
    explicit CObserver(IPMUnknown* boss, PMIID attachIID = IID_IOBSERVER)
        : CPMUnknown<IObserver>(boss), fAttachIID(attachIID) {}
    ~CObserver() override;
    void Update(ClassID, ISubject*, PMIID, void*) override {}
    void AutoAttach() override {}
    void AutoDetach() override {}
    void SetAttachIID(PMIID iid) override { fAttachIID = iid; }
    PMIID GetAttachIID() const override { return fAttachIID; }
    void Enable(bool16 enabled) override { fEnabled = enabled != 0; }
    bool16 IsEnabled() const override { return fEnabled; }

private:
    PMIID fAttachIID;
    bool fEnabled = true;
};
