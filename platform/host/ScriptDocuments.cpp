// The documents API of the scripting engine: app.documents and app.open, and
// the document, page, page-item, text, table and cell objects, on the host's
// document operations (Documents.h). A text object is a range of a story's
// characters: frame.texts[0] is the whole story, text.characters its
// characters one by one, characters.itemByRange(first, last) a run of them.
// A text frame's tables are frame.tables; a table's cells are table.cells,
// row by row, each with its own text.
//
// Every property and method of these objects is a row of one table
// (kMembers), a handler each; the row's native checks `this` before the
// handler runs, so a handler sees a live object of its kind.
//
// Collections (app.documents, doc.pages, page.textFrames ...) are frozen
// arrays that the engine keeps, one per owner, with add and item methods
// that know their owner (kCollections below). Reading a collection, its
// add and its item bring it up to date, so one held across a change shows
// the change once it is read through its owner or its methods again; a
// read costs the same however long the list. allPageItems is an array made
// afresh on each read, as the script's own. geometricBounds
// are [top, left, bottom, right] in points from the top-left corner of the
// item's page (of its spread when it lies on no page); page.bounds are in
// spread coordinates.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "Database.h"
#include "Documents.h"
#include "HostCommands.h"
#include "ScriptEngine.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/IPageList.h"

namespace host::script {

namespace {

#define VDP_KEY_OWNER DUK_HIDDEN_SYMBOL("vdpOwner")

const char* KindText(WrapperKind k)
{
    switch (k) {
    case WrapperKind::Application: return "the application";
    case WrapperKind::Document: return "a document";
    case WrapperKind::Page: return "a page";
    case WrapperKind::PageItem: return "a page item";
    case WrapperKind::Text: return "a text";
    case WrapperKind::Table: return "a table";
    case WrapperKind::Cell: return "a cell";
    }
    return "?";
}

UIDRef DocOf(const UIDRef& ref) { return UIDRef(ref.db, ref.db ? ref.db->GetRootUID() : kInvalidUID); }

// Whether the database is an open document's; only then may it be touched.
bool IsOpenDataBase(const IDataBase* db)
{
    for (const UIDRef& doc : OpenDocuments())
        if (doc.db == db)
            return true;
    return false;
}

// The wrapper `this`, of the expected kind and alive; false with an Error.
bool This(duk_context* ctx, WrapperKind expected, UIDRef* ref, const char* what)
{
    WrapperKind kind;
    duk_push_this(ctx);
    const bool wrapper = GetWrapper(ctx, -1, &kind, ref);
    duk_pop(ctx);
    if (!wrapper || kind != expected) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " belongs to " + KindText(expected));
        return false;
    }
    return CheckAlive(ctx, kind, *ref);
}

// The owner of the collection `this`.
bool Owner(duk_context* ctx, WrapperKind expected, UIDRef* ref, const char* what)
{
    bool ok = false;
    WrapperKind kind = WrapperKind::Application;
    duk_push_this(ctx);
    if (duk_is_array(ctx, -1) && SafeGetProp(ctx, -1, VDP_KEY_OWNER)) {
        ok = GetWrapper(ctx, -1, &kind, ref) && kind == expected;
        duk_pop(ctx);
    } else if (duk_is_array(ctx, -1)) {
        duk_pop(ctx);   // the error of the read
    }
    duk_pop(ctx);
    if (!ok) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " belongs to a collection");
        return false;
    }
    return CheckAlive(ctx, kind, *ref);
}

bool Failed(duk_context* ctx, const std::string& what, const std::string& why)
{
    PushError(ctx, DUK_ERR_ERROR, why.empty() ? what : what + ": " + why);
    return false;
}

// A path argument, resolved against the running script's folder.
bool PathArg(duk_context* ctx, duk_idx_t idx, const char* what, IDFile* file)
{
    if (!duk_is_string(ctx, idx) || duk_get_length(ctx, idx) == 0) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " needs a file path");
        return false;
    }
    file->SetPath(ResolveScriptPath(GetUTF8(ctx, idx)));
    return true;
}

void PushWrappers(duk_context* ctx, WrapperKind kind, IDataBase* db, const std::vector<UID>& uids)
{
    duk_push_array(ctx);
    for (size_t i = 0; i < uids.size(); ++i) {
        PushWrapper(ctx, kind, UIDRef(db, uids[i]));
        duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
    }
}

// The kept collections, one row each in kCollections (at the end, with the
// natives its methods name).
enum CollectionId : int32 {
    kDocuments,
    kPages,
    kPageItems,
    kTextFrames,
    kItemTexts,
    kItemTables,
    kTableCells,
    kCellTexts,
    kTextCharacters,
};
void PushKept(duk_context* ctx, const CollectionKey& key);

// Brings the collection `this` up to date when it is a kept one whose owner
// is still there (else it stays as it was last read).
void RefreshThis(duk_context* ctx)
{
    CollectionKey key;
    duk_push_this(ctx);
    const bool kept = ObjectsOf(ctx).FindCollection(ctx, -1, &key);
    duk_pop(ctx);
    if (kept && (!key.owner.db || (IsOpenDataBase(key.owner.db) && key.owner.db->IsValidUID(key.owner.uid)))) {
        PushKept(ctx, key);
        duk_pop(ctx);
    }
}

