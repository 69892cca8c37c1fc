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
#include "engine/merge/DocumentWalkers.h"
#include "engine/pages/TextFrames.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "engine/tags/suites/SelectionWrappers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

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

// The link's names and flags from consecutive slots from `first`: key,
// extraction record, (search criteria), style record, rule, locked, and for
// a price link associate and note 1. Answers the slot after them.
int32 ReadLinkArguments(EngineRequest& request, int32 first, bool price, dbLinkRec& link)
{
    const auto name = [&](int32 slot) { return request.ArgAs<const uint8>(slot); };
    int32 slot = first;
    CopyName(link.key, name(slot++), sizeof link.key);
    CopyName(link.extractionRecord, name(slot++), sizeof link.extractionRecord);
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
    }
    return slot;
}

std::optional<int16> ApplyItemLink(EngineRequest& request, bool price)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!ValidItem(item))
        return int16(-1);
    dbLinkRec link{};
    const int32 slot = ReadLinkArguments(request, 1, price, link);
    if (price && SplitKeys(request.ArgAs<const char>(slot), link) != 0)
        return int16(-1);
    const int16 result = SetFrameLinkRecord(item->GetDataBase(), item->GetUID(), &link);
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    return result;
}

// The text range [*P1, *P2) of the story P0 takes the link; the range
// must lie inside the story, short of its closing character.
std::optional<int16> ApplyTextLink(EngineRequest& request, bool price)
{
    const UIDRef* story = request.ArgAs<const UIDRef>(0);
    const uint32* start = request.ArgAs<const uint32>(1);
    const int32* end = request.ArgAs<const int32>(2);
    if (!ValidItem(story) || !start || !end)
        return int16(-1);
    dbLinkRec link{};
    const int32 slot = ReadLinkArguments(request, 3, price, link);
    struct KeysRelease {
        dbLinkRec& link;
        ~KeysRelease()
        {
            if (link.auxKeyData)
                DisposeHandle(link.auxKeyData);
        }
    } release{link};
    if (price && SplitKeys(request.ArgAs<const char>(slot), link) != 0)
        return int16(-1);

    InterfacePtr<ITextModel> model(story->GetDataBase(), story->GetUID(), IID_ITEXTMODEL);
    if (!model)
        return int16(-1);
    // Positions from the sender: the range must be a real one of this story.
    const int64 first = *start, last = *end;
    if (!(first < last && last <= int64(model->TotalLength()) - 1))
        return int16(-1);
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!manager)
        return int16(-1);
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    Ptr blob = nullptr;
    if (EncodeLinkRecord(&link, &blob, 0) != 0 || !blob)
        return int16(-1);
    return int16(manager->ApplyDataTag(model, info, blob, int32(first), int32(last - first)) != 0 ? -1 : 0);
}

}  // namespace

// 1271: p0 UIDRef* story, p1 uint32* start, p2 int32* end, p3 key, p4
// extraction record, p5 style record, p6 rule, p7 uint8* locked. 0, or -1
// for a missing argument, a range not inside the story or a failed tag.
std::optional<int16> HandleApplyMergeTextLink(EngineRequest& request) { return ApplyTextLink(request, false); }

// 557: p0 UIDRef* story, p1 uint32* start, p2 int32* end, p3 key, p4
// extraction record, p5 search criteria, p6 style record, p7 rule, p8
// uint8* locked, p9 uint8* associate, p10 note 1, p11 C text: auxiliary
// keys.
std::optional<int16> HandleApplyPriceTextLink(EngineRequest& request) { return ApplyTextLink(request, true); }

