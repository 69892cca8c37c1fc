// The data export (see DataExport.h).
//
// One pass over the report entries in reading order. Every entry carries a
// key-flag slot for its link key, one per auxiliary key, and a last slot for
// its pair data: 1 still to export, 4 exported in a record whose search
// criteria came from another entry while this one names none (it may join
// later records), 8 exported. Each slot still at 1 below the last opens a
// record: every entry whose slot matches that key (by key, or by pair data)
// joins it as one row node, and the record is written when no more match.
#include "engine/reports/DataExport.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/reports/MergeReport.h"
#include "engine/reports/ReportEntries.h"
#include "engine/reports/ReportPrefs.h"
#include "platform/mac/MacMemory.h"

namespace {

constexpr int16 kNoField = 32766;
constexpr int32 kBufferSize = 8192;
constexpr const char* kExportingKey = "0x1B9E00kVXCVReportStatusExportingData";

// Problem bits and their "Record Status" texts.
constexpr const char* kProblemTexts[6] = {
    "Bad text ER reference",        "Bad picture ER reference",      "Bad SC reference",
    "Multiple references to exclusive field", "Bad label ER reference", "Data merged to shared field",
};

struct ProblemSet {
    uint32 flags = 0;
    std::vector<std::string> names[6];

    void Add(uint32 value, const std::string& name)
    {
        int bit = 0;
        while (bit < 6 && !(value & (1u << bit)))
            ++bit;
        if (bit < 6) {
            size_t from = 0;
            while (from <= name.size()) {
                const size_t dot = name.find('.', from);
                const std::string part = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
                if (!part.empty() && std::find(names[bit].begin(), names[bit].end(), part) == names[bit].end())
                    names[bit].push_back(part);
                if (dot == std::string::npos)
                    break;
                from = dot + 1;
            }
        }
        flags |= value;
    }
    void Merge(ProblemSet& other)
    {
        for (int bit = 0; bit < 6; ++bit)
            for (const std::string& n : other.names[bit])
                if (std::find(names[bit].begin(), names[bit].end(), n) == names[bit].end())
                    names[bit].push_back(n);
        flags |= other.flags;
        other = ProblemSet();
    }
    std::string Text() const
    {
        std::string out;
        for (int bit = 0; bit < 6; ++bit) {
            if (!(flags & (1u << bit)))
                continue;
            if (!out.empty())
                out += "/";
            out += kProblemTexts[bit];
            if (!names[bit].empty()) {
                std::string joined;
                for (const std::string& n : names[bit])
                    joined += (joined.empty() ? "" : ".") + n;
                out += " (" + joined + ")";
            }
        }
        return out;
    }
};

std::string P(ConstStr255Param p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }
std::string Bytes(const uint8* b, int32 n) { return n > 0 ? std::string(reinterpret_cast<const char*>(b), size_t(n)) : ""; }

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

bool SameKey(const std::string& a, const std::string& b, bool caseSensitive)
{
    return caseSensitive ? a == b : Upper(a) == Upper(b);
}

const appPrefsRec& Prefs() { return GetAppPrefs(); }
bool On(int32 offset) { return Prefs().GetByte(offset) != 0; }

// The slot's key: 0 the link key, n the n-th auxiliary key.
std::string SlotKey(const ReportEntry& e, int32 slot)
{
    if (slot == 0)
        return P(e.key);
    const uint8* p = e.AuxKeyData();
    int32 at = 0;
    for (int32 n = 1; at < e.auxKeyLength; ++n) {
        if (n == slot)
            return Bytes(p + at + 1, std::min(int32(p[at]), e.auxKeyLength - at - 1));
        at += p[at] + 1;
    }
    return "";
}

struct RowNode {
    ReportEntry* entry;
    int32 slot;
    int16 field;
    extractionRec* extraction;
};

class Exporter {
public:
    int16 Run();

private:
    // ---- output -----------------------------------------------------------
    int16 WriteBytes(const std::string& bytes, bool flushNow)
    {
        if (status)
            return status;
        if (buffer.size() + bytes.size() > size_t(kBufferSize))
            Hand();
        buffer += bytes;
        if (flushNow)
            Hand();
        return status;
    }
    void Hand()
    {
        if (buffer.empty() || status)
            return;
        if (WriteReportBytes(buffer.data(), int32(buffer.size()), kExportWriteFailed) != 0)
            status = kExportWriteFailed;
        else
            bytesWritten += int32(buffer.size());
        buffer.clear();
    }
    void WriteField(const std::string& text, bool withoutText = false)
    {
        std::string out;
        if (column != 1) {
            static const char* kDelimiters[] = {"\t", ",", " ", ";", "^"};
            const int16 kind = definition->fieldDelimiter;
            out += kind >= 0 && kind <= 4 ? kDelimiters[kind] : kind == 5 ? P(definition->fDelimiter) : "\t";
        }
        const std::string qualifier = definition->useTextQualifier ? P(definition->textQualifier) : "";
        out += qualifier;
        if (!withoutText) {
            for (char c : text) {
                if ((c == 7 || c == 13) && definition->vtTranslation)
                    c = 11;
                out += c;
                if (!qualifier.empty() && c == qualifier[0])
                    out += c;
            }
        }
        out += qualifier;
        WriteBytes(out, false);
    }
    void WriteRecordEnd()
    {
        static const char* kEnds[] = {"\r", "\r\n", "\n", "\r"};
        const int16 kind = definition->recordDelimiter;
        WriteBytes(kind >= 0 && kind <= 3 ? kEnds[kind] : "\r", true);
    }

