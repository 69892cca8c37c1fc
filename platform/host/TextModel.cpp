// A story's text model: UTF-16 text, its character and paragraph attribute
// runs, the owned items anchored in it, the columns that show it and the
// tables anchored in it; and moving text with all of that between stories.
//
// Invariants:
// - Each strand's runs cover exactly TotalLength() characters (the text and
//   the closing end-of-story character); there is always at least one run
//   and no run is empty; neighbours differ (style or overrides).
// - Paragraph runs change only at paragraph starts: every character of a
//   paragraph has the paragraph attributes of its first character.
// - Owned items stand at U+FFFC characters, in ascending text order, one per
//   index; removing such a character deletes its holder with its items.
// - The closing character is never deleted.
#include <algorithm>
#include <memory>

#include "ModelSupport.h"
#include "TextModelSupport.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"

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
    bool operator==(const AttrState&) const = default;
};

// A run's attribute overrides. Runs are split, copied and noted by the
// journal far more often than their overrides change, so the runs that have
// the same list share it: it is changed only by putting a new one in place.
class AttrList {
public:
    const std::vector<AttrState>& Get() const
    {
        static const std::vector<AttrState> none;
        return fList ? *fList : none;
    }
    bool Empty() const { return Get().empty(); }
    void Set(std::vector<AttrState> list)
    {
        fList = list.empty() ? nullptr : std::make_shared<const std::vector<AttrState>>(std::move(list));
    }
    // A changed copy of the list takes its place.
    template <class F>
    void Edit(F&& change)
    {
        std::vector<AttrState> list = Get();
        change(list);
        Set(std::move(list));
    }
    void Fields(FieldIO& io, const char* name)
    {
        std::vector<AttrState> list = Get();
        io.Records(name, list);
        if (io.IsReading())
            Set(std::move(list));
    }
    friend bool operator==(const AttrList& a, const AttrList& b) { return a.fList == b.fList || a.Get() == b.Get(); }

private:
    std::shared_ptr<const std::vector<AttrState>> fList;
};

struct RunState {
    int32 length = 0;
    UID style = kInvalidUID;
    AttrList attributes;
    void Fields(FieldIO& io)
    {
        io.Int32("length", length);
        io.Ref("style", style);
        attributes.Fields(io, "attributes");
    }
    bool SameFormat(const RunState& o) const { return style == o.style && attributes == o.attributes; }
};

struct OwnedState {
    int32 index = 0;
    UID holder = kInvalidUID;
    void Fields(FieldIO& io)
    {
        io.Int32("index", index);
        io.Ref("holder", holder);
    }
};

struct TextModelState {
    std::u16string text;   // without the closing character
    std::vector<RunState> runs{RunState{1, kInvalidUID, {}}};
    std::vector<RunState> paraRuns{RunState{1, kInvalidUID, {}}};
    std::vector<OwnedState> owned;
    std::vector<UID> columns;
    std::vector<UID> tables;
    void Fields(FieldIO& io)
    {
        io.Text("text", text);
        io.Records("runs", runs);
        io.Records("paragraphRuns", paraRuns);
        io.Records("ownedItems", owned);
        io.RefList("columns", columns);
        io.RefList("tables", tables);
    }
};

bool IsSeparator(char16_t c) { return c == u'\r' || c == u'\n'; }

// Run operations over one strand's runs.
class Runs {
public:
    explicit Runs(std::vector<RunState>& v) : fV(v) {}

