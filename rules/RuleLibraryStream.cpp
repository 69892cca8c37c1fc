// The stream form of a rule library (requests 2014 and 2015): big-endian,
// version 4, only the used conditions and actions of each rule. The writer
// reports the size it computed beforehand, which counts two bytes more per
// condition than it writes; the buffer is zero-filled, so a stream ends in
// those zero bytes. The reader accepts versions 1 to 4 (action texts are
// Pascal strings before 4) and refuses a stream that runs past its length
// or breaks a field's limits, leaving the table as it was.
#include <cstring>

#include "common/BigEndian.h"
#include "platform/mac/MacMemory.h"
#include "rules/RuleLibrary.h"

namespace {

constexpr int32 kStreamVersion = 4;

class Writer {
public:
    explicit Writer(uint8* p) : fP(p) {}
    void I16(int16 v)
    {
        fP[0] = uint8(uint16(v) >> 8);
        fP[1] = uint8(v);
        fP += 2;
    }
    void I32(int32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            *fP++ = uint8(uint32(v) >> s);
    }
    void Byte(uint8 v) { *fP++ = v; }
    void Bytes(const void* b, size_t n)
    {
        if (n)
            std::memcpy(fP, b, n);
        fP += n;
    }
    void PStr(const uint8* s) { Bytes(s, size_t(s[0]) + 1); }

private:
    uint8* fP;
};

class Reader {
public:
    Reader(const uint8* p, int32 n) : fP(p), fEnd(p + n) {}
    bool ok = true;
    int16 I16()
    {
        if (!Need(2))
            return 0;
        const int16 v = int16(uint16(fP[0]) << 8 | fP[1]);
        fP += 2;
        return v;
    }
    int32 I32()
    {
        if (!Need(4))
            return 0;
        uint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | *fP++;
        return int32(v);
    }
    uint8 Byte() { return Need(1) ? *fP++ : 0; }
    // A Pascal string into a field of `room` bytes (length byte included).
    void PStr(uint8* field, int32 room)
    {
        const uint8 n = Byte();
        if (!ok || n >= room || !Need(n)) {
            ok = false;
            return;
        }
        field[0] = n;
        std::memcpy(field + 1, fP, n);
        fP += n;
    }
    void CText(char* field, int32 room)
    {
        const uint8* z = static_cast<const uint8*>(std::memchr(fP, 0, size_t(fEnd - fP)));
        if (!ok || !z || z - fP >= room) {
            ok = false;
            return;
        }
        std::memcpy(field, fP, size_t(z - fP) + 1);
        fP = z + 1;
    }
    const uint8* Take(int32 n)
    {
        if (n < 0 || !Need(n))
            return nullptr;
        const uint8* at = fP;
        fP += n;
        return at;
    }

private:
    bool Need(int64 n)
    {
        if (!ok || fEnd - fP < n)
            ok = false;
        return ok;
    }
    const uint8* fP;
    const uint8* fEnd;
};

int32 ComputeSize(const VXCVRuleLibrary& library)
{
    int32 size = 4 + 1 + library.name[0] + 2;
    const VXCVRuleSet* sets = SetsOf(library.sets);
    for (int32 s = 0, ns = CountSets(library.sets); s < ns; ++s) {
        size += 1 + sets[s].name[0] + 6;
        const VXCVRule* rules = RulesOf(sets[s].rules);
        for (int32 r = 0, nr = CountRules(sets[s].rules); r < nr; ++r) {
            const VXCVRule& rule = rules[r];
            size += 4 + 1 + rule.name[0];
            for (int32 c = 0; c < rule.conditionCount; ++c) {
                const VXCVRuleCondition& cond = rule.conditions[c];
                // Two bytes more than written: the reported length counts them.
                size += 8 + 1 + 4 + 1 + cond.fieldName[0] + 4 + 2;
                size += cond.values ? int32(GetHandleSize(cond.values)) : 0;
            }
            size += 2;
            for (int32 a = 0; a < rule.actionCount; ++a)
                size += 4 + int32(strnlen(rule.actions[a].text, kRuleActionTextSize - 1)) + 1;
        }
    }
    return size;
}

void DisposeBuilt(VXCVRuleLibrary* library) { DisposeRuleLibrary(library); }

void ReplaceTableBy(VXCVRuleLibrary& library)
{
    VXCVRuleLibraryTable* table = GetRuleLibraryTable();
    for (int32 i = 0; i < table->count; ++i)
        DisposeRuleLibrary(&table->libraries[i]);
    std::memset(table, 0, sizeof *table);
    table->libraries[0] = library;
    table->count = 1;
}

int16 ResetToDefault(ConstStringPtr name)
{
    VXCVRuleLibraryTable* table = GetRuleLibraryTable();
    for (int32 i = 0; i < table->count; ++i)
        DisposeRuleLibrary(&table->libraries[i]);
    std::memset(table, 0, sizeof *table);
    return AddRuleLibrary(name && name[0] ? name : reinterpret_cast<ConstStringPtr>("\x07" "Default"));
}

// Reads one library; -108 or kRulesBadStream with nothing left allocated.
int16 ReadLibrary(Reader& in, int32 version, VXCVRuleLibrary* out)
{
    std::memset(out, 0, sizeof *out);
    in.PStr(out->name, 32);
    const int16 setCount = in.I16();
    if (!in.ok || setCount < 0)
        return kRulesBadStream;
    if (setCount > 0) {
        out->sets = NewHandleClear(Size(setCount) * Size(sizeof(VXCVRuleSet)));
        if (!out->sets)
            return kRulesOutOfMemory;
    }
    for (int32 s = 0; s < setCount; ++s) {
        VXCVRuleSet& set = SetsOf(out->sets)[s];
        in.PStr(set.name, 32);
        set.stopAfterMatch = in.I16();
        set.usage = in.I16();
        const int16 ruleCount = in.I16();
        if (!in.ok || ruleCount < 0)
            return DisposeBuilt(out), kRulesBadStream;
        if (ruleCount == 0)
            continue;
        set.rules = NewHandleClear(Size(ruleCount) * Size(sizeof(VXCVRule)));
        if (!set.rules)
            return DisposeBuilt(out), kRulesOutOfMemory;
        for (int32 r = 0; r < ruleCount; ++r) {
            VXCVRule& rule = RulesOf(set.rules)[r];
            rule.conditionCount = in.I16();
            rule.combineMode = in.I16();
            in.PStr(rule.name, 36);
            if (!in.ok || rule.conditionCount < 0 || rule.conditionCount > kMaxRuleConditions)
                return DisposeBuilt(out), kRulesBadStream;
            for (int32 c = 0; c < rule.conditionCount; ++c) {
                VXCVRuleCondition& cond = rule.conditions[c];
                cond.sourceKind = in.I16();
                cond.op = in.I16();
                cond.openParens = in.I16();
                cond.closeParens = in.I16();
                cond.caseSensitive = in.Byte();
                cond.reserved = in.I32();
                in.PStr(cond.fieldName, 32);
                const int32 n = in.I32();
                const uint8* bytes = in.Take(n);
                if (!in.ok || !bytes)
                    return DisposeBuilt(out), kRulesBadStream;
                cond.values = NewHandle(n);
                if (!cond.values)
                    return DisposeBuilt(out), kRulesOutOfMemory;
                if (n)
                    std::memcpy(*cond.values, bytes, size_t(n));
            }
            rule.actionCount = in.I16();
            if (!in.ok || rule.actionCount < 0 || rule.actionCount > kMaxRuleActions)
                return DisposeBuilt(out), kRulesBadStream;
            for (int32 a = 0; a < rule.actionCount; ++a) {
                VXCVRuleAction& action = rule.actions[a];
                action.kind = in.I16();
                action.status = in.I16();
                if (version >= 4) {
                    in.CText(action.text, kRuleActionTextSize);
                } else {
                    uint8 p[256];
                    in.PStr(p, 256);
                    if (in.ok) {
                        std::memcpy(action.text, p + 1, p[0]);
                        action.text[p[0]] = 0;
                    }
                }
                if (!in.ok)
                    return DisposeBuilt(out), kRulesBadStream;
            }
        }
    }
    return 0;
}

}  // namespace

