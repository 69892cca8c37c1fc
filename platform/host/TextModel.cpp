// A story's text model: UTF-16 text, the attribute runs over it, the
// columns that show it and the tables anchored in it.
//
// Invariants: the runs cover exactly TotalLength() characters (the text and
// the closing end-of-story character), there is always at least one run and
// no run is empty; the closing character is never deleted.
#include <algorithm>

#include "ModelSupport.h"
#include "platform/sdk/ITextModel.h"

namespace {

using host::FieldIO;

struct AttrState {
    int32 cls = 0;
    std::vector<uchar> data;
    void Fields(FieldIO& io)
    {
        io.Int32("class", cls);
        io.Bytes("data", data);
    }
};

struct RunState {
    int32 length = 0;
    std::vector<AttrState> attributes;
    void Fields(FieldIO& io)
    {
        io.Int32("length", length);
        io.Records("attributes", attributes);
    }
};

struct TextModelState {
    std::u16string text;   // without the closing character
    std::vector<RunState> runs{RunState{1, {}}};
    std::vector<UID> columns;
    std::vector<UID> tables;
    void Fields(FieldIO& io)
    {
        io.Text("text", text);
        io.Records("runs", runs);
        io.RefList("columns", columns);
        io.RefList("tables", tables);
    }
};

class TextModelImpl : public host::PersistentImpl<ITextModel, TextModelState> {
public:
    using PersistentImpl::PersistentImpl;

    void ReadWrite(IPMStream* s, ImplementationID id)
    {
        PersistentImpl::ReadWrite(s, id);
        if (s->IsReading())
            Normalise();
        fRunsCache.clear();
    }

    int32 TotalLength() const override { return int32(fState.text.size()) + 1; }

    std::u16string GetText(int32 start, int32 length) const override
    {
        const int32 total = TotalLength();
        start = std::clamp(start, 0, total);
        const int32 end = std::clamp(length < 0 ? total : start + length, start, total);
        std::u16string out = fState.text.substr(size_t(std::min(start, total - 1)),
                                                size_t(std::max(0, std::min(end, total - 1) - start)));
        if (end == total && start < total)
            out.push_back(kEndOfStory);
        return out;
    }

    void Insert(int32 position, const std::u16string& text) override { Replace(position, 0, text); }
    void Delete(int32 start, int32 length) override { Replace(start, length, u""); }

    void Replace(int32 start, int32 length, const std::u16string& text) override
    {
        const int32 textLen = int32(fState.text.size());
        start = std::clamp(start, 0, textLen);
        length = std::clamp(length, 0, textLen - start);   // the closing character stays
        if (length == 0 && text.empty())
            return;
        PreDirty();
        // The new text takes the attributes of the character before it (of
        // the first replaced one at position 0).
        const int32 donor = RunAt(start > 0 ? start - 1 : start);
        std::vector<AttrState> attrs = fState.runs[size_t(donor)].attributes;
        RemoveRange(start, length);
        fState.text.replace(size_t(start), size_t(length), text);
        if (!text.empty())
            InsertRun(start, int32(text.size()), std::move(attrs));
        Normalise();
    }

    int32 GetRunCount() const override { return int32(fState.runs.size()); }
    const TextRun& GetRun(int32 index) const override
    {
        Cache();
        return fRunsCache[size_t(std::clamp(index, 0, int32(fRunsCache.size()) - 1))];
    }
    int32 GetRunIndexAt(int32 position) const override { return RunAt(std::clamp(position, 0, TotalLength() - 1)); }

    void ApplyAttribute(int32 start, int32 length, const TextAttribute& attribute) override
    {
        const int32 total = TotalLength();
        start = std::clamp(start, 0, total);
        length = std::clamp(length, 0, total - start);
        if (length == 0)
            return;
        PreDirty();
        Split(start);
        Split(start + length);
        int32 pos = 0;
        for (RunState& r : fState.runs) {
            if (pos >= start && pos + r.length <= start + length) {
                auto it = std::find_if(r.attributes.begin(), r.attributes.end(),
                                       [&](const AttrState& a) { return uint32(a.cls) == attribute.cls.v; });
                if (it == r.attributes.end())
                    r.attributes.push_back(AttrState{int32(attribute.cls.v), attribute.data});
                else
                    it->data = attribute.data;
            }
            pos += r.length;
        }
        Normalise();
    }

    const TextAttribute* GetAttributeAt(int32 position, ClassID cls) const override
    {
        const TextRun& run = GetRun(GetRunIndexAt(position));
        for (const TextAttribute& a : run.attributes)
            if (a.cls == cls)
                return &a;
        return nullptr;
    }

    void RemoveAttribute(int32 start, int32 length, ClassID cls) override
    {
        const int32 total = TotalLength();
        start = std::clamp(start, 0, total);
        length = std::clamp(length, 0, total - start);
        if (length == 0 || !HasClassIn(start, length, cls))
            return;
        PreDirty();
        Split(start);
        Split(start + length);
        int32 pos = 0;
        for (RunState& r : fState.runs) {
            if (pos >= start && pos + r.length <= start + length)
                r.attributes.erase(std::remove_if(r.attributes.begin(), r.attributes.end(),
                                                  [&](const AttrState& a) { return uint32(a.cls) == cls.v; }),
                                   r.attributes.end());
            pos += r.length;
        }
        Normalise();
    }