    int32 At(int32 position) const
    {
        int32 pos = 0;
        for (size_t i = 0; i < fV.size(); ++i) {
            if (position < pos + fV[i].length)
                return int32(i);
            pos += fV[i].length;
        }
        return int32(fV.size()) - 1;
    }
    int32 StartOf(int32 index) const
    {
        int32 pos = 0;
        for (int32 i = 0; i < index && size_t(i) < fV.size(); ++i)
            pos += fV[size_t(i)].length;
        return pos;
    }
    // A run boundary at `position` (no-op at an existing one).
    void Split(int32 position)
    {
        int32 pos = 0;
        for (size_t i = 0; i < fV.size(); ++i) {
            RunState& r = fV[i];
            if (position > pos && position < pos + r.length) {
                RunState tail{pos + r.length - position, r.style, r.attributes};
                r.length = position - pos;
                fV.insert(fV.begin() + long(i) + 1, std::move(tail));
                return;
            }
            pos += r.length;
        }
    }
    template <class F>
    void ForRange(int32 start, int32 length, F&& f)
    {
        Split(start);
        Split(start + length);
        int32 pos = 0;
        for (RunState& r : fV) {
            const int32 runLength = r.length;   // f may empty the run; the next starts behind it all the same
            if (pos >= start && pos + runLength <= start + length)
                f(r);
            pos += runLength;
        }
    }
    void RemoveRange(int32 start, int32 length)
    {
        if (length > 0)
            ForRange(start, length, [](RunState& r) { r.length = 0; });
    }
    void InsertRun(int32 position, RunState run)
    {
        Split(position);
        int32 pos = 0;
        size_t at = 0;
        while (at < fV.size() && pos < position)
            pos += fV[at++].length;
        fV.insert(fV.begin() + long(at), std::move(run));
    }
    bool HasClassIn(int32 start, int32 length, uint32 cls) const
    {
        int32 pos = 0;
        for (const RunState& r : fV) {
            if (pos < start + length && pos + r.length > start)
                for (const AttrState& a : r.attributes.Get())
                    if (uint32(a.cls) == cls)
                        return true;
            pos += r.length;
        }
        return false;
    }
    // Drops empty runs, joins equal neighbours and makes the runs cover
    // `total` exactly (repairing a file that does not).
    void Normalise(int32 total)
    {
        // In place: every edit of a story ends here.
        std::vector<RunState>& out = fV;
        size_t kept = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i].length <= 0)
                continue;
            if (kept > 0 && out[kept - 1].SameFormat(out[i]))
                out[kept - 1].length += out[i].length;
            else if (kept++ != i)
                out[kept - 1] = std::move(out[i]);
        }
        out.resize(kept);
        if (out.empty())
            out.push_back(RunState{0, kInvalidUID, {}});
        int32 sum = 0;
        for (const RunState& r : out)
            sum += r.length;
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
    }
    // The runs of [start, start + length) as they stand.
    std::vector<RunState> Slice(int32 start, int32 length) const
    {
        std::vector<RunState> out;
        int32 pos = 0;
        for (const RunState& r : fV) {
            const int32 s = std::max(pos, start), e = std::min(pos + r.length, start + length);
            if (s < e)
                out.push_back(RunState{e - s, r.style, r.attributes});
            pos += r.length;
        }
        return out;
    }
    // Lays `slice` over [start, ...), replacing what is there.
    void Overlay(int32 start, const std::vector<RunState>& slice)
    {
        int32 at = start;
        for (const RunState& r : slice) {
            ForRange(at, r.length, [&](RunState& t) {
                t.style = r.style;
                t.attributes = r.attributes;
            });
            at += r.length;
        }
    }

private:
    std::vector<RunState>& fV;
};

class TextModelImpl : public host::PersistentImpl<ITextModel, TextModelState> {
public:
    using PersistentImpl::PersistentImpl;

