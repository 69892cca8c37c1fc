// Records of page items and documents, the page-item tests of placement and
// preflight, and the master-spread apply (see ItemRecords.h).
#include "engine/merge/ItemRecords.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/JSONText.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/RuleStep.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/merge/PullFrame.h"
#include "engine/merge/PullStory.h"
#include "engine/pages/CommandSequences.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/pages/PagePreparation.h"
#include "engine/pages/ThreadMarks.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/PreflightClones.h"
#include "engine/reports/PreflightResults.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextFrameComposeState.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

// These keys name the command sequences below. A sequence's name is what the host shows for the
// step in its Undo menu, so marking and unmarking need a key each.
constexpr const char* kMarkPassThroughKey = "0x1B9D00kVXCVMarkImageAsPassThruMenuKey";
constexpr const char* kUnmarkPassThroughKey = "0x1B9D00kVXCVUnMarkImageAsPassThruMenuKey";
constexpr const char* kSetPdfPageKey = "0x1B9D00kVXCVSetPDFPageNumberMenuKey";

// Document records live in mode 0's store whatever the current mode.
constexpr int16 kDocumentRecordMode = 0;

// The order of the tests matters: the database pointer is checked before it is used, and the UID
// must exist before its class is asked for.
bool IsValidItem(IDataBase* db, UID uid)
{
    return db && uid != kInvalidUID && db->IsValidUID(uid) && db->GetClass(uid) != kInvalidClass;
}

void Dispose(Ptr p)
{
    if (p)
        DisposePtr(p);
}

// A new block holding a copy of the bytes; null when memory is short.
Ptr NewBlockOf(const void* bytes, int32 length)
{
    Ptr block = NewPtr(length);
    if (block && length > 0)
        std::memcpy(block, bytes, size_t(length));
    return block;
}

// Reads one item of the page item in the current mode; *data (the caller
// disposes of it) and *length are set when it exists.
bool ReadItem(IDataBase* db, UID uid, uint32 tag, Ptr* data, int32* length)
{
    return GetBlobItem(db, uid, kBlobStorePageItem, tag, data, length, GetCurrentProductMode()) != 0;
}

// Presence alone decides, not the content. The bytes read are a copy of no further use, and
// Dispose takes a null one, so no outcome needs a case of its own.
bool HoldsItem(IDataBase* db, UID uid, uint32 tag)
{
    Ptr data = nullptr;
    int32 length = 0;
    const bool found = ReadItem(db, uid, tag, &data, &length);
    Dispose(data);
    return found;
}

// Writes (null bytes: deletes) one item of the page item in the current mode.
bool WriteItem(IDataBase* db, UID uid, uint32 tag, const void* bytes, int32 length)
{
    Ptr block = nullptr;
    if (bytes) {
        // A failed allocation must end here. Passed on, the null block would read as a request to
        // delete the item that was meant to be written.
        block = NewBlockOf(bytes, length);
        if (!block)
            return false;
    }
    // The length is forced to 0 for a delete, so a caller may pass the size of its buffer in
    // either case, as TogglePassThroughImage does.
    return SetBlobItem(db, uid, kBlobStorePageItem, tag, block, bytes ? length : 0, GetCurrentProductMode()) != 0;
}

