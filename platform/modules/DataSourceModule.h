// What the module stand-ins share: reading a data-source request record,
// answering into it, the placeholder table, the session steps and message
// shell of the two data-source modules, and the plug-in shell that adds one
// module interface to the session.
//
// The request record (the engine's own, in place of a ModuleReply): int16
// version 1 at 0, the module's int16 status at 2, arguments from 8 in 8-byte
// slots, and in its last 48 bytes pointers to the error tail (int16 code,
// text 1, int32 length 1, int32 value, text 2, int32 length 2). Texts handed
// back are allocated with malloc; the sender frees them with free.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"

namespace datasource_module {

// Request codes as offsets from the module's first code.
enum : int32_t {
    kProbe = 0,
    kOpen = 2,
    kConnect = 4,
    kChoose = 5,
    kDisconnect = 7,
    kClose = 8,
    kExecute = 10,
};

class RequestRecord {
public:
    RequestRecord(void* record, int32_t size) : fBytes(static_cast<uint8_t*>(record)), fSize(size) {}

    bool VersionKnown() const { return Get<int16_t>(0) == 1; }
    template <class T>
    T Arg(int32_t k) const
    {
        uint64_t slot = Get<uint64_t>(8 + 8 * size_t(k));
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(uintptr_t(slot));
        else
            return T(slot);
    }
    void SetStatus(int16_t status) { Set<int16_t>(2, status); }
    // Writes the error tail's code and texts (each only when its pointer was given).
    void SetError(int16_t code, const std::string& text1, const std::string& text2 = std::string()) const
    {
        const size_t tail = size_t(fSize) - 48;
        if (auto* p = TailPointer<int16_t>(tail, 0))
            *p = code;
        HandBack(text1, TailPointer<Ptr>(tail, 1), TailPointer<int32_t>(tail, 2));
        HandBack(text2, TailPointer<Ptr>(tail, 4), TailPointer<int32_t>(tail, 5));
    }

    // A new block with the bytes into *out and its length into *length;
    // nothing for an empty text. False when memory runs out.
    static bool HandBack(std::string_view bytes, Ptr* out, int32_t* length)
    {
        if (!out || !length)
            return true;
        *out = nullptr;
        *length = 0;
        if (bytes.empty())
            return true;
        auto* block = static_cast<char*>(std::malloc(bytes.size()));
        if (!block)
            return false;
        std::memcpy(block, bytes.data(), bytes.size());
        *out = block;
        *length = int32_t(bytes.size());
        return true;
    }

private:
    template <class T>
    T Get(size_t offset) const
    {
        T v;
        std::memcpy(&v, fBytes + offset, sizeof v);
        return v;
    }
    template <class T>
    void Set(size_t offset, T v)
    {
        std::memcpy(fBytes + offset, &v, sizeof v);
    }
    template <class T>
    T* TailPointer(size_t tail, int32_t k) const
    {
        return reinterpret_cast<T*>(uintptr_t(Get<uint64_t>(tail + 8 * size_t(k))));
    }

