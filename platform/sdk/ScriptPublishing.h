// The table in which a plug-in publishes its script methods and properties
// (PlugInInfo::scripting). Each element names the script object it sits on,
// its script name and four-character ID, and for a method its parameters;
// the scripting engine puts the element on that object and hands calls to
// the provider class (its IScriptProvider) by ID.
//
// Parameters can be given positionally, in the table's order, or by name in
// one object: obj.method(1, "a") or obj.method({count: 1, text: "a"}). The
// engine checks that required parameters are there and converts each value
// to the declared type before it calls the provider.
#pragma once

#include <vector>

#include "K2Types.h"

// A four-character code (FourCC("ZPSt")): method, property, parameter and
// enumeration IDs of scripting.
using ScriptID = IDType<IDKind::Script>;

// Text: a range of a story's characters; Table and Cell: a table and one of its cells.
enum class ScriptObjectKind : uint8 { Application, Document, PageItem, Text, Table, Cell };
enum class ScriptElementKind : uint8 { Method, Property };

// What a parameter or property value is converted to on the way in.
enum class ScriptValueType : uint8 {
    Any,       // as the script gives it
    Boolean,
    Int32,     // also int16 parameters; whole numbers only
    Real,
    String,
    File,      // a path text
    Object,    // a document or page item (or null)
    List,      // an array
};

struct ScriptParameter {
    const char* name;
    ScriptID id;
    ScriptValueType type = ScriptValueType::Any;
    bool optional = false;
};

struct ScriptElement {
    ScriptObjectKind on;
    ScriptElementKind kind;
    const char* name;
    ScriptID id;
    std::vector<ScriptParameter> parameters;   // methods only
    ScriptValueType valueType = ScriptValueType::Any;   // properties: the type a put converts to
    bool readOnly = false;                              // properties
    ClassID provider = kInvalidClass;                   // kInvalidClass: the table's provider
};

// A property of `on` served by `provider` rather than the table's provider.
inline ScriptElement ScriptProperty(ScriptObjectKind on, ScriptID id, const char* name, ClassID provider)
{
    ScriptElement e{on, ScriptElementKind::Property, name, id, {}};
    e.provider = provider;
    return e;
}

struct ScriptPublishing {
    ClassID provider;                    // class with the IScriptProvider serving the elements
    std::vector<ScriptElement> elements;
};