// An item of the collection `this` by index (or undefined), as the
// collection is now.
bool CollectionItem(duk_context* ctx)
{
    RefreshThis(ctx);
    duk_push_this(ctx);
    duk_size_t n = 0;
    if (!duk_is_array(ctx, -1) || !duk_is_number(ctx, 0)) {
        duk_pop(ctx);
        PushError(ctx, DUK_ERR_TYPE_ERROR, "item needs an index");
        return false;
    }
    bool ok = SafeLength(ctx, -1, &n);
    const double i = duk_get_number(ctx, 0);
    if (ok && i >= 0 && i == std::trunc(i) && i < double(n))
        ok = SafeGetIndex(ctx, -1, duk_uarridx_t(i));
    else if (ok)
        duk_push_undefined(ctx);
    duk_remove(ctx, -2);   // the collection; the item or the error stays
    return ok;
}

// [top, left, bottom, right] of a rectangle measured from an origin.
void PushBounds(duk_context* ctx, const PMRect& r, const PMPoint& origin)
{
    const PMReal v[4] = {r.top - origin.y, r.left - origin.x, r.bottom - origin.y, r.right - origin.x};
    duk_push_array(ctx);
    for (int i = 0; i < 4; ++i) {
        duk_push_number(ctx, v[i]);
        duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
    }
}

bool ReadBounds(duk_context* ctx, duk_idx_t idx, const PMPoint& origin, PMRect* out)
{
    idx = duk_normalize_index(ctx, idx);
    PMReal v[4] = {};
    duk_size_t n = 0;
    if (duk_is_array(ctx, idx) && !SafeLength(ctx, idx, &n))
        return false;
    bool ok = n == 4;
    for (int i = 0; ok && i < 4; ++i) {
        if (!SafeGetIndex(ctx, idx, duk_uarridx_t(i)))
            return false;
        ok = duk_is_number(ctx, -1) && std::isfinite(duk_get_number(ctx, -1));
        v[i] = ok ? duk_get_number(ctx, -1) : 0;
        duk_pop(ctx);
    }
    if (!ok || v[2] < v[0] || v[3] < v[1]) {
        PushError(ctx, DUK_ERR_TYPE_ERROR,
                  "geometricBounds needs [top, left, bottom, right] with top <= bottom and left <= right");
        return false;
    }
    *out = PMRect(v[1] + origin.x, v[0] + origin.y, v[3] + origin.x, v[2] + origin.y);
    return true;
}

PMPoint PageOrigin(const UIDRef& doc, UID page) { return PageBounds(doc, page).LeftTop(); }

// What an item's geometricBounds are measured from.
PMPoint ItemOrigin(const UIDRef& item)
{
    const UID page = PageOfItem(item);
    return page != kInvalidUID ? PageOrigin(DocOf(item), page) : PMPoint();
}

bool TextArg(duk_context* ctx, duk_idx_t idx, const char* what)
{
    if (duk_is_string(ctx, idx))
        return true;
    PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " needs a text");
    return false;
}

// `this` of a wrapper's member, as its native checked it (kMembers): the
// wrapper's object; for a text, its story and its range clamped to the
// story's text.
struct Self {
    UIDRef ref;
    int32 start = 0, length = 0;
};

// ---- page-item properties ----

bool ItemBoundsSet(duk_context* ctx, const Self& item)
{
    PMRect r;
    if (!ReadBounds(ctx, 0, ItemOrigin(item.ref), &r))
        return false;
    if (cmds::SetBounds(UIDList(item.ref), r) != kSuccess)
        return Failed(ctx, "cannot set geometricBounds", "");
    return true;
}

bool ItemContentsSet(duk_context* ctx, const Self& item)
{
    if (!IsTextFrame(item.ref)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "contents belongs to text frames");
        return false;
    }
    if (!TextArg(ctx, 0, "contents"))
        return false;
    if (SetFrameText(item.ref, GetUTF16(ctx, 0)) != kSuccess)
        return Failed(ctx, "cannot set the contents", "");
    return true;
}

// The properties object of an add (argument 0), which may be left out
// (*given false): false with a TypeError ("WHAT takes TAKES") when it is no
// plain object, or with an Error when it has a key that is not one of
// `keys`.
bool PropertiesArg(duk_context* ctx, const char* what, const char* takes, std::initializer_list<const char*> keys,
                   bool* given)
{
    *given = !duk_is_undefined(ctx, 0);
    if (!*given)
        return true;
    if (!duk_is_object(ctx, 0) || duk_is_array(ctx, 0) || duk_is_function(ctx, 0)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " takes " + takes);
        return false;
    }
    if (!SafeOwnKeys(ctx, 0))
        return false;
    const duk_size_t n = duk_get_length(ctx, -1);   // our own array
    for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, -1, duk_uarridx_t(i));
        const std::string key = GetUTF8(ctx, -1);
        duk_pop(ctx);
        bool known = false;
        for (const char* k : keys)
            known = known || key == k;
        if (!known) {
            duk_pop(ctx);
            PushError(ctx, DUK_ERR_ERROR, std::string(what) + ": no property '" + key + "' to set");
            return false;
        }
    }
    duk_pop(ctx);
    return true;
}

// ---- app ----

