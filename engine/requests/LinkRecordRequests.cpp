// Link-record requests: a link record written onto a page item (1270, and
// 1244 with the price product's fields) and read back (598, 591). Names are
// Pascal strings; auxiliary keys cross the bus as one text of keys
// separated by commas and come back joined by ", ".
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/pages/PageLocation.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

bool ValidItem(const UIDRef* item) { return item && item->GetDataBase() && item->GetUID() != kInvalidUID; }

void CopyName(StringPtr to, ConstStringPtr from, size_t room)
{
    if (from)
        PStrCopyMax(to, from, int32(room));
}

// The keys as packed Pascal strings, joined by ", "; a key running past the
// handle ends the list.
std::string JoinAuxiliaryKeys(Handle keys)
{
    std::string joined;
    if (!keys || !*keys)
        return joined;
    const Size size = GetHandleSize(keys);
    const uint8* bytes = reinterpret_cast<const uint8*>(*keys);
    for (Size at = 0; at < size;) {
        const Size length = bytes[at];
        if (at + 1 + length > size)
            break;
        if (!joined.empty())
            joined += ", ";
        joined.append(reinterpret_cast<const char*>(bytes + at + 1), size_t(length));
        at += 1 + length;
    }
    return joined;
}

// The record's auxiliary keys from the text; -1 when the split fails.
int16 SplitKeys(const char* text, dbLinkRec& link)
{
    if (!text || !*text)
        return 0;
    Handle keys = NewHandle(0);
    if (!keys)
        return -1;
    PMString list;
    list.SetCString(text);
    if (SplitCommaList(list, keys) != 0) {
        DisposeHandle(keys);
        return -1;
    }
    if (GetHandleSize(keys) == 0)
        DisposeHandle(keys);
    else
        link.auxKeyData = keys;
    return 0;
}

std::optional<int16> ApplyItemLink(EngineRequest& request, bool price)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!ValidItem(item))
        return int16(-1);
    dbLinkRec link{};
    const auto name = [&](int32 slot) { return request.ArgAs<const uint8>(slot); };
    CopyName(link.key, name(1), sizeof link.key);
    CopyName(link.extractionRecord, name(2), sizeof link.extractionRecord);
    int32 slot = 3;
    if (price)
        CopyName(link.searchCriteria, name(slot++), sizeof link.searchCriteria);
    CopyName(link.styleRecord, name(slot++), sizeof link.styleRecord);
    CopyName(link.ruleName, name(slot++), sizeof link.ruleName);
    if (const uint8* locked = request.ArgAs<const uint8>(slot++))
        link.locked = *locked;
    if (price) {
        if (const uint8* associate = request.ArgAs<const uint8>(slot++))
            link.associateMe = *associate;
        CopyName(link.note1, name(slot++), sizeof link.note1);
        if (SplitKeys(request.ArgAs<const char>(slot), link) != 0)
            return int16(-1);
    }
    const int16 result = SetFrameLinkRecord(item->GetDataBase(), item->GetUID(), &link);
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    return result;
}

}  // namespace

// 1270: p0 UIDRef* item, p1 key, p2 extraction record, p3 style record,
// p4 rule, p5 uint8* locked.
std::optional<int16> HandleApplyMergeItemLink(EngineRequest& request) { return ApplyItemLink(request, false); }

// 1244: p0 UIDRef* item, p1 key, p2 extraction record, p3 search criteria,
// p4 style record, p5 rule, p6 uint8* locked, p7 uint8* associate, p8 note
// 1, p9 C text: auxiliary keys.
std::optional<int16> HandleApplyPriceItemLink(EngineRequest& request) { return ApplyItemLink(request, true); }

// 591, 598: p0 UIDRef* item; out (each may be null) p1 extraction record,
// p2 key, p3 rule, p4 search criteria, p5 style record, p6-p8 notes 1-3
// (Pascal, 256 bytes), p9 char** auxiliary keys (malloc'd), p10 page name
// (Pascal, "0" when not looked up), p11 int32* page index, p12 uint8* locked.
// 0 when the item carries a link record, else 1.
std::optional<int16> GetItemLinkFields(EngineRequest& request)
{
    StringPtr texts[9] = {};
    for (int32 k = 1; k <= 8; ++k)
        if ((texts[k] = request.ArgAs<uint8>(k)))
            texts[k][0] = 0;
    char** keys = request.ArgAs<char*>(9);
    StringPtr pageName = request.ArgAs<uint8>(10);
    int32* pageIndex = request.ArgAs<int32>(11);
    uint8* locked = request.ArgAs<uint8>(12);
    if (keys)
        *keys = nullptr;
    if (pageName) {
        pageName[0] = 1;
        pageName[1] = '0';
    }
    if (pageIndex)
        *pageIndex = 0;
    if (locked)
        *locked = 0;
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!ValidItem(item))
        return int16(1);
    Handle aux = NewHandle(0);
    if (!aux)
        return int16(1);
    dbLinkRec link{};
    link.auxKeyData = aux;
    const int16 status = GetFrameLinkRecord(item->GetDataBase(), item->GetUID(), &link);
    const auto done = [&](int16 rc) {
        DisposeHandle(aux);
        return std::optional<int16>(rc);
    };
    if (status != 0 || link.readStatus != 0)
        return done(1);
    ConstStringPtr fields[9] = {nullptr,      link.extractionRecord, link.key,   link.ruleName, link.searchCriteria,
                                link.styleRecord, link.note1,        link.note2, link.note3};
    for (int32 k = 1; k <= 8; ++k)
        if (texts[k])
            PStrCopyMax(texts[k], fields[k], 256);
    const std::string joined = JoinAuxiliaryKeys(link.auxKeyData);
    if (keys && !joined.empty()) {
        *keys = static_cast<char*>(std::malloc(joined.size() + 1));
        if (*keys)
            std::memcpy(*keys, joined.c_str(), joined.size() + 1);
    }
    if (pageIndex) {
        GetItemPageInfo(item->GetDataBase(), item->GetUID(), pageIndex, nullptr, pageName, nullptr, 0, 0, 0,
                        nullptr);
    }
    if (locked)
        *locked = link.locked;
    return done(0);
}
