// The host's document operations, as the host program and its scripting
// engine call them: new, open, save, save as, save a copy, revert and close,
// the list of open documents, and helpers to reach pages, page items and
// their text. Plug-ins reach the same things through the SDK interfaces
// (IDocument, IDocumentList, IPageList, IHierarchy ...); this header is the
// host side and is not part of the SDK surface.
//
// A document is referred to by its UIDRef: its database and the UID of its
// document object (the database's root). The reference is valid until the
// document is closed. Every operation raises the document signals in the
// host's order (before-x, then after-x) through the plug-ins' responders, and
// the document-list observers hear new, opened and closed documents.
//
// Answers are ErrorCodes: kSuccess, or kFailure with a reason in *why when
// given (an unreadable file, a document without a file, a write that failed).
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IAttrReport.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

namespace host {

struct NewDocumentOptions {
    PMReal pageWidth = 612;    // points
    PMReal pageHeight = 792;
    int32 pageCount = 1;
    int32 pagesPerSpread = 1;  // the last spread takes what is left
    bool landscape = false;    // IDocumentSetup: kept as given, the sizes rule
    PMReal margins[4] = {0, 0, 0, 0};   // left, top, right, bottom
};
// The new document's IDocumentSetup from its options (DocumentInfo.cpp).
void SetUpNewDocument(IDataBase* db, const NewDocumentOptions& options);

// --- Document life cycle ---------------------------------------------------
ErrorCode NewDocument(UIDRef* doc, const NewDocumentOptions& options = {}, std::string* why = nullptr);
// Opening a file that is open already answers the open document.
ErrorCode OpenDocument(const IDFile& file, UIDRef* doc, std::string* why = nullptr);
// Save needs a file (kFailure for an untitled document).
ErrorCode SaveDocument(const UIDRef& doc, std::string* why = nullptr);
// The document takes the new file as its own.
ErrorCode SaveDocumentAs(const UIDRef& doc, const IDFile& file, std::string* why = nullptr);
// Writes the document to the file; the document keeps its own file and its
// modified state.
ErrorCode SaveACopy(const UIDRef& doc, const IDFile& file, std::string* why = nullptr);
// Reads the document's file again in place: the reference stays valid, the
// objects' states are those of the file, the undo history is dropped.
ErrorCode RevertDocument(const UIDRef& doc, std::string* why = nullptr);
// Closes without saving.
ErrorCode CloseDocument(const UIDRef& doc, std::string* why = nullptr);
void CloseAllDocuments();

// With deferred after-signals, the after-signals of open, save, save as, save
// a copy and close are told on the next idle tick instead of inside the
// call (a closed document's database lives until then); the before-signals
// and the work stay inside it. Off by default; the host's stop turns it off.
void SetAfterSignalsDeferred(bool deferred);
bool AfterSignalsDeferred();
// Tells the spread-duplication responders (IResponder.h) that each spread of
// `sources` now has the copy at the same place of `copies`.
void RaiseSpreadsDuplicated(const UIDList& sources, const UIDList& copies);
// Sets (empty: clears) the database's second file reference
// (IDataBase::GetSecondFile); a new document starts with one in the host's
// temporary folder, and loses it when saved under a name of its own.
ErrorCode SetDocumentSecondFile(const UIDRef& doc, const IDFile& file);

// What the last open through the opening utility (IOpenDocumentUtils) asked
// for; a server opens without interface or window either way.
struct OpenDocumentOptions {
    int32 uiLevel = -1;   // -1: no such open yet
    bool openWindow = false;
};
OpenDocumentOptions LastOpenDocumentOptions();
extern OpenDocumentOptions gLastOpenOptions;

// --- Open documents --------------------------------------------------------
std::vector<UIDRef> OpenDocuments();   // in the order they were opened
bool IsOpenDocument(const UIDRef& doc);
// The front document (IFrontDocumentUtils.h): none until one is set; an
// invalid reference, or closing the document, leaves none.
void SetFrontDocument(const UIDRef& doc);
UIDRef FrontDocument();
UIDRef FindDocumentByName(const PMString& name);   // invalid when none
UIDRef FindDocumentByFile(const IDFile& file);
IDocument* QueryDocument(const UIDRef& doc);       // AddRef'd, null when not a document

PMString DocumentName(const UIDRef& doc);   // file name, or "Untitled-N"
IDFile DocumentFile(const UIDRef& doc);     // empty for an untitled document
bool DocumentIsModified(const UIDRef& doc);

// --- Pages and spreads ------------------------------------------------------
int32 PageCount(const UIDRef& doc);
UID PageUID(const UIDRef& doc, int32 index);   // kInvalidUID outside the list
int32 PageIndex(const UIDRef& doc, UID page);  // -1 when not a document page
PMString PageName(const UIDRef& doc, UID page);   // "1", "2" ...
std::vector<UID> Spreads(const UIDRef& doc);
std::vector<UID> MasterSpreads(const UIDRef& doc);
// Adds a page at the end in a spread of its own; answers the page's UID.
UID AddPage(const UIDRef& doc);
PMRect PageBounds(const UIDRef& doc, UID page);

// --- Page items -------------------------------------------------------------
// Items on a page: the children of the page's spread layers that lie on it,
// in layer then z order. Includes groups, not their members.
std::vector<UID> ItemsOnPage(const UIDRef& doc, UID page);
// Every page item of the document (groups and their members included), in
// spread, layer and z order; masters only when asked.
std::vector<UID> AllPageItems(const UIDRef& doc, bool includeMasters = false);
ClassID ItemClass(const UIDRef& item);
bool IsTextFrame(const UIDRef& item);
bool IsGraphicFrame(const UIDRef& item);   // a frame without text
bool IsGroup(const UIDRef& item);
PMRect ItemBounds(const UIDRef& item);     // points, spread coordinates
UID ItemParent(const UIDRef& item);        // spread layer, group ...
UID PageOfItem(const UIDRef& item);        // the page it lies on, else kInvalidUID

// Creation, each one command: the item goes on the page's spread, first
// content layer, on top. Answers the new item's UID, kInvalidUID on failure.
UID CreateTextFrame(const UIDRef& doc, UID page, const PMRect& bounds, const std::u16string& text = u"");
UID CreateGraphicFrame(const UIDRef& doc, UID page, const PMRect& bounds, const std::string& linkPath = "");
// Items of one parent into a new group, or into another page item that
// holds them (an interactive item).
UID GroupItems(const UIDRef& doc, const std::vector<UID>& items, ClassID cls = kGroupItemBoss);
ErrorCode DeleteItem(const UIDRef& item);

// Text of a text frame's story (without the closing end-of-story character).
std::u16string FrameText(const UIDRef& frame);
ErrorCode SetFrameText(const UIDRef& frame, const std::u16string& text);
UID StoryOfFrame(const UIDRef& frame);
// The placed file's path of a graphic frame; empty when none.
std::string FrameLinkPath(const UIDRef& frame);
ErrorCode SetFrameLinkPath(const UIDRef& frame, const std::string& path);

// --- Stories, text attributes and tables ---------------------------------------
// A story is referred to by its UIDRef (StoryOfFrame, CellStory).
std::u16string StoryText(const UIDRef& story);   // without the closing character
// Replaces [start, start + length) of the story's text, one command.
ErrorCode ReplaceStoryText(const UIDRef& story, int32 start, int32 length, const std::u16string& text);
// The text adornments that the attributes in force at a position ask for
// (each attribute object's IAttrReport), in attribute order.
std::vector<TextAdornment> TextAdornmentsAt(const UIDRef& story, int32 position);

// A table of rows x columns anchored in a text frame's story, one command;
// its UID, kInvalidUID on failure.
UID CreateTable(const UIDRef& frame, int32 rows, int32 columns, int32 headerRows = 0);
std::vector<UID> TablesOfStory(const UIDRef& story);
std::vector<UID> CellsOfTable(const UIDRef& table);   // row-major
UID CellStory(const UIDRef& cell);
UID TableOfCell(const UIDRef& cell);

// Tagged text (the grammar in TaggedText.h): export writes the story's text,
// styles and host and plug-in attributes in the vdpTagged form, in the
// platform encoding (kTaggedTextPlatform) or UTF-16 (kTaggedTextUTF16);
// import reads any of the grammar's headers and replaces the story's text
// and formatting with the file's, in one command sequence. Plug-in
// attributes whose name no loaded class knows, or whose value their class
// refuses, are left out; anything else the reader does not know fails the
// import and `why` names it.
ErrorCode ExportTaggedText(const UIDRef& story, const IDFile& file, int32 encoding, std::string* why = nullptr);
ErrorCode ImportTaggedText(const UIDRef& story, const IDFile& file, std::string* why = nullptr);

}  // namespace host
