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
// "Regular", black, left aligned, no underline, strikethrough, shift,
// kerning, capitals or position. The colour attribute names a swatch of the
// story's document (ISwatchList), the font family attribute a font family of
// it (IDocFontMgr::GetFontFamilyUID); an attribute naming none is ignored.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

// The value in the attribute's own unit (tracking: em, though the host
// keeps thousandths; horizontal scale: 1.0 = 100 %; the rest points).
class ITextAttrRealNumber : public IPMUnknown {
public:
    virtual PMReal GetRealNumber() const = 0;
    virtual void SetRealNumber(PMReal value) = 0;
    // The values the composer takes as they are, when the attribute has such
    // a range (leading: from 0; -1 is automatic and lies outside it).
    virtual bool16 GetValidRange(PMReal* minimum, PMReal* maximum) const = 0;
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

// A reference to an object of the story's document: the colour attribute's
// swatch, the font family attribute's family.
class ITextAttrUID : public IPMUnknown {
public:
    virtual UID GetUIDData() const = 0;
    virtual void SetUIDData(UID value) = 0;
};

// Underline and strikethrough.
class ITextAttrBoolean : public IPMUnknown {
public:
    virtual bool16 GetBoolean() const = 0;
    virtual void SetBoolean(bool16 value) = 0;
};

// The enumerated attributes: alignment (IID_ITEXTATTRALIGN), position
// (IID_ITEXTATTRPOSITIONMODE) and capitals (IID_ITEXTATTRCAPITALMODE).
class ITextAttrInt : public IPMUnknown {
public:
    virtual int32 GetInt() const = 0;
    virtual void SetInt(int32 value) = 0;
};

namespace TextAttrValues {
// Alignment of a paragraph. The justified ones spread every line but the
// last, which is set as named (full: spread too).
enum Alignment : int32 {
    kLeft = 0, kCenter = 1, kRight = 2, kJustifyFull = 3, kJustifyLeft = 4, kJustifyCenter = 5,
    kJustifyRight = 6, kAuto = 7, kToSpine = 8, kAwayFromSpine = 9   // the last three compose as left
};
enum Position : int32 { kNormal = 0, kSuperscript = 1, kSubscript = 2 };
enum Capitals : int32 { kNoCaps = 0, kSmallCaps = 1, kAllCaps = 2 };
}  // namespace TextAttrValues