bool ReadNewDocumentOptions(duk_context* ctx, NewDocumentOptions* o)
{
    if (duk_is_undefined(ctx, 0))
        return true;
    if (!duk_is_object(ctx, 0) || duk_is_array(ctx, 0) || duk_is_function(ctx, 0)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "documents.add takes an object of pageWidth, pageHeight and pageCount");
        return false;
    }
    const char* names[] = {"pageWidth", "pageHeight", "pageCount"};
    for (int i = 0; i < 3; ++i) {
        if (!SafeGetProp(ctx, 0, names[i]))
            return false;
        if (!duk_is_undefined(ctx, -1)) {
            const double d = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : NAN;
            if (!(d >= 1 && d <= 100000) || (i == 2 && d != std::trunc(d))) {
                duk_pop(ctx);
                PushError(ctx, DUK_ERR_RANGE_ERROR, std::string("documents.add: ") + names[i] + " is out of range");
                return false;
            }
            if (i == 0)
                o->pageWidth = d;
            else if (i == 1)
                o->pageHeight = d;
            else
                o->pageCount = int32(d);
        }
        duk_pop(ctx);
    }
    return true;
}

bool DocumentsAdd(duk_context* ctx, const UIDRef&, UIDRef* doc)
{
    NewDocumentOptions options;
    if (!ReadNewDocumentOptions(ctx, &options))
        return false;
    std::string why;
    if (NewDocument(doc, options, &why) != kSuccess)
        return Failed(ctx, "cannot make a new document", why);
    return true;
}

bool DocumentsItemByName(duk_context* ctx)
{
    if (!TextArg(ctx, 0, "itemByName"))
        return false;
    const UIDRef doc = FindDocumentByName(GetPMString(ctx, 0));
    if (doc.db)
        PushWrapper(ctx, WrapperKind::Document, doc);
    else
        duk_push_undefined(ctx);
    return true;
}

bool AppOpen(duk_context* ctx, const Self&)
{
    IDFile file;
    if (!PathArg(ctx, 0, "open", &file))
        return false;
    UIDRef doc;
    std::string why;
    if (OpenDocument(file, &doc, &why) != kSuccess) {
        // "PATH is a folder ..." reads "cannot open PATH: it is a folder ...".
        const std::string& path = file.GetPath();
        if (why.rfind(path + ": ", 0) == 0)
            why.erase(0, path.size() + 2);
        else if (why.rfind(path + " ", 0) == 0)
            why.replace(0, path.size(), "it");
        return Failed(ctx, "cannot open " + path, why);
    }
    PushWrapper(ctx, WrapperKind::Document, doc);
    return true;
}

// ---- documents ----

void DocFullName(duk_context* ctx, const Self& doc)
{
    const IDFile file = DocumentFile(doc.ref);
    if (file.IsEmpty())
        duk_push_undefined(ctx);
    else
        PushUTF8(ctx, file.GetPath());
}

bool PagesAdd(duk_context* ctx, const UIDRef& doc, UIDRef* page)
{
    *page = UIDRef(doc.db, AddPage(doc));
    if (page->uid == kInvalidUID)
        return Failed(ctx, "cannot add a page", "");
    return true;
}

// save(): to the document's own file; save(path): as that file.
bool DocSave(duk_context* ctx, const Self& self)
{
    const UIDRef& doc = self.ref;
    IDFile file;
    if (!duk_is_undefined(ctx, 0) && !PathArg(ctx, 0, "save", &file))
        return false;
    std::string why;
    const ErrorCode rc = file.IsEmpty() ? SaveDocument(doc, &why) : SaveDocumentAs(doc, file, &why);
    if (rc != kSuccess)
        return Failed(ctx, "cannot save " + DocumentName(doc).GetUTF8String(), why);
    duk_push_this(ctx);
    return true;
}

bool DocSaveACopy(duk_context* ctx, const Self& self)
{
    IDFile file;
    if (!PathArg(ctx, 0, "saveACopy", &file))
        return false;
    std::string why;
    if (SaveACopy(self.ref, file, &why) != kSuccess)
        return Failed(ctx, "cannot save a copy of " + DocumentName(self.ref).GetUTF8String(), why);
    return true;
}

// The document through a host command that writes one file; false with the
// script error when it failed.
bool RunFileCommand(duk_context* ctx, const UIDRef& doc, ICommand* cmd, const IDFile& file)
{
    ErrorUtils::PMResetGlobalErrorCode();
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
        ErrorUtils::PMResetGlobalErrorCode();
        return Failed(ctx, "cannot export " + DocumentName(doc).GetUTF8String() + " to " + file.GetPath(), "");
    }
    return true;
}

// exportFile("EPS", path): the first page (or the EPS preferences' page
// range) through the host's EPS export.
bool DocExportEPS(duk_context* ctx, const UIDRef& doc, const IDFile& file)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
    InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
    InterfacePtr<IIntData> option(cmd, IID_IEPSEXPORTOPTION);
    if (!cmd || !data)
        return Failed(ctx, "cannot export " + DocumentName(doc).GetUTF8String(), "the host has no EPS export");
    data->Set(file, UIDRef(doc.db, doc.db->GetRootUID()), 1, 0);
    if (option)
        option->Set(0);
    return RunFileCommand(ctx, doc, cmd.get(), file);
}

// exportFile("PostScript", path): every page through the host's print,
// into that file with the workspace's print settings otherwise.
bool DocExportPostScript(duk_context* ctx, const UIDRef& doc, const IDFile& file)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrintCmdBoss));
    InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
    if (!cmd || !data)
        return Failed(ctx, "cannot export " + DocumentName(doc).GetUTF8String(), "the host has no print");
    constexpr int32 kPrintWithoutDialogs = 14;
    data->SetDocument(UIDRef(doc.db, doc.db->GetRootUID()));
    data->SetOptions(kPrintWithoutDialogs);
    data->SetOutputFile(file);
    return RunFileCommand(ctx, doc, cmd.get(), file);
}

