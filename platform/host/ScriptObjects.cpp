// The script objects one engine keeps: a wrapper per host object (so that
// scripts compare objects with ===) and an array per collection (so that
// reading doc.pages or page.textFrames costs the same however long the list).
// Scripting.cpp makes one ScriptObjects per heap; the documents API
// (ScriptDocuments.cpp) says what each collection holds and when it moves.
//
// Invariants:
//   - Every kept object sits in one slot of the stash array, which keeps it
//     alive; the tables find it by its key, and a freed slot is reused.
//   - A kept collection's array holds, index by index, the wrappers of the
//     members it was last brought to, and nothing else: it is frozen, so only
//     Update (which forces its writes) changes it.
//   - Forget drops a database's wrappers and collections: what a script still
//     holds of them then reads as gone, and a later database at the same
//     address starts afresh.
#include "ScriptEngine.h"

namespace host::script {

#define VDP_KEY_KIND DUK_HIDDEN_SYMBOL("vdpKind")
#define VDP_KEY_DB DUK_HIDDEN_SYMBOL("vdpDB")
#define VDP_KEY_UID DUK_HIDDEN_SYMBOL("vdpUID")
#define VDP_KEY_START DUK_HIDDEN_SYMBOL("vdpStart")
#define VDP_KEY_LENGTH DUK_HIDDEN_SYMBOL("vdpLength")

namespace {

size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

size_t HashOf(int32 a, const UIDRef& ref, int32 start, int32 length)
{
    size_t h = std::hash<const void*>()(ref.db);
    h = Mix(h, size_t(a));
    h = Mix(h, size_t(ref.uid));
    h = Mix(h, size_t(uint32(start)));
    return Mix(h, size_t(uint32(length)));
}

constexpr duk_uint_t kReadOnlyElement = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE |
                                        DUK_DEFPROP_HAVE_CONFIGURABLE | DUK_DEFPROP_SET_ENUMERABLE |
                                        DUK_DEFPROP_FORCE;

}  // namespace

size_t ScriptObjects::Hash::operator()(const CollectionMember& m) const noexcept
{
    return HashOf(int32(m.kind), m.ref, m.start, m.length);
}

size_t ScriptObjects::Hash::operator()(const CollectionKey& k) const noexcept
{
    return HashOf(k.id, k.owner, k.start, k.length);
}

ScriptObjects::ScriptObjects(duk_context* ctx)
{
    duk_push_heap_stash(ctx);
    duk_push_array(ctx);
    fSlots = duk_get_heapptr(ctx, -1);
    duk_put_prop_string(ctx, -2, "kept");
    duk_pop(ctx);
}

duk_uarridx_t ScriptObjects::Keep(duk_context* ctx)
{
    duk_uarridx_t slot = fNextSlot;
    if (!fFree.empty()) {
        slot = fFree.back();
        fFree.pop_back();
    } else {
        ++fNextSlot;
    }
    duk_push_heapptr(ctx, fSlots);
    duk_dup(ctx, -2);
    duk_put_prop_index(ctx, -2, slot);
    duk_pop(ctx);
    return slot;
}

void ScriptObjects::Release(duk_context* ctx, duk_uarridx_t slot)
{
    duk_push_heapptr(ctx, fSlots);
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, slot);
    duk_pop(ctx);
    fFree.push_back(slot);
}

void ScriptObjects::PushWrapper(duk_context* ctx, const CollectionMember& w)
{
    if (auto it = fWrappers.find(w); it != fWrappers.end()) {
        duk_push_heapptr(ctx, it->second.object);
        return;
    }
    duk_push_object(ctx);
    duk_push_int(ctx, int(w.kind));
    duk_put_prop_string(ctx, -2, VDP_KEY_KIND);
    duk_push_pointer(ctx, w.ref.db);
    duk_put_prop_string(ctx, -2, VDP_KEY_DB);
    duk_push_uint(ctx, w.ref.uid);
    duk_put_prop_string(ctx, -2, VDP_KEY_UID);
    if (w.kind == WrapperKind::Text) {
        duk_push_int(ctx, w.start);
        duk_put_prop_string(ctx, -2, VDP_KEY_START);
        duk_push_int(ctx, w.length);
        duk_put_prop_string(ctx, -2, VDP_KEY_LENGTH);
    }
    PushPrototype(ctx, w.kind);
    duk_set_prototype(ctx, -2);
    fWrappers[w] = Wrapper{duk_get_heapptr(ctx, -1), Keep(ctx)};
}

void ScriptObjects::PushCollection(duk_context* ctx, const CollectionKey& key, uint64 (*version)(const CollectionKey&),
                                   CollectionMembers (*members)(const CollectionKey&),
                                   void (*init)(duk_context*, const CollectionKey&))
{
    auto [it, made] = fCollections.try_emplace(key);
    Collection& c = it->second;   // stays in place while the tables grow
    if (made) {
        duk_push_array(ctx);
        init(ctx, key);
        duk_freeze(ctx, -1);
        c.array = duk_get_heapptr(ctx, -1);
        c.slot = Keep(ctx);
        fArrays[c.array] = key;
        duk_pop(ctx);
    }
    const uint64 before = version(key);
    if (made || before == 0 || before != c.version) {
        CollectionMembers now = members(key);
        c.version = version(key);
        Update(ctx, c, std::move(now));
    }
    duk_push_heapptr(ctx, c.array);
}