    void ReadWrite(IPMStream* s, ImplementationID id)
    {
        PersistentImpl::ReadWrite(s, id);
        if (s->IsReading())
            StateRead();
        ClearCaches();
    }
    void StateRead() { NormaliseAll(); }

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
        // Replacing text takes the character attributes of the first replaced
        // character; inserted text those of the character before it (of the
        // one after at position 0). Paragraph attributes are those of the
        // paragraph the text goes into.
        Runs chars(fState.runs), paras(fState.paraRuns);
        RunState charDonor = fState.runs[size_t(chars.At(length > 0 || start == 0 ? start : start - 1))];
        RunState paraDonor = fState.paraRuns[size_t(paras.At(start))];
        chars.RemoveRange(start, length);
        paras.RemoveRange(start, length);
        // Owned items in the range go; those behind it move.
        std::vector<UID> doomed;
        const int32 delta = int32(text.size()) - length;
        std::vector<OwnedState> kept;
        for (const OwnedState& o : fState.owned) {
            if (o.index >= start && o.index < start + length)
                doomed.push_back(o.holder);
            else
                kept.push_back(OwnedState{o.index >= start + length ? o.index + delta : o.index, o.holder});
        }
        fState.owned = std::move(kept);
        fState.text.replace(size_t(start), size_t(length), text);
        if (!text.empty()) {
            charDonor.length = paraDonor.length = int32(text.size());
            chars.InsertRun(start, std::move(charDonor));
            paras.InsertRun(start, std::move(paraDonor));
        }
        NormaliseAll();
        if (IDataBase* db = DB())
            for (UID holder : doomed)
                host::model::DeleteItemTree(db, holder);
    }

    int32 GetRunCount() const override { return GetStrandRunCount(kCharAttrStrandBoss); }
    const TextRun& GetRun(int32 index) const override { return GetStrandRun(kCharAttrStrandBoss, index); }
    int32 GetRunIndexAt(int32 position) const override { return GetStrandRunIndexAt(kCharAttrStrandBoss, position); }
    void ApplyAttribute(int32 start, int32 length, const TextAttribute& attribute) override
    {
        ApplyStrandAttribute(kCharAttrStrandBoss, start, length, attribute);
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
        RemoveStrandAttribute(kCharAttrStrandBoss, start, length, cls);
    }

    int32 GetStrandRunCount(ClassID strand) const override { return int32(RunsOf(strand).size()); }
    const TextRun& GetStrandRun(ClassID strand, int32 index) const override
    {
        const std::vector<TextRun>& cache = Cache(strand);
        return cache[size_t(std::clamp(index, 0, int32(cache.size()) - 1))];
    }
    int32 GetStrandRunIndexAt(ClassID strand, int32 position) const override
    {
        auto& v = const_cast<std::vector<RunState>&>(RunsOf(strand));
        return Runs(v).At(std::clamp(position, 0, TotalLength() - 1));
    }
    void GetStrandRunRange(ClassID strand, int32 position, int32* start, int32* length) const override
    {
        auto& v = const_cast<std::vector<RunState>&>(RunsOf(strand));
        const int32 i = Runs(v).At(std::clamp(position, 0, TotalLength() - 1));
        if (start)
            *start = Runs(v).StartOf(i);
        if (length)
            *length = v[size_t(i)].length;
    }

    void ApplyStrandAttribute(ClassID strand, int32 start, int32 length, const TextAttribute& attribute) override
    {
        if (!Widen(strand, &start, &length))
            return;
        PreDirty();
        Runs(MutableRunsOf(strand)).ForRange(start, length, [&](RunState& r) {
            r.attributes.Edit([&](std::vector<AttrState>& list) {
                auto it = std::find_if(list.begin(), list.end(),
                                       [&](const AttrState& a) { return uint32(a.cls) == attribute.cls.v; });
                if (it == list.end())
                    list.push_back(AttrState{int32(attribute.cls.v), attribute.data});
                else
                    it->data = attribute.data;
            });
        });
        NormaliseAll();
    }

    void RemoveStrandAttribute(ClassID strand, int32 start, int32 length, ClassID cls) override
    {
        if (!Widen(strand, &start, &length) || !Runs(MutableRunsOf(strand)).HasClassIn(start, length, cls.v))
            return;
        PreDirty();
        Runs(MutableRunsOf(strand)).ForRange(start, length, [&](RunState& r) {
            r.attributes.Edit([&](std::vector<AttrState>& list) {
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const AttrState& a) { return uint32(a.cls) == cls.v; }),
                           list.end());
            });
        });
        NormaliseAll();
    }

    void SetStrandStyle(ClassID strand, int32 start, int32 length, UID style, bool16 clearOverrides) override
    {
        if (!Widen(strand, &start, &length))
            return;
        const std::vector<RunState> before = RunsOf(strand);
        std::vector<RunState> after = before;
        Runs(after).ForRange(start, length, [&](RunState& r) {
            r.style = style;
            if (clearOverrides)
                r.attributes.Set({});
        });
        Runs(after).Normalise(TotalLength());
        if (SameRuns(before, after))
            return;
        PreDirty();
        MutableRunsOf(strand) = std::move(after);
        NormaliseAll();
    }

    void GetParagraphRange(int32 position, int32* start, int32* length) const override
    {
        const int32 n = int32(fState.text.size());
        position = std::clamp(position, 0, n);
        int32 s = position;
        while (s > 0 && !IsSeparator(fState.text[size_t(s - 1)]))
            --s;
        int32 e = position;
        while (e < n && !IsSeparator(fState.text[size_t(e)]))
            ++e;
        if (start)
            *start = s;
        if (length)
            *length = e + 1 - s;   // the separator, or the closing character at n
    }

    bool16 GetStoryThreadRange(int32 position, int32* start, int32* length) const override
    {
        if (position < 0 || position >= TotalLength())
            return 0;
        if (start)
            *start = 0;
        if (length)
            *length = TotalLength();
        return 1;
    }

    int32 GetOwnedItemCount() const override { return int32(fState.owned.size()); }
    OwnedItem GetNthOwnedItem(int32 i) const override
    {
        if (i < 0 || size_t(i) >= fState.owned.size())
            return OwnedItem{};
        return OwnedItem{fState.owned[size_t(i)].index, fState.owned[size_t(i)].holder};
    }
    bool16 AddOwnedItem(int32 index, UID holder) override
    {
        if (index < 0 || index >= int32(fState.text.size()) || fState.text[size_t(index)] != host::text::kOwnedItemChar ||
            holder == kInvalidUID)
            return 0;
        auto& v = fState.owned;
        auto it = std::lower_bound(v.begin(), v.end(), index, [](const OwnedState& o, int32 i) { return o.index < i; });
        if (it != v.end() && it->index == index)
            return 0;
        PreDirty();
        v.insert(it, OwnedState{index, holder});
        return 1;
    }

    IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const override
    {
        return host::text::QueryStrand(DB(), Self(), strand, iid);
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

    // --- Moving text (host::text::MoveStoryText) ---------------------------
    struct Piece {
        std::u16string text;
        std::vector<RunState> chars, paras;
        std::vector<OwnedState> owned;   // indexes relative to the piece
    };
    // Takes [start, start + length) out of the story, its owned items
    // detached (not deleted).
    Piece Take(int32 start, int32 length)
    {
        Piece p;
        p.text = fState.text.substr(size_t(start), size_t(length));
        p.chars = Runs(fState.runs).Slice(start, length);
        p.paras = Runs(fState.paraRuns).Slice(start, length);
        PreDirty();
        std::vector<OwnedState> kept;
        for (const OwnedState& o : fState.owned) {
            if (o.index >= start && o.index < start + length)
                p.owned.push_back(OwnedState{o.index - start, o.holder});
            else
                kept.push_back(o);
        }
        fState.owned = std::move(kept);
        Replace(start, length, u"");
        return p;
    }
    // Puts a piece in place of [start, start + length).
    void Put(int32 start, int32 length, const Piece& p)
    {
        PreDirty();
        Replace(start, length, p.text);
        Runs(fState.runs).Overlay(start, p.chars);
        Runs(fState.paraRuns).Overlay(start, p.paras);
        for (const OwnedState& o : p.owned)
            fState.owned.push_back(OwnedState{start + o.index, o.holder});
        std::sort(fState.owned.begin(), fState.owned.end(),
                  [](const OwnedState& a, const OwnedState& b) { return a.index < b.index; });
        NormaliseAll();
    }

    // Writes characters over [start, start + text.size()) and leaves runs,
    // paragraphs and owned items as they are; an owned item's character is
    // neither overwritten nor written.
    bool Overwrite(int32 start, const std::u16string& text)
    {
        if (start < 0 || start + int32(text.size()) > int32(fState.text.size()))
            return false;
        for (size_t i = 0; i < text.size(); ++i)
            if ((fState.text[size_t(start) + i] == host::text::kOwnedItemChar) != (text[i] == host::text::kOwnedItemChar))
                return false;
        if (fState.text.compare(size_t(start), text.size(), text) == 0)
            return true;
        PreDirty();
        fState.text.replace(size_t(start), text.size(), text);
        return true;
    }

    void ReplaceHolder(UID holder, UID replacement)
    {
        for (OwnedState& o : fState.owned)
            if (o.holder == holder) {
                PreDirty();
                o.holder = replacement;
            }
    }

private:
    const std::vector<RunState>& RunsOf(ClassID strand) const
    {
        return strand == kParaAttrStrandBoss ? fState.paraRuns : fState.runs;
    }
    std::vector<RunState>& MutableRunsOf(ClassID strand)
    {
        return strand == kParaAttrStrandBoss ? fState.paraRuns : fState.runs;
    }
    // Clamps a range to the story and widens a paragraph range to whole
    // paragraphs (an empty one to the paragraph that holds its start).
    bool Widen(ClassID strand, int32* start, int32* length) const
    {
        const int32 total = TotalLength();
        *start = std::clamp(*start, 0, total);
        *length = std::clamp(*length, 0, total - *start);
        if (strand != kParaAttrStrandBoss)
            return *length > 0;
        if (*start >= total)
            return false;
        int32 s = 0, l = 0, e = 0;
        GetParagraphRange(*start, &s, &l);
        GetParagraphRange(std::max(*start, *start + *length - 1), &e, &l);
        *length = e + l - s;
        *start = s;
        return *length > 0;
    }
    static bool SameRuns(const std::vector<RunState>& a, const std::vector<RunState>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].length != b[i].length || !a[i].SameFormat(b[i]))
                return false;
        return true;
    }
    // Every paragraph takes the paragraph run of its first character.
    void NormaliseParagraphs()
    {
        const int32 total = TotalLength();
        Runs(fState.paraRuns).Normalise(total);
        if (fState.paraRuns.size() == 1)
            return;
        std::vector<RunState> out;
        Runs paras(fState.paraRuns);
        int32 ps = 0;
        while (ps < total) {
            int32 s = 0, l = 0;
            GetParagraphRange(ps, &s, &l);
            RunState r = fState.paraRuns[size_t(paras.At(ps))];
            r.length = l;
            out.push_back(std::move(r));
            ps += l;
        }
        fState.paraRuns = std::move(out);
        Runs(fState.paraRuns).Normalise(total);
    }
    void NormaliseAll()
    {
        Runs(fState.runs).Normalise(TotalLength());
        NormaliseParagraphs();
        auto& v = fState.owned;
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const OwnedState& o) {
                                   return o.index < 0 || o.index >= int32(fState.text.size()) ||
                                          fState.text[size_t(o.index)] != host::text::kOwnedItemChar;
                               }),
                v.end());
        ClearCaches();
    }
    void ClearCaches()
    {
        fCharCache.clear();
        fParaCache.clear();
    }
    const std::vector<TextRun>& Cache(ClassID strand) const
    {
        std::vector<TextRun>& cache = strand == kParaAttrStrandBoss ? fParaCache : fCharCache;
        if (!cache.empty())
            return cache;
        for (const RunState& r : RunsOf(strand)) {
            TextRun run;
            run.length = r.length;
            run.style = r.style;
            for (const AttrState& a : r.attributes.Get())
                run.attributes.push_back(TextAttribute{ClassID(uint32(a.cls)), a.data});
            cache.push_back(std::move(run));
        }
        return cache;
    }

    mutable std::vector<TextRun> fCharCache, fParaCache;
};
CREATE_PERSIST_PMINTERFACE(TextModelImpl, kTextModelImpl);
host::FieldCodecRegistration gTextModelCodec(kTextModelImpl, host::MakeFieldCodec<TextModelState>("textModel"));
// Every command that edits a story notes it first: copying the text and its
// runs costs a fraction of encoding them.
host::StateCopyRegistration<TextModelImpl> gTextModelCopy(kTextModelImpl);