int16 WriteRuleLibraryStream(Ptr* outStream, int32* outLength)
{
    if (outStream)
        *outStream = nullptr;
    if (outLength)
        *outLength = 0;
    VXCVRuleLibraryTable* table = GetRuleLibraryTable();
    if (!table)
        return kRulesNoTable;
    if (table->count == 0)
        return kRulesLibraryMissing;
    const VXCVRuleLibrary& library = table->libraries[0];
    if (!library.sets)
        return 0;
    const int32 size = ComputeSize(library);
    Ptr buffer = NewPtrClear(size);
    if (!buffer)
        return kRulesOutOfMemory;
    Writer out(reinterpret_cast<uint8*>(buffer));
    out.I32(kStreamVersion);
    out.PStr(library.name);
    const int32 setCount = CountSets(library.sets);
    out.I16(int16(setCount));
    for (int32 s = 0; s < setCount; ++s) {
        const VXCVRuleSet& set = SetsOf(library.sets)[s];
        out.PStr(set.name);
        out.I16(set.stopAfterMatch);
        out.I16(set.usage);
        const int32 ruleCount = CountRules(set.rules);
        out.I16(int16(ruleCount));
        for (int32 r = 0; r < ruleCount; ++r) {
            const VXCVRule& rule = RulesOf(set.rules)[r];
            out.I16(rule.conditionCount);
            out.I16(rule.combineMode);
            out.PStr(rule.name);
            for (int32 c = 0; c < rule.conditionCount; ++c) {
                const VXCVRuleCondition& cond = rule.conditions[c];
                out.I16(cond.sourceKind);
                out.I16(cond.op);
                out.I16(cond.openParens);
                out.I16(cond.closeParens);
                out.Byte(cond.caseSensitive);
                out.I32(cond.reserved);
                out.PStr(cond.fieldName);
                const int32 n = cond.values ? int32(GetHandleSize(cond.values)) : 0;
                out.I32(n);
                if (n)
                    out.Bytes(*cond.values, size_t(n));
            }
            out.I16(rule.actionCount);
            for (int32 a = 0; a < rule.actionCount; ++a) {
                const VXCVRuleAction& action = rule.actions[a];
                out.I16(action.kind);
                out.I16(action.status);
                const size_t n = strnlen(action.text, kRuleActionTextSize - 1);
                out.Bytes(action.text, n);
                out.Byte(0);
            }
        }
    }
    if (outStream)
        *outStream = buffer;
    else
        DisposePtr(buffer);
    if (outLength)
        *outLength = size;
    return 0;
}

int16 ReadRuleLibraryStream(ConstStringPtr name, const uint8* stream, int32 length)
{
    if (!GetRuleLibraryTable())
        return kRulesNoTable;
    if (!stream || length <= 0)
        return ResetToDefault(name);
    Reader in(stream, length);
    const int32 version = in.I32();
    if (!in.ok || version < 1)
        return kRulesBadStream;
    if (version > kStreamVersion) {
        ResetToDefault(name);
        return kRulesVersionTooNew;
    }
    VXCVRuleLibrary library;
    if (const int16 rc = ReadLibrary(in, version, &library); rc != 0)
        return rc;
    if (name && name[0]) {
        std::memset(library.name, 0, sizeof library.name);
        std::memcpy(library.name, name, size_t(name[0] < 32 ? name[0] : 31) + 1);
        library.name[0] = uint8(name[0] < 32 ? name[0] : 31);
    }
    ReplaceTableBy(library);
    return 0;
}
