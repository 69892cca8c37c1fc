// What a plug-in hands the host when it loads: its identity, its class
// definitions (including add-ins to other classes), its translatable-string
// table and the view resources of its dialogs (IDialogPanels.h). Its implementations register themselves while the library loads.
#pragma once

#include <string>
#include <vector>

#include "IDialogPanels.h"
#include "ObjectModel.h"
#include "StringTables.h"

struct ScriptPublishing;   // the scripting engine's table of published methods

// One action of the plug-in and the class whose IActionComponent does it.
struct ActionDefinition {
    ActionID action;
    ClassID component;
};

struct PlugInInfo {
    std::string name;
    PluginID prefix;        // ID prefix, e.g. 0x1B9B00
    std::vector<ClassDefinition> classes;
    std::vector<StringTableEntry> strings;
    const ScriptPublishing* scripting = nullptr;
    std::vector<ViewResource> views;
    std::vector<ActionDefinition> actions;

    void DefineClass(ClassID cls, ClassID parent, std::vector<InterfaceRow> rows)
    {
        classes.push_back({cls, parent, std::move(rows), false});
    }
    void AddIn(ClassID cls, std::vector<InterfaceRow> rows)
    {
        classes.push_back({cls, kInvalidClass, std::move(rows), true});
    }
    void AddStrings(const StringTableEntry* entries, size_t count)
    {
        strings.insert(strings.end(), entries, entries + count);
    }
};

class IPlugIn {
public:
    virtual const PlugInInfo& GetInfo() const = 0;
    virtual ~IPlugIn() = default;
};

extern "C" IPlugIn* GetPlugIn();
using GetPlugInFn = IPlugIn* (*)();