    // ---- the definition ---------------------------------------------------
    int16 MaxColumn() const
    {
        int16 max = 0;
        for (int32 i = 0; i < kMaxFieldNames && definition->fieldNames[i].name[0]; ++i)
            max = std::max(max, definition->fieldNames[i].column);
        return max;
    }
    std::string FieldOfColumn(int16 c) const
    {
        for (int32 i = 0; i < kMaxFieldNames && definition->fieldNames[i].name[0]; ++i)
            if (definition->fieldNames[i].column == c)
                return P(definition->fieldNames[i].name);
        return "";
    }
    int16 ColumnOfField(ConstStr255Param name) const
    {
        for (int32 i = 0; i < kMaxFieldNames && definition->fieldNames[i].name[0]; ++i)
            if (PStrEqualNoCase(definition->fieldNames[i].name, name) == 0)
                return definition->fieldNames[i].column;
        return kNoField;
    }

    // ---- the rows ---------------------------------------------------------
    bool InRow(const ReportEntry* e) const
    {
        return std::any_of(row.begin(), row.end(), [e](const RowNode& n) { return n.entry == e; });
    }
    bool PairsAgree(const ReportEntry& e) const
    {
        const std::string mine = Bytes(e.PairData(), e.pairLength);
        if (keyPairs.empty() || mine.empty())
            return true;
        if (keyPairPrefix) {
            const size_t n = std::min(keyPairs.size(), mine.size());
            return keyPairs.compare(0, n, mine, 0, n) == 0;
        }
        return keyPairs == mine;
    }
    bool Match(ReportEntry& e, int32 slot, bool* pairsAgreed);
    void FindMatches();
    void WriteHeader();
    void FlushRow();
    void WriteColumnsUpTo(int16 target);
    void WriteRowRun(size_t from, size_t to);
    void WriteExtraColumns();
    void Progress()
    {
        const int32 percent = total == 0 || processed > total ? 100 : processed * 100 / total;
        if (percent - shown >= 10) {
            UpdateProgressByKey(kExportingKey, percent, On(kPrefsShowProgress), 0, 0, 0);
            shown = percent;
        }
    }

