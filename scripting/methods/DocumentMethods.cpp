// Documents, named page items and pages: open a document between the
// engine's two open requests, choose the remembered current document, ask
// for the engine's working copy, name page items and find them by name, mark
// pages of the job's page list, override a page's master items, and switch
// the blocking of the intercepted host commands.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/Utils.h"
#include "scripting/core/NamedObjects.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingShell.h"
#include "scripting/core/ScriptingUtilities.h"

using namespace method_values;

namespace {

constexpr int32 kFullInterface = 2;
constexpr int32 kNoInterface = 0;

// Both halves must be set: a database without a UID, or a UID without a database, names no object.
bool Valid(const UIDRef& ref) { return ref.db && ref.uid != kInvalidUID; }

// 0 with the command-block flag set: opens then run without interface.
int32 OpenInterfaceLevel()
{
    // Each step allows for a missing one before it: without a session there is no workspace, and
    // without a workspace no flag. All these cases end in the full interface.
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
    InterfacePtr<IIntData> flag(workspace.get(), scripting_ids::kCommandBlockFlagIID);
    return flag && flag->GetInt() ? kNoInterface : kFullInterface;
}

ErrorCode StatusOnly(MethodCall& call, int16 result)
{
    if (!call.Take(result))
        return call.Error();
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(OpenDocument)
{
    MethodCall call(method, data, target);
    IDFile file;
    bool given = false;
    // An omitted psiw leaves this at 1, so the document opens in a window by default.
    bool16 window = 1;
    if (!call.File(FourCC("Mdpt"), &file, &given, Need::kRequired) || !call.Bool(FourCC("psiw"), &window))
        return call.Error();
    // Must come before the host opens the file, and SendOpenDocumentDone after it. The second
    // request stands outside the test for opener, so the pair is completed even if the utility is
    // not available.
    SendOpenDocumentPath(&file);
    UIDRef document;
    Utils<IOpenDocumentUtils> opener;
    if (opener)
        opener->OpenDocument(&document, file, OpenInterfaceLevel(), 0, 0, window, 0);
    SendOpenDocumentDone();
    // The object alone, without a status: the script gets the document.
    ScriptData object;
    object.SetObject(document);
    data->AppendReturnData(target, ScriptReturnData(method, object));
    return kSuccess;
}

SCRIPT_HANDLER(SetCurrentDocument)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("to  "));
    // Starts as failure. It becomes 0 only if the argument names a document and a valid current
    // document can be read back after the change; an invalid argument leaves the remembered
    // document alone.
    int16 status = 1;
    if (Valid(document)) {
        SetCurrentDocument(document);
        status = Valid(GetCurrentDocument()) ? 0 : 1;
    }
    call.AddInt(status);
    return call.Finish();
}

SCRIPT_HANDLER(GetWorkingDocument)
{
    MethodCall call(method, data, target);
    PMString path;
    UIDRef document;
    if (!call.Take(SendGetWorkingDocument(&path, &document)))
        return call.Error();
    call.AddText(path);
    // The object is left out if both halves are empty, so a script has to check whether anything
    // follows the path. One set half is enough here, unlike in Valid.
    if (document.db || document.uid != kInvalidUID)
        AddObject(call, document);
    return call.Finish();
}

SCRIPT_HANDLER(FindNamedObject)
{
    MethodCall call(method, data, target);
    Str255 name;
    if (!Pascal(call, FourCC("ZPnm"), name, Need::kRequired))
        return call.Error();
    const UIDRef document = call.Document(FourCC("in  "));
    // Stays 0 if the script names no page, and goes to the search in that form.
    int32 page = 0;
    if (!call.Int32(FourCC("onPg"), &page))
        return call.Error();
    UIDRef item;
    if (!call.Take(FindNamedPageItem(document.db, document.uid, name, page, &item)))
        return call.Error();
    AddObject(call, item);
    return call.Finish();
}

SCRIPT_HANDLER(AssignObjectName)
{
    MethodCall call(method, data, target);
    UIDRef item;
    Str255 name;
    PMString note;
    bool16 flag = 0;
    // Values for omitted arguments. valueA is the one that does not start at 0: without ZPts the
    // record gets 18.
    int32 valueC = 0, valueA = 18, valueB = 0;
    if (!Object(call, FourCC("to  "), &item) || !Pascal(call, FourCC("ZPnn"), name, Need::kRequired) ||
        !call.String(FourCC("ZPdt"), &note) || !call.Bool(FourCC("ZPsa"), &flag) ||
        !call.Int32(FourCC("ZPic"), &valueC) || !call.Int32(FourCC("ZPts"), &valueA) ||
        !call.Int32(FourCC("ZPos"), &valueB))
        return call.Error();
    // Kept in a variable of its own so that the characters outlive the call that reads them
    // through c_str().
    const std::string noteText = note.GetPlatformString();
    return StatusOnly(call, WriteObjectNameRecord(item.db, item.uid, name, noteText.c_str(), Byte(flag), valueC,
                                                  valueA, valueB));
}

SCRIPT_HANDLER(GetObjectName)
{
    MethodCall call(method, data, target);
    UIDRef item;
    if (!Object(call, FourCC("from"), &item))
        return call.Error();
    Str255 name = {0};
    char* note = nullptr;
    uint8 flag = 0;
    int32 valueC = 0, valueA = 0, valueB = 0;
    const int16 result = ReadObjectNameRecord(item.db, item.uid, name, &note, &flag, &valueC, &valueA, &valueB);
    const PMString noteText = TakeBlock(note, false);
    // A result of 1 is answered as -1; other results pass unchanged. The method does not stop on a
    // failure: the name, note, flag and value follow in any case, so the list has five entries.
    call.AddInt(result == 1 ? -1 : result);
    AddPascal(call, name);
    call.AddText(noteText);
    AddBool(call, flag != 0);
    call.AddInt(valueC);
    return call.Finish();
}

SCRIPT_HANDLER(SetOmitPage)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("from"));
    int32 page = 0;
    bool8 adjust = 0;
    // Int32FromOne is the reader for numbers that count from 1; the page goes to the request in
    // that count, without being lowered as in AddItemTextField.
    if (!Int32FromOne(call, FourCC("Pgnb"), &page, Need::kRequired) || !Flag(call, FourCC("AjPN"), &adjust))
        return call.Error();
    return StatusOnly(call, SendSetOmitPage(document, page, adjust));
}

SCRIPT_HANDLER(DeletePage)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("from"));
    int32 page = 0;
    if (!Int32FromOne(call, FourCC("Pgnb"), &page, Need::kRequired))
        return call.Error();
    return StatusOnly(call, SendDeletePage(document, page));
}

// Every answer, -1 included, is the status; a page outside the document
// answers 1 without a command.
SCRIPT_HANDLER(OverrideMasterPageItems)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("docu"));
    int32 page = 0;
    if (!call.Int32(FourCC("Pgnb"), &page, Need::kRequired))
        return call.Error();
    // Without a database there is nothing to run the command on, so 1 is answered directly. The
    // result goes into the list and not through Take, which lets -1 reach the script.
    call.AddInt(document.db ? int16(ProcessPageCommand(document.db, document.uid, page)) : 1);
    return call.Finish();
}

SCRIPT_HANDLER(SetCommandBlocking)
{
    MethodCall call(method, data, target);
    // One handler serves more than one script method and tells them apart by the ID it was called
    // with: MSw0 sets the flag to 1, any other ID clears it. A further method bound to this
    // handler would therefore clear it too.
    SetCommandBlockFlag(method == ScriptID(FourCC("MSw0")) ? 1 : 0);
    call.AddInt(0);
    return call.Finish();
}