// Adding and removing differ only in the command boss. Both commands take the adornment's class
// through the same data interface and the page item through the item list.
bool ChangeAdornment(IDataBase* db, UID uid, ClassID adornment, bool add)
{
    InterfacePtr<ICommand> cmd(
        CmdUtils::CreateCommand(add ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> data(cmd, IID_ICLASSIDDATA);
    // One test covers both pointers, because querying an interface on a null command simply gives
    // a null pointer.
    if (!cmd || !data)
        return false;
    data->Set(adornment);
    cmd->SetItemList(UIDList(UIDRef(db, uid)));
    return CmdUtils::ProcessCommand(cmd) == kSuccess;
}

// One sequence around the steps of an item or document change: Finish keeps
// them only when every step went well, and rolls them all back otherwise.
// Without a sequence of the host's the steps stand alone.
class Sequence {
public:
    // A null name gives a sequence with an empty name, which ApplyMasterSpreadToPages uses.
    // BeginNamedCommandSequence may answer null, and the members that use fSequence directly test
    // for that.
    explicit Sequence(const char* name)
        : fSequence(BeginNamedCommandSequence(name ? PMString(name) : PMString(), 1))
    {
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    // Catches a return that skips Finish: a sequence still open at the end of the scope is rolled
    // back. After Finish the pointer is null, so nothing is aborted twice.
    ~Sequence()
    {
        if (fSequence)
            Abort();
    }
    void SetName(const char* name)
    {
        if (fSequence)
            fSequence->SetName(PMString(name));
    }
    // `failure` (non-zero) rolls back and is answered; else the answer of
    // ending the sequence.
    ErrorCode Finish(ErrorCode failure)
    {
        if (failure != kSuccess) {
            Abort();
            return failure;
        }
        // Without a sequence there is nothing to end. The commands already processed stand, and
        // the answer is success.
        if (!fSequence)
            return kSuccess;
        // The member is cleared before the sequence is ended, so the destructor cannot abort one
        // that is already closed, even when ending it answers an error.
        ICommandSequence* sequence = fSequence;
        fSequence = nullptr;
        return CmdUtils::EndCommandSequence(sequence);
    }

private:
    void Abort()
    {
        CmdUtils::AbortCommandSequence(fSequence);
        fSequence = nullptr;
        // The failure is the caller's answer, not a pending error of the host.
        ErrorUtils::PMResetGlobalErrorCode();
    }
    ICommandSequence* fSequence;
};

// The document of a reference: null for a missing or invalid one, which
// stands for the front document (none on a server).
InterfacePtr<IDocument> QueryTargetDocument(const UIDRef* document)
{
    // A reference that is set but yields no document interface also falls through to the front
    // document, so a caller that passes a stale reference may read or write the front document's
    // record.
    if (document && document->db && document->uid != kInvalidUID) {
        InterfacePtr<IDocument> doc(document->db, document->uid, IID_IDOCUMENT);
        if (doc)
            return doc;
    }
    IDocument* front = GetFrontDocument();
    // The InterfacePtr built from a raw pointer takes over one reference and releases it at the
    // end. The front document's pointer is only lent, so a reference is added first.
    if (front)
        front->AddRef();
    return InterfacePtr<IDocument>(front);
}

// Document records hang on the root UID of the document's database. Without a document the answer
// has no database, which is what ReadDocumentItem and WriteDocumentItem test.
UIDRef DocumentRefOf(IDocument* document)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    return db ? UIDRef(db, db->GetRootUID()) : kInvalidUIDRef;
}

// The document record's bytes; false when the document or item is missing.
bool ReadDocumentItem(const UIDRef* document, uint32 tag, Ptr* data, int32* length)
{
    *data = nullptr;
    *length = 0;
    InterfacePtr<IDocument> doc = QueryTargetDocument(document);
    const UIDRef ref = DocumentRefOf(doc);
    if (!ref.db)
        return false;
    return GetBlobItem(ref.db, ref.uid, kBlobStoreDocument, tag, data, length, kDocumentRecordMode) != 0;
}

// Stores the bytes as the document record; takes the block over.
bool WriteDocumentItem(const UIDRef* document, uint32 tag, Ptr block, int32 length)
{
    InterfacePtr<IDocument> doc = QueryTargetDocument(document);
    const UIDRef ref = DocumentRefOf(doc);
    // A null block ends here as well, so callers can pass the result of NewBlockOf unchecked. A
    // block that cannot be stored has to be released here, because the caller gave it up with the
    // call.
    if (!ref.db || !block) {
        Dispose(block);
        return false;
    }
    return SetBlobItem(ref.db, ref.uid, kBlobStoreDocument, tag, block, length, kDocumentRecordMode) != 0;
}

}  // namespace

// ---- Pass-through mark ----------------------------------------------------------

bool IsPassThroughImage(IDataBase* db, UID uid)
{
    return IsValidItem(db, uid) && HoldsItem(db, uid, kBlobPassThrough);
}

// The present state is read once and decides the sequence name, the write or delete of the item,
// and the adornment. Both changes share one sequence, so the stored mark and the visible adornment
// change together or not at all. Answers 0 when done, else 1.
int16 TogglePassThroughImage(IDataBase* db, UID uid)
{
    if (!IsValidItem(db, uid))
        return 1;
    const bool marked = HoldsItem(db, uid, kBlobPassThrough);
    Sequence sequence(marked ? kUnmarkPassThroughKey : kMarkPassThroughKey);
    // The four zero bytes carry no value. IsPassThroughImage asks only whether the item exists, so
    // any content would mark the image just as well.
    const uint8 mark[4] = {0, 0, 0, 0};
    const bool done = WriteItem(db, uid, kBlobPassThrough, marked ? nullptr : mark, sizeof mark) &&
                      ChangeAdornment(db, uid, kVXCVPassThroughAdornmentBoss, !marked);
    // When the write fails the adornment command is never run, and Finish rolls back whatever was
    // done. An error from ending the sequence also gives 1.
    return sequence.Finish(done ? kSuccess : kFailure) == kSuccess ? 0 : 1;
}

// ---- Place options of a placed PDF page -----------------------------------------

void ParsePdfImportOptions(const char* text, size_t length, int32* page, int32* crop, int16* transparent)
{
    // Nothing is reported when the text is missing, malformed or of another version. The outputs
    // then keep what the caller put there, so callers must fill in their defaults first.
    if (!text)
        return;
    rapidjson::Document json;
    if (!ParseJSONText(&json, text, length) || !json.IsObject())
        return;
    const auto options = json.FindMember("pdfImportOptions");
    if (options == json.MemberEnd() || !options->value.IsObject())
        return;
    const rapidjson::Value& o = options->value;
    const auto version = o.FindMember("version");
    // The version has to be the JSON string "2". The number 2 is refused like any other version,
    // and no option is read.
    if (version == o.MemberEnd() || !version->value.IsString() ||
        std::strcmp(version->value.GetString(), "2") != 0)
        return;
    // Each option stands alone: one that is absent or not an integer leaves its output as it was
    // while the others are still read. The page number is not checked against a range here.
    if (const auto m = o.FindMember("pageNumber"); m != o.MemberEnd() && m->value.IsInt() && page)
        *page = m->value.GetInt();
    if (const auto m = o.FindMember("cropTo"); m != o.MemberEnd() && m->value.IsInt() && crop)
        *crop = m->value.GetInt();
    // Unlike the two numbers, a present value of the wrong type is not ignored. Everything but the
    // JSON value true gives 0, so 1 or "true" switches transparency off, and only a missing member
    // keeps the caller's value.
    if (const auto m = o.FindMember("transparentBackground"); m != o.MemberEnd() && transparent)
        *transparent = m->value.IsTrue() ? 1 : 0;
}

// Writes the form ParsePdfImportOptions reads, so the member names and the version string must
// change in both together. Page 3, crop 2 and transparent 1 give
// {"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":2,"transparentBackground":true}}.
void BuildPdfImportOptions(int32 page, int32 crop, int16 transparent, PMString& out)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("pdfImportOptions");
    writer.StartObject();
    writer.Key("version");
    writer.String("2");
    writer.Key("pageNumber");
    writer.Int(page);
    writer.Key("cropTo");
    writer.Int(crop);
    writer.Key("transparentBackground");
    writer.Bool(transparent != 0);
    writer.EndObject();
    writer.EndObject();
    out.SetUTF8String(std::string(buffer.GetString(), buffer.GetSize()));
}