// exportFile(format, path): the whole document through the host's export
// command of that format ("PDF", "EPS", "PostScript"), with the workspace's
// export settings.
bool DocExportFile(duk_context* ctx, const Self& self)
{
    const UIDRef& doc = self.ref;
    IDFile file;
    const std::string format = duk_is_string(ctx, 0) ? GetUTF8(ctx, 0) : std::string();
    if (!PathArg(ctx, 1, "exportFile", &file))
        return false;
    std::string upper(format);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (upper == "EPS")
        return DocExportEPS(ctx, doc, file);
    if (upper == "POSTSCRIPT")
        return DocExportPostScript(ctx, doc, file);
    if (upper != "PDF") {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "exportFile cannot write the format \"" + format + "\"");
        return false;
    }
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
    InterfacePtr<IPDFExportPrefs> prefs(cmd, IID_IPDFEXPORTPREFS);
    InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
    InterfacePtr<ISysFileData> target(cmd, IID_ISYSFILEDATA);
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IPDFExportPrefs> defaults(ws, IID_IPDFEXPORTPREFS);
    if (!cmd || !prefs || !bound || !target || !defaults)
        return Failed(ctx, "cannot export " + DocumentName(doc).GetUTF8String(), "the host has no PDF export");
    prefs->CopyFrom(defaults.get());
    bound->Set(UIDRef(doc.db, doc.db->GetRootUID()));
    target->Set(file);
    return RunFileCommand(ctx, doc, cmd.get(), file);
}

bool DocRevert(duk_context* ctx, const Self& doc)
{
    std::string why;
    if (RevertDocument(doc.ref, &why) != kSuccess)
        return Failed(ctx, "cannot revert " + DocumentName(doc.ref).GetUTF8String(), why);
    duk_push_this(ctx);
    return true;
}

bool DocClose(duk_context* ctx, const Self& doc)
{
    std::string why;
    if (CloseDocument(doc.ref, &why) != kSuccess)
        return Failed(ctx, "cannot close " + DocumentName(doc.ref).GetUTF8String(), why);
    ForgetWrappers(ctx, doc.ref.db);
    return true;
}

// ---- any wrapper ----

// Of any `this`: the member's native leaves it unchecked.
void IsValid(duk_context* ctx, const Self&)
{
    WrapperKind kind;
    UIDRef ref;
    duk_push_this(ctx);
    const bool wrapper = GetWrapper(ctx, -1, &kind, &ref);
    duk_pop(ctx);
    bool valid = wrapper;
    if (wrapper && kind != WrapperKind::Application)
        valid = ref.db && IsOpenDataBase(ref.db) && ref.db->IsValidUID(ref.uid);
    duk_push_boolean(ctx, valid);
}

// ---- pages ----

std::vector<UID> ItemsOf(const UIDRef& page, bool textFramesOnly)
{
    std::vector<UID> out;
    for (UID uid : ItemsOnPage(DocOf(page), page.uid))
        if (!textFramesOnly || IsTextFrame(UIDRef(page.db, uid)))
            out.push_back(uid);
    return out;
}

void PageAllPageItems(duk_context* ctx, const Self& page)
{
    std::vector<UID> items;
    for (UID uid : AllPageItems(DocOf(page.ref)))
        if (PageOfItem(UIDRef(page.ref.db, uid)) == page.ref.uid)
            items.push_back(uid);
    PushWrappers(ctx, WrapperKind::PageItem, page.ref.db, items);
}

// add(), add({geometricBounds, contents}): a text frame on the page, made
// by one command once every value has been checked; without bounds it
// fills the page.
bool TextFramesAdd(duk_context* ctx, const UIDRef& page, UIDRef* made)
{
    const UIDRef doc = DocOf(page);
    PMRect bounds = PageBounds(doc, page.uid);
    std::u16string text;
    bool given = false;
    if (!PropertiesArg(ctx, "textFrames.add", "an object of properties", {"geometricBounds", "contents"}, &given))
        return false;
    if (given) {
        if (!SafeGetProp(ctx, 0, "geometricBounds"))
            return false;
        if (!duk_is_undefined(ctx, -1) && !ReadBounds(ctx, -1, bounds.LeftTop(), &bounds)) {
            duk_remove(ctx, -2);
            return false;
        }
        duk_pop(ctx);
        if (!SafeGetProp(ctx, 0, "contents"))
            return false;
        if (!duk_is_undefined(ctx, -1)) {
            if (!TextArg(ctx, -1, "contents")) {
                duk_remove(ctx, -2);
                return false;
            }
            text = GetUTF16(ctx, -1);
        }
        duk_pop(ctx);
    }
    *made = UIDRef(page.db, CreateTextFrame(doc, page.uid, bounds, text));
    if (made->uid == kInvalidUID)
        return Failed(ctx, "cannot add a text frame", "");
    return true;
}

// ---- page items ----

void ItemContentsGet(duk_context* ctx, const Self& item)
{
    if (IsTextFrame(item.ref))
        PushUTF16(ctx, FrameText(item.ref));
    else
        duk_push_undefined(ctx);
}

void ItemParentPage(duk_context* ctx, const Self& item)
{
    const UID page = PageOfItem(item.ref);
    if (page != kInvalidUID)
        PushWrapper(ctx, WrapperKind::Page, UIDRef(item.ref.db, page));
    else
        duk_push_null(ctx);
}

bool ItemRemove(duk_context* ctx, const Self& item)
{
    if (DeleteItem(item.ref) != kSuccess)
        return Failed(ctx, "cannot remove the page item", "");
    return true;
}

// ---- text ----