// 592, 597: the link before or after a position of a text frame's story
// with its fields, text, page and bounds (slots as in the header).
std::optional<int16> GetNextTextLink(EngineRequest& request)
{
    for (int32 k = 3; k <= 10; ++k)
        if (uint8* text = request.ArgAs<uint8>(k))
            text[0] = 0;
    for (const int32 k : {11, 12})
        if (char** text = request.ArgAs<char*>(k))
            *text = nullptr;
    StringPtr pageName = request.ArgAs<uint8>(13);
    if (pageName) {
        pageName[0] = 1;
        pageName[1] = '0';
    }
    int32* pageIndex = request.ArgAs<int32>(14);
    int32* startOut = request.ArgAs<int32>(15);
    int32* endOut = request.ArgAs<int32>(16);
    uint8* locked = request.ArgAs<uint8>(17);
    for (int32* out : {pageIndex, startOut, endOut})
        if (out)
            *out = 0;
    if (locked)
        *locked = 0;
    const int32* kindArg = request.ArgAs<const int32>(19);
    const int32 kind = kindArg ? *kindArg : 0;
    if (kind > 4)
        return int16(-6077);
    double* bounds[4] = {request.ArgAs<double>(20), request.ArgAs<double>(21), request.ArgAs<double>(22),
                         request.ArgAs<double>(23)};
    for (double* b : bounds)
        if (b)
            *b = 0;

    const UIDRef* frame = request.ArgAs<const UIDRef>(0);
    const int32* position = request.ArgAs<const int32>(1);
    if (!ValidItem(frame) || !position || !startOut || !endOut)
        return int16(1);
    IDataBase* db = frame->GetDataBase();
    const uint8* onPath = request.ArgAs<const uint8>(18);
    // Text on a path is no kind of frame this host makes.
    Utils<IPageItemTypeUtils> types;
    if ((onPath && *onPath != 0) || !types || !types->IsTextFrame(*frame))
        return int16(1);
    const UIDRef storyRef = GetTextModelOfFrame(db, frame->GetUID(), 0, nullptr);
    InterfacePtr<ITextModel> story(storyRef.GetDataBase(), storyRef.GetUID(), IID_ITEXTMODEL);
    if (!story)
        return int16(1);

    Handle aux = NewHandle(0);
    if (!aux)
        return int16(1);
    struct AuxRelease {
        Handle h;
        ~AuxRelease() { DisposeHandle(h); }
    } release{aux};
    dbLinkRec link{};
    link.auxKeyData = aux;
    link.readStatus = -1;
    int32 start = -1, length = -1;
    const uint8* direction = request.ArgAs<const uint8>(2);
    if (direction && *direction == 1) {
        if (*position != 0)
            GetTextLinkBefore(story, *position, 0, &link, &start, &length);
    } else if (*position < story->TotalLength() - 1) {
        GetTextLinkAfter(story, *position, 0, &link, &start, &length);
    }
    if (link.readStatus != 0 || start < 0 || length < 0)
        return int16(1);
    *startOut = start;
    *endOut = start + length;
    ConstStringPtr fields[8] = {link.extractionRecord, link.key,   link.ruleName, link.searchCriteria,
                                link.styleRecord,      link.note1, link.note2,    link.note3};
    for (int32 k = 3; k <= 10; ++k)
        if (uint8* text = request.ArgAs<uint8>(k))
            PStrCopyMax(text, fields[k - 3], 256);
    const std::string joined = JoinAuxiliaryKeys(link.auxKeyData);
    const auto newText = [](const std::string& text) {
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (copy)
            std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    };
    if (char** keys = request.ArgAs<char*>(11); keys && !joined.empty())
        *keys = newText(joined);

    PMString text;
    PMRect spread;
    GetTextAndBounds(story, text, start, length, kind != 0 ? &spread : nullptr);
    if (kind != 0) {
        // The range's bounds come in spread coordinates; the kinds start from
        // the frame's own.
        const PMRect inner = InnerToSpreadMatrix(*frame).Inverse().TransformRect(spread);
        PMReal left = 0, right = 0, top = 0, bottom = 0;
        if (GetItemBoundsByKind(int16(kind), db, frame->GetUID(), nullptr, &left, &right, inner, &top, &bottom) != 0)
            return int16(-6078);
        const PMReal values[4] = {left, right, top, bottom};
        for (int32 k = 0; k < 4; ++k)
            if (bounds[k])
                *bounds[k] = double(values[k]);
    }
    if (char** textOut = request.ArgAs<char*>(12); textOut && !text.IsEmpty())
        *textOut = newText(text.GetPlatformString());
    if (pageIndex)
        GetItemPageInfo(db, frame->GetUID(), pageIndex, nullptr, pageName, nullptr, 0, 0, 0, nullptr);
    if (locked)
        *locked = link.locked;
    return int16(0);
}

// 553, 628: p0 UIDRef* item (may be null: the selection), p1 the new key,
// p2 int32* proof switch (1: proof after the change), p3 handed to the
// visitors. 0, 1 without a key, an item or a selection, else the change's
// status.
std::optional<int16> HandleChangeItemSearchKey(EngineRequest& request)
{
    ConstStringPtr key = request.ArgAs<const uint8>(1);
    if (!key)
        return int16(1);
    const int32* proofArg = request.ArgAs<const int32>(2);
    const bool proof = proofArg && *proofArg == 1;
    int32* passed = request.ArgAs<int32>(3);
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (item && (item->GetDataBase() || item->GetUID() != kInvalidUID)) {
        if (!item->GetDataBase())
            return int16(1);
        InterfacePtr<IHierarchy> hierarchy(item->GetDataBase(), item->GetUID(), IID_IHIERARCHY);
        if (!hierarchy)
            return int16(1);
        int32 result = ChangeKeysOfPageItem(hierarchy, key, 1, passed);
        if (result == 0 && proof)
            result = ProofPageItem(hierarchy);
        return int16(result);
    }
    Utils<ISelectionUtils> selections;
    InterfacePtr<ISelectionManager> selection(selections ? selections->QueryActiveSelection() : nullptr);
    if (!selection)
        return int16(1);
    ChangeKeysOfSelection(selection, key, int16(proof ? 1 : 0), passed);
    return int16(0);
}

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
