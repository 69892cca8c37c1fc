// Small pieces of engine state that the merge run, the request handlers and
// the document watcher share: the document file the engine is opening
// itself, the target document and page of rule evaluation, the signal of a
// merge's start and end to an optional workspace interface, and a few
// answers taken from the settings. Everything lives for the process and
// starts empty when the plug-in loads.
#pragma once

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class AttributeBossList;
class IDFile;
class IDocument;
class ITextModel;
class PMString;

// ---- Tracked document file ----------------------------------------------------
// While set, document events for that file are the engine's own opening.
void SetTrackedDocumentFile(const IDFile& file);
void ClearTrackedDocumentFile();
// True when a file is tracked and the document's database file is that file.
bool IsTrackedDocument(IDataBase* db, UID documentUID);

// ---- Target document and page of rule evaluation -------------------------------
// Remembers (db, documentUID) as the target document, and as the target page
// the UID of page pageNumber (1-based) of that document when pageNumber is at
// least 1 and db is given (a page beyond the document is none); otherwise the
// target page is cleared (null database, UID 0).
void SetTargetPage(int32 pageNumber, IDataBase* db, UID documentUID);
void GetTargetPage(UIDRef* document, UIDRef* page);
void ClearTargetPage();

// ---- Merge signalling ----------------------------------------------------------
// An optional interface of the session's workspace that hears when a merge
// starts and ends; no plug-in of the suite provides one.
constexpr PMIID IID_IVXCVMERGEACTIVESIGNAL = 0x1B9D04;
class IVXCVMergeActiveSignal : public IPMUnknown {
public:
    virtual void MergeStarted() = 0;
    virtual void MergeEnded() = 0;
};
// Tells the workspace's signal interface, when there is one.
void SignalMergeActive(bool16 active);

// Hooks the callers may rely on doing nothing.
void NoteDocumentSaved(IDataBase* db, UID documentUID);
void RefreshDocumentView(const UIDRef& item);
// A server has no front document window: always null.
IDocument* GetFrontDocument();

// ---- Tagged text ------------------------------------------------------------------
// Narrows a tagged range to its inner text: counts the tabs, LFs and CRs at
// the start and then at the end of the range's first length - keep
// characters (copied into *scratch, emptied afterwards). When there are any,
// removes the mode's data-tag attribute from those characters, moves *start
// past the leading ones, shortens *length by both, and applies the attribute
// list again over the narrowed range's first length - keep characters (never
// the story's final character). The story's text is not changed. Answers the
// number of characters trimmed.
int32 TrimTextRangeBreaks(ITextModel* model, int32* start, int32* length, int32 keep, PMString* scratch,
                          const AttributeBossList& attributes);
// Removes the mode's data-tag attribute from the whole text of the frame's
// story but its final character, as one host command.
void RemoveDataTagsFromFrameText(IDataBase* db, UID frameUID);

// ---- Answers from the settings ---------------------------------------------------
// True when the text is the end-of-data, stack-pad or no-data text of the
// first set of default texts.
bool IsDefaultFillText(const PMString& text);
// The host's output-format value for the selected output format index: 2 to 7
// give 7, 2, 3, 4, 5, 6; any other index 0.
int32 GetOutputFormatCode();
// The name of the host's interface language: 0 when found, 1 otherwise (the
// name is then empty).
int16 GetUILanguageName(PMString& name);