// The text wrapper `this` with its range clamped to the story's text (the
// closing character left out).
bool ThisText(duk_context* ctx, UIDRef* story, int32* start, int32* length, const char* what)
{
    if (!This(ctx, WrapperKind::Text, story, what))
        return false;
    duk_push_this(ctx);
    GetTextRange(ctx, -1, start, length);
    duk_pop(ctx);
    const int32 n = int32(StoryText(*story).size());
    *start = std::clamp(*start, 0, n);
    *length = std::clamp(*length, 0, n - *start);
    return true;
}

bool TextContentsSet(duk_context* ctx, const Self& text)
{
    if (!TextArg(ctx, 0, "contents"))
        return false;
    if (ReplaceStoryText(text.ref, text.start, text.length, GetUTF16(ctx, 0)) != kSuccess)
        return Failed(ctx, "cannot set the contents", "");
    return true;
}

bool CharactersItemByRange(duk_context* ctx)
{
    UIDRef story;
    if (!Owner(ctx, WrapperKind::Text, &story, "itemByRange"))
        return false;
    int32 start = 0, length = 0;
    duk_push_this(ctx);
    if (SafeGetProp(ctx, -1, VDP_KEY_OWNER))
        GetTextRange(ctx, -1, &start, &length);
    duk_pop_2(ctx);
    const bool numbers = duk_is_number(ctx, 0) && duk_is_number(ctx, 1);
    const double first = numbers ? duk_get_number(ctx, 0) : -1;
    const double last = numbers ? duk_get_number(ctx, 1) : -1;
    if (!numbers || first != std::trunc(first) || last != std::trunc(last) || first < 0 || last < first ||
        last >= double(length)) {
        PushError(ctx, DUK_ERR_RANGE_ERROR, "itemByRange needs two character indexes, first <= last, in the text");
        return false;
    }
    PushTextWrapper(ctx, story, start + int32(first), int32(last - first) + 1);
    return true;
}

// ---- tables ----

// add({bodyRowCount, columnCount}): a table in the text frame's story.
bool TablesAdd(duk_context* ctx, const UIDRef& frame, UIDRef* made)
{
    if (!IsTextFrame(frame))
        return Failed(ctx, "tables.add belongs to text frames", "");
    int32 counts[2] = {1, 1};
    bool given = false;
    if (!PropertiesArg(ctx, "tables.add", "an object of bodyRowCount and columnCount", {"bodyRowCount", "columnCount"},
                       &given))
        return false;
    if (given) {
        const char* names[] = {"bodyRowCount", "columnCount"};
        for (int i = 0; i < 2; ++i) {
            if (!SafeGetProp(ctx, 0, names[i]))
                return false;
            if (!duk_is_undefined(ctx, -1)) {
                const double d = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : NAN;
                if (!(d >= 1 && d <= 100) || d != std::trunc(d)) {
                    duk_pop(ctx);
                    PushError(ctx, DUK_ERR_RANGE_ERROR, std::string("tables.add: ") + names[i] + " is out of range");
                    return false;
                }
                counts[i] = int32(d);
            }
            duk_pop(ctx);
        }
    }
    *made = UIDRef(frame.db, CreateTable(frame, counts[0], counts[1]));
    if (made->uid == kInvalidUID)
        return Failed(ctx, "cannot add a table", "");
    return true;
}

void TableCount(duk_context* ctx, const Self& table, bool rows)
{
    InterfacePtr<ITableModel> t(table.ref, IID_ITABLEMODEL);
    duk_push_int(ctx, t ? (rows ? t->GetBodyRowCount() : t->GetColumnCount()) : 0);
}

bool CellContentsSet(duk_context* ctx, const Self& cell)
{
    if (!TextArg(ctx, 0, "contents"))
        return false;
    const UIDRef story(cell.ref.db, CellStory(cell.ref));
    if (ReplaceStoryText(story, 0, int32(StoryText(story).size()), GetUTF16(ctx, 0)) != kSuccess)
        return Failed(ctx, "cannot set the contents", "");
    return true;
}

// ---- tagged text ----

// exportTaggedText(path[, "UTF-16"]), importTaggedText(path): a text
// frame's story and the file.
bool TaggedTextArgs(duk_context* ctx, const Self& item, const char* what, UIDRef* story, IDFile* file)
{
    if (!IsTextFrame(item.ref)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " belongs to text frames");
        return false;
    }
    *story = UIDRef(item.ref.db, StoryOfFrame(item.ref));
    return PathArg(ctx, 0, what, file);
}

bool ItemExportTaggedText(duk_context* ctx, const Self& item)
{
    UIDRef story;
    IDFile file;
    if (!TaggedTextArgs(ctx, item, "exportTaggedText", &story, &file))
        return false;
    int32 encoding = kTaggedTextPlatform;
    if (!duk_is_undefined(ctx, 1)) {
        const std::string e = duk_is_string(ctx, 1) ? GetUTF8(ctx, 1) : std::string();
        if (e != "UTF-16" && e != "MAC") {
            PushError(ctx, DUK_ERR_TYPE_ERROR, "exportTaggedText: the encoding is \"MAC\" or \"UTF-16\"");
            return false;
        }
        encoding = e == "UTF-16" ? kTaggedTextUTF16 : kTaggedTextPlatform;
    }
    std::string why;
    if (ExportTaggedText(story, file, encoding, &why) != kSuccess)
        return Failed(ctx, "cannot export " + file.GetPath(), why);
    return true;
}