// Defaults go in first (page 1, crop and transparency from the preferences), then the stored item
// overwrites what it knows. The JSON item is tried before the older page-number item. Answers 0
// when an item with content was found and -1 otherwise; after -1 the outputs still hold usable
// defaults. Each output may be null.
int32 GetPlacedPdfOptions(IDataBase* db, UID uid, int32* page, int32* crop, int16* transparent, int16* fromJson)
{
    if (fromJson)
        *fromJson = 0;
    const appPrefsRec& prefs = GetAppPrefs();
    if (page)
        *page = 1;
    if (crop)
        *crop = prefs.GetInt32(kPrefsDefaultPdfCrop);
    if (transparent)
        *transparent = prefs.GetInt16(kPrefsDefaultPdfTransparent);

    Ptr data = nullptr;
    int32 length = 0;
    if (ReadItem(db, uid, kBlobPdfPlaceOptions, &data, &length)) {
        // An empty JSON item ends the search with -1; the older page-number item is not consulted
        // then.
        if (length <= 0) {
            Dispose(data);
            return -1;
        }
        ParsePdfImportOptions(data, size_t(length), page, crop, transparent);
        // The flag tells which kind of item was found, not that its text could be read: unreadable
        // JSON also sets it and leaves the defaults in place.
        if (fromJson)
            *fromJson = 1;
    } else {
        // The older item comes in two forms, told apart by length alone: exactly four bytes are a
        // bare page number, more than four are JSON text. One to three bytes match neither, so the
        // defaults stay and the answer is still 0.
        if (!ReadItem(db, uid, kBlobPdfPageNumber, &data, &length) || length <= 0) {
            Dispose(data);
            return -1;
        }
        // The bare number says nothing about crop or transparency, so those two keep the
        // preference values set above.
        if (length == int32(sizeof(int32))) {
            if (page)
                std::memcpy(page, data, sizeof(int32));
        } else if (length > int32(sizeof(int32))) {
            // Older writers may have kept a terminating zero.
            const size_t text = strnlen(data, size_t(length));
            // The length stops at the first zero byte, or at the end of the item when there is
            // none. An item that begins with a zero has no text and leaves the defaults.
            if (text > 0) {
                ParsePdfImportOptions(data, text, page, crop, transparent);
                if (fromJson)
                    *fromJson = 1;
            }
        }
    }
    Dispose(data);
    return 0;
}

// Stores the page together with crop and transparency, where null means keep the item's present
// value. With crop 1 and transparency 1 stored, a call with page 4, crop 2 and a null transparency
// writes 4, 2 and true. Answers 0 when all steps went well, else 1.
int16 SetPlacedPDFPageNumber(IDataBase* db, UID uid, int32 page, const int32* crop, const int16* transparent)
{
    if (!IsValidItem(db, uid))
        return 1;
    Sequence sequence(kSetPdfPageKey);
    // These starting values reach the JSON only through GetPlacedPdfOptions, which replaces them
    // with the preference defaults or the stored options. When both pointers are given they are
    // not used.
    int32 presentPage = 1, presentCrop = 0;
    int16 presentTransparent = 1;
    if (!crop || !transparent)
        GetPlacedPdfOptions(db, uid, &presentPage, &presentCrop, &presentTransparent, nullptr);
    PMString json;
    BuildPdfImportOptions(page, crop ? *crop : presentCrop, transparent ? *transparent : presentTransparent, json);
    const std::string bytes = json.GetUTF8String();

    bool done = WriteItem(db, uid, kBlobPdfPlaceOptions, bytes.data(), int32(bytes.size()));
    // The older page-number item is refreshed only where it already exists and is never created.
    // Otherwise it would go on naming the previous page to whoever reads it. It is written as a
    // bare four-byte number even if it held text before.
    if (done && HoldsItem(db, uid, kBlobPdfPageNumber))
        done = WriteItem(db, uid, kBlobPdfPageNumber, &page, int32(sizeof page));
    // Runs on each call, also when the item was given the adornment by an earlier one, and its
    // failure rolls back the stored options too.
    done = done && ChangeAdornment(db, uid, kVXCVPdfOptionsAdornmentBoss, true);
    return sequence.Finish(done ? kSuccess : kFailure) == kSuccess ? 0 : 1;
}

