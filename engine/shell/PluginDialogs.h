// Host-facing pieces of the main plug-in's shell: its dialogs, created from
// the plug-in's view resources through the application's dialog manager; the
// preview window of a merge run and the refresh of its progress widget; the
// entries a registering output driver gets in the plug-in's internal popup
// menu; and the page count of a document. On a server the host shows no
// dialog, so opening one ends it at once, cancelled.
//
// None of these reports an error: without a session, application, dialog
// manager, menu manager or window they answer false, null or do nothing.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

class IDialog;
class IDocument;

// Dialog kinds handed to the dialog manager.
constexpr int32 kModelessDialogKind = 0;
constexpr int32 kModalDialogKind = 1;
// A coordinate of -1 keeps the one the host chose.
constexpr PMReal kDialogDefaultPosition = -1.0;

// Creates the plug-in's dialog of that view resource and opens it; true when
// the dialog was created.
bool OpenDialog(int32 resourceID, int32 dialogKind, int16 option);
// Creates the dialog and moves its window to (x, y), keeping a coordinate
// given as -1; answers the dialog, not opened (owned by the dialog manager),
// or null.
IDialog* CreateDialogAt(int32 resourceID, int32 dialogKind, int16 option, PMReal x, PMReal y);
// CreateDialogAt, then opens the dialog with openOption; true when created.
bool OpenDialogAt(int32 resourceID, int32 dialogKind, int16 option, PMReal x, PMReal y, int16 openOption);

// The text dialog (resource 305): it shows the prompt above an edit box that
// starts with the text, and on OK leaves the edited text in the exchange.
constexpr int32 kTextDialogResourceID = 305;
struct TextDialogExchange {
    PMString prompt;
    PMString text;
};
TextDialogExchange& GetTextDialogExchange();

// The number of pages of the document, or -1 without a document.
int32 GetPageCount(IDocument* document);

// The preview window of the merge run (null when none is shown); the merge
// run sets it.
IDialog* GetPreviewWindow();
void SetPreviewWindow(IDialog* window);
// Finds the preview window's progress widget (0x1B9DC5) in the window's
// panel when the window is open and no merge pass is running, to redraw it;
// the host has no widget redraw.
void RefreshDialogWidget();

// Adds the menu entry of an output driver's format to the internal popup
// menu: PPML 11001, VPS 11003, PDF 11007, optimised PostScript 11011; any
// other format adds nothing.
void AddDriverMenuEntry(int32 outputFormatID);
