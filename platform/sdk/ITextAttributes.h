// The host's own character attributes, objects of the attribute classes of
// HostIDs.h (kTextAttrPointSizeBoss ...). Build one, set it and hand it to
// the apply command:
//
//   InterfacePtr<ITextAttrRealNumber> size(
//       CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
//   size->SetRealNumber(9);
//   AttributeBossList list;
//   list.ApplyAttribute(size);
//   InterfacePtr<ICommand> cmd(TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, list));
//
// Text without an attribute composes in the defaults: 12 points, auto
// leading, no tracking, 100 % scale, no paragraph space, "DejaVu Sans"
// "Regular".
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class ITextAttrRealNumber : public IPMUnknown {
public:
    virtual PMReal GetRealNumber() const = 0;
    virtual void SetRealNumber(PMReal value) = 0;
};

class ITextAttrString : public IPMUnknown {
public:
    virtual PMString GetString() const = 0;
    virtual void SetString(const PMString& value) = 0;
};

// An int32 as command data (IID_IINTDATA).
class IIntData : public IPMUnknown {
public:
    virtual int32 GetInt() const = 0;
    virtual void Set(int32 value) = 0;
};
