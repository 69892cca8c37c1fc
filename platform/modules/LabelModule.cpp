// Stand-in for the outside label module ('WzkG', request 1353): answers the
// label pairs of a page item. The pairs are the module's own data, kept per
// item (database and UID) and set through LabelModuleSetPairs; a host or
// test that labels an item calls it, the engine only asks. The answer block
// is a Memory Manager block that the sender disposes of: 16 header bytes
// (int32 1 at offset 4), then per pair an int32 entry length, the label name
// and the label text, each a C string.
//
// LabelModuleSetBlock stores a block to hand back as it stands, so that the
// engine's checks of a damaged block can be tried through the real bus.
//
// Statuses: 0 answered (no block when the item has no pairs); -108 out of
// memory; -1018 any other request, or missing out arguments.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/modules/DataSourceModule.h"
#include "platform/sdk/UIDRef.h"

namespace {

using namespace datasource_module;

constexpr int32_t kItemPairsMsg = 1353;
constexpr int32_t kHeaderSize = 16;

using ItemKey = std::pair<const void*, uint32_t>;

std::map<ItemKey, std::string>& Blocks()
{
    static std::map<ItemKey, std::string> blocks;
    return blocks;
}

std::string PairBlock(const char* const* pairs, int32_t count)
{
    std::string block(kHeaderSize, '\0');
    const int32_t version = 1;
    std::memcpy(&block[4], &version, 4);
    for (int32_t k = 0; k < count; ++k) {
        const std::string name = pairs[2 * k] ? pairs[2 * k] : "";
        const std::string text = pairs[2 * k + 1] ? pairs[2 * k + 1] : "";
        const int32_t length = int32_t(4 + name.size() + 1 + text.size() + 1);
        std::string entry(4, '\0');
        std::memcpy(&entry[0], &length, 4);
        entry += name + '\0' + text + '\0';
        block += entry;
    }
    return block;
}

void Handle(ModuleMessage* m)
{
    if (m->requestCode != kItemPairsMsg || !m->params) {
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
constexpr ImplementationID kLabelModuleImpl = 0x126D01;
CREATE_PMINTERFACE(LabelModuleInterface, kLabelModuleImpl);

class LabelModulePlugIn : public IPlugIn {
public:
    LabelModulePlugIn()
    {
        fInfo.name = "labelmodule";
        fInfo.prefix = 0x126D00;
        fInfo.AddIn(kSessionBoss, {{ModuleInterfaceID(kLabelModuleCode), kLabelModuleImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static LabelModulePlugIn plugIn;
    return &plugIn;
}

// The item's pairs: `pairs` holds 2 * count C strings, name then text.
// A count of 0 forgets the item's pairs.
extern "C" void LabelModuleSetPairs(const void* db, uint32_t item, const char* const* pairs, int32_t count)
{
    if (!pairs || count <= 0) {
        Blocks().erase({db, item});
        return;
    }
    Blocks()[{db, item}] = PairBlock(pairs, count);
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
