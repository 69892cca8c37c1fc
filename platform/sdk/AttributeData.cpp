// Attribute objects to and from the bytes that text runs and table
// overrides store, and the list that carries attribute objects.
#include "AttributeBossList.h"

#include <algorithm>

#include "HostObject.h"
#include "StreamUtil.h"

namespace hostsdk {

// Turns attribute objects into a class and a run of bytes and back, and keeps the list of those
// objects. Writing and reading both walk the object's members in the order Members() gives, so
// that order is part of the stored format. ApplyStreamed builds an object from bytes and passes it
// to ApplyAttribute, the one place where the list grows; Streamed goes the other way through
// StreamAttribute.
bool StreamAttribute(const IPMUnknown* attribute, TextAttribute* out)
{
    HostObject* boss = BossOf(attribute);
    if (!boss || !out)
        return false;
    out->cls = boss->GetClass();
    // The stream writes into this buffer, so bytes from an earlier use of the same result must go
    // first.
    out->data.clear();
    InterfacePtr<IPMStream> w(StreamUtil::CreatePointerStreamWrite(out->data));
    // Streams the persistent members only (the others answer false).
    for (const HostObject::Member& m : boss->Members())
        ReadWriteImplementation(m.instance, m.impl, w);
    return true;
}

namespace {
// The object of the attribute's class with its bytes read; `iid` (its first
// interface when none) answered, AddRef'd.
IPMUnknown* MakeAttribute(const TextAttribute& attribute, const PMIID* iid)
{
    HostObject* boss = HostObject::Create(attribute.cls);
    if (!boss)
        return nullptr;
    // Without a requested interface the first member's is used below, and front() on an empty list
    // would be undefined.
    if (!iid && boss->Members().empty()) {
        HostObject::Destroy(boss);
        return nullptr;
    }
    InterfacePtr<IPMStream> r(StreamUtil::CreatePointerStreamRead(attribute.data.data(), attribute.data.size()));
    for (const HostObject::Member& m : boss->Members())
        ReadWriteImplementation(m.instance, m.impl, r);
    // The state is tested once, after all members were read. The reference from QueryInterface
    // passes to the caller.
    IPMUnknown* answer =
        r->GetStreamState() == kStreamStateGood ? boss->QueryInterface(iid ? *iid : boss->Members().front().iid) : nullptr;
    // Reached for damaged bytes as well as for a missing interface; nobody holds a reference yet,
    // so the object is destroyed directly.
    if (!answer)
        HostObject::Destroy(boss);
    return answer;
}
}  // namespace

IPMUnknown* CreateAttribute(const TextAttribute& attribute) { return MakeAttribute(attribute, nullptr); }

IPMUnknown* CreateAttribute(const TextAttribute& attribute, PMIID iid) { return MakeAttribute(attribute, &iid); }

}  // namespace hostsdk

void AttributeBossList::ApplyAttribute(const IPMUnknown* attribute)
{
    if (!attribute)
        return;
    // Removing first keeps one object per class, and the new one goes to the end: A, B, then A
    // again gives B, A.
    ClearOverride(hostsdk::GetClass(attribute));
    // The list's pointer takes over this reference and releases it when the entry goes.
    attribute->AddRef();
    fBosses.emplace_back(const_cast<IPMUnknown*>(attribute));
}

bool AttributeBossList::ApplyStreamed(const TextAttribute& attribute)
{
    // This pointer drops its own reference on return; the list keeps the one it added.
    InterfacePtr<IPMUnknown> object(hostsdk::CreateAttribute(attribute));
    if (!object)
        return false;
    ApplyAttribute(object);
    return true;
}

void AttributeBossList::ClearOverride(ClassID cls)
{
    fBosses.erase(std::remove_if(fBosses.begin(), fBosses.end(),
                                 [&](const InterfacePtr<IPMUnknown>& b) { return hostsdk::GetClass(b) == cls; }),
                  fBosses.end());
}

ClassID AttributeBossList::GetClassN(int32 n) const
{
    // The sign is checked before the cast, which would turn -1 into a huge index.
    return n >= 0 && n < CountBosses() ? hostsdk::GetClass(fBosses[size_t(n)]) : kInvalidClass;
}

IPMUnknown* AttributeBossList::QueryBossN(int32 n, PMIID iid) const
{
    return n >= 0 && n < CountBosses() ? fBosses[size_t(n)]->QueryInterface(iid) : nullptr;
}

IPMUnknown* AttributeBossList::QueryByClassID(ClassID cls, PMIID iid) const
{
    // The first match is the only one, since ApplyAttribute clears the class before adding.
    for (const auto& b : fBosses)
        if (hostsdk::GetClass(b) == cls)
            return b->QueryInterface(iid);
    return nullptr;
}

bool AttributeBossList::ContainsClass(ClassID cls) const
{
    return std::any_of(fBosses.begin(), fBosses.end(),
                       [&](const InterfacePtr<IPMUnknown>& b) { return hostsdk::GetClass(b) == cls; });
}

std::vector<TextAttribute> AttributeBossList::Streamed() const
{
    std::vector<TextAttribute> out;
    for (const auto& b : fBosses) {
        TextAttribute a;
        // An object that cannot be streamed is left out, so positions here can differ from those
        // in the list.
        if (hostsdk::StreamAttribute(b, &a))
            out.push_back(std::move(a));
    }
    return out;
}
