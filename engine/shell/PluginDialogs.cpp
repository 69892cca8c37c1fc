// The plug-in's dialogs and the text dialog's exchange, the preview window's
// progress refresh, the driver entries of the internal popup menu and the
// page count of a document (see PluginDialogs.h).
#include "engine/shell/PluginDialogs.h"

#include "common/HostApplication.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDialogPanels.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IMenuManager.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr WidgetID kPreviewProgressWidget = 0x1B9DC5;
constexpr int32 kWidgetSearchDepth = 9999;
constexpr const char* kInternalPopupMenuKey = "0x1B9B00kVXCVInternalPopupMenuNameKey";

IDialog* gPreviewWindow = nullptr;
TextDialogExchange gTextDialog;

IDialog* CreatePlugInDialog(int32 resourceID, int32 dialogKind, int16 option)
{
    return ::CreatePlugInDialog(kVXCVPluginPrefix.Get(), resourceID, dialogKind, option);
}

struct DriverMenuEntry {
    int32 outputFormatID;
    ActionID action;
    PMReal position;
};
constexpr DriverMenuEntry kDriverMenuEntries[] = {
    {11001, 0x1B9D32, 10},   // PPML
    {11003, 0x1B9D33, 11},   // VPS
    {11007, 0x1B9D31, 9},    // PDF
    {11011, 0x1B9D30, 8},    // optimised PostScript
};

}  // namespace

bool OpenDialog(int32 resourceID, int32 dialogKind, int16 option)
{
    IDialog* dialog = CreatePlugInDialog(resourceID, dialogKind, option);
    if (!dialog)
        return false;
    dialog->Open();
    return true;
}

IDialog* CreateDialogAt(int32 resourceID, int32 dialogKind, int16 option, PMReal x, PMReal y)
{
    IDialog* dialog = CreatePlugInDialog(resourceID, dialogKind, option);
    if (!dialog)
        return nullptr;
    if (x != kDialogDefaultPosition || y != kDialogDefaultPosition) {
        const PMPoint placed = dialog->GetPosition();
        dialog->SetPosition(PMPoint(x != kDialogDefaultPosition ? x : placed.x,
                                    y != kDialogDefaultPosition ? y : placed.y));
    }
    return dialog;
}

bool OpenDialogAt(int32 resourceID, int32 dialogKind, int16 option, PMReal x, PMReal y, int16 openOption)
{
    IDialog* dialog = CreateDialogAt(resourceID, dialogKind, option, x, y);
    if (!dialog)
        return false;
    dialog->Open(openOption);
    return true;
}

int32 GetPageCount(IDocument* document)
{
    if (!document)
        return -1;
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    return pages ? pages->GetPageCount() : -1;
}

TextDialogExchange& GetTextDialogExchange() { return gTextDialog; }

IDialog* GetPreviewWindow() { return gPreviewWindow; }
void SetPreviewWindow(IDialog* window) { gPreviewWindow = window; }

void RefreshDialogWidget()
{
    if (!gPreviewWindow || !gPreviewWindow->IsOpen() || GetEngineRunState().mergePassRunning)
        return;
    InterfacePtr<IPanelControlData> panel(gPreviewWindow, IID_IPANELCONTROLDATA);
    if (!panel || !panel->FindWidget(kPreviewProgressWidget, kWidgetSearchDepth))
        return;
    // The widget would now be told to redraw, but the host draws no widgets
    // and has no redraw to ask for.
}

void AddDriverMenuEntry(int32 outputFormatID)
{
    const DriverMenuEntry* entry = nullptr;
    for (const DriverMenuEntry& e : kDriverMenuEntries)
        if (e.outputFormatID == outputFormatID)
            entry = &e;
    if (!entry)
        return;
    InterfacePtr<IApplication> application = QueryHostApplication();
    InterfacePtr<IMenuManager> menus(application.get(), IID_IMENUMANAGER);
    if (!menus)
        return;
    menus->AddMenuItem(entry->action, PMString(kInternalPopupMenuKey), entry->position, 0, 0);
}
