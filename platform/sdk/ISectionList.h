// Page numbering sections (IID_ISECTIONLIST on kDocBoss) and the section
// command's data. A section starts at a document page and numbers the pages
// up to the next section's start; page names (IPageList::GetPageString) are
// the section's prefix and the page's number in the section's style. The
// first page always starts a section: without one of its own there, the
// pages before the first section are numbered from 1 in Arabic numbers.
// Sections follow their pages: duplicating a spread copies none, deleting
// a section's first page moves the section to the next page left (unless
// that page starts a section itself), and the list is saved with the
// document.
//
//   kSectionCmdBoss (19458): data IID_ISECTIONCMDDATA (19459). Starts a
//     section at the data's page with its settings, replacing a section
//     that starts there. Afterwards the item list holds the page.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

enum SectionNumberingStyle : int32 {
    kArabicNumbers = 0,   // 1, 2, 3
    kUpperRoman = 1,      // I, II, III
    kLowerRoman = 2,      // i, ii, iii
    kUpperLetters = 3,    // A ... Z, AA, AB
    kLowerLetters = 4,    // a ... z, aa, ab
};

struct SectionSettings {
    PMString prefix;              // put before the numbers of page names
    PMString marker;              // the section marker text
    int32 style = kArabicNumbers;
    int32 startNumber = 1;        // the number of the section's first page
    bool16 continueNumbering = 0; // go on from the previous section instead
};

class ISectionList : public IPMUnknown {
public:
    // Sections in page order; at least one while the document has pages.
    virtual int32 GetSectionCount() const = 0;
    // The section that holds a document page; -1 for any other UID.
    virtual int32 GetSectionIndexOfPage(UID page) const = 0;
    // The section's first page and its index in the page list.
    virtual UID GetSectionStartPage(int32 section) const = 0;
    virtual int32 GetSectionStartPageIndex(int32 section) const = 0;
    virtual int32 GetSectionPageCount(int32 section) const = 0;
    virtual SectionSettings GetSectionSettings(int32 section) const = 0;
    // The page's number (its section's first number plus its place in the
    // section); 0 for a UID that is no document page.
    virtual int32 GetPageNumber(UID page) const = 0;
    // The page's name: the prefix (when asked) and the number in its
    // section's style.
    virtual PMString GetPageName(UID page, bool16 includePrefix = 1) const = 0;
};

class ISectionCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISECTIONCMDDATA.v };
    virtual void Set(const UIDRef& startPage, const SectionSettings& settings) = 0;
    virtual UIDRef GetStartPage() const = 0;
    virtual SectionSettings GetSettings() const = 0;
};

namespace SectionUtils {
// A number in a numbering style; numbers below 1 (and above 3999 in Roman
// numbers) are written in Arabic numbers.
PMString FormatNumber(int32 number, int32 style);
}