bool ItemImportTaggedText(duk_context* ctx, const Self& item)
{
    UIDRef story;
    IDFile file;
    if (!TaggedTextArgs(ctx, item, "importTaggedText", &story, &file))
        return false;
    std::string why;
    if (ImportTaggedText(story, file, &why) != kSuccess)
        return Failed(ctx, "cannot import " + file.GetPath(), why);
    return true;
}

// ---- collections ----

CollectionMembers Members(WrapperKind kind, IDataBase* db, const std::vector<UID>& uids)
{
    CollectionMembers out;
    out.reserve(uids.size());
    for (UID uid : uids)
        out.push_back({kind, UIDRef(db, uid)});
    return out;
}

CollectionMembers WholeText(const UIDRef& story)
{
    return {{WrapperKind::Text, story, 0, int32(StoryText(story).size())}};
}

CollectionMembers DocumentsOf(const CollectionKey&)
{
    CollectionMembers out;
    for (const UIDRef& doc : OpenDocuments())
        out.push_back({WrapperKind::Document, doc});
    return out;
}

CollectionMembers PagesOf(const CollectionKey& key)
{
    InterfacePtr<IPageList> pages(key.owner, IID_IPAGELIST);
    const int32 n = pages ? pages->GetPageCount() : 0;
    CollectionMembers out;
    out.reserve(size_t(n));
    for (int32 i = 0; i < n; ++i)
        out.push_back({WrapperKind::Page, UIDRef(key.owner.db, pages->GetNthPageUID(i))});
    return out;
}

CollectionMembers PageItemsOf(const CollectionKey& key)
{
    return Members(WrapperKind::PageItem, key.owner.db, ItemsOf(key.owner, false));
}

CollectionMembers TextFramesOf(const CollectionKey& key)
{
    return Members(WrapperKind::PageItem, key.owner.db, ItemsOf(key.owner, true));
}

CollectionMembers ItemTextsOf(const CollectionKey& key)
{
    if (!IsTextFrame(key.owner))
        return {};
    return WholeText(UIDRef(key.owner.db, StoryOfFrame(key.owner)));
}

CollectionMembers ItemTablesOf(const CollectionKey& key)
{
    const UID story = IsTextFrame(key.owner) ? StoryOfFrame(key.owner) : kInvalidUID;
    if (story == kInvalidUID)
        return {};
    return Members(WrapperKind::Table, key.owner.db, TablesOfStory(UIDRef(key.owner.db, story)));
}

CollectionMembers TableCellsOf(const CollectionKey& key)
{
    return Members(WrapperKind::Cell, key.owner.db, CellsOfTable(key.owner));
}

CollectionMembers CellTextsOf(const CollectionKey& key)
{
    return WholeText(UIDRef(key.owner.db, CellStory(key.owner)));
}

// One text each: the range is the owner's, fixed when the collection was made.
CollectionMembers CharactersOf(const CollectionKey& key)
{
    CollectionMembers out;
    for (int32 i = 0; i < key.length; ++i)
        out.push_back({WrapperKind::Text, key.owner, key.start + i, 1});
    return out;
}

// What a collection's members are current for (ScriptObjects): 0 reads
// them on every use.
uint64 EveryRead(const CollectionKey&) { return 0; }
uint64 Once(const CollectionKey&) { return 1; }
uint64 PageOrder(const CollectionKey& key)
{
    auto* db = dynamic_cast<host::Database*>(key.owner.db);
    return db ? 1 + db->PageOrderVersion() : 0;
}
uint64 AnyChange(const CollectionKey& key)
{
    auto* db = dynamic_cast<host::Database*>(key.owner.db);
    return db ? 1 + db->ChangeCount() + db->PageOrderVersion() : 0;
}

// A collection's add: its native checks that `this` is the collection of a
// live owner, then the handler makes the new member, which the native
// answers, the collection brought up to date.
struct CollectionAdd {
    bool (*make)(duk_context* ctx, const UIDRef& owner, UIDRef* made);
    duk_idx_t nargs;
    WrapperKind made;
};
// Any other method of a collection: it reads `this` itself.
struct CollectionMethod {
    const char* name;
    bool (*fn)(duk_context* ctx);
    duk_idx_t nargs;
};
constexpr int32 kCollectionMethods = 2;
struct CollectionRow {
    const char* name;   // the owner's property
    WrapperKind owner;
    uint64 (*version)(const CollectionKey&);
    CollectionMembers (*members)(const CollectionKey&);
    CollectionAdd add;                              // none without a make
    CollectionMethod methods[kCollectionMethods];   // up to the first without a name
};

// Every collection of the documents API, in CollectionId order.
constexpr CollectionRow kCollections[] = {
    {"documents", WrapperKind::Application, EveryRead, DocumentsOf, {DocumentsAdd, 1, WrapperKind::Document},
     {{"item", CollectionItem, 1}, {"itemByName", DocumentsItemByName, 1}}},
    {"pages", WrapperKind::Document, PageOrder, PagesOf, {PagesAdd, 0, WrapperKind::Page},
     {{"item", CollectionItem, 1}}},
    {"pageItems", WrapperKind::Page, AnyChange, PageItemsOf, {}, {}},
    {"textFrames", WrapperKind::Page, AnyChange, TextFramesOf, {TextFramesAdd, 1, WrapperKind::PageItem},
     {{"item", CollectionItem, 1}}},
    {"texts", WrapperKind::PageItem, AnyChange, ItemTextsOf, {}, {}},
    {"tables", WrapperKind::PageItem, AnyChange, ItemTablesOf, {TablesAdd, 1, WrapperKind::Table},
     {{"item", CollectionItem, 1}}},
    {"cells", WrapperKind::Table, AnyChange, TableCellsOf, {}, {{"item", CollectionItem, 1}}},
    {"texts", WrapperKind::Cell, AnyChange, CellTextsOf, {}, {}},
    {"characters", WrapperKind::Text, Once, CharactersOf, {},
     {{"item", CollectionItem, 1}, {"itemByRange", CharactersItemByRange, 2}}},
};

