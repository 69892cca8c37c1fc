// Layout work that other plug-ins do: place a group-picture file into a
// frame (montagekit), fit the text of a document's pages (textrimkit), and
// set a document's label layout in the engine, where -2 marks a value as
// not set so that the engine keeps the document's own.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include <filesystem>

#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/ISession.h"

using namespace method_values;

namespace {

constexpr ErrorCode kNoTarget = 1;

// A server has no front document: the first open one stands in for it.
UIDRef ActiveDocument()
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> documents(app.get(), IID_IDOCUMENTLIST);
    if (!documents || documents->GetDocCount() == 0)
        return UIDRef();
    IDocument* doc = documents->GetNthDoc(0);
    IDataBase* db = doc ? doc->GetDocumentDataBase() : nullptr;
    return db ? UIDRef(db, db->GetRootUID()) : UIDRef();
}

bool FileExists(const IDFile& file)
{
    std::error_code ec;
    return !file.GetPath().empty() && std::filesystem::exists(file.GetPath(), ec);
}

}  // namespace

SCRIPT_HANDLER(PlaceMontage)
{
    MethodCall call(method, data, target);
    ScriptData on;
    if (!call.Raw(FourCC("on  "), &on))
        return call.Error();
    UIDRef document, frame;
    if (!on.IsEmpty()) {
        bool hasObject = false;
        if (!Object(call, FourCC("on  "), &frame, &hasObject, Need::kOptional))
            return call.Error();
        const UID root = frame.db ? frame.db->GetRootUID() : kInvalidUID;
        if (!hasObject || root == kInvalidUID)
            return kNoTarget;
        document = UIDRef(frame.db, root);
    } else {
        document = ActiveDocument();
        if (!document.db)
            return kNoTarget;
    }
    int16 action = 0, position = 2;
    bool8 addPage = 0;
    int32 offset = -2, selection = 0, page = 0;
    if (!call.Int16(FourCC("pact"), &action) || !Flag(call, FourCC("addp"), &addPage) ||
        !call.Int16(FourCC("ipos"), &position) || !call.Int32(FourCC("toff"), &offset) ||
        !call.Int32(FourCC("tsel"), &selection) || !call.Int32(FourCC("page"), &page))
        return call.Error();
    if (page > 0)
        --page;

    ScriptData from;
    if (!call.Raw(FourCC("from"), &from, Need::kRequired))
        return call.Error();
    IDFile file;
    bool isFile = from.GetFile(&file, data->GetRequestContext()) == kSuccess && FileExists(file);
    PMString text;
    if (!isFile) {
        if (const ErrorCode rc = from.GetPMString(text); rc != kSuccess)
            return rc;
        file = FileUtils::PMStringToIDFile(text);
        isFile = FileExists(file);
    }
    if (isFile) {
        if (!call.Take(SendPlaceMontage(&document, &frame, &file, action, addPage, position, offset, selection, page)))
            return call.Error();
        AddObject(call, frame);
        return call.Finish();
    }
    Str255 path;
    text.GetPString(path, sizeof(Str255));
    call.AddInt(SendPlaceMontageByPath(&document, &frame, path, action, addPage, position, offset, selection));
    return call.Finish();
}

SCRIPT_HANDLER(TextrimDocument)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("in  "));
    bool8 tagged = 0, ignore = 0, proof = 0;
    int32 preset = 0, first = 0, last = 0;
    if (!Flag(call, FourCC("TgOy"), &tagged) || !call.Int32(FourCC("UsSt"), &preset) ||
        !call.Int32(FourCC("StPg"), &first) || !call.Int32(FourCC("EdPg"), &last) ||
        !Flag(call, FourCC("IgWS"), &ignore) || !Flag(call, FourCC("PrfM"), &proof))
        return call.Error();
    int32 c1 = 0, c2 = 0, c3 = 0;
    const int32 result = SendTextrimDocument(document, tagged, preset, first, last, ignore, proof, &c1, &c2, &c3);
    if (result == -1) {
        call.Fail(kScriptWorkerFailed);
        return call.Error();
    }
    call.AddInt(result);   // whole: the copy-fitting statuses need 32 bits
    for (int32 c : {c1, c2, c3})
        call.AddInt(c);
    return call.Finish();
}

namespace {

// An int32 value, or null for -2.
bool LayoutNumber(MethodCall& call, ScriptID id, int32* value, const int32** address)
{
    ScriptData raw;
    if (!call.Int32(id, value))
        return false;
    *address = *value == kNotSet ? nullptr : value;
    return true;
}

}  // namespace

SCRIPT_HANDLER(SetLabelLayoutParams)
{
    MethodCall call(method, data, target);
    UIDRef document = call.Document(FourCC("docu"));
    bool16 dialog = 1;
    int32 columns = 1, rows = 1, feed = 1;
    int16 ends = 1, reverse = 0;
    const int32 *pColumns, *pRows, *pFeed;
    const int16 *pEnds, *pReverse;
    if (!call.Bool(FourCC("shwd"), &dialog) || !LayoutNumber(call, FourCC("cols"), &columns, &pColumns) ||
        !LayoutNumber(call, FourCC("rows"), &rows, &pRows) || !LayoutNumber(call, FourCC("feed"), &feed, &pFeed) ||
        !OptionalFlag(call, FourCC("pend"), &ends, &pEnds) || !OptionalFlag(call, FourCC("revo"), &reverse, &pReverse))
        return call.Error();
    int16 show = dialog ? 1 : 0;
    int32 confirmed = 0, outColumns = 0, outRows = 0, outFeed = 0;
    int16 outEnds = 0, outReverse = 0;
    // The engine's fields: int16 flags and int32 numbers, each by address.
    if (!call.Take(SendRequest(kToCorvane, 611, &document, &show, pColumns, pRows, pFeed, pEnds, pReverse, &confirmed,
                               &outColumns, &outRows, &outFeed, &outEnds, &outReverse)))
        return call.Error();
    // The engine's flag is "cancelled"; scripts are told "confirmed".
    call.AddInt(show && !confirmed ? 1 : 0);
    call.AddInt(outColumns);
    call.AddInt(outRows);
    call.AddInt(outFeed);
    AddBool(call, outEnds != 0);
    AddBool(call, outReverse != 0);
    return call.Finish();
}