// ---- Document records -----------------------------------------------------------

int16 GetLabelLayout(const UIDRef* document, uint8* record)
{
    if (!record)
        return 1;
    Ptr data = nullptr;
    int32 length = 0;
    const bool found = ReadDocumentItem(document, kBlobLabelLayout, &data, &length);
    // A record shorter than the fixed size counts as missing, so the copy never reads past the
    // block and the caller's buffer stays untouched. Of a longer one only the first
    // kLabelLayoutRecordSize bytes are taken.
    const bool whole = found && data && length >= kLabelLayoutRecordSize;
    if (whole)
        std::memcpy(record, data, kLabelLayoutRecordSize);
    Dispose(data);
    return whole ? 0 : 1;
}

int16 SetLabelLayout(const UIDRef* document, const uint8* record)
{
    if (!record)
        return 1;
    Ptr block = NewBlockOf(record, kLabelLayoutRecordSize);
    return WriteDocumentItem(document, kBlobLabelLayout, block, kLabelLayoutRecordSize) ? 0 : 1;
}

int16 SetDocumentPreflightResults(const UIDRef* document, const PMString& json)
{
    const std::string bytes = json.GetUTF8String();
    Ptr block = NewBlockOf(bytes.data(), int32(bytes.size()));
    return WriteDocumentItem(document, kBlobPreflightResults, block, int32(bytes.size())) ? 0 : 1;
}

int32 GetDocumentPreflightResults(const UIDRef* document, PMString& json)
{
    Ptr data = nullptr;
    int32 length = 0;
    // Only a record that cannot be read answers 1. One without bytes gives an empty text and 0, so
    // callers can tell an empty result from none.
    if (!ReadDocumentItem(document, kBlobPreflightResults, &data, &length)) {
        Dispose(data);
        return 1;
    }
    json.SetUTF8String(std::string(data ? data : "", size_t(data ? length : 0)));
    Dispose(data);
    return 0;
}

// ---- Page-item tests ------------------------------------------------------------

bool IsUnthreadedPageItem(IDataBase* db, UID uid)
{
    if (!IsValidItem(db, uid))
        return false;
    InterfacePtr<IHierarchy> hierarchy(db, uid, IID_IHIERARCHY);
    const UID parent = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
    // The parent is judged by its interface, not its class: any parent with graphic frame data
    // makes this item the content of a frame.
    if (parent != kInvalidUID && InterfacePtr<IGraphicFrameData>(db, parent, IID_IGRAPHICFRAMEDATA))
        return false;   // a frame's content goes with its frame
    if (FrameHasGraphicRule(db, uid))
        return false;
    Utils<IPageItemTypeUtils> types;
    // Everything that is not a text frame passes here, and so does every item when the type
    // utility cannot be had. Threading is tested for text frames only.
    if (!types || !types->IsTextFrame(UIDRef(db, uid)))
        return true;
    // One neighbour in either direction is enough to make the frame threaded. A neighbour counts
    // as absent when its reference has no database.
    return !GetPreviousThreadFrame(UIDRef(db, uid)).db && !GetNextThreadFrame(UIDRef(db, uid)).db;
}

// Goes from the frame's link record to the extraction record it names in the current definition.
// Answers 0 with the record set, else 1 with a null record. The key is written only on success, so
// a caller must not read it after a 1.
int32 GetFrameExtractionRecord(const UIDRef& frame, extractionRec** record, uint8* key)
{
    if (!record)
        return 1;
    *record = nullptr;
    dbLinkRec link{};
    GetFrameLinkRecord(frame.db, frame.uid, &link);
    // The link may bring a handle along that this function has no use for. It is disposed of
    // before the status is looked at, so that the early returns below cannot leak it.
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    if (link.readStatus != 0)
        return 1;
    ddfRec* definition = GetCurrentDefinition();
    extractionRec* found = nullptr;
    if (!definition || FindExtractionRecord(definition, link.extractionRecord, &found, 0) != 0 || !found)
        return 1;
    *record = found;
    // The key is a Pascal string whose first byte is its length: a key of 5 characters copies 6
    // bytes. The caller's buffer must hold up to 256 bytes.
    if (key)
        std::memcpy(key, link.key, size_t(link.key[0]) + 1);
    return 0;
}

