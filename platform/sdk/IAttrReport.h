// What the host's text and table machinery asks of an attribute object
// (IID_IATTRREPORT on text attribute classes, IID_ITABLEATTRREPORT on table
// attribute classes), and the list into which attribute reports put the text
// adornments that mark their text.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ITextModel;

class IAttrReport : public IPMUnknown {
public:
    virtual bool16 IsParagraphAttribute() const = 0;
    virtual bool16 IsCharacterAttribute() const = 0;
    virtual bool16 AffectsDrawing() const = 0;
    virtual bool16 AffectsComposition() const = 0;
    virtual bool16 IsStyleAttribute() const = 0;
    // Adds the attribute's text adornments to `adornments` (an object with
    // IID_ITEXTADORNMENTLIST) for the text of `story` (may be null).
    virtual void AddTextAdornments(ITextModel* story, IPMUnknown* adornments) = 0;
    virtual void RemoveTextAdornments(IPMUnknown* adornments) = 0;
    // Whether the attribute goes with text that is copied.
    virtual bool16 IsCopiedWithText() const = 0;
    virtual bool16 IsShownInOverrides() const = 0;
};

class ITableAttrReport : public IPMUnknown {
public:
    virtual void Describe() = 0;
    virtual int32 GetScope() const = 0;          // what the attribute applies to
    virtual bool16 AffectsLayout() const = 0;
};

struct TextAdornment {
    ClassID adornment;
    ClassID attribute;
    int32 priority = 0;
    friend bool operator==(const TextAdornment& a, const TextAdornment& b)
    {
        return a.adornment == b.adornment && a.attribute == b.attribute && a.priority == b.priority;
    }
};

class ITextAdornmentList : public IPMUnknown {
public:
    // Adding an adornment class a second time for the same attribute class keeps one.
    virtual void AddAdornment(ClassID adornment, ClassID attribute, int32 priority) = 0;
    virtual int32 GetCount() const = 0;
    virtual TextAdornment GetNth(int32 n) const = 0;
};