    int16 status = 0;
    std::string buffer;
    int32 bytesWritten = 0;
    ddfRec* definition = nullptr;
    Str31 definitionName = {0};
    std::string currentKey;
    std::string keySearchName;
    searchCriteriaRec* keySearch = nullptr;
    int16 keySearchNamed = 0;
    std::string keyPairs;
    uint8 keyPairPrefix = 0;
    ProblemSet keyProblems;
    bool headerNeeded = true;
    searchCriteriaRec* rowSearch = nullptr;
    int16 rowSearchNamed = 0;
    std::string rowPairs;
    std::vector<RowNode> row;
    ProblemSet rowProblems;
    int16 column = 1;
    int16 previousField = -1;
    int32 total = 0, processed = 0, shown = 0;
};

std::vector<ReportEntry*> Entries()
{
    std::vector<ReportEntry*> out;
    if (ReportEntry* tail = GetReportEntryTail())
        for (ReportEntry* e = tail->next;; e = e->next) {
            out.push_back(e);
            if (e == tail)
                break;
        }
    return out;
}

bool Exporter::Match(ReportEntry& e, int32 slot, bool* pairsAgreed)
{
    *pairsAgreed = false;
    const bool last = slot == e.keyFlagCount - 1;
    if (last || (e.matchByPairs && On(kPrefsExportPairMatchOnly))) {
        if (last && !e.matchByPairs)
            return false;
        const std::string mine = Bytes(e.PairData(), e.pairLength);
        if (keyPairs.empty() || mine.empty())
            return false;
        const size_t n = std::min(keyPairs.size(), mine.size());
        return keyPairs.compare(0, n, mine, 0, n) == 0;
    }
    if (!SameKey(SlotKey(e, slot), currentKey, e.keyCaseSensitive != 0))
        return false;
    if (On(kPrefsExportRequirePairMatch) && !PairsAgree(e))
        return false;
    *pairsAgreed = true;
    if (e.searchCriteriaName[0]) {
        if (keySearch)
            return keySearchName == P(e.searchCriteriaName);
        keySearchName = P(e.searchCriteriaName);
        FindSearchCriteria(definition, e.searchCriteriaName, &keySearch, &keySearchNamed, 0);
        if (!keySearch)
            keyProblems.Add(4, keySearchName);
    }
    return true;
}

void Exporter::FindMatches()
{
    // Each round takes the first entry not yet in the row with a matching
    // slot, until none is left.
    for (bool matched = true; matched && status == 0;) {
        matched = false;
        for (ReportEntry* e : Entries()) {
            if (InRow(e) || PStrCompare(e->section->definitionName, definitionName) != 0)
                continue;
            for (int32 slot = 0; slot < e->keyFlagCount && !matched; ++slot) {
                if (!(e->keyFlags[slot] & (1 | 4)))
                    continue;
                bool pairsAgreed = false;
                if (!Match(*e, slot, &pairsAgreed))
                    continue;
                extractionRec* extraction = nullptr;
                FindExtractionRecord(definition, e->extractionName, &extraction, 0);
                int16 field = extraction ? ColumnOfField(extraction->field) : kNoField;
                if (field == kNoField)
                    keyProblems.Add(e->kind == 1 ? 2 : 1, P(e->extractionName));
                if (pairsAgreed && e->pairLength > int32(keyPairs.size())) {
                    keyPairs = Bytes(e->PairData(), e->pairLength);
                    keyPairPrefix = e->matchByPairs;
                }
                // The row takes the key's context; nodes stay ascending by
                // field, equal fields in the order they came.
                rowSearch = keySearch;
                rowSearchNamed = keySearchNamed;
                rowPairs = keyPairs;
                const auto at = std::upper_bound(row.begin(), row.end(), field,
                                                 [](int16 f, const RowNode& n) { return f < n.field; });
                row.insert(at, RowNode{e, slot, field, extraction});
                rowProblems.Merge(keyProblems);
                matched = true;
            }
            if (matched)
                break;
        }
    }
}

void Exporter::WriteHeader()
{
    column = 1;
    const int16 max = MaxColumn();
    for (int16 c = 1; c <= max; ++c) {
        WriteField(FieldOfColumn(c));
        ++column;
    }
    if (On(kPrefsReportColumnPage))
        WriteField("Page(s)");
    if (On(kPrefsReportColumnDocument))
        WriteField("Document(s)");
    if (On(kPrefsReportColumnStatus))
        WriteField("Record Status");
    if (On(kPrefsReportColumnNotes)) {
        static const char* kNotes[] = {"Notes", "Notes 1", "Notes 2"};
        for (int16 i = 0; i < std::min(Prefs().GetInt16(kPrefsLinkNoteCount), int16(3)); ++i)
            WriteField(kNotes[i]);
    }
    WriteRecordEnd();
    WriteRecordEnd();
}

void Exporter::WriteColumnsUpTo(int16 target)
{
    if (target == kNoField || column >= target)
        return;
    for (; column < target && status == 0; ++column) {
        const std::string field = FieldOfColumn(column);
        uint8 fieldP[32] = {0};
        CStrToPStr(fieldP, field.c_str());
        std::string value;
        bool withoutText = false;
        if (!field.empty() && PStrEqualNoCase(definition->keyField, fieldP) == 0) {
            if (rowSearch && rowSearch->usePrefix)
                value += P(rowSearch->prefix);
            value += currentKey;
            if (rowSearch && rowSearch->useSuffix)
                value += P(rowSearch->suffix);
        } else if (rowSearch && rowSearchNamed && !field.empty()) {
            for (int32 i = 0; i < kMaxFieldSearches; ++i) {
                const fieldSearchRec& item = rowSearch->fieldSearch[i];
                if (item.enable && PStrEqualNoCase(item.field, fieldP) == 0) {
                    value += P(item.string);
                    break;
                }
            }
        }
        // Pairs name a label's extraction record and carry its value.
        const std::string& pairs = rowPairs;
        for (size_t at = 0; at < pairs.size();) {
            const uint8 vl = uint8(pairs[at]);
            const std::string pairValue = pairs.substr(at + 1, vl);
            at += 1 + vl;
            if (at >= pairs.size())
                break;
            const uint8 nl = uint8(pairs[at]);
            const std::string name = pairs.substr(at + 1, nl);
            at += 1 + nl;
            uint8 nameP[256] = {0};
            CStrToPStr(nameP, name.c_str());
            extractionRec* label = nullptr;
            FindExtractionRecord(definition, nameP, &label, 0);
            if (!label) {
                rowProblems.Add(16, name);
                continue;
            }
            if (!field.empty() && PStrEqualNoCase(label->field, fieldP) == 0) {
                value += pairValue;
                if (label->locked && !On(kPrefsExportLockedValues))
                    withoutText = true;
            }
        }
        if (value.empty() && On(kPrefsExportColumnNumbers))
            value = std::to_string(column);
        if (On(kPrefsReportUpperCase))
            value = Upper(value);
        WriteField(value, withoutText);
    }
}

void Exporter::WriteRowRun(size_t from, size_t to)
{
    const int16 f = row[from].field;
    std::stable_sort(row.begin() + long(from), row.begin() + long(to), [](const RowNode& a, const RowNode& b) {
        if (const int16 c = PStrCompare(a.entry->section->name, b.entry->section->name); c != 0)
            return c < 0;
        if (a.entry->ownerA != b.entry->ownerA)
            return a.entry->ownerA < b.entry->ownerA;
        return a.entry->ownerB < b.entry->ownerB;
    });
    bool shared = false;
    for (size_t i = from; i < to; ++i)
        shared = shared || (row[i].extraction && row[i].extraction->shared);
    const int16 mode = Prefs().GetInt16(kPrefsExportSharedFieldMode);
    std::string value;
    const RowNode* first = nullptr;
    for (size_t i = from; i < to; ++i) {
        RowNode& n = row[i];
        ReportEntry& e = *n.entry;
        if (f != kNoField) {
            const bool nodeShared = n.extraction && n.extraction->shared;
            const bool join = shared && mode != 1 && nodeShared &&
                              (mode == 3 || !first ||
                               (e.ownerA == first->entry->ownerA &&
                                PStrCompare(e.section->name, first->entry->section->name) == 0));
            const std::string fieldName = n.extraction ? P(n.extraction->field) : "";
            if (join || f != previousField) {
                if (f == previousField)
                    rowProblems.Add(32, fieldName);
                if (!first)
                    first = &n;
                if (!e.locked || On(kPrefsExportLockedValues)) {
                    if (!value.empty())
                        value += P(Prefs().PStr(kPrefsExportValueSeparator));
                    value += Bytes(e.NewText(), e.newLength);
                }
            } else {
                rowProblems.Add(8, fieldName);
            }
            previousField = f;
        }
        if (n.slot < e.keyFlagCount - 1) {
            if (n.slot == 0 && (e.keyFlags[0] & 1))
                ++processed;
            e.keyFlags[n.slot] = rowSearch && rowSearchNamed && !e.searchCriteriaName[0] ? 4 : 8;
        }
    }
    if (f != kNoField) {
        WriteField(value);
        ++column;
    }
}

void Exporter::WriteExtraColumns()
{
    auto joined = [this](auto&& valueOf) {
        std::set<std::string> values;
        for (const RowNode& n : row) {
            const std::string v = valueOf(*n.entry);
            if (!v.empty())
                values.insert(v);
        }
        std::string out;
        for (const std::string& v : values)
            out += (out.empty() ? "" : ", ") + v;
        return out;
    };
    if (On(kPrefsReportColumnPage))
        WriteField(joined([](const ReportEntry& e) { return P(e.pageName); }));
    if (On(kPrefsReportColumnDocument))
        WriteField(joined([](const ReportEntry& e) { return P(e.section->name); }));
    if (On(kPrefsReportColumnStatus))
        WriteField(rowProblems.Text());
    if (On(kPrefsReportColumnNotes)) {
        for (int32 i = 1; i <= std::min(int32(Prefs().GetInt16(kPrefsLinkNoteCount)), int32(3)); ++i)
            WriteField(joined([i](const ReportEntry& e) {
                const int32 length = i == 1 ? e.note1Length : i == 2 ? e.note2Length : e.note3Length;
                return Bytes(e.Note(i), length);
            }));
    }
}

void Exporter::FlushRow()
{
    if (row.empty())
        return;
    if (headerNeeded) {
        WriteHeader();
        headerNeeded = false;
    }
    column = 1;
    previousField = -1;
    for (size_t from = 0; from < row.size() && status == 0;) {
        size_t to = from + 1;
        while (to < row.size() && row[to].field == row[from].field)
            ++to;
        WriteColumnsUpTo(row[from].field);
        WriteRowRun(from, to);
        from = to;
    }
    WriteColumnsUpTo(int16(MaxColumn() + 1));
    WriteExtraColumns();
    WriteRecordEnd();
    row.clear();
    rowProblems = ProblemSet();
}

int16 Exporter::Run()
{
    std::vector<ReportEntry*> entries = Entries();
    if (entries.empty())
        return 0;
    for (ReportEntry* e : entries)
        for (int32 s = 0; s < e->keyFlagCount; ++s)
            e->keyFlags[s] = 1;
    total = int32(entries.size());
    UpdateProgressByKey(kExportingKey, 0, On(kPrefsShowProgress), 0, 0, 0);

    // The group: the first entry's definition; the export covers it alone.
    PStrCopyMax(definitionName, entries.front()->section->definitionName, sizeof definitionName);
    status = FindRecordDefinition(definitionName, &definition, 0);
    if (status != 0 || !definition)
        return status;
    for (ReportEntry* e : entries) {
        if (PStrCompare(e->section->definitionName, definitionName) != 0)
            continue;
        for (int32 slot = 0; slot < e->keyFlagCount - 1 && status == 0; ++slot) {
            if (!(e->keyFlags[slot] & 1))
                continue;
            if ((e->matchByPairs && On(kPrefsExportPairMatchOnly)) || (slot > 0 && !On(kPrefsExportAuxiliaryKeys)))
                continue;
            currentKey = SlotKey(*e, slot);
            keyPairs = Bytes(e->PairData(), e->pairLength);
            keyPairPrefix = e->matchByPairs;
            keySearchName.clear();
            keySearch = nullptr;
            keySearchNamed = 0;
            keyProblems = ProblemSet();
            FindMatches();
            FlushRow();
            // A key whose own slot joined no record (its pairs disagreed) is
            // not offered again.
            if (e->keyFlags[slot] == 1)
                e->keyFlags[slot] = 8;
            Progress();
        }
    }
    if (status == 0 && bytesWritten + int32(buffer.size()) > 0) {
        WriteRecordEnd();
        WriteRecordEnd();
    }
    Hand();
    return status;
}

}  // namespace

int16 ExportReportData()
{
    Exporter exporter;
    const int16 status = exporter.Run();
    UpdateProgressByKey(kExportingKey, 100, On(kPrefsShowProgress), 0, 0, 0);
    return status;
}