    int32 GetTableCount() const override { return int32(fState.tables.size()); }
    UID GetNthTableUID(int32 i) const override
    {
        return i >= 0 && size_t(i) < fState.tables.size() ? fState.tables[size_t(i)] : kInvalidUID;
    }
    void AddTable(UID table) override
    {
        auto& v = fState.tables;
        if (table == kInvalidUID || std::find(v.begin(), v.end(), table) != v.end())
            return;
        PreDirty();
        v.push_back(table);
    }
    void RemoveTable(UID table) override
    {
        auto& v = fState.tables;
        auto it = std::find(v.begin(), v.end(), table);
        if (it == v.end())
            return;
        PreDirty();
        v.erase(it);
    }

    int32 GetColumnCount() const override { return int32(fState.columns.size()); }
    UID GetNthColumnUID(int32 i) const override
    {
        return i >= 0 && size_t(i) < fState.columns.size() ? fState.columns[size_t(i)] : kInvalidUID;
    }
    void AddColumn(UID column, int32 position) override
    {
        auto& v = fState.columns;
        if (column == kInvalidUID || std::find(v.begin(), v.end(), column) != v.end())
            return;
        PreDirty();
        v.insert(position < 0 || size_t(position) > v.size() ? v.end() : v.begin() + position, column);
    }
    void RemoveColumn(UID column) override
    {
        auto& v = fState.columns;
        auto it = std::find(v.begin(), v.end(), column);
        if (it == v.end())
            return;
        PreDirty();
        v.erase(it);
    }

private:
    bool HasClassIn(int32 start, int32 length, ClassID cls) const
    {
        int32 pos = 0;
        for (const RunState& r : fState.runs) {
            if (pos < start + length && pos + r.length > start)
                for (const AttrState& a : r.attributes)
                    if (uint32(a.cls) == cls.v)
                        return true;
            pos += r.length;
        }
        return false;
    }
    int32 RunAt(int32 position) const
    {
        int32 pos = 0;
        for (size_t i = 0; i < fState.runs.size(); ++i) {
            if (position < pos + fState.runs[i].length)
                return int32(i);
            pos += fState.runs[i].length;
        }
        return int32(fState.runs.size()) - 1;
    }
    // Makes a run boundary at `position` (no-op at an existing one).
    void Split(int32 position)
    {
        int32 pos = 0;
        for (size_t i = 0; i < fState.runs.size(); ++i) {
            RunState& r = fState.runs[i];
            if (position > pos && position < pos + r.length) {
                RunState tail{pos + r.length - position, r.attributes};
                r.length = position - pos;
                fState.runs.insert(fState.runs.begin() + long(i) + 1, std::move(tail));
                return;
            }
            pos += r.length;
        }
    }
    void RemoveRange(int32 start, int32 length)
    {
        if (length <= 0)
            return;
        Split(start);
        Split(start + length);
        int32 pos = 0;
        for (RunState& r : fState.runs) {
            if (pos >= start && pos + r.length <= start + length) {
                pos += r.length;
                r.length = 0;
            } else {
                pos += r.length;
            }
        }
    }
    void InsertRun(int32 position, int32 length, std::vector<AttrState> attrs)
    {
        Split(position);
        int32 pos = 0;
        size_t at = 0;
        while (at < fState.runs.size() && pos < position)
            pos += fState.runs[at++].length;
        fState.runs.insert(fState.runs.begin() + long(at), RunState{length, std::move(attrs)});
    }
    // Drops empty runs, joins neighbours with equal attributes and makes the
    // runs cover the text exactly (repairing a file that does not).
    void Normalise()
    {
        std::vector<RunState> out;
        for (RunState& r : fState.runs) {
            if (r.length <= 0)
                continue;
            if (!out.empty() && SameAttrs(out.back().attributes, r.attributes))
                out.back().length += r.length;
            else
                out.push_back(std::move(r));
        }
        if (out.empty())
            out.push_back(RunState{0, {}});
        int32 sum = 0;
        for (const RunState& r : out)
            sum += r.length;
        const int32 total = TotalLength();
        while (sum > total && !out.empty()) {
            const int32 cut = std::min(sum - total, out.back().length);
            out.back().length -= cut;
            sum -= cut;
            if (out.back().length == 0 && out.size() > 1)
                out.pop_back();
            else if (out.back().length == 0)
                break;
        }
        if (sum < total)
            out.back().length += total - sum;
        fState.runs = std::move(out);
        fRunsCache.clear();
    }
    static bool SameAttrs(const std::vector<AttrState>& a, const std::vector<AttrState>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].cls != b[i].cls || a[i].data != b[i].data)
                return false;
        return true;
    }
    void Cache() const
    {
        if (!fRunsCache.empty())
            return;
        for (const RunState& r : fState.runs) {
            TextRun run;
            run.length = r.length;
            for (const AttrState& a : r.attributes)
                run.attributes.push_back(TextAttribute{ClassID(uint32(a.cls)), a.data});
            fRunsCache.push_back(std::move(run));
        }
    }

    mutable std::vector<TextRun> fRunsCache;
};
CREATE_PERSIST_PMINTERFACE(TextModelImpl, kTextModelImpl);
host::FieldCodecRegistration gTextModelCodec(kTextModelImpl, host::MakeFieldCodec<TextModelState>("textModel"));

}  // namespace
