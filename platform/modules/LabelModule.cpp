// Stand-in for the outside label module ('WzkG'): the label fields of page
// items. The fields are the module's own data, kept per item (database and
// UID) as name and text pairs; a host or test that labels an item calls
// LabelModuleSetPairs, and scripts add fields through request 1354.
//
//   1352  p0 UIDRef* item; out p1 int16 found flag (1 when the item has
//         fields), p2 to p5 Str255: the texts of its first four fields
//         (empty where it has fewer)
//   1353  p0 the item, p1 the caller's value; out p2 and p3 the answer block
//         and its size: a Memory Manager block that the sender disposes of:
//         16 header bytes (int32 1 at offset 4), then per pair an int32 entry
//         length, the label name and the label text, each a C string
//   1354  p0 UIDRef* item, p1 PMString* field name, p2 int32* type, p3
//         PMString* font, p4 int32* size, p5 to p7 the flags: appends a field
//         of that name with an empty text; a field of that name already
//         there is kept as it is. It answers 1 in the reply for an empty
//         name or a null item.
//
// LabelModuleSetBlock stores a block to hand back as it stands, so that the
// engine's checks of a damaged block can be tried through the real bus;
// 1352 and 1354 read such a block up to its damage.
//
// Statuses: 0 answered (1353: no block when the item has no pairs); -108
// out of memory; -1018 any other request, or missing arguments.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/modules/DataSourceModule.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

namespace {

using namespace datasource_module;

constexpr int32_t kItemFieldsMsg = 1352;
constexpr int32_t kItemPairsMsg = 1353;
constexpr int32_t kAddItemFieldMsg = 1354;
constexpr int32_t kHeaderSize = 16;

using ItemKey = std::pair<const void*, uint32_t>;

std::map<ItemKey, std::string>& Blocks()
{
    static std::map<ItemKey, std::string> blocks;
    return blocks;
}

using Pair = std::pair<std::string, std::string>;

std::string PairBlock(const std::vector<Pair>& pairs)
{
    std::string block(kHeaderSize, '\0');
    const int32_t version = 1;
    std::memcpy(&block[4], &version, 4);
    for (const auto& [name, text] : pairs) {
        const int32_t length = int32_t(4 + name.size() + 1 + text.size() + 1);
        std::string entry(4, '\0');
        std::memcpy(&entry[0], &length, 4);
        entry += name + '\0' + text + '\0';
        block += entry;
    }
    return block;
}

// The pairs of a block, read up to the first entry that does not fit.
std::vector<Pair> PairsOf(const std::string& block)
{
    std::vector<Pair> pairs;
    size_t at = kHeaderSize;
    while (at + 4 <= block.size()) {
        int32_t length = 0;
        std::memcpy(&length, &block[at], 4);
        if (length < 6 || size_t(length) > block.size() - at)
            break;
        const std::string entry = block.substr(at + 4, size_t(length) - 4);
        const size_t end = entry.find('\0');
        if (end == std::string::npos || entry.back() != '\0')
            break;
        pairs.emplace_back(entry.substr(0, end), entry.substr(end + 1, entry.size() - end - 2));
        at += size_t(length);
    }
    return pairs;
}

void ToPascal(const std::string& text, uint8_t* out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

void AnswerFields(ModuleMessage* m)
{
    const auto* item = m->params->ArgAs<const UIDRef>(0);
    auto* found = m->params->ArgAs<int16_t>(1);
    if (!item || !found) {
        m->status = kModuleUnknownRequest;
        return;
    }
    const auto it = Blocks().find({item->db, item->uid});
    const std::vector<Pair> pairs = it == Blocks().end() ? std::vector<Pair>() : PairsOf(it->second);
    *found = pairs.empty() ? 0 : 1;
    for (int32_t k = 0; k < 4; ++k)
        if (auto* text = m->params->ArgAs<uint8_t>(2 + k))
            ToPascal(size_t(k) < pairs.size() ? pairs[size_t(k)].second : std::string(), text);
    m->status = 0;
}

void AddField(ModuleMessage* m)
{
    const auto* item = m->params->ArgAs<const UIDRef>(0);
    const auto* name = m->params->ArgAs<const PMString>(1);
    if (!name) {
        m->status = kModuleUnknownRequest;
        return;
    }
    const std::string field = name->GetUTF8String();
    if (!item || (!item->db && item->uid == 0) || field.empty()) {
        m->status = 0;
        if (m->reply)
            static_cast<ModuleReply*>(m->reply)->SetResult(1);
        return;
    }
    std::string& block = Blocks()[{item->db, item->uid}];
    std::vector<Pair> pairs = PairsOf(block);
    bool there = false;
    for (const Pair& p : pairs)
        there = there || p.first == field;
    if (!there) {
        pairs.emplace_back(field, std::string());
        block = PairBlock(pairs);
    }
    m->status = 0;
}

void Handle(ModuleMessage* m)
{
    if (!m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    if (m->requestCode == kItemFieldsMsg)
        return AnswerFields(m);
    if (m->requestCode == kAddItemFieldMsg)
        return AddField(m);
    if (m->requestCode != kItemPairsMsg) {
        m->status = kModuleUnknownRequest;
        return;
    }
    // p0 the item, p1 the caller's value, p2 and p3 the answer block and its size.
    const auto* item = m->params->ArgAs<const UIDRef>(0);
    auto* block = m->params->ArgAs<Ptr>(2);
    auto* size = m->params->ArgAs<int32_t>(3);
    if (!item || !block || !size) {
        m->status = kModuleUnknownRequest;
        return;
    }
    *block = nullptr;
    *size = 0;
    auto it = Blocks().find({item->db, item->uid});
    if (it == Blocks().end() || it->second.empty()) {
        m->status = 0;
        return;
    }
    Ptr answer = NewPtr(Size(it->second.size()));
    if (!answer) {
        m->status = -108;
        return;
    }
    std::memcpy(answer, it->second.data(), it->second.size());
    *block = answer;
    *size = int32_t(it->second.size());
    m->status = 0;
}

using LabelModuleInterface = ModuleInterface<&Handle>;
constexpr ModuleIdentity kIdentity{"labelmodule", 0x126D00, kLabelModuleCode, 0x126D01};

}  // namespace

VDP_MODULE_PLUGIN(LabelModuleInterface, kIdentity)

// The item's pairs: `pairs` holds 2 * count C strings, name then text.
// A count of 0 forgets the item's pairs.
extern "C" void LabelModuleSetPairs(const void* db, uint32_t item, const char* const* pairs, int32_t count)
{
    if (!pairs || count <= 0) {
        Blocks().erase({db, item});
        return;
    }
    std::vector<Pair> list;
    for (int32_t k = 0; k < count; ++k)
        list.emplace_back(pairs[2 * k] ? pairs[2 * k] : "", pairs[2 * k + 1] ? pairs[2 * k + 1] : "");
    Blocks()[{db, item}] = PairBlock(list);
}

// A block handed back for the item as it stands (null or 0: forgets it).
extern "C" void LabelModuleSetBlock(const void* db, uint32_t item, const void* bytes, int32_t size)
{
    if (!bytes || size <= 0) {
        Blocks().erase({db, item});
        return;
    }
    Blocks()[{db, item}] = std::string(static_cast<const char*>(bytes), size_t(size));
}
