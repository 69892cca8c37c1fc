// The host's utilities: interfaces of the utilities class (kUtilsBoss), each
// with its kDefaultIID.
//
//   Utils<IFrameContentUtils>()->FitContentToFrame(items);
#pragma once

#include "HostIDs.h"
#include "InterfacePtr.h"
#include "ObjectModel.h"

template <class I>
class Utils {
public:
    Utils() : fP(static_cast<I*>(hostsdk::QueryUtility(PMIID(I::kDefaultIID)))) {}
    I* operator->() const { return fP.get(); }
    I* get() const { return fP.get(); }
    explicit operator bool() const { return fP.get() != nullptr; }

private:
    InterfacePtr<I> fP;
};