// Writes the places from the first member that moved up to the last one
// that did, then the length: an added last page writes one element.
void ScriptObjects::Update(duk_context* ctx, Collection& c, CollectionMembers now)
{
    const CollectionMembers& old = c.members;
    size_t first = 0;
    while (first < old.size() && first < now.size() && old[first] == now[first])
        ++first;
    size_t end = now.size();
    if (old.size() == now.size())
        while (end > first && old[end - 1] == now[end - 1])
            --end;
    duk_push_heapptr(ctx, c.array);
    for (size_t i = first; i < end; ++i) {
        duk_push_uint(ctx, duk_uint_t(i));
        PushWrapper(ctx, now[i]);
        duk_def_prop(ctx, -3, kReadOnlyElement);
    }
    if (now.size() < old.size()) {
        duk_push_string(ctx, "length");
        duk_push_uint(ctx, duk_uint_t(now.size()));
        duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
    }
    duk_pop(ctx);
    c.members = std::move(now);
}

bool ScriptObjects::FindCollection(duk_context* ctx, duk_idx_t idx, CollectionKey* key) const
{
    if (!duk_is_array(ctx, idx))
        return false;
    auto it = fArrays.find(duk_get_heapptr(ctx, idx));
    if (it == fArrays.end())
        return false;
    *key = it->second;
    return true;
}

void ScriptObjects::Forget(duk_context* ctx, const IDataBase* db)
{
    for (auto it = fWrappers.begin(); it != fWrappers.end();) {
        if (it->first.ref.db != db) {
            ++it;
            continue;
        }
        duk_push_heapptr(ctx, it->second.object);
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_string(ctx, -2, VDP_KEY_DB);
        duk_pop(ctx);
        Release(ctx, it->second.slot);
        it = fWrappers.erase(it);
    }
    for (auto it = fCollections.begin(); it != fCollections.end();) {
        if (it->first.owner.db != db) {
            ++it;
            continue;
        }
        fArrays.erase(it->second.array);
        Release(ctx, it->second.slot);
        it = fCollections.erase(it);
    }
    // Places that hold a forgotten wrapper (app.documents) are written again
    // when next read, even for a new database at the same address.
    for (auto& [key, c] : fCollections)
        for (CollectionMember& m : c.members)
            if (m.ref.db == db)
                m.ref.db = nullptr;
}

// ---- ScriptEngine.h ----

void PushWrapper(duk_context* ctx, WrapperKind kind, const UIDRef& ref)
{
    if (kind == WrapperKind::Application) {
        PushPrototype(ctx, kind);
        return;
    }
    ObjectsOf(ctx).PushWrapper(ctx, CollectionMember{kind, ref});
}

void PushTextWrapper(duk_context* ctx, const UIDRef& story, int32 start, int32 length)
{
    ObjectsOf(ctx).PushWrapper(ctx, CollectionMember{WrapperKind::Text, story, start, length});
}

void GetTextRange(duk_context* ctx, duk_idx_t idx, int32* start, int32* length)
{
    idx = duk_normalize_index(ctx, idx);
    *start = *length = 0;
    if (SafeGetProp(ctx, idx, VDP_KEY_START))
        *start = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
    duk_pop(ctx);
    if (SafeGetProp(ctx, idx, VDP_KEY_LENGTH))
        *length = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
    duk_pop(ctx);
}

bool GetWrapper(duk_context* ctx, duk_idx_t idx, WrapperKind* kind, UIDRef* ref)
{
    if (!duk_is_object(ctx, idx))
        return false;
    idx = duk_normalize_index(ctx, idx);
    bool ok = SafeGetProp(ctx, idx, VDP_KEY_KIND) && duk_is_number(ctx, -1);
    const int k = ok ? duk_get_int(ctx, -1) : -1;
    duk_pop(ctx);
    if (!ok || k < 0 || k >= kWrapperKinds) {
        // The application object carries no keys: it is the first prototype.
        PushPrototype(ctx, WrapperKind::Application);
        const bool isApp = duk_strict_equals(ctx, -1, idx);
        duk_pop(ctx);
        if (isApp) {
            *kind = WrapperKind::Application;
            *ref = UIDRef();
        }
        return isApp;
    }
    UIDRef r;
    if (SafeGetProp(ctx, idx, VDP_KEY_DB))
        r.db = static_cast<IDataBase*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (SafeGetProp(ctx, idx, VDP_KEY_UID))
        r.uid = UID(duk_get_uint(ctx, -1));
    duk_pop(ctx);
    *kind = WrapperKind(k);
    *ref = r;
    return true;
}

void ForgetWrappers(duk_context* ctx, const IDataBase* db) { ObjectsOf(ctx).Forget(ctx, db); }

}  // namespace host::script
