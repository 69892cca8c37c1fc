// Menus. A server shows none: the menu manager (IID_IMENUMANAGER on the
// application) records the entries added so tests can read them.
#pragma once

#include <string>
#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IMenuManager : public IPMUnknown {
public:
    // menuPath: the menu's path, often a translatable key.
    virtual void AddMenuItem(ActionID action, const PMString& menuPath, PMReal position, bool16 isDynamic = 0,
                             uint32 flags = 0) = 0;
    virtual void RemoveMenuItem(const PMString& menuPath, ActionID action) = 0;
};

struct MenuEntryRecord {
    std::string menuPath;   // as given, UTF-8
    ActionID action;
    PMReal position = 0;
    bool dynamic = false;
    uint32 flags = 0;
};

namespace hostsdk {
std::vector<MenuEntryRecord> MenuEntries();   // the entries now in the menus, in order added
void ClearMenuEntries();
}
