// Fonts: the application's font manager (IID_IFONTMGR on kApplicationBoss),
// the fonts it answers (IID_IPMFONT) and a document's font families
// (IID_IDOCFONTMGR on kDocBoss). Fonts are fontconfig's; text names its font
// by family and style attributes (ITextAttributes.h).
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMMatrix.h"
#include "PMString.h"

class IPMFont : public IPMUnknown {
public:
    virtual PMString GetFamilyName() const = 0;   // "DejaVu Sans"
    virtual PMString GetStyleName() const = 0;    // "Regular", "Bold", "Italic", "Bold Italic"
    // The width in points of the text set in this font at the size (the
    // font matrix size, 0, 0, size), as the text composer measures it.
    virtual PMReal MeasureText(const PMString& text, PMReal size) const = 0;
    // Ascent and descent (both positive) in points at the size.
    virtual void GetExtents(PMReal size, PMReal* ascent, PMReal* descent) const = 0;
    // The face's PostScript name, as fontconfig lists it ("DejaVuSans").
    virtual PMString GetPostScriptName() const = 0;
    // The face's notice (the copyright text of its name table); empty when
    // it has none.
    virtual PMString GetNotice() const = 0;
    // Whether the face's file can be read now (fontconfig's cache may still
    // list a file that was removed).
    virtual bool16 IsAvailable() const = 0;
};

class IFontMgr : public IPMUnknown {
public:
    // "DejaVu Sans Regular": family, then style.
    virtual PMString GetDefaultFontName() const = 0;
    // The font of a name: a family fontconfig has, optionally followed by a
    // style ("Liberation Serif Bold"), or a family fontconfig stands another
    // in for (its metric-compatible face: "Helvetica" is answered by the
    // family that fontconfig matches for it); null for a family fontconfig
    // only falls back from. The other
    // arguments are kept for callers.
    virtual IPMFont* QueryFont(const PMString& name, int32 writingScript = 0, int32 options = 0x40000000,
                               int32 reserved = 0, PMReal size = 0) const = 0;
    // Whether fontconfig has the font a file names: by PostScript name, full
    // name or family ("ABCDEF+" subset tags left out). `options` is kept
    // for callers.
    virtual bool16 HasFont(const PMString& name, int32 options = 0x40000000) const = 0;
    // The installed face of a PostScript name ("ZPXBarCode2D-Regular"); null
    // when fontconfig lists none.
    virtual IPMFont* QueryFontByPostScriptName(const PMString& name) const = 0;
    // The advance width of the text set in the font at the matrix's size
    // (its a and d; a font instance of the matrix), in points: the face
    // fontconfig matches for the name, a metric-compatible one when the
    // family itself is not installed ("Helvetica"). False with *width 0 for
    // an empty name.
    virtual bool16 MeasureText(const PMString& fontName, const PMMatrix& matrix, const PMString& text,
                               PMReal* width) const = 0;
};

// The fonts a placed graphic's file uses (IID_IPLACEDFONTLIST), read from
// the file when asked: a PDF's fonts as poppler lists them (pdffonts'
// names), an EPS file's from its DocumentFonts and DocumentNeededResources
// comments; empty for other files and for a missing file.
class IPlacedFontList : public IPMUnknown {
public:
    virtual std::vector<PMString> GetUsedFontNames() const = 0;
};

// A font family a document uses (kFontFamilyBoss in its database): what the
// font family text attribute names.
class IFontFamily : public IPMUnknown {
public:
    virtual PMString GetFamilyName() const = 0;
    virtual void SetFamilyName(const PMString& family) = 0;   // host side
};

class IDocFontMgr : public IPMUnknown {
public:
    // Adds the family to the document's list when missing, with its font
    // family object (notes the change: inside a command, or a document's
    // settings change); kFailure for an empty name.
    virtual ErrorCode AddFontFamily(const PMString& family) = 0;
    // The family's object; kInvalidUID when the document does not list it.
    virtual UID GetFontFamilyUID(const PMString& family) const = 0;
    virtual int32 GetFontFamilyCount() const = 0;
    virtual PMString GetNthFontFamily(int32 index) const = 0;
    virtual bool16 HasFontFamily(const PMString& family) const = 0;
};

// A document's fonts by UID (IID_IWORKSPACEFONTS on the document workspace):
// the font family object of the document (IDocFontMgr) that a font's family
// has, kInvalidUID when the document lists no such family.
class IWorkspaceFonts : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IWORKSPACEFONTS.v };
    virtual UID GetFontUID(const IPMFont* font) const = 0;
};
