// The fonts a document's text uses (IID_IUSEDFONTLIST on kDocBoss). The
// lists are collected from the text when asked (Refresh, or the first
// question after a change of the document).
//
//   fonts in use: each family and style that some text is set in and that
//     the system has, once, with the font's UID (its font family object of
//     the document, IDocFontMgr; kInvalidUID for the default font when the
//     document lists no family for it);
//   missing fonts: the same for families the system does not have;
//   font names: the document's font families (IDocFontMgr), each with its
//     missing mark.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IUsedFontList : public IPMUnknown {
public:
    virtual void Refresh() = 0;

    virtual int32 GetUsedFontCount() const = 0;
    virtual UID GetNthUsedFontUID(int32 index) const = 0;
    virtual PMString GetNthUsedFontFamily(int32 index) const = 0;
    virtual PMString GetNthUsedFontStyle(int32 index) const = 0;

    virtual int32 GetMissingFontCount() const = 0;
    virtual PMString GetNthMissingFontFamily(int32 index) const = 0;
    virtual PMString GetNthMissingFontStyle(int32 index) const = 0;

    virtual int32 GetFontNameCount() const = 0;
    virtual PMString GetNthFontName(int32 index) const = 0;
    virtual bool16 IsNthFontNameMissing(int32 index) const = 0;
};
