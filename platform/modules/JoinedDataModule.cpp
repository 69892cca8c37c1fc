// Stand-in for the outside link-data module ('WZKp', request 1320): answers
// the three parts of a page item's joined data for one record. The parts are
// the module's own data, kept per item (database and UID) and record, and
// set through JoinedDataModuleSetParts; a host or test that joins data for an
// item calls it, the engine only asks.
//
// Arguments: p0 the item's UIDRef*, p1 the int32* record number, then for
// each part a Ptr* and an int32* length (p2/p3, p4/p5, p6/p7); p8 is not
// read. The part blocks are the module's and stay valid until the item's
// parts are set again: the sender copies them and does not dispose of them.
// An empty part answers a null block of length 0.
//
// Statuses: 0 answered; 1 the item has no joined data for that record (nor
// for every record); -1018 any other request, or missing arguments.
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "platform/modules/DataSourceModule.h"
#include "platform/sdk/UIDRef.h"

namespace {

using namespace datasource_module;

constexpr int32_t kLinkDataPartsMsg = 1320;
constexpr int32_t kNoJoinedData = 1;
constexpr int32_t kAnyRecord = -1;

using Parts = std::array<std::string, 3>;
using PartsKey = std::tuple<const void*, uint32_t, int32_t>;

std::map<PartsKey, Parts>& Store()
{
    static std::map<PartsKey, Parts> store;
    return store;
}

void Handle(ModuleMessage* m)
{
    if (m->requestCode != kLinkDataPartsMsg || !m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    const ModuleParams& params = *m->params;
    const auto* item = params.ArgAs<const UIDRef>(0);
    const auto* record = params.ArgAs<const int32_t>(1);
    Ptr* blocks[3] = {params.ArgAs<Ptr>(2), params.ArgAs<Ptr>(4), params.ArgAs<Ptr>(6)};
    int32_t* lengths[3] = {params.ArgAs<int32_t>(3), params.ArgAs<int32_t>(5), params.ArgAs<int32_t>(7)};
    if (!item || !record)
        return void(m->status = kModuleUnknownRequest);
    for (int k = 0; k < 3; ++k)
        if (!blocks[k] || !lengths[k])
            return void(m->status = kModuleUnknownRequest);
    for (int k = 0; k < 3; ++k) {
        *blocks[k] = nullptr;
        *lengths[k] = 0;
    }
    const void* db = item->GetDataBase();
    auto it = Store().find({db, item->GetUID(), *record});
    if (it == Store().end())
        it = Store().find({db, item->GetUID(), kAnyRecord});
    if (it == Store().end())
        return void(m->status = kNoJoinedData);
    for (int k = 0; k < 3; ++k) {
        std::string& part = it->second[size_t(k)];
        if (part.empty())
            continue;
        *blocks[k] = part.data();
        *lengths[k] = int32_t(part.size());
    }
    m->status = 0;
}

using JoinedDataModuleInterface = ModuleInterface<&Handle>;
constexpr ModuleIdentity kIdentity{"joineddatamodule", 0x14D100, kLinkDataModuleCode, 0x14D101};

}  // namespace

VDP_MODULE_PLUGIN(JoinedDataModuleInterface, kIdentity)

// The item's three parts for a record (-1: every record without parts of its
// own); three null parts forget them. Each part is `length` bytes (a negative
// length: a C string).
extern "C" void JoinedDataModuleSetParts(const void* db, uint32_t item, int32_t record, const char* const parts[3],
                                         const int32_t lengths[3])
{
    const PartsKey key{db, item, record};
    if (!parts || (!parts[0] && !parts[1] && !parts[2])) {
        Store().erase(key);
        return;
    }
    Parts p;
    for (int k = 0; k < 3; ++k) {
        if (!parts[k])
            continue;
        const bool counted = lengths && lengths[k] >= 0;
        p[size_t(k)] = counted ? std::string(parts[k], size_t(lengths[k])) : std::string(parts[k]);
    }
    Store()[key] = std::move(p);
}
