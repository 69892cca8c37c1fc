// Variable links: tag a story's text or a page item with a link to a
// variable link of the engine's record definition, read back a link or a
// variable link or a search criteria, walk a story's links, and convert a
// document's tagged text to links and back. The engine keeps the links and
// the definitions; each handler sends it one request.
//
// A text range runs from `from` up to but not including `to  `; a range
// that is empty or ends before it starts is refused here with -1, so the
// engine never gets a negative length.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

using namespace method_values;

namespace {

constexpr ErrorCode kNoStoryObject = 1;

// The link fields that the adding methods share, read in their order.
struct LinkFields {
    Str255 key = {0}, name = {0}, criteria = {0}, style = {0}, rule = {0}, note = {0};
    bool8 associate = 0, locked = 0;
    std::string auxKeys;
};

bool ReadKeyAndName(MethodCall& call, LinkFields* f)
{
    return Pascal(call, FourCC("SeKy"), f->key, Need::kRequired) &&
           Pascal(call, FourCC("VrLN"), f->name, Need::kRequired);
}

// SCrN, PrSN, RlNm, Asoc, pLck, PlNt, AuxK.
bool ReadPriceFields(MethodCall& call, LinkFields* f)
{
    PMString aux;
    if (!Pascal(call, FourCC("SCrN"), f->criteria) || !Pascal(call, FourCC("PrSN"), f->style) ||
        !Pascal(call, FourCC("RlNm"), f->rule) || !Flag(call, FourCC("Asoc"), &f->associate) ||
        !Flag(call, FourCC("pLck"), &f->locked) || !Pascal(call, FourCC("PlNt"), f->note) ||
        !call.String(FourCC("AuxK"), &aux))
        return false;
    f->auxKeys = aux.GetPlatformString();
    return true;
}

// PrSN, RlNm, pLck.
bool ReadMergeFields(MethodCall& call, LinkFields* f)
{
    return Pascal(call, FourCC("PrSN"), f->style) && Pascal(call, FourCC("RlNm"), f->rule) &&
           Flag(call, FourCC("pLck"), &f->locked);
}

// The story and its range: `in  ` must hold an object.
bool ReadRange(MethodCall& call, UIDRef* story, int32* from, int32* to)
{
    bool hasObject = false;
    if (!Object(call, FourCC("in  "), story, &hasObject))
        return false;
    if (!hasObject) {
        call.Fail(kNoStoryObject);
        return false;
    }
    return call.Int32(FourCC("from"), from, Need::kRequired) && call.Int32(FourCC("to  "), to, Need::kRequired);
}

ErrorCode StatusOnly(MethodCall& call, int16 result)
{
    if (!call.Take(result))
        return call.Error();
    return call.Finish();
}

ErrorCode AddPriceTextLink(ScriptID method, IScriptRequestData* data, IScript* target)
{
    MethodCall call(method, data, target);
    UIDRef story;
    int32 from = 0, to = 0;
    LinkFields f;
    if (!ReadRange(call, &story, &from, &to) || !ReadKeyAndName(call, &f) || !ReadPriceFields(call, &f))
        return call.Error();
    if (to <= from)
        return kScriptWorkerFailed;
    return StatusOnly(call, SendAddTarifexTextVariableLink(story, from, to, f.key, f.name, f.criteria, f.style,
                                                           f.rule, f.locked, f.associate, f.note, f.auxKeys.c_str()));
}

}  // namespace

SCRIPT_HANDLER(AddTarifexTextPriceElement) { return AddPriceTextLink(method, data, target); }
SCRIPT_HANDLER(AddTarifexTextVariableLink) { return AddPriceTextLink(method, data, target); }

SCRIPT_HANDLER(AddTextVariableLink)
{
    MethodCall call(method, data, target);
    UIDRef story;
    int32 from = 0, to = 0;
    LinkFields f;
    if (!ReadRange(call, &story, &from, &to) || !ReadKeyAndName(call, &f) || !ReadMergeFields(call, &f))
        return call.Error();
    if (to <= from)
        return kScriptWorkerFailed;
    return StatusOnly(call, SendAddTextVariableLink(story, from, to, f.key, f.name, f.style, f.rule, f.locked));
}

SCRIPT_HANDLER(AddTarifexObjectVariableLink)
{
    MethodCall call(method, data, target);
    UIDRef item;
    LinkFields f;
    if (!Object(call, FourCC("ZqOb"), &item) || !ReadKeyAndName(call, &f) || !ReadPriceFields(call, &f))
        return call.Error();
    return StatusOnly(call, SendAddTarifexObjectVariableLink(item, f.key, f.name, f.criteria, f.style, f.rule,
                                                             f.locked, f.associate, f.note, f.auxKeys.c_str()));
}

