// The rules plug-in (rulebook) in the real host beside the real engine, the
// model plug-in and the busstubs receivers for the plug-ins not built yet
// (the stubs' own rules receiver left out): requests sent over the bus as
// the main plug-in sends them, rule libraries written by an encoder of the
// tests' own (an independent route to the stream format), documents built
// through the host's model.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "tests/support/HostFixture.h"

namespace rules_test {

namespace fs = std::filesystem;

// ---- The stream, written by the tests (big-endian, version 4) --------------------
struct Cond {
    int16 source = 5;   // link data
    int16 op = 1;
    // The value 4 in open joins the condition to the one before it by OR instead of AND; 1 and 2
    // count opening parentheses. So "(A AND B) OR C" is open 1 on A, close 1 on B and open 4 on C.
    int16 open = 0, close = 0;
    bool caseSensitive = true;
    std::string field;
    std::vector<std::string> values;
};
struct Act {
    int16 kind;
    std::string text;
    // Stands last so that tests can write {6, "text"}, although the stream carries the status
    // before the text.
    int16 status = 0;
};
struct Rule {
    std::vector<Cond> conditions;
    std::vector<Act> actions;
    // 0 needs all conditions and stops at the first false one, 1 needs any and stops at the first
    // true one, 2 evaluates the parentheses. A rule without conditions matches, so tests put one
    // last as the fallback.
    int16 combine = 0;
    std::string name;
};
struct Set {
    std::string name;
    std::vector<Rule> rules;
    int16 stopAfterMatch = 1;
    int16 usage = 1;
};

// Appends to b without padding or alignment, so the order of the calls is the stream's layout.
class StreamWriter {
public:
    void I16(int v)
    {
        b.push_back(char(uint16(v) >> 8));
        b.push_back(char(v));
    }
    // Highest byte first: version 4 becomes 0 0 0 4, which is why a test makes a stream newer by
    // changing byte 3.
    void I32(int32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(char(uint32(v) >> s));
    }
    // The length has one byte, so a text must stay within 255 characters for the length to agree
    // with what follows.
    void P(const std::string& s)
    {
        b.push_back(char(s.size()));
        b += s;
    }
    std::string b;
};

// The stream of a library; `version` 1 to 3 write Pascal action texts.
inline std::string LibraryStream(const std::string& name, const std::vector<Set>& sets, int32 version = 4)
{
    StreamWriter w;
    w.I32(version);
    w.P(name);
    w.I16(int(sets.size()));
    for (const Set& s : sets) {
        w.P(s.name);
        w.I16(s.stopAfterMatch);
        w.I16(s.usage);
        w.I16(int(s.rules.size()));
        for (const Rule& r : s.rules) {
            w.I16(int(r.conditions.size()));
            w.I16(r.combine);
            w.P(r.name);
            for (const Cond& c : r.conditions) {
                w.I16(c.source);
                w.I16(c.op);
                w.I16(c.open);
                w.I16(c.close);
                w.b.push_back(c.caseSensitive ? 1 : 0);
                // Four bytes that no member of Cond sets; they must be there for the field name to
                // start at the right place.
                w.I32(0);
                w.P(c.field);
                // The values are packed first because their total length goes ahead of them.
                // {"DE", "AT", ""} gives 3 + 3 + 1 = 7 bytes, so the number written is 7, not the
                // 3 values; an empty value still takes its length byte.
                std::string run;
                for (const std::string& v : c.values)
                    run += char(v.size()) + v;
                w.I32(int32(run.size()));
                w.b += run;
            }
            w.I16(int(r.actions.size()));
            for (const Act& a : r.actions) {
                w.I16(a.kind);
                w.I16(a.status);
                // Either form takes one byte more than the text. The zero-ended one can pass 255
                // characters, which the 2050-character test needs, but cannot hold a zero byte.
                if (version >= 4) {
                    w.b += a.text;
                    w.b.push_back(0);
                } else {
                    w.P(a.text);
                }
            }
        }
    }
    return w.b;
}

// Gives the tests the surplus in the length that 2014 reports, two bytes per condition: 4 for the
// two conditions of SampleSets.
inline int CountConditions(const std::vector<Set>& sets)
{
    int n = 0;
    for (const Set& s : sets)
        for (const Rule& r : s.rules)
            n += int(r.conditions.size());
    return n;
}

// ---- Records of the requests ------------------------------------------------------
struct Record {
    // Starts as zeros, so a field that a test does not put reads as null or 0.
    alignas(8) uint8 bytes[208] = {};
    // The type given decides how many bytes are written, so callers spell it out where the width
    // matters. The offset is not checked against the size of the record.
    template <class T>
    void Put(size_t at, T v) { std::memcpy(bytes + at, &v, sizeof v); }
    template <class T>
    T At(size_t at) const
    {
        T v;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
};

struct RuleRequest {
    alignas(8) uint8 bytes[1608] = {};
    template <class T>
    void Put(size_t at, T v) { std::memcpy(bytes + at, &v, sizeof v); }
    // The names at 48 and 304 lie 256 bytes apart, just room for a length byte and 255 characters;
    // a longer library name would run into the set name.
    void PutP(size_t at, const std::string& s)
    {
        bytes[at] = uint8(s.size());
        std::memcpy(bytes + at + 1, s.data(), s.size());
    }
};

struct MatchList {
    int16 count = 0;
    struct Entry {
        int16 kind;
        int16 status;
        char text[2050];
    } entries[30] = {};
};
// 2 + 2 + 2050 bytes: the plug-in fills these entries by its own layout, so padding or a resized
// text would shift the ones after the first.
static_assert(sizeof(MatchList::Entry) == 2054);

inline std::string PStr(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A rules request sent over the bus as the main plug-in sends it; the status.
inline int32 SendRulesRequest(int32 code, Record* record, ModuleParams* params = nullptr)
{
    // The status is preset to "unknown request", so a message that no receiver answers does not
    // look like a success.
    ModuleMessage m{kModuleUnknownRequest, code, record ? record->bytes : nullptr, params};
    RouteModuleMessage(kDriverRoutingCodes, kRulesModuleCode, 0, &m);
    return m.status;
}

// The rules plug-in takes the library stream (2015); the status.
inline int32 LoadRuleLibrary(const std::string& stream, const std::string& name = "")
{
    Ptr p = const_cast<char*>(stream.data());
    int32 length = int32(stream.size());
    uint8 n[256] = {uint8(name.size())};
    std::memcpy(n + 1, name.data(), name.size());
    Record r;
    // The request takes the address of a pointer to the bytes, which stay in the caller's string.
    // An empty stream is sent as null and yields an empty library under the given name.
    r.Put<void*>(0, stream.empty() ? nullptr : &p);
    r.Put<void*>(8, &length);
    r.Put<void*>(48, n);
    return SendRulesRequest(2015, &r);
}

class RulebookHost : public test_support::HostFixture {
protected:
    RulebookHost() : HostFixture("rulebook-host") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        Start();
    }

    // The stubs stand in for the URL service; with realScripting the real
    // scripting plug-in answers its requests, else the stubs do.
    void Start(bool realScripting = false)
    {
        // Must be set before StartHost brings up the stubs, and is cleared afterwards so that it
        // does not reach a later start.
        setenv(kBusStubsWithoutVariable, realScripting ? "WZKw,WZKS" : "WZKw", 1);
        std::vector<std::string> plugIns = {"vdpcore.so", "rulebook.so", "slugtags.so", "busstubs.so"};
        if (realScripting)
            plugIns.push_back("scriptlink.so");
        ASSERT_TRUE(StartHost(plugIns));
        unsetenv(kBusStubsWithoutVariable);
        // Looked up on each start, because a test may stop the host and call Start again, and
        // pointers from the earlier run must not be used.
        setAnswer = test_support::PlugInFunction<BusStubsSetAnswerFn>(host, "busstubs.so", "BusStubsSetAnswer");
        lastCall = test_support::PlugInFunction<BusStubsLastCallFn>(host, "busstubs.so", "BusStubsLastCall");
        reset = test_support::PlugInFunction<BusStubsResetFn>(host, "busstubs.so", "BusStubsReset");
        ASSERT_TRUE(setAnswer && lastCall && reset);
        reset();
    }

    // The clock moves first, so that tasks waiting for that time are due when they are run. With
    // this fixture's plug-ins the first call after a start also reloads the library and replaces
    // the table, so load a test's library after it.
    void Tick(uint32 ms = 600)
    {
        HostClock::Advance(ms);
        hostsdk::RunDueIdleTasks();
    }

    // Sends a rules request; answers the status.
    int32 Send(int32 code, Record* record, ModuleParams* params = nullptr)
    {
        return SendRulesRequest(code, record, params);
    }
    // Both names are sent, the second one empty if left out. Requests on one name use 48; 2011
    // takes the old name there and the new one at 56.
    int32 SendName(int32 code, const std::string& a, const std::string& b = "")
    {
        uint8 first[256] = {uint8(a.size())}, second[256] = {uint8(b.size())};
        std::memcpy(first + 1, a.data(), a.size());
        std::memcpy(second + 1, b.data(), b.size());
        Record r;
        r.Put<void*>(48, first);
        r.Put<void*>(56, second);
        return Send(code, &r);
    }
    int32 Load(const std::string& stream, const std::string& name = "") { return LoadRuleLibrary(stream, name); }
    std::string Written(int32* reported = nullptr)
    {
        Ptr stream = nullptr;
        int32 length = 0;
        Record r;
        r.Put<void*>(0, &stream);
        r.Put<void*>(8, &length);
        EXPECT_EQ(Send(2014, &r), 0);
        // Copied by length because the stream contains zero bytes, and before the block is
        // disposed of, which is the caller's job here.
        std::string bytes = stream ? std::string(stream, size_t(length)) : std::string();
        if (stream)
            DisposePtr(stream);
        if (reported)
            *reported = length;
        return bytes;
    }
    std::vector<std::string> LibraryNames()
    {
        std::vector<std::string> names;
        // The table's size is not asked for: indexes count up from 0 until 2016 refuses one, so an
        // empty table gives an empty list.
        for (int32 i = 0;; ++i) {
            uint8 name[256] = {};
            Record r;
            r.Put<void*>(48, name);
            r.Put<int32>(36, i);
            if (Send(2016, &r) != 0)
                return names;
            names.push_back(PStr(name));
        }
    }

    // Runs set `set` of library "Lib" on the link data (2005); the data
    // afterwards in *data.
    struct Outcome {
        int32 status;
        std::string data;
        MatchList applied, deferred;
    };
    // The library name is fixed, so the stream must have been loaded as "Lib". The record number
    // comes back as the last word of each field look-up.
    Outcome Apply(const std::string& set, const std::string& data, int16 encoding = 0, int16 mode = 0,
                  const UIDRef& item = UIDRef(), bool trial = false, int32 record = 1)
    {
        RuleRequest request;
        request.Put<int32>(0, record);
        request.Put<int32>(4, 1);
        request.Put<IDataBase*>(16, item.db);
        request.Put<int32>(24, int32(item.uid));
        request.PutP(48, "Lib");
        request.PutP(304, set);
        request.bytes[572] = trial ? 1 : 0;
        Ptr block = NewPtr(Size(data.size()));
        std::memcpy(block, data.data(), data.size());
        Ptr sent = block;   // the sender's own block stays the sender's
        int32 length = int32(data.size());
        uint16 enc = uint16(encoding);
        // Zeroed so that a refused request leaves both lists with count 0. The record points into
        // o, which must therefore stay in place until Send returns.
        Outcome o{};
        Record r;
        r.Put<void*>(0, &block);
        r.Put<void*>(8, &length);
        r.Put<void*>(16, &enc);
        r.Put<void*>(136, request.bytes);
        r.Put<void*>(144, &o.applied);
        r.Put<void*>(152, &o.deferred);
        r.Put<void*>(160, &mode);
        o.status = Send(2005, &r);
        // Block and length are read back after the request, since the plug-in may have put in a
        // new block of another size.
        o.data = block ? std::string(block, size_t(length)) : std::string();
        // A replacement is disposed of here and the original below; comparing the two keeps an
        // unchanged block from being freed twice.
        if (block && block != sent)
            DisposePtr(block);
        DisposePtr(sent);
        return o;
    }

    UIDRef NewDoc()
    {
        UIDRef doc;
        EXPECT_EQ(host::NewDocument(&doc), kSuccess);
        return doc;
    }

    // Set by Start, so they stay null in a fixture whose SetUp starts the host itself, as
    // RuleSendersHost does.
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsResetFn reset = nullptr;
};

}  // namespace rules_test