// Tells an anchored item from a free one: the parent of an anchored item in the hierarchy carries
// the owned-item holder interface. The clone functions below choose their way of replacing a frame
// by this answer.
bool HasOwnedItemParent(const UIDRef& item)
{
    if (!item.db)
        return false;
    InterfacePtr<IHierarchy> hierarchy(item, IID_IHIERARCHY);
    const UID parent = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
    return parent != kInvalidUID && InterfacePtr<IPMUnknown>(item.db, parent, IID_IOWNEDITEMHOLDER);
}

bool FrameNeedsRecompose(IDataBase* db, UID uid)
{
    if (!db || uid == kInvalidUID)
        return false;
    InterfacePtr<ITextFrameComposeState> state(db, uid, IID_ITEXTFRAMECOMPOSESTATE);
    if (!state) {
        // The compose state may sit on the frame's first child instead of the frame itself, so
        // that is tried next. If neither has one, the answer is false.
        InterfacePtr<IHierarchy> hierarchy(db, uid, IID_IHIERARCHY);
        const UID column = hierarchy && hierarchy->GetChildCount() > 0 ? hierarchy->GetChildUID(0) : kInvalidUID;
        if (column != kInvalidUID)
            state = InterfacePtr<ITextFrameComposeState>(db, column, IID_ITEXTFRAMECOMPOSESTATE);
    }
    return state && state->NeedsComposing();
}

// ---- Documents ------------------------------------------------------------------

int16 ApplyMasterSpreadToPages(const UIDRef* document, const int32* masterIndex)
{
    if (!document || !masterIndex || !document->db)
        return 1;
    InterfacePtr<IDocument> doc(document->db, document->uid, IID_IDOCUMENT);
    InterfacePtr<IMasterSpreadList> masters(doc, IID_IMASTERSPREADLIST);
    InterfacePtr<IPageList> pageList(doc, IID_IPAGELIST);
    if (!doc || !masters || !pageList)
        return 1;
    const int32 index = *masterIndex;
    // Valid indexes run from 0 to the count less one; with three master spreads, 3 is already
    // refused.
    if (index < 0 || index >= masters->GetMasterSpreadCount())
        return 1;
    IDataBase* db = doc->GetDocumentDataBase();
    UIDList pages(db);
    // Only pages with a parent-page rule are touched. When there are none, the function answers 1
    // below and no command is run.
    for (int32 i = 0; i < pageList->GetPageCount(); ++i)
        if (PageHasParentPageRule(doc, i))
            pages.Append(pageList->GetNthPageUID(i));
    Utils<IMasterSpreadUtils> utils;
    if (pages.IsEmpty() || !utils)
        return 1;

    // Both applies or neither: a second apply that fails must not leave the
    // pages without any master.
    Sequence sequence(nullptr);
    InterfacePtr<ICommand> clear(utils->QueryApplyMasterCmd(pages, kInvalidUIDRef, 1));
    // A command that could not be made counts as a failure like one that was refused, so Finish
    // rolls back in both cases.
    ErrorCode status = clear ? CmdUtils::ProcessCommand(clear) : kFailure;
    if (status == kSuccess) {
        InterfacePtr<ICommand> apply(
            utils->QueryApplyMasterCmd(pages, UIDRef(db, masters->GetNthMasterSpreadUID(index)), 1));
        status = apply ? CmdUtils::ProcessCommand(apply) : kFailure;
    }
    status = sequence.Finish(status);
    // Recomposing waits until the sequence is closed, so it runs only for a change that was kept
    // and is not part of what a rollback would undo.
    if (status == kSuccess)
        RecomposeDocument(doc, 0);
    return int16(status);
}

int16 RecomposeDocument(IDocument* document, int16 invalidate)
{
    // A null document, or one without this interface, is passed over without an error.
    // RecomposeDocumentByRef relies on that when its UID names no document.
    if (InterfacePtr<IDocumentRecompose> recompose(document, IID_IDOCUMENTRECOMPOSE); recompose)
        recompose->Recompose();
    return 0;
}

int16 RecomposeDocumentByRef(IDataBase* db, UID documentUID, int16 invalidate)
{
    if (!db)
        return 0;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    return RecomposeDocument(document, invalidate);
}

// ---- Merge ----------------------------------------------------------------------