SCRIPT_HANDLER(AddObjectVariableLink)
{
    MethodCall call(method, data, target);
    UIDRef item;
    LinkFields f;
    if (!Object(call, FourCC("ZqOb"), &item) || !ReadKeyAndName(call, &f) || !ReadMergeFields(call, &f))
        return call.Error();
    return StatusOnly(call, SendAddObjectVariableLink(item, f.key, f.name, f.style, f.rule, f.locked));
}

namespace {

using VariableLinkSender = int16 (*)(int32, ConstStringPtr, bool8, int32*, StringPtr, int32*, int32*, int32*, bool8*,
                                     int32*, StringPtr, int32*, int32*, int32*, StringPtr, bool8*, StringPtr,
                                     StringPtr, int32*, bool8*, int32*, UIDRef*, StringPtr, StringPtr, bool8*);

ErrorCode VariableLinkInfo(MethodCall& call, VariableLinkSender send)
{
    int32 index = -1;
    Str255 name;
    bool8 uses = 0;
    if (!call.Int32(FourCC("VrLI"), &index) || !Pascal(call, FourCC("VrLN"), name) ||
        !Flag(call, FourCC("VrLU"), &uses))
        return call.Error();
    UIDRef document = call.Document(FourCC("docu"));
    int32 position = -1, field = 0, type = 0, count = 0, noData = 0, picturePosition = 0, importFilter = 0,
          pdfType = 0, boxAction = 0, importPosition = 0;
    bool8 deleteLine = 0, locked = 0, addToGroup = 0, useFormat = 0;
    Str255 linkName = {0}, noDataText = {0}, notes = {0}, prefix = {0}, suffix = {0}, function = {0}, format = {0};
    if (!call.Take(send(index, name, uses, &position, linkName, &field, &type, &count, &deleteLine, &noData,
                        noDataText, &picturePosition, &importFilter, &pdfType, notes, &locked, prefix, suffix,
                        &boxAction, &addToGroup, &importPosition, &document, function, format, &useFormat)))
        return call.Error();
    AddPascal(call, linkName);
    call.AddInt(position);
    call.AddInt(field);
    call.AddInt(type + 1);
    call.AddInt(count);
    AddBool(call, deleteLine != 0);
    call.AddInt(noData + 1);
    AddPascal(call, noDataText);
    call.AddInt(picturePosition + 1);
    call.AddInt(importFilter + 1);
    call.AddInt(pdfType);
    AddPascal(call, notes);
    AddBool(call, locked != 0);
    AddPascal(call, prefix);
    AddPascal(call, suffix);
    call.AddInt(boxAction + 1);
    AddBool(call, addToGroup != 0);
    call.AddInt(importPosition + 1);
    AddPascal(call, function);
    AddPascal(call, format);
    AddBool(call, useFormat != 0);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetTarifexVariableLinkInfo)
{
    MethodCall call(method, data, target);
    return VariableLinkInfo(call, &SendGetTarifexVariableLinkInfo);
}

SCRIPT_HANDLER(GetVariableLinkInfo)
{
    MethodCall call(method, data, target);
    return VariableLinkInfo(call, &SendGetVariableLinkInfo);
}

SCRIPT_HANDLER(GetTarifexSearchCriteriaInfo)
{
    MethodCall call(method, data, target);
    int32 index = -1;
    Str255 name;
    bool8 uses = 0;
    if (!call.Int32(FourCC("SeCI"), &index) || !Pascal(call, FourCC("SCrN"), name) ||
        !Flag(call, FourCC("SeCU"), &uses))
        return call.Error();
    UIDRef document = call.Document(FourCC("docu"));
    int32 position = -1, count = 0, context = 0;
    bool8 caseSense = 0, prefixOn = 0, suffixOn = 0, on1 = 0, on2 = 0, on3 = 0;
    Str255 criteria = {0}, prefix = {0}, suffix = {0}, field1 = {0}, text1 = {0}, field2 = {0}, text2 = {0},
           field3 = {0}, text3 = {0};
    if (!call.Take(SendGetTarifexSearchCriteriaInfo(index, name, uses, &position, criteria, &count, &document,
                                                    &context, &caseSense, &prefixOn, prefix, &suffixOn, suffix, &on1,
                                                    field1, text1, &on2, field2, text2, &on3, field3, text3)))
        return call.Error();
    AddPascal(call, criteria);
    call.AddInt(position);
    call.AddInt(count);
    call.AddInt(context);
    AddBool(call, caseSense != 0);
    AddBool(call, prefixOn != 0);
    AddPascal(call, prefix);
    AddBool(call, suffixOn != 0);
    AddPascal(call, suffix);
    AddBool(call, on1 != 0);
    AddPascal(call, field1);
    AddPascal(call, text1);
    AddBool(call, on2 != 0);
    AddPascal(call, field2);
    AddPascal(call, text2);
    AddBool(call, on3 != 0);
    AddPascal(call, field3);
    AddPascal(call, text3);
    return call.Finish();
}

namespace {

using ItemLinkSender = int16 (*)(UIDRef, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr,
                                 StringPtr, char**, StringPtr, int32*, bool8*);

ErrorCode ItemLink(MethodCall& call, ItemLinkSender send)
{
    UIDRef item;
    if (!Object(call, FourCC("ZqOb"), &item))
        return call.Error();
    Str255 s[8] = {}, page = {0};
    char* aux = nullptr;
    int32 pageIndex = 0;
    bool8 locked = 0;
    const int16 result = send(item, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &aux, page, &pageIndex, &locked);
    const PMString auxText = TakeCText(aux);
    if (!call.Take(result))
        return call.Error();
    for (const auto& text : s)
        AddPascal(call, text);
    call.AddText(auxText);
    AddPascal(call, page);
    call.AddInt(pageIndex);
    AddBool(call, locked != 0);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetTarifexObjectVariableLink)
{
    MethodCall call(method, data, target);
    return ItemLink(call, &SendGetTarifexObjectVariableLink);
}

SCRIPT_HANDLER(GetObjectVariableLink)
{
    MethodCall call(method, data, target);
    return ItemLink(call, &SendGetObjectVariableLink);
}

namespace {

using NextLinkSender = int16 (*)(UIDRef, int32, bool8, bool8, int32, StringPtr, StringPtr, StringPtr, StringPtr,
                                 StringPtr, StringPtr, StringPtr, StringPtr, char**, char**, StringPtr, int32*, int32*,
                                 int32*, bool8*, double*, double*, double*, double*, bool8);

ErrorCode NextLink(MethodCall& call, NextLinkSender send)
{
    UIDRef item;
    int32 start = 0, coordinates = 0;
    bool8 backwards = 0, inTable = 0, ss = 1;
    if (!Object(call, FourCC("ZqOb"), &item) || !call.Int32(FourCC("AgSp"), &start) ||
        !Flag(call, FourCC("AgBd"), &backwards) || !Flag(call, FourCC("AgTp"), &inTable) ||
        !call.Int32(FourCC("AgCo"), &coordinates) || !Flag(call, FourCC("AgSs"), &ss))
        return call.Error();
    Str255 s[8] = {}, page = {0};
    char* aux = nullptr;
    char* text = nullptr;
    int32 pageIndex = 0, from = 0, to = 0;
    bool8 locked = 0;
    double left = 0, right = 0, top = 0, bottom = 0;
    const int16 result = send(item, start, backwards, inTable, coordinates, s[0], s[1], s[2], s[3], s[4], s[5], s[6],
                              s[7], &aux, &text, page, &pageIndex, &from, &to, &locked, &left, &right, &top, &bottom,
                              ss);
    const PMString auxText = TakeCText(aux), linkText = TakeCText(text);
    if (!call.Take(result))
        return call.Error();
    for (const auto& t : s)
        AddPascal(call, t);
    call.AddText(auxText);
    AddPascal(call, page);
    call.AddInt(pageIndex);
    AddBool(call, locked != 0);
    call.AddText(linkText);
    call.AddInt(from);
    call.AddInt(to);
    for (double v : {left, right, top, bottom})
        AddReal(call, v);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(GetNextTarifexTextVariableLink)
{
    MethodCall call(method, data, target);
    return NextLink(call, &SendGetNextTarifexTextVariableLink);
}

SCRIPT_HANDLER(GetNextTextVariableLink)
{
    MethodCall call(method, data, target);
    return NextLink(call, &SendGetNextTextVariableLink);
}

namespace {

ErrorCode ConvertTags(MethodCall& call, int16 (*send)(UIDRef, bool8))
{
    const UIDRef document = call.Document(FourCC("in  "));
    bool8 back = 0;
    if (!Flag(call, FourCC("p_cp"), &back))
        return call.Error();
    return StatusOnly(call, send(document, back));
}

}  // namespace

SCRIPT_HANDLER(ConvertTextTags)
{
    MethodCall call(method, data, target);
    return ConvertTags(call, &SendConvertTextTags);
}

SCRIPT_HANDLER(ConvertTarifexTextTags)
{
    MethodCall call(method, data, target);
    return ConvertTags(call, &SendConvertTarifexTextTags);
}
