// Merge data without a merge: the data of one extraction record for one
// record (by number or by search key), the values of one extraction record
// over the records whose other value matches, the search keys and rules tag
// of a page item, and the label module's texts and fields of a page item.
//
// Record numbers count from 1: a number below 1 is answered here with the
// engine's status for a record past the end, -6042, without a request.
#include <algorithm>
#include <cstring>
#include <string>

#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include "common/HostStrings.h"
#include "platform/sdk/WideString.h"

using namespace method_values;

namespace {

constexpr int16 kNoSuchRecord = -6042;

using LinkDataSender = int16 (*)(int32, ConstStringPtr, ConstStringPtr, bool8, Ptr*, int32*, Ptr*, UIDRef*);

// Whole, shortest-form UTF-8 sequences only, no surrogates.
bool IsUTF8(const uint8* p, int32 length)
{
    // Each pass handles one whole sequence: the lead byte gives the number of further bytes and
    // the first bits of the code. For C3 A9, extra is 1 and code starts at 3; A9 adds its low six
    // bits, which gives E9. An empty text passes.
    for (int32 i = 0; i < length;) {
        const uint8 c = p[i];
        int32 extra = 0;
        uint32 code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only start a longer form of a character below
        // 80 hex. With C2 as the lowest lead byte, a two-byte code is at least 80 hex and needs no
        // range test below.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // Lead bytes above F4 would give codes beyond 10FFFF, the end of Unicode, and fall
            // through to the refusal.
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // Keeps the inner loop inside the buffer. With length 4 and a three-byte lead at index 2,
        // two bytes remain and extra is 2, so the text is refused instead of reading p[4].
        if (length - i <= extra)
            return false;
        for (int32 k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // The lead byte alone cannot rule out these cases. E0 80 80 decodes to 0 and is too long a
        // form; ED A0 80 decodes to D800, a surrogate.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// The engine answers the data in its data source's encoding and says not
// which: text that reads as UTF-8 is taken as UTF-8 (a single-byte text
// seldom does), any other as `length` single-byte characters.
PMString DataText(Ptr data, int32 length)
{
    PMString s;
    // A missing block or a length of 0 or less gives an empty text. The length is passed along in
    // both branches, so the data need not end with a zero byte.
    if (data && length > 0) {
        if (IsUTF8(reinterpret_cast<const uint8*>(data), length)) {
            s.SetUTF8String(std::string(data, size_t(length)));
        } else {
            WideString wide;
            wide.SetCString(data, length);
            s = PMString(wide);
        }
    }
    // The text is data, not a key for the host's string tables, so it must not be translated when
    // shown.
    s.SetTranslatable(false);
    return s;
}

// Common end of the link-data methods. It takes over both blocks: the data is copied into a
// PMString and then disposed of here, the path goes through TakeBlock. Both happen before the
// status is tested, so a refused status does not leave the data block behind.
ErrorCode AnswerLinkData(MethodCall& call, int16 result, Ptr data, int32 length, Ptr path)
{
    const PMString text = DataText(data, length);
    // Counts the engine's bytes, not characters: a single "é" sent as UTF-8 gives 2. Without a
    // block it is 0, whatever length says.
    const int32 size = data ? length : 0;
    if (data)
        DisposePtr(data);
    const PMString asset = TakeBlock(path, true);
    if (!call.Take(result))
        return call.Error();
    call.AddText(text);
    call.AddInt(size);
    call.AddText(asset);
    return call.Finish();
}

// Reads the arguments shared by the lookups by record number and calls the request given as send.
// The record and the name are required; rules and resolve may be left out.
ErrorCode LinkData(MethodCall& call, LinkDataSender send)
{
    int32 record = 0;
    Str255 name, rules;
    bool8 resolve = 0;
    if (!call.Int32(FourCC("ZPli"), &record, Need::kRequired) || !Pascal(call, FourCC("ZPln"), name, Need::kRequired) ||
        !Pascal(call, FourCC("ZPrl"), rules) || !Flag(call, FourCC("ZPfs"), &resolve))
        return call.Error();
    UIDRef document = call.Document(FourCC("docu"));
    // Takes the same way out as an engine answer, with null blocks, so that a script sees no
    // difference between this status and one that the engine sent.
    if (record < 1)
        return AnswerLinkData(call, kNoSuchRecord, nullptr, 0, nullptr);
    Ptr text = nullptr, path = nullptr;
    int32 length = 0;
    const int16 result = send(record, name, rules, resolve, &text, &length, &path, &document);
    return AnswerLinkData(call, result, text, length, path);
}

}  // namespace

SCRIPT_HANDLER(GetLinkData)
{
    MethodCall call(method, data, target);
    return LinkData(call, &SendGetLinkData);
}

SCRIPT_HANDLER(GetLinkDataItem)
{
    MethodCall call(method, data, target);
    return LinkData(call, &SendGetLinkData);
}

SCRIPT_HANDLER(GetTarifexLinkData)
{
    MethodCall call(method, data, target);
    return LinkData(call, &SendGetTarifexLinkData);
}

// Same answer as the lookups by number, but the record is found by a search key with an optional
// criteria text. There is no record number to test, so the request goes out as soon as the
// arguments are read.
SCRIPT_HANDLER(GetTarifexLinkDataByKey)
{
    MethodCall call(method, data, target);
    PMString keyText;
    Str255 key, name, criteria, rules;
    bool8 resolve = 0;
    if (!call.String(FourCC("VXsk"), &keyText, Need::kRequired) || !Pascal(call, FourCC("ZPln"), name, Need::kRequired) ||
        !Pascal(call, FourCC("VXsc"), criteria) || !Pascal(call, FourCC("ZPrl"), rules) ||
        !Flag(call, FourCC("ZPfs"), &resolve))
        return call.Error();
    // The key goes as UTF-8, whatever the system's 8-bit encoding can hold:
    // the engine gives it the form its data source compares.
    PMStringToUTF8PStringWhole(keyText, key, sizeof(Str255));
    UIDRef document = call.Document(FourCC("docu"));
    Ptr text = nullptr, path = nullptr;
    int32 length = 0;
    const int16 result =
        SendGetTarifexLinkDataByKey(key, name, criteria, rules, resolve, &text, &length, &path, &document);
    return AnswerLinkData(call, result, text, length, path);
}

namespace {

using LookupSender = int16 (*)(ConstStringPtr, const PMString*, ConstStringPtr, bool8, bool8, bool8,
                               K2Vector<std::pair<PMString, int32>>*);

// Searches one field and answers the values of another, or of the same one. The search text is
// optional and goes out empty if omitted. The answer holds the number of matches and then a value
// and a number for each: two matches give 2, value, number, value, number.
ErrorCode Lookup(MethodCall& call, LookupSender send)
{
    PMString searchField, searchText;
    if (!call.String(FourCC("Vxsl"), &searchField, Need::kRequired) || !call.String(FourCC("Vxst"), &searchText))
        return call.Error();
    // Set before Vxrl is read, so that a script that names no result field gets the values of the
    // field it searched. This is why Vxsl has to be read first.
    PMString resultField = searchField;
    if (!call.String(FourCC("Vxrl"), &resultField))
        return call.Error();
    bool8 caseSense = 0, skipFirst = 0, unique = 0;
    if (!Flag(call, FourCC("Vxcs"), &caseSense) || !Flag(call, FourCC("pSFR"), &skipFirst) ||
        !Flag(call, FourCC("Vxuo"), &unique))
        return call.Error();
    Str255 search, result;
    // The field names go out as Pascal strings, whose length byte allows 255 bytes of text; the
    // search text stays a PMString and has no such limit here.
    searchField.GetPString(search, sizeof(Str255));
    resultField.GetPString(result, sizeof(Str255));
    K2Vector<std::pair<PMString, int32>> matches;
    // Vxcs asks for case to count; the engine's byte asks for it not to.
    const bool8 ignoreCase = caseSense ? 0 : 1;
    if (!call.Take(send(search, &searchText, result, ignoreCase, skipFirst, unique, &matches)))
        return call.Error();
    call.AddInt(matches.Length());
    for (const auto& [value, number] : matches) {
        call.AddText(value);
        call.AddInt(number);
    }
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(LookupTarifexFieldValue)
{
    MethodCall call(method, data, target);
    return Lookup(call, &SendLookupTarifexFieldValue);
}

SCRIPT_HANDLER(LookupFieldValue)
{
    MethodCall call(method, data, target);
    return Lookup(call, &SendLookupFieldValue);
}

SCRIPT_HANDLER(SetObjectRecordKey)
{
    MethodCall call(method, data, target);
    UIDRef item;
    int32 key = 0;
    if (!Object(call, FourCC("ZqOb"), &item) || !call.Int32(FourCC("ZPsv"), &key, Need::kRequired))
        return call.Error();
    if (!call.Take(SendSetObjectRecordKey(item, key)))
        return call.Error();
    return call.Finish();
}

namespace {

// Shared by both handlers for changing a search key. proof is the script's optional number, 0 if
// omitted, and goes out by address; changed is filled by the request and is the value that the
// script gets back.
ErrorCode ChangeKey(MethodCall& call, int16 (*send)(UIDRef, ConstStringPtr, int32*, int32*))
{
    UIDRef item;
    Str255 key;
    int32 proof = 0, changed = 0;
    if (!Object(call, FourCC("AObj"), &item) || !Pascal(call, FourCC("SKey"), key, Need::kRequired) ||
        !call.Int32(FourCC("prln"), &proof))
        return call.Error();
    if (!call.Take(send(item, key, &proof, &changed)))
        return call.Error();
    call.AddInt(changed);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(ChangeTarifexItemSearchKey)
{
    MethodCall call(method, data, target);
    return ChangeKey(call, &SendChangeTarifexItemSearchKey);
}

SCRIPT_HANDLER(ChangeItemSearchKey)
{
    MethodCall call(method, data, target);
    return ChangeKey(call, &SendChangeItemSearchKey);
}

SCRIPT_HANDLER(GetItemFieldData)
{
    MethodCall call(method, data, target);
    UIDRef item;
    if (!Object(call, FourCC("ZqOb"), &item))
        return call.Error();
    // The strings start as empty Pascal strings, so those that the request does not fill are
    // answered as empty texts.
    int32 found = 0;
    Str255 s[4] = {};
    // A status other than 0 is returned as the handler's own error code, without Take and without
    // a list.
    if (const int16 result = SendGetItemFieldData(item, &found, s[0], s[1], s[2], s[3]); result != 0)
        return result;
    // found is turned into a status: 0 if something was found, -1 if not. The four texts follow in
    // both cases, so the list keeps its five entries.
    call.AddInt(found ? 0 : -1);
    for (const auto& text : s)
        AddPascal(call, text);
    return call.Finish();
}

SCRIPT_HANDLER(AddItemTextField)
{
    MethodCall call(method, data, target);
    UIDRef item;
    PMString id, font;
    int32 type = 0, size = 1;
    bool8 mn = 0, mf = 0, ic = 0;
    if (!Object(call, FourCC("FTob"), &item) || !call.String(FourCC("FTid"), &id, Need::kRequired) ||
        !Int32FromOne(call, FourCC("FTft"), &type, Need::kRequired) || !call.String(FourCC("FTfn"), &font) ||
        !Int32FromOne(call, FourCC("FTfs"), &size) || !Flag(call, FourCC("FTmn"), &mn) || !Flag(call, FourCC("FTmf"), &mf) ||
        !Flag(call, FourCC("FTic"), &ic))
        return call.Error();
    // Scripts count type and size from 1, the request from 0: type 1 goes out as 0. An omitted
    // size starts at 1 and so becomes 0 as well.
    --type;
    --size;
    if (!call.Take(SendAddItemTextField(&item, &id, &type, &font, &size, &mn, &mf, &ic)))
        return call.Error();
    return call.Finish();
}

// The rules-tag methods hand every answer back as the status, -1 included.
SCRIPT_HANDLER(SetTarifexObjectRule)
{
    MethodCall call(method, data, target);
    UIDRef item;
    Str255 key, rules, criteria;
    if (!Object(call, FourCC("ZqOb"), &item) || !Pascal(call, FourCC("SeKy"), key, Need::kRequired) ||
        !Pascal(call, FourCC("ZPrl"), rules, Need::kRequired) || !Pascal(call, FourCC("SCrN"), criteria))
        return call.Error();
    // Added straight to the list instead of going through Take, so that a negative status reaches
    // the script as a value and does not end the method.
    call.AddInt(SendSetTarifexObjectRule(item, key, rules, criteria));
    return call.Finish();
}

SCRIPT_HANDLER(SetObjectRule)
{
    MethodCall call(method, data, target);
    UIDRef item;
    Str255 key, rules;
    if (!Object(call, FourCC("ZqOb"), &item) || !Pascal(call, FourCC("SeKy"), key, Need::kRequired) ||
        !Pascal(call, FourCC("ZPrl"), rules, Need::kRequired))
        return call.Error();
    call.AddInt(SendSetObjectRule(item, key, rules));
    return call.Finish();
}

SCRIPT_HANDLER(GetTarifexObjectRule)
{
    MethodCall call(method, data, target);
    UIDRef item;
    if (!Object(call, FourCC("ZqOb"), &item))
        return call.Error();
    // Four buffers in the order of the request: rules before key, the reverse of the setter's
    // order. The compiler cannot tell them apart, so a swap would go unnoticed.
    Str255 rules = {0}, key = {0}, criteria = {0}, page = {0};
    int32 number = 0;
    const int16 status = SendGetTarifexObjectRule(item, rules, key, criteria, page, &number);
    call.AddInt(status);
    // A status other than 0 is the whole answer. With 0 the list has six entries: the status, four
    // texts and the number. A script must look at the status before it reads further.
    if (status == 0) {
        for (ConstStringPtr s : {rules, key, criteria, page})
            AddPascal(call, s);
        call.AddInt(number);
    }
    return call.Finish();
}

SCRIPT_HANDLER(GetObjectRule)
{
    MethodCall call(method, data, target);
    UIDRef item;
    if (!Object(call, FourCC("ZqOb"), &item))
        return call.Error();
    Str255 rules = {0}, key = {0}, page = {0};
    int32 number = 0;
    const int16 status = SendGetObjectRule(item, rules, key, page, &number);
    call.AddInt(status);
    // As in the Tarifex method, but without criteria, so a successful answer has five entries and
    // the page text comes one place earlier.
    if (status == 0) {
        for (ConstStringPtr s : {rules, key, page})
            AddPascal(call, s);
        call.AddInt(number);
    }
    return call.Finish();
}