TextModelImpl* ImplOf(IDataBase* db, UID story)
{
    InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
    return dynamic_cast<TextModelImpl*>(m.get());   // the database keeps it alive
}

}  // namespace

namespace host::text {

bool MoveStoryText(IDataBase* db, UID source, int32 sourceStart, int32 sourceLength, UID target, int32 targetStart,
                   int32 targetLength)
{
    TextModelImpl* from = ImplOf(db, source);
    TextModelImpl* to = ImplOf(db, target);
    if (!from || !to || from == to || sourceStart < 0 || sourceLength < 0 || targetStart < 0 || targetLength < 0 ||
        sourceStart + sourceLength > from->TotalLength() - 1 || targetStart + targetLength > to->TotalLength() - 1)
        return false;
    const TextModelImpl::Piece piece = from->Take(sourceStart, sourceLength);
    to->Put(targetStart, targetLength, piece);
    for (const auto& o : piece.owned)
        SetHolderStory(db, o.holder, target);
    return true;
}

}  // namespace host::text

namespace host::text {

void ReplaceOwnedHolder(IDataBase* db, UID story, UID holder, UID replacement)
{
    if (TextModelImpl* m = ImplOf(db, story))
        m->ReplaceHolder(holder, replacement);
}

bool OverwriteCharacters(IDataBase* db, UID story, int32 start, const std::u16string& text)
{
    TextModelImpl* m = ImplOf(db, story);
    return m && m->Overwrite(start, text);
}

}  // namespace host::text