// The natives of the collections' methods: the add's magic is its
// collection, another method's its collection and slot.
duk_ret_t NativeCollectionAdd(duk_context* ctx)
{
    const CollectionRow& row = kCollections[duk_get_current_magic(ctx)];
    UIDRef owner, made;
    if (!Owner(ctx, row.owner, &owner, "add") || !row.add.make(ctx, owner, &made))
        return duk_throw(ctx);
    RefreshThis(ctx);
    PushWrapper(ctx, row.add.made, made);
    return 1;
}

duk_ret_t NativeCollectionMethod(duk_context* ctx)
{
    const int32 magic = duk_get_current_magic(ctx);
    const CollectionMethod& m = kCollections[magic / kCollectionMethods].methods[magic % kCollectionMethods];
    return m.fn(ctx) ? 1 : duk_throw(ctx);
}

void InitCollection(duk_context* ctx, const CollectionKey& key)
{
    const CollectionRow& row = kCollections[key.id];
    duk_push_string(ctx, VDP_KEY_OWNER);
    if (row.owner == WrapperKind::Text)
        PushTextWrapper(ctx, key.owner, key.start, key.length);
    else
        PushWrapper(ctx, row.owner, key.owner);
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE);
    if (row.add.make)
        DefineMethod(ctx, -1, "add", NativeCollectionAdd, row.add.nargs, key.id);
    for (int32 i = 0; i < kCollectionMethods; ++i)
        if (const CollectionMethod& m = row.methods[i]; m.name)
            DefineMethod(ctx, -1, m.name, NativeCollectionMethod, m.nargs, key.id * kCollectionMethods + i);
}

void PushKept(duk_context* ctx, const CollectionKey& key)
{
    const CollectionRow& row = kCollections[key.id];
    ObjectsOf(ctx).PushCollection(ctx, key, row.version, row.members, InitCollection);
}

// ---- the members of the wrappers ----

// A member of a kind's prototype: a property (its getter pushes the value;
// a setter or a method answers false with the error pushed), a method
// (that pushes its answer when it `answers`) or a kept collection. Its
// native checks `this` first: a live wrapper of the row's kind (the
// application and isValid are not checked), its name in the error.
enum class MemberForm : uint8 { kProperty, kAnyProperty, kMethod, kCollection };
using MemberGet = void (*)(duk_context* ctx, const Self& self);
using MemberCall = bool (*)(duk_context* ctx, const Self& self);
struct MemberRow {
    WrapperKind kind;
    const char* name;
    MemberForm form;
    MemberGet get = nullptr;
    MemberCall call = nullptr;   // a property's setter; a method
    int32 count = 0;             // a method's parameters; a collection's CollectionId
    bool answers = false;
};

constexpr MemberRow Property(WrapperKind kind, const char* name, MemberGet get, MemberCall set = nullptr)
{
    return {kind, name, MemberForm::kProperty, get, set};
}
constexpr MemberRow Method(WrapperKind kind, const char* name, MemberCall fn, int32 nargs, bool answers = false)
{
    return {kind, name, MemberForm::kMethod, nullptr, fn, nargs, answers};
}
constexpr MemberRow Collection(CollectionId id)
{
    return {kCollections[id].owner, kCollections[id].name, MemberForm::kCollection, nullptr, nullptr, id};
}
constexpr MemberRow IsValidOf(WrapperKind kind) { return {kind, "isValid", MemberForm::kAnyProperty, IsValid}; }

constexpr WrapperKind kApp = WrapperKind::Application, kDoc = WrapperKind::Document, kPage = WrapperKind::Page,
                      kItem = WrapperKind::PageItem, kText = WrapperKind::Text, kTable = WrapperKind::Table,
                      kCell = WrapperKind::Cell;
constexpr bool kAnswers = true;

