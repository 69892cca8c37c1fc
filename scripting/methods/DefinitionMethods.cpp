// The engine's record definitions and rule sets as scripts see them: one
// definition's settings, a field by name or number, a rule set by name or
// position, the definitions file written and read, and three texts handed
// to the outside SQL or HTTP data-source module.
//
// The engine reads a field number as int16: a number above 32,767 is
// answered here with its status for a number past every field, -6048,
// never as the field of that number modulo 65,536.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

using namespace method_values;

namespace {

constexpr int16 kNoSuchFieldNumber = -6048;

using DefinitionSender = int16 (*)(int32, ConstStringPtr, int32*, StringPtr, int32*, StringPtr, bool8*, int32*,
                                   StringPtr, StringPtr, int32*, Ptr*, Ptr*, Ptr*, StringPtr, Ptr*, Ptr*, Ptr*, Ptr*,
                                   bool8*, bool8*, int32*, StringPtr, Ptr*, Ptr*, Ptr*);

// Shared by both definition handlers, which pass their own argument IDs, their request and the
// encoding of the search path. Index and name are both optional and both go to the request; an
// omitted index goes out as -1. A script reads the 24 values added below by position, so a new one
// belongs at the end.
ErrorCode DefinitionInfo(MethodCall& call, ScriptID indexID, ScriptID nameID, DefinitionSender send,
                         bool searchPathUTF8)
{
    int32 index = -1;
    Str255 name;
    if (!call.Int32(indexID, &index) || !Pascal(call, nameID, name))
        return call.Error();
    int32 position = -1, access = 0, fileType = 0, osType = 0, dataType = 0;
    Str255 defName = {0}, keyField = {0}, delimiter = {0}, qualifier = {0}, sqlName = {0}, httpName = {0};
    bool8 keyCase = 0, subDirs = 0, searchOn = 0;
    // Ten blocks that the request may allocate. They start as null, so that a request that fails
    // early leaves no stray pointer for TakeBlock.
    Ptr table1 = nullptr, table2 = nullptr, dataFile = nullptr, sqlPro = nullptr, sqlEpi = nullptr,
        sqlCount = nullptr, searchPath = nullptr, reqPro = nullptr, reqEpi = nullptr, reqCount = nullptr;
    const int16 result = send(index, name, &position, defName, &access, keyField, &keyCase, &fileType, delimiter,
                              qualifier, &osType, &table1, &table2, &dataFile, sqlName, &sqlPro, &sqlEpi, &sqlCount,
                              &searchPath, &subDirs, &searchOn, &dataType, httpName, &reqPro, &reqEpi, &reqCount);
    // All ten blocks are taken over before the status is tested; after an early return nothing
    // would be left that knows their addresses. The second argument says whether a block holds
    // UTF-8: so it is for the data file, while for the search path the caller decides.
    const PMString t1 = TakeBlock(table1, false), t2 = TakeBlock(table2, false), file = TakeBlock(dataFile, true),
                   pro = TakeBlock(sqlPro, false), epi = TakeBlock(sqlEpi, false), count = TakeBlock(sqlCount, false),
                   search = TakeBlock(searchPath, searchPathUTF8), rpro = TakeBlock(reqPro, false),
                   repi = TakeBlock(reqEpi, false), rcount = TakeBlock(reqCount, false);
    if (!call.Take(result))
        return call.Error();
    AddPascal(call, defName);
    call.AddInt(position);
    // The engine counts this choice from 0 and scripts from 1, so 0 is answered as 1. The same
    // holds for the file, system and data types below, but not for position, which goes out
    // unchanged.
    call.AddInt(access + 1);
    AddPascal(call, keyField);
    AddBool(call, keyCase != 0);
    call.AddInt(fileType + 1);
    AddPascal(call, delimiter);
    AddPascal(call, qualifier);
    call.AddInt(osType + 1);
    call.AddText(t1);
    call.AddText(t2);
    call.AddText(file);
    AddPascal(call, sqlName);
    call.AddText(pro);
    call.AddText(epi);
    call.AddText(count);
    call.AddText(search);
    AddBool(call, subDirs != 0);
    AddBool(call, searchOn != 0);
    call.AddInt(dataType + 1);
    AddPascal(call, httpName);
    call.AddText(rpro);
    call.AddText(repi);
    call.AddText(rcount);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetRecordDefinitionInfo)
{
    MethodCall call(method, data, target);
    return DefinitionInfo(call, FourCC("DDFI"), FourCC("DDFN"), &SendGetRecordDefinitionInfo, true);
}

SCRIPT_HANDLER(GetTarifexRecordDefinitionInfo)
{
    MethodCall call(method, data, target);
    return DefinitionInfo(call, FourCC("ADFI"), FourCC("ADFN"), &SendGetTarifexRecordDefinitionInfo, false);
}

namespace {

// A field is asked for by number or by name, and both its name and its number come back. An
// omitted number goes out as -1.
ErrorCode FieldInfo(MethodCall& call, ScriptID numberID, ScriptID nameID,
                    int16 (*send)(int32, ConstStringPtr, int32*, StringPtr))
{
    int32 number = -1;
    Str255 name;
    if (!call.Int32(numberID, &number) || !Pascal(call, nameID, name))
        return call.Error();
    int32 found = 0;
    Str255 fieldName = {0};
    // name[0] is the length byte, so 0 means that no name was given. With a name the number's
    // range does not matter. Without one, 65,537 would reach the engine as field 1; here it is
    // stopped, and the request is not sent.
    const bool outOfRange = name[0] == 0 && number > 32767;
    if (!call.Take(outOfRange ? kNoSuchFieldNumber : send(number, name, &found, fieldName)))
        return call.Error();
    AddPascal(call, fieldName);
    call.AddInt(found);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetFieldInfo)
{
    MethodCall call(method, data, target);
    return FieldInfo(call, FourCC("DgFn"), FourCC("DgFm"), &SendGetFieldInfo);
}

SCRIPT_HANDLER(GetTarifexFieldInfo)
{
    MethodCall call(method, data, target);
    return FieldInfo(call, FourCC("AgFn"), FourCC("AgFm"), &SendGetTarifexFieldInfo);
}

namespace {

// Index and name both go to the request, with -1 for an omitted index. The answer gives the rule
// set's name, position and flag as the request filled them, without the shift by 1 that the
// definitions' choices get.
ErrorCode RuleInfo(MethodCall& call, int16 (*send)(int32, ConstStringPtr, int32*, StringPtr, int32*))
{
    int32 index = -1;
    Str255 name;
    if (!call.Int32(FourCC("DgRI"), &index) || !Pascal(call, FourCC("RlNm"), name))
        return call.Error();
    int32 position = 0, flag = 0;
    Str255 ruleName = {0};
    if (!call.Take(send(index, name, &position, ruleName, &flag)))
        return call.Error();
    AddPascal(call, ruleName);
    call.AddInt(position);
    call.AddInt(flag);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetRuleInfo)
{
    MethodCall call(method, data, target);
    return RuleInfo(call, &SendGetRuleInfo);
}

SCRIPT_HANDLER(GetTarifexRuleInfo)
{
    MethodCall call(method, data, target);
    return RuleInfo(call, &SendGetTarifexRuleInfo);
}

namespace {

// Export and import differ only in the request: both need a file and answer no data of their own.
ErrorCode DefinitionsFile(MethodCall& call, int16 (*send)(const char*))
{
    IDFile file;
    bool given = false;
    if (!call.File(FourCC("Mdpt"), &file, &given, Need::kRequired))
        return call.Error();
    // The character pointer is good for this call alone. A request that kept it for later would
    // have to copy the text.
    if (!call.Take(send(PathText(file).c_str())))
        return call.Error();
    return call.Finish();
}

// Only the name is required; the value and the source may be left out. The SQL and HTTP handlers
// use the same three IDs, so a change here affects the scripts of both.
ErrorCode OutsideModuleRequest(MethodCall& call, int16 (*send)(ConstStringPtr, ConstStringPtr, ConstStringPtr))
{
    Str255 name, value, source;
    if (!Pascal(call, FourCC("pnam"), name, Need::kRequired) || !Pascal(call, FourCC("Xatv"), value) ||
        !Pascal(call, FourCC("p_ds"), source))
        return call.Error();
    if (!call.Take(send(name, value, source)))
        return call.Error();
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(ExportRecordDefinitionsFile)
{
    MethodCall call(method, data, target);
    return DefinitionsFile(call, &SendExportRecordDefinitionsFile);
}

SCRIPT_HANDLER(ImportRecordDefinitionsFile)
{
    MethodCall call(method, data, target);
    return DefinitionsFile(call, &SendImportRecordDefinitionsFile);
}

SCRIPT_HANDLER(RunSqlModuleRequest)
{
    MethodCall call(method, data, target);
    return OutsideModuleRequest(call, &SendRunSqlModuleRequest);
}

SCRIPT_HANDLER(RunHttpModuleRequest)
{
    MethodCall call(method, data, target);
    return OutsideModuleRequest(call, &SendRunHttpModuleRequest);
}
