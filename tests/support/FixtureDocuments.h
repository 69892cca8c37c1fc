// Fixture documents for host tests, as parts a fixture adds to its host:
// a new document of the host's own (HostDocument), or one made through the
// layout helper with a graphic frame on its first page and calls that reach
// its items (LayoutDocument). Either is made after the host has started and
// goes with the host's documents when the fixture tears down.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/Documents.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace test_support {

// A file of engine/pages/tests/fixtures/ (see its README): pictures, PDF and
// EPS files to place.
std::filesystem::path PagesFixture(const char* name);

class HostDocument {
protected:
    // A new document of `pages` pages in doc, db and document.
    ::testing::AssertionResult NewHostDocument(int32 pages);
    // Lets go of the document (before the host closes it).
    void ReleaseHostDocument() { document = InterfacePtr<IDocument>(); }

    UID Page(int32 index) const { return host::PageUID(doc, index); }

    UIDRef doc;
    IDataBase* db = nullptr;
    InterfacePtr<IDocument> document;
};

class LayoutDocument {
protected:
    // A letter-size document of two pages, one per spread, and an empty
    // graphic frame of 144 points square at the first page's top-left corner.
    ::testing::AssertionResult NewLayoutDocument();

    UIDRef Spread(int32 index);
    UIDRef Page(int32 pageIndex);
    // A graphic frame on the page (one page per spread), bounds in the page's
    // coordinates.
    UID NewFrame(int32 pageIndex, const PMRect& onPage);
    UID NewTextFrame(const PMRect& onPage);

    int32 ChildCount(UID item);
    UID Child(UID item, int32 index = 0);
    PMRect Bounds(UID item);
    // The item's bounds relative to the frame's top-left corner.
    PMRect InFrame(UID item, UID frameUID);
    int32 PlaceGunCount();
    InterfacePtr<IPDFPlacePrefs> PlacePrefs();

    SDKLayoutHelper layout;
    UIDRef doc;
    IDataBase* db = nullptr;
    UID frame = kInvalidUID;
};

void ExpectRect(const PMRect& got, const PMRect& want, double tolerance = 1e-6);

}   // namespace test_support