// Every member of the documents API, by prototype in the order defined.
const MemberRow kMembers[] = {
    Collection(kDocuments),
    Method(kApp, "open", AppOpen, 1, kAnswers),

    Property(kDoc, "name", [](duk_context* ctx, const Self& doc) { PushPMString(ctx, DocumentName(doc.ref)); }),
    Property(kDoc, "fullName", DocFullName),
    Property(kDoc, "modified",
             [](duk_context* ctx, const Self& doc) { duk_push_boolean(ctx, DocumentIsModified(doc.ref)); }),
    IsValidOf(kDoc),
    Collection(kPages),
    Property(kDoc, "allPageItems",
             [](duk_context* ctx, const Self& doc) {
                 PushWrappers(ctx, WrapperKind::PageItem, doc.ref.db, AllPageItems(doc.ref));
             }),
    Method(kDoc, "save", DocSave, 1, kAnswers),
    Method(kDoc, "saveACopy", DocSaveACopy, 1),
    Method(kDoc, "exportFile", DocExportFile, 2),
    Method(kDoc, "revert", DocRevert, 0, kAnswers),
    Method(kDoc, "close", DocClose, 0),

    Property(kPage, "name",
             [](duk_context* ctx, const Self& page) { PushPMString(ctx, PageName(DocOf(page.ref), page.ref.uid)); }),
    Property(kPage, "parent",
             [](duk_context* ctx, const Self& page) { PushWrapper(ctx, WrapperKind::Document, DocOf(page.ref)); }),
    IsValidOf(kPage),
    Property(kPage, "bounds",
             [](duk_context* ctx, const Self& page) {
                 PushBounds(ctx, PageBounds(DocOf(page.ref), page.ref.uid), PMPoint());
             }),
    Collection(kPageItems),
    Property(kPage, "allPageItems", PageAllPageItems),
    Collection(kTextFrames),

    Property(kItem, "id", [](duk_context* ctx, const Self& item) { duk_push_uint(ctx, item.ref.uid); }),
    IsValidOf(kItem),
    Property(kItem, "geometricBounds",
             [](duk_context* ctx, const Self& item) { PushBounds(ctx, ItemBounds(item.ref), ItemOrigin(item.ref)); },
             ItemBoundsSet),
    Property(kItem, "contents", ItemContentsGet, ItemContentsSet),
    Property(kItem, "parentPage", ItemParentPage),
    Method(kItem, "remove", ItemRemove, 0),
    Collection(kItemTexts),
    Collection(kItemTables),
    Method(kItem, "exportTaggedText", ItemExportTaggedText, 2),
    Method(kItem, "importTaggedText", ItemImportTaggedText, 1),

    IsValidOf(kText),
    Property(kText, "contents",
             [](duk_context* ctx, const Self& text) {
                 PushUTF16(ctx, StoryText(text.ref).substr(size_t(text.start), size_t(text.length)));
             },
             TextContentsSet),
    Property(kText, "length", [](duk_context* ctx, const Self& text) { duk_push_int(ctx, text.length); }),
    Collection(kTextCharacters),

    IsValidOf(kTable),
    Property(kTable, "bodyRowCount", [](duk_context* ctx, const Self& table) { TableCount(ctx, table, true); }),
    Property(kTable, "columnCount", [](duk_context* ctx, const Self& table) { TableCount(ctx, table, false); }),
    Collection(kTableCells),

    IsValidOf(kCell),
    Property(kCell, "contents",
             [](duk_context* ctx, const Self& cell) {
                 PushUTF16(ctx, StoryText(UIDRef(cell.ref.db, CellStory(cell.ref))));
             },
             CellContentsSet),
    Collection(kCellTexts),
    Property(kCell, "parent",
             [](duk_context* ctx, const Self& cell) {
                 PushWrapper(ctx, WrapperKind::Table, UIDRef(cell.ref.db, TableOfCell(cell.ref)));
             }),
};

// The row of the running native (its magic) and its `this`; false with
// the error pushed.
bool MemberThis(duk_context* ctx, const MemberRow** row, Self* self)
{
    *row = &kMembers[duk_get_current_magic(ctx)];
    const MemberRow& r = **row;
    if (r.form == MemberForm::kAnyProperty || r.kind == WrapperKind::Application)
        return true;
    if (r.kind == WrapperKind::Text)
        return ThisText(ctx, &self->ref, &self->start, &self->length, r.name);
    return This(ctx, r.kind, &self->ref, r.name);
}

duk_ret_t NativeMemberGet(duk_context* ctx)
{
    const MemberRow* row = nullptr;
    Self self;
    if (!MemberThis(ctx, &row, &self))
        return duk_throw(ctx);
    if (row->form == MemberForm::kCollection)
        PushKept(ctx, CollectionKey{row->count, self.ref, self.start, self.length});
    else
        row->get(ctx, self);
    return 1;
}

// A property's setter or a method.
duk_ret_t NativeMemberCall(duk_context* ctx)
{
    const MemberRow* row = nullptr;
    Self self;
    if (!MemberThis(ctx, &row, &self) || !row->call(ctx, self))
        return duk_throw(ctx);
    return row->answers ? 1 : 0;
}

}  // namespace

void BindDocuments(duk_context* ctx)
{
    for (int32 i = 0; i < int32(std::size(kMembers)); ++i) {
        const MemberRow& row = kMembers[i];
        PushPrototype(ctx, row.kind);
        if (row.form == MemberForm::kMethod)
            DefineMethod(ctx, -1, row.name, NativeMemberCall, row.count, i);
        else
            DefineAccessor(ctx, -1, row.name, NativeMemberGet, row.call ? NativeMemberCall : nullptr, i);
        duk_pop(ctx);
    }
}

bool CheckAlive(duk_context* ctx, WrapperKind kind, const UIDRef& ref)
{
    if (kind == WrapperKind::Application)
        return true;
    const bool open = ref.db && IsOpenDataBase(ref.db);
    if (open && ref.db->IsValidUID(ref.uid))
        return true;
    PushError(ctx, DUK_ERR_ERROR,
              std::string(open ? "the object no longer exists" : "the document of the object has been closed"),
              kScriptObjectGoneError);
    return false;
}

WrapperKind KindOf(const UIDRef& ref)
{
    if (!IsOpenDataBase(ref.db))
        return WrapperKind::PageItem;   // gone: the wrapper reports it when used
    if (ref.uid == ref.db->GetRootUID())
        return WrapperKind::Document;
    const ClassID cls = ref.db->GetClass(ref.uid);
    if (cls == kPageBoss)
        return WrapperKind::Page;
    if (cls == kTableModelBoss)
        return WrapperKind::Table;
    if (cls == kTableCellBoss)
        return WrapperKind::Cell;
    return WrapperKind::PageItem;
}

}  // namespace host::script