    uint8_t* fBytes;
    int32_t fSize;
};

// Bytes and a length from two argument slots; empty for a null pointer.
inline std::string TextArg(const RequestRecord& r, int32_t k)
{
    const auto* p = r.Arg<const char*>(k);
    const auto n = r.Arg<int32_t>(k + 1);
    return p && n > 0 ? std::string(p, size_t(n)) : std::string();
}

// A Pascal string from a script request's argument slot; empty without one.
inline std::string PascalArg(const ModuleMessage* m, int32_t k)
{
    const auto* p = m->params ? m->params->ArgAs<const uint8_t>(k) : nullptr;
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// The placeholder table of an execute request: 48-byte entries of a name
// (C string) pointer, its int32 length, a value pointer and its int32 length
// at 24.
inline std::map<std::string, std::string> Placeholders(const RequestRecord& r, int32_t tableArg)
{
    std::map<std::string, std::string> values;
    const auto* table = r.Arg<const uint8_t*>(tableArg);
    const auto count = r.Arg<int32_t>(tableArg + 1);
    if (!table)
        return values;
    for (int32_t k = 0; k < count && k < 16; ++k) {
        const uint8_t* e = table + 48 * k;
        const char* name;
        int32_t nameLength;
        const char* value;
        int32_t valueLength;
        std::memcpy(&name, e, sizeof name);
        std::memcpy(&nameLength, e + 8, sizeof nameLength);
        std::memcpy(&value, e + 16, sizeof value);
        std::memcpy(&valueLength, e + 24, sizeof valueLength);
        if (!name || nameLength <= 0)
            continue;
        values.emplace(std::string(name, size_t(nameLength)),
                       value && valueLength > 0 ? std::string(value, size_t(valueLength)) : std::string());
    }
    return values;
}

// The placeholder names the engine may send; one that it did not fill in a
// request stands for an empty (SQL: null) value.
inline const std::vector<std::string>& KnownPlaceholderNames()
{
    static const std::vector<std::string> names = {
        "<SEARCH_KEY>",    "<RECORD_NUMBER>",  "<SEQUENCE_NUMBER>", "<DDF_NAME>",
        "<EXTRACTION_RECORD_NAME>", "<VARIABLE_LINK_NAME>", "<SEARCH_CRITERIA_NAME>", "<STYLE_RECORD_NAME>",
        "<DOC_NAME>",      "<PAGE_NAME>",      "<PAGE_NUMBER>",     "<NOTES_FIELD_1>",
        "<NOTES_FIELD_2>", "<NOTES_FIELD_3>",  "<LABEL_TREE_NODE>",
    };
    return names;
}

// The placeholder name that starts at text[at], or empty.
inline std::string PlaceholderAt(const std::string& text, size_t at, const std::map<std::string, std::string>& values)
{
    if (text[at] != '<')
        return std::string();
    for (const auto& [name, value] : values)
        if (text.compare(at, name.size(), name) == 0)
            return name;
    for (const std::string& name : KnownPlaceholderNames())
        if (text.compare(at, name.size(), name) == 0)
            return name;
    return std::string();
}

// Sessions keyed by handle 1; handle 2 must match the session's check value.
template <class Session>
class SessionTable {
public:
    std::pair<uint64_t, uint64_t> Open()
    {
        const uint64_t id = ++fNext;
        const uint64_t check = (id * 0x9E3779B97F4A7C15ull) | 1;
        fSessions[id].check = check;
        return {id, check};
    }
    Session* Find(uint64_t handle1, uint64_t handle2)
    {
        auto it = fSessions.find(handle1);
        return it != fSessions.end() && it->second.check == handle2 ? &it->second : nullptr;
    }
    void Erase(uint64_t handle1) { fSessions.erase(handle1); }
    void Clear() { fSessions.clear(); }
    std::map<uint64_t, Session>& All() { return fSessions; }

private:
    std::map<uint64_t, Session> fSessions;
    uint64_t fNext = 0;
};

// The session steps both modules answer alike: probe, open, choose (a server
// has no one to ask, so the chooser answers cancelled), disconnect and close. False when
// the step is none of these. `unknown` is the module's status for a bad handle;
// `end` drops what a session holds.
template <class Session>
bool HandleSessionStep(RequestRecord& r, int32_t step, SessionTable<Session>& sessions, int32_t unknown,
                       void (*end)(Session&))
{
    switch (step) {
    case kProbe:
        r.SetStatus(0);
        return true;
    case kOpen: {
        auto* h1 = r.Arg<uint64_t*>(0);
        auto* h2 = r.Arg<uint64_t*>(1);
        if (!h1 || !h2) {
            r.SetStatus(unknown);
            return true;
        }
        std::tie(*h1, *h2) = sessions.Open();
        r.SetStatus(0);
        return true;
    }
    case kChoose: {
        if (!sessions.Find(r.Arg<uint64_t>(0), r.Arg<uint64_t>(1))) {
            r.SetStatus(unknown);
            return true;
        }
        if (auto* cancelled = r.Arg<uint8_t*>(8))
            *cancelled = 1;
        r.SetStatus(0);
        return true;
    }
    case kDisconnect: {
        Session* s = sessions.Find(r.Arg<uint64_t>(0), r.Arg<uint64_t>(1));
        if (!s) {
            r.SetStatus(unknown);
            return true;
        }
        end(*s);
        r.SetStatus(0);
        return true;
    }
    case kClose: {
        auto* h1 = r.Arg<uint64_t*>(0);
        auto* h2 = r.Arg<uint64_t*>(1);
        Session* s = h1 && h2 ? sessions.Find(*h1, *h2) : nullptr;
        if (!s) {
            r.SetStatus(unknown);
            return true;
        }
        end(*s);
        sessions.Erase(*h1);
        *h1 = *h2 = 0;
        r.SetStatus(0);
        return true;
    }
    default:
        return false;
    }
}

template <void (*Handler)(ModuleMessage*)>
class ModuleInterface : public CPMUnknown<IModuleInterface> {
public:
    explicit ModuleInterface(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override { Handler(message); }
};

// A module stand-in's plug-in: its name and prefix, and the one module
// interface it adds to the session.
struct ModuleIdentity {
    const char* name;
    PluginID prefix;
    uint32 moduleCode;
    ImplementationID impl;
};

class ModulePlugIn : public IPlugIn {
public:
    explicit ModulePlugIn(const ModuleIdentity& identity)
    {
        fInfo.name = identity.name;
        fInfo.prefix = identity.prefix;
        fInfo.AddIn(kSessionBoss, {{ModuleInterfaceID(identity.moduleCode), identity.impl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

// One data-source module: what differs between the two. The shell below
// answers the rest alike: the script request, the request range and record
// version, the session steps, and finding the session of connect and execute.
template <class Session>
struct DataSourceModule {
    ModuleIdentity identity;
    int32_t firstRequest;    // the code of kProbe
    int32_t scriptRequest;   // three Pascal strings, outside any session
    int32_t recordSize;
    int16_t unknownHandles;
    int16_t notConnected;
    SessionTable<Session>& (*sessions)();
    void (*end)(Session&);   // drops what a session holds
    bool (*connected)(const Session&);
    // The session found and ended; the data source name, user id and password in slots 2 to 7.
    void (*connect)(RequestRecord&, Session&);
    // The session found and connected; the result's pointers already cleared.
    void (*execute)(RequestRecord&, Session&, Ptr* result, int32_t* resultLength);
    int16_t (*scriptValue)(const std::string& name, const std::string& value, const std::string& source);
};

template <class Session>
void HandleDataSourceMessage(const DataSourceModule<Session>& module, ModuleMessage* m)
{
    if (m->requestCode == module.scriptRequest) {
        if (!m->params || !m->reply) {
            m->status = kModuleUnknownRequest;
            return;
        }
        m->status = 0;
        static_cast<ModuleReply*>(m->reply)->SetResult(
            module.scriptValue(PascalArg(m, 0), PascalArg(m, 1), PascalArg(m, 2)));
        return;
    }
    const int32_t request = m->requestCode - module.firstRequest;
    if (!m->reply || request < kProbe || request > kExecute) {
        m->status = kModuleUnknownRequest;
        return;
    }
    RequestRecord r(m->reply, module.recordSize);
    if (!r.VersionKnown()) {
        m->status = kModuleUnknownRequest;
        return;
    }
    m->status = 0;
    switch (request) {
    case kConnect: {
        Session* s = module.sessions().Find(r.Arg<uint64_t>(0), r.Arg<uint64_t>(1));
        if (!s) {
            r.SetStatus(module.unknownHandles);
            return;
        }
        module.end(*s);
        module.connect(r, *s);
        return;
    }
    case kProbe:
    case kOpen:
    case kChoose:
    case kDisconnect:
    case kClose:
        HandleSessionStep(r, request, module.sessions(), module.unknownHandles, module.end);
        return;
    case kExecute: {
        Session* s = module.sessions().Find(r.Arg<uint64_t>(0), r.Arg<uint64_t>(1));
        Ptr* result = r.Arg<Ptr*>(10);
        int32_t* resultLength = r.Arg<int32_t*>(11);
        if (result)
            *result = nullptr;
        if (resultLength)
            *resultLength = 0;
        if (!s) {
            r.SetStatus(module.unknownHandles);
            return;
        }
        if (!module.connected(*s)) {
            r.SetStatus(module.notConnected);
            return;
        }
        module.execute(r, *s, result, resultLength);
        return;
    }
    default:
        m->status = kModuleUnknownRequest;
    }
}

// The module interface's handler for a module defined at namespace scope.
template <const auto& Module>
void HandleDataSourceMessage(ModuleMessage* m)
{
    HandleDataSourceMessage(Module, m);
}

}  // namespace datasource_module

// Registers a module stand-in's interface and exports its plug-in; at file
// scope, after the identity.
#define VDP_MODULE_PLUGIN(Interface, identity)                                \
    CREATE_PMINTERFACE(Interface, (identity).impl);                           \
    extern "C" IPlugIn* GetPlugIn()                                           \
    {                                                                         \
        static ::datasource_module::ModulePlugIn plugIn(identity);            \
        return &plugIn;                                                       \
    }