namespace {

constexpr const char* kMergeFramesTitle = "0x1B9B00kVXCVProcessingFrameSelectionMessageStringKey";
constexpr const char* kMergeTextTitle = "0x1B9B00kVXCVProcessingDocumentTextMessageStringKey";

// The story over all of its text but the closing character.
int32 MergeStory(VXCVPullStoryCallback& visitor, ITextModel* model, IDataBase* db, UID item, int16* stop)
{
    // The closing character must stay out of the merge. An empty story, which holds just that
    // character, has a total length of 1 and gives a length of 0.
    int32 start = 0;
    int32 length = model->TotalLength() - 1;
    return visitor.ProcessStory(model, &start, &length, db, item, stop);
}

// The item itself, without its children; the frame visitor may replace it
// (ref then names the new item).
int32 MergeOneItem(UIDRef& ref, int16* stop)
{
    // Only splines and multi-column items are merged. Other classes, such as groups, answer 0, so
    // MergeItemTree goes on to their children.
    const ClassID cls = ref.db->GetClass(ref.uid);
    if (cls != kSplineItemBoss && cls != kMultiColumnItemBoss)
        return 0;
    VXCVPullFrameCallback frames(0, 0, PMString(kMergeFramesTitle), kPullAllItems, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, 0, nullptr, 0);
    VXCVPullStoryCallback stories(0, 0, PMString(kMergeTextTitle), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, nullptr, 0);
    if (frames.GetStatus() != 0 || stories.GetStatus() != 0)
        return 1;
    if (cls == kMultiColumnItemBoss) {
        InterfacePtr<ITextFrameColumn> column(ref, IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextModel> model(column ? column->QueryTextModel() : nullptr);
        if (!model)
            return 1;
        // The text is merged before its anchored items are walked, because the merge can change
        // which of them the story holds.
        const int32 result = MergeStory(stories, model, ref.db, ref.uid, stop);
        if (result != 0)
            return result;
        // The length is asked for again here because the merge above may have made the story
        // longer or shorter.
        return WalkStoryOwnedItems(model, 0, model->TotalLength() - 1, &frames, &stories, nullptr, nullptr, nullptr);
    }
    Utils<IPageItemTypeUtils> types;
    if (types && types->IsTextOnPath(ref)) {
        InterfacePtr<IPathTextData> path(ref, IID_IPATHTEXTDATA);
        const UID pathFrame = path ? path->GetTOPFrameUID() : kInvalidUID;
        // Text on a path whose own frame is gone ends the item with 0, before the frame visitor
        // sees it. The walk goes on with the children.
        if (pathFrame == kInvalidUID || ref.db->GetClass(pathFrame) == kInvalidClass)
            return 0;
        InterfacePtr<ITextModel> model(ref.db, path->GetStoryUID(), IID_ITEXTMODEL);
        if (!model)
            return 0;
        MergeStory(stories, model, ref.db, pathFrame, stop);
    }
    // The visitor raises this flag when it must stop the walk.
    return frames.ProcessItem(ref, stop);
}

int32 MergeItemTree(IDataBase* db, UID uid, int16* stop)
{
    // MergeOneItem takes this reference by address and may point it at a replacement item, so
    // everything after the call must use ref and not uid.
    UIDRef ref(db, uid);
    const int32 result = MergeOneItem(ref, stop);
    if (result != 0)
        return result;
    InterfacePtr<IHierarchy> hierarchy(ref, IID_IHIERARCHY);
    // The merge may have deleted the item. Its children are visited only while it still exists.
    if (!hierarchy || !IsValidItem(ref.db, ref.uid))
        return 0;
    // Runs from the last child to the first, so a child that is removed or replaced does not shift
    // the ones still to come. A stop flag raised deeper down ends the loops of all levels, since
    // they share it.
    for (int32 i = hierarchy->GetChildCount() - 1; i >= 0 && *stop == 0; --i) {
        // A child's merge can take siblings with it. If five children shrink to three while child
        // 4 is merged, index 3 is skipped and the loop goes on with index 2.
        if (i >= hierarchy->GetChildCount())
            continue;
        // A child's failure ends the loop over its siblings but is not handed further up: this
        // level answers 0, and the parent's loop carries on unless the stop flag is set.
        if (MergeItemTree(ref.db, hierarchy->GetChildUID(i), stop) != 0)
            break;
    }
    return 0;
}

}  // namespace

int32 MergeIntoPageItem(IHierarchy* item)
{
    IDataBase* db = item ? hostsdk::GetDataBase(item) : nullptr;
    if (!db)
        return 0;
    int16 stop = 0;
    return MergeItemTree(db, hostsdk::GetUID(item), &stop);
}

// ---- Preflight clones -------------------------------------------------------------

namespace {

// The placement that a clone-list entry was cloned into, when its indexes
// lead to one (they come from a document and are not trusted).
const PreflightObjectEntry* PlacementOf(const CloneRec& entry, const PreflightAssetRecord** asset)
{
    const std::vector<PreflightAssetRecord>& assets = GetPreflightAssetTable();
    if (entry.index < 0 || size_t(entry.index) >= assets.size())
        return nullptr;
    *asset = &assets[size_t(entry.index)];
    // By now the asset is already set, though the answer may still be null. CheckPreflightClone
    // uses this to tell an entry for another file from a matching one that has no placement.
    if (entry.objectIndex < 0 || size_t(entry.objectIndex) >= (*asset)->objects.size())
        return nullptr;
    return &(*asset)->objects[size_t(entry.objectIndex)];
}

}  // namespace

// Looks for a clone that preflight made of the same file with the same page, crop and transparency
// for this frame, and puts it in the frame's place. On true, the caller's reference names the
// clone; on false it is unchanged.
bool CheckPreflightClone(UIDRef* frame, const IDFile& file, int32 pdfPage, int32 cropTo,
                         int16 transparentBackground, int32* value)
{
    if (value)
        *value = 0;
    if (!frame || !frame->db)
        return false;
    const std::string& path = file.GetPath();
    for (const PreflightObjectRec& object : GetPreflightObjectList()) {
        if (object.uid != int32(frame->uid) || object.clones.empty())
            continue;
        for (const CloneRec& entry : object.clones) {
            // Has to be reset for each entry, because PlacementOf leaves it alone when the asset
            // index is bad and the previous entry's asset would be compared instead.
            const PreflightAssetRecord* asset = nullptr;
            const PreflightObjectEntry* placement = PlacementOf(entry, &asset);
            // Every option must agree as well as the path. An entry for page 2 of the same PDF
            // with another crop is passed over, and the search goes on.
            if (entry.index == -1 || !asset || asset->path.GetUTF8String() != path || entry.page != pdfPage ||
                entry.cropTo != cropTo || entry.transparentBackground != transparentBackground)
                continue;
            // Once an entry matches, the search is over: if its clone cannot be reached the answer
            // is false, and later entries are not tried.
            if (!placement || entry.cloneIndex < 0 || size_t(entry.cloneIndex) >= placement->clones.size())
                return false;
            const PreflightClone& pair = placement->clones[size_t(entry.cloneIndex)];
            // A UID of 0 marks a pair for which no clone exists.
            if (pair.cloneUID == 0)
                return false;
            const UIDRef clone(frame->db, UID(pair.cloneUID));
            if (HasOwnedItemParent(*frame)) {
                if (ReplaceAnchoredItemWithClone(*frame, clone) != 0)
                    return false;
            } else {
                // A clone that is gone leaves the file to be placed as usual.
                if (ApplyCropToFrame(clone.db, pair.cloneUID, frame->db, uint32(frame->uid)) != 0)
                    return false;
                const UID content = UID(pair.secondUID);
                // The second item is optional: without a valid one the clone is still used, and
                // value keeps its 0.
                if (content != kInvalidUID && frame->db->IsValidUID(content)) {
                    ApplyCropToFrame(clone.db, pair.secondUID, frame->db, uint32(frame->uid));
                    // A UID list belongs to a single database, so the content is added only when
                    // the list is for this frame's database.
                    if (UIDList* placed = GetPlacedItemList(); placed && placed->GetDataBase() == frame->db)
                        placed->Append(content);
                    if (value)
                        *value = placement->hasSecondItem;
                }
                // Comes after the ApplyCropToFrame calls, which still need the original frame. A
                // failure of the first one has returned by now with the frame left as it was.
                ClonePictureFrame(frame->db, uint32(frame->uid), 0);
            }
            NoteCloneInPlace(clone.uid);
            *frame = clone;
            return true;
        }
    }
    return false;
}

// Answers 1 when the copy took the frame's place and 0 when nothing was done.
// ReplaceAnchoredItemWithClone counts the other way, with 0 for success, so its answer is turned
// round.
int16 RestorePreflightClone(const UIDRef& frame)
{
    for (const PreflightObjectRec& object : GetPreflightObjectList()) {
        if (object.uid != int32(frame.uid) || object.cloneUid == 0)
            continue;
        if (!frame.db)
            return 0;
        // An anchored frame hands its anchor to the copy, as to a clone.
        if (HasOwnedItemParent(frame))
            return ReplaceAnchoredItemWithClone(frame, UIDRef(frame.db, UID(uint32(object.cloneUid)))) == 0 ? 1 : 0;
        // The frame steps aside only once the copy of its first look lies
        // over it: a copy that is gone leaves the frame as it is.
        if (ApplyCropToFrame(frame.db, uint32(object.cloneUid), frame.db, uint32(frame.uid)) != 0)
            return 0;
        ClonePictureFrame(frame.db, uint32(frame.uid), 0);
        return 1;
    }
    return 0;
}

// Puts the clone into the story at the frame's position, deletes the frame and gives the clone the
// frame's anchor settings. Answers 0 when the frame was deleted, which is the last step that
// counts.
int16 ReplaceAnchoredItemWithClone(const UIDRef& frame, const UIDRef& clone)
{
    Utils<IAnchoredObjectUtils> anchors;
    if (!anchors || !frame.db || !clone.db || !frame.db->IsValidUID(frame.uid) || !clone.db->IsValidUID(clone.uid))
        return 1;
    InterfacePtr<IOwnedItemHolder> holder(anchors->GetHolder(frame), IID_IOWNEDITEMHOLDER);
    AnchoredObjectSettings settings;
    // The settings have to be read now, because they go when the frame is deleted. An item without
    // a holder or settings is not anchored and is refused before anything changes.
    if (!holder || !anchors->GetSettings(frame, &settings))
        return 1;
    int32 index = holder->GetTextIndex();
    const UIDRef story(frame.db, holder->GetStoryUID());
    // Inserting at the frame's own index moves the old anchor up by one. With the frame at 10, the
    // clone takes 10 and the old anchor goes to 11, then leaves with the frame, so the clone ends
    // at 10.
    if (index < 0 || InsertItemAsInline(story, &index, clone) != 0)
        return 1;
    // Deleting the frame takes its anchor character with it.
    const int16 deleted = int16(DeletePageItem(frame.db, frame.uid));
    CopyAnchorSettings(clone.db, clone.uid, settings);
    return deleted;
}

int32 InsertItemAsInline(const UIDRef& story, int32* textIndex, const UIDRef& item)
{
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    InterfacePtr<ITextModelCmds> cmds(model, IID_ITEXTMODELCMDS);
    Utils<IAnchoredObjectUtils> anchors;
    InterfacePtr<IHierarchy> hierarchy(item, IID_IHIERARCHY);
    if (!textIndex || !model || !cmds || !anchors || !hierarchy)
        return 1;
    // U+FFFC, the object replacement character, is the place holder in the text that the item gets
    // attached to.
    InterfacePtr<ICommand> insert(cmds->InsertCmd(*textIndex, WideString(std::u16string(1, u'\uFFFC'))));
    if (!insert)
        return 1;
    if (const ErrorCode err = CmdUtils::ProcessCommand(insert); err != kSuccess)
        return err;
    // This command is made only after the insertion has been processed, since it refers to the
    // character now standing at that index.
    InterfacePtr<ICommand> place(anchors->QueryPlaceInlineCmd(story, *textIndex, item.uid));
    if (!place)
        return 1;
    return CmdUtils::ProcessCommand(place);
}

int16 CopyAnchorSettings(IDataBase* db, UID uid, const AnchoredObjectSettings& settings)
{
    Utils<IAnchoredObjectUtils> anchors;
    const UIDRef item(db, uid);
    // GetSettings is called with a null target purely as a test: an item that has no anchor
    // settings to read is not given any.
    if (!anchors || !db || !anchors->GetSettings(item, nullptr))
        return 1;
    InterfacePtr<ICommand> set(anchors->QuerySetSettingsCmd(UIDList(item), settings));
    return set && CmdUtils::ProcessCommand(set) == kSuccess ? 0 : 1;
}

// Brings the preflight object list into line with the document's present frames. Answers 0 when
// the list can go on being used, if need be after dropping a few stale entries, and non-zero when
// it cannot.
int32 ReconcilePreflightObjects(const UIDRef* document, int16* changed)
{
    IDataBase* db = document ? document->GetDataBase() : nullptr;
    InterfacePtr<IDocument> doc(db, document ? document->GetUID() : kInvalidUID, IID_IDOCUMENT);
    if (!doc)
        return 1;
    UIDList frames(db);
    {
        VXCVCreateFrameListCallback visitor(0, &frames, PMString(""));
        if (visitor.GetStatus() != 0)
            return 1;
        // Hidden items are walked too as soon as the run has at least one page rule.
        const int16 hiddenToo = GetPageRuleCount() >= 1 ? 1 : 0;
        if (const int32 walked = WalkDocumentPageItems(doc, &visitor, nullptr, 0, 0, kWalkAllPages, 1, 1, nullptr,
                                                       nullptr, nullptr, hiddenToo);
            walked != 0)
            return walked;
    }
    if (frames.IsEmpty())
        return 0;
    // Goes backwards so that removing an entry does not move those still to be tested.
    for (int32 i = frames.Length() - 1; i >= 0; --i) {
        extractionRec* extraction = nullptr;
        if (GetFrameExtractionRecord(UIDRef(db, frames[i]), &extraction, nullptr) != 0 ||
            ItemFitsExtractionKind(db, frames[i], extraction, false))
            frames.Remove(i);
    }
    std::vector<PreflightObjectRec>& objects = GetPreflightObjectList();
    auto listed = [&](UID frame) {
        return std::any_of(objects.begin(), objects.end(),
                           [frame](const PreflightObjectRec& o) { return UID(o.uid) == frame; });
    };
    // A frame without an entry cannot be made good here, so the answer is 1. This is tested before
    // anything is erased, which leaves the list whole for the caller.
    for (UID frame : frames)
        if (!listed(frame))
            return 1;
    const auto stale = [&](const PreflightObjectRec& o) { return !frames.Contains(UID(o.uid)); };
    // Counted before the first erase for the same reason. Exactly kMaxStalePreflightObjects stale
    // entries are still removed; one more refuses the whole list.
    if (std::count_if(objects.begin(), objects.end(), stale) > kMaxStalePreflightObjects)
        return 1;
    // The index is unsigned, so it is tested and then lowered in one step; the body sees the last
    // index down to 0, and the loop ends without wrapping round inside it.
    for (size_t i = objects.size(); i-- > 0;)
        if (stale(objects[i])) {
            objects.erase(objects.begin() + std::ptrdiff_t(i));
            // The flag is only ever raised here, so the caller has to clear it before the call.
            if (changed)
                *changed = 1;
        }
    return 0;
}
