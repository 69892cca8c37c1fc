// The PDF driver's form-XObject provider: while its PDF/VT export runs, the
// host asks it, page by page and item by item, how to draw each top-level
// page item. Consecutive static items (no data links, nothing the settings
// call variable) form a group, named by a hash of their UIDs; each group gets
// an XObject number on its page, so that content that is the same for every
// record is written once. Items with links end the open group and are drawn
// as usual.
//
// The XObject data below is the driver's, kept across the pages of one
// output file: from the reset before its pre-pass to the end of its real
// export. Invariant: a registry entry {key, [page]} exists for every group
// closed with a number; a group closed again on a page that already has its
// key answers 3 (known) and takes no number.
//
// Group hash: start 0; for each item, hash := hash * 529 + uid + 123 (int32,
// wrapping).
#pragma once

#include <vector>

#include "platform/sdk/K2Types.h"

struct PlugInInfo;

struct XObjectGroupEntry {
    int32 key = 0;
    std::vector<int32> pages;
};

// One entry of a pre-pass table: a key and the pre-pass object's list for it.
struct PrePassEntry {
    int32 key = 0;
    std::vector<int32> list;
};

struct PDFXObjectData {
    std::vector<XObjectGroupEntry> registry;
    std::vector<std::vector<int32>> pageXObjects;   // per page index: its XObject numbers in order
    int32 xobjectCounter = 0;                       // the next XObject number
    std::vector<PrePassEntry> prePassFirst, prePassSecond;

    void Reset(int32 pageCount)
    {
        prePassFirst.clear();
        prePassSecond.clear();
        registry.clear();
        pageXObjects.assign(size_t(pageCount > 0 ? pageCount : 0), {});
        xobjectCounter = 0;
    }
    // The list of a page (page >= 0), made when the page is first used: the
    // real export runs after a reset for 0 pages.
    std::vector<int32>& PageList(int32 page)
    {
        if (size_t(page) >= pageXObjects.size())
            pageXObjects.resize(size_t(page) + 1);
        return pageXObjects[size_t(page)];
    }
    bool IsRegistered(int32 key, int32 page) const
    {
        for (const XObjectGroupEntry& e : registry)
            if (e.key == key)
                for (int32 p : e.pages)
                    if (p == page)
                        return true;
        return false;
    }
};

inline PDFXObjectData gPDFXObjects;

// Empties the registry, the page lists and the pre-pass tables and makes
// pageCount empty page lists (the export runner: the number of distinct
// pages before the pre-pass, 0 before each real export).
void ResetXObjectRegistry(int32 pageCount);

// The group hash after adding one item.
constexpr int32 NextGroupHash(int32 hash, UID uid)
{
    return int32(uint32(hash) * 529u + uint32(uid) + 123u);
}

// The provider's class and its service.
void DefinePDFFormXObjectClasses(PlugInInfo& info);
