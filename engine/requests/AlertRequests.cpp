// Requests that switch where the engine's alerts go while a run is driven
// over the module bus: the log file (1204), whether alerts are shown as well
// (1213), and lines that other plug-ins add to the same log (1214); and the
// text dialog that asks for a text (1239). The state itself belongs to the
// alert helpers and the plug-in's dialogs.
#include "engine/shell/Alerts.h"
#include "engine/shell/PluginDialogs.h"
#include "engine/requests/RequestHandlers.h"
#include "platform/sdk/IDialogMgr.h"

// p0: the log file's path as a C string; none or empty stops logging.
std::optional<int16> HandleSetLogFile(EngineRequest& request)
{
    return SetLogFilePath(request.ArgAs<const char>(0));
}

// p0: the byte that forces alerts on.
std::optional<int16> HandleSetAlertDisplay(EngineRequest& request)
{
    const uint8* on = request.ArgAs<const uint8>(0);
    if (!on)
        return std::nullopt;
    SetAlertsForcedOn(*on);
    return 0;
}

// p0: the text, p1: its int32 length.
std::optional<int16> HandleAppendErrorLog(EngineRequest& request)
{
    const void* text = request.Arg(0);
    const int32* length = request.ArgAs<const int32>(1);
    if (!text || !length)
        return std::nullopt;
    return AppendToLogFile(text, *length);
}

// p0 PMString* the text, in and out; p1 PMString* the prompt. Answers 0
// whether the dialog was confirmed or cancelled, -1 when it could not be
// made. A server has no one to answer: the dialog ends cancelled, the text
// stays as it was, and the log says so.
std::optional<int16> HandleShowTextDialog(EngineRequest& request)
{
    PMString* text = request.ArgAs<PMString>(0);
    if (!text)
        return int16(0);
    const PMString* prompt = request.ArgAs<const PMString>(1);
    TextDialogExchange& exchange = GetTextDialogExchange();
    // An earlier request's prompt must not ask this one's question.
    exchange.prompt = prompt ? *prompt : PMString();
    exchange.text = *text;
    IDialog* dialog = CreateDialogAt(kTextDialogResourceID, kModalDialogKind, 0, kDialogDefaultPosition,
                                     kDialogDefaultPosition);
    if (!dialog)
        return int16(-1);
    dialog->Open(0);
    if (dialog->GetResult() == IDialog::kOK) {
        *text = exchange.text;
        return int16(0);
    }
    PMString note("The text dialog \"");
    note.Append(exchange.prompt);
    note.Append("\" was cancelled; the text is left as it was.");
    note.SetTranslatable(false);
    LogServerNote(note);
    return int16(0);
}
