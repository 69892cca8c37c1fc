// The block taggers and what they share: the grid builders, the trimming of
// a cell's range, the key settings and the key lists (SequenceTaggers.h).
#include "engine/tags/SequenceTaggers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/TextTrimming.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"

namespace {

// Settings of the taggers (appPrefsRec offsets).
constexpr int32 kPrefsKeyKeepDigits = 20293;
constexpr int32 kPrefsKeyKeepLetters = 20294;
constexpr int32 kPrefsKeyPrefixMode = 20296;
constexpr int32 kPrefsKeyPrefix = 20298;
constexpr int32 kPrefsKeySuffixMode = 20554;
constexpr int32 kPrefsKeySuffix = 20556;
constexpr int32 kPrefsTrimCurrencySign = 20812;
constexpr int32 kPrefsNumericTrimMode = 20814;
constexpr int32 kPrefsAuxKeySourceMode = 20820;
constexpr int32 kPrefsSkipSingleCellRows = 20826;

constexpr const char* kInsertSequenceFailedKey = "0x1B9B00kVXCVErrorInsertSequenceFailed";
constexpr const char* kApplySequenceFailedKey = "0x1B9B00kVXCVErrorApplySequenceFailed";
constexpr const char* kColNoPlaceholdersKey = "0x1B9E00kVXCVErrorAuxKeyColTaggerNoPlaceholders";
constexpr const char* kColNoUnassignedKey = "0x1B9E00kVXCVErrorAuxKeyColTaggerNoUnassignedCells";
constexpr const char* kRowNoPlaceholdersKey = "0x1B9E00kVXCVErrorAuxKeyRowTaggerNoPlaceholders";
constexpr const char* kRowNoUnassignedKey = "0x1B9E00kVXCVErrorAuxKeyRowTaggerNoUnassignedCells";
constexpr const char* kKeyListRefusedKey = "0x1B9E00kVXCVErrorAuxKeyListRefused";

const StringTableEntry kTaggerStrings[] = {
    {kColNoPlaceholdersKey, "No cell of the column carries a link whose keys could be given to the others."},
    {kColNoUnassignedKey, "Every cell of the column carries a link already; nothing was tagged."},
    {kRowNoPlaceholdersKey, "No row holds a cell with a link whose keys could be given to the target cell."},
    {kRowNoUnassignedKey, "The target cell of every row carries a link already; nothing was tagged."},
    {kKeyListRefusedKey, "A key of the placeholders is longer than 64 characters; nothing was tagged."},
    {kInsertSequenceFailedKey, "The text could not be changed."},
};

bool IsCellDelimiter(char16_t c) { return c == 9 || c == 8 || c == 13 || c == 10; }
bool IsRowDelimiter(char16_t c) { return c == 13 || c == 10; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

int32 CellTextLength(const tagGridCellRec& cell) { return cell.end - cell.start - (cell.delimiter != 0 ? 1 : 0); }

// Grows a Memory Manager array by one element; false (the array kept) when
// memory runs out.
template <class T>
bool AppendElement(T*& array, int32& count, const T& element)
{
    T* grown = reinterpret_cast<T*>(NewPtr(Size(sizeof(T)) * (count + 1)));
    if (!grown)
        return false;
    if (count > 0)
        std::memcpy(grown, array, sizeof(T) * size_t(count));
    grown[count] = element;
    if (array)
        DisposePtr(reinterpret_cast<Ptr>(array));
    array = grown;
    ++count;
    return true;
}

tagGridRec* NewGrid()
{
    auto* grid = reinterpret_cast<tagGridRec*>(NewPtrClear(sizeof(tagGridRec)));
    return grid;
}

bool AppendRow(tagGridRec* grid) { return AppendElement(grid->rows, grid->rowCount, tagGridRowRec{0, nullptr}); }
bool AppendCell(tagGridRec* grid, const tagGridCellRec& cell)
{
    tagGridRowRec& row = grid->rows[grid->rowCount - 1];
    return AppendElement(row.cells, row.cellCount, cell);
}

// The texts of the stories a grid lies in, each collected once (without the
// story's end marker), and the stories themselves.
class GridTexts {
public:
    explicit GridTexts(ITextModel* model) : fModel(model), fDb(GetDataBase(model)) {}
    ITextModel* Model(const tagGridCellRec& cell)
    {
        if (cell.story == kInvalidUID)
            return fModel;
        auto it = fModels.find(cell.story);
        if (it == fModels.end())
            it = fModels.emplace(cell.story, InterfacePtr<ITextModel>(fDb, cell.story, IID_ITEXTMODEL)).first;
        return it->second.get();
    }
    const std::u16string& Text(const tagGridCellRec& cell)
    {
        auto it = fTexts.find(cell.story);
        if (it == fTexts.end()) {
            ITextModel* m = Model(cell);
            it = fTexts.emplace(cell.story, m ? m->GetText(0, std::max(0, m->TotalLength() - 1)) : u"").first;
        }
        return it->second;
    }
    std::u16string CellText(const tagGridCellRec& cell)
    {
        const std::u16string& all = Text(cell);
        const int32 length = CellTextLength(cell);
        if (length <= 0 || cell.start < 0 || size_t(cell.start) >= all.size())
            return u"";
        return all.substr(size_t(cell.start), size_t(length));
    }

private:
    ITextModel* fModel;
    IDataBase* fDb;
    std::map<UID, InterfacePtr<ITextModel>> fModels;
    std::map<UID, std::u16string> fTexts;
};

// A link record that owns its auxiliary-key handle.
struct OwnedLink {
    dbLinkRec link{};
    OwnedLink() { link.auxKeyData = NewHandle(0); }
    explicit OwnedLink(const dbLinkRec& from) : link(from) { link.auxKeyData = NewHandle(0); }
    ~OwnedLink()
    {
        if (link.auxKeyData)
            DisposeHandle(link.auxKeyData);
    }
    OwnedLink(const OwnedLink&) = delete;
    OwnedLink& operator=(const OwnedLink&) = delete;
};

void SetKey(dbLinkRec& link, ConstStringPtr key)
{
    const uint8 n = uint8(std::min<int32>(key[0], kAuxKeyMaxLength));
    link.key[0] = n;
    std::memcpy(link.key + 1, key + 1, n);
}

bool SameKey(ConstStringPtr a, ConstStringPtr b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

// What a tagger shares: the manager, the tag texts, the story texts.
struct TaggerContext {
    explicit TaggerContext(ITextModel* model) : texts(model) {}
    bool Ready()
    {
        if (!manager)
            return false;
        InitDataTagInfo(info, GetCurrentProductMode());
        return true;
    }
    // Puts the link on [start, start + length) of the cell's story: 0, or
    // the serialization's error; a failed tagging is alerted and counts as 0.
    int16 Tag(const tagGridCellRec& cell, const dbLinkRec& link, int32 start, int32 length, bool* tagged)
    {
        Ptr blob = nullptr;
        if (const int16 err = EncodeLinkRecord(&link, &blob, 0))
            return err;
        InitDataTagInfo(info, GetCurrentProductMode());
        if (manager->ApplyDataTag(texts.Model(cell), info, blob, start, length) != 0)
            ShowErrorKey(kApplySequenceFailedKey);
        else if (tagged)
            *tagged = true;
        return 0;
    }
    // Whether a data tag of the product lies in [start, start + length) of
    // the cell's story; its blob when asked for.
    bool FindTag(const tagGridCellRec& cell, int32 start, int32 length, Ptr* blobOut)
    {
        ITextModel* model = texts.Model(cell);
        if (!model || length <= 0)
            return false;
        InitDataTagInfo(info, GetCurrentProductMode());
        Ptr blob = nullptr;
        int32 s = start, l = length, so = -1, lo = -1;
        manager->GetDataTagAt(model, info, &s, &l, &blob, &so, &lo);
        if (!blob)
            return false;
        if (blobOut)
            *blobOut = blob;
        else
            DisposePtr(blob);
        return true;
    }

    InterfacePtr<IVXCVDataTagManager> manager{QueryDataTagManager()};
    tagDataRec info;
    GridTexts texts;
};

// The cell's text trimmed for tagging; false when nothing is left.
bool TrimmedCellRange(TaggerContext& context, const tagGridCellRec& cell, int32* start, int32* length)
{
    *start = cell.start;
    *length = CellTextLength(cell);
    if (*length <= 0)
        return false;
    TrimSequenceRange(context.texts.Text(cell), start, length, 1);
    return *length > 0;
}

// ---- Auxiliary-key taggers ------------------------------------------------------------

// The keys that placeholders give: the first is the main key, the others go
// to a ", "-separated list.
class KeyCollector {
public:
    KeyCollector() : fList(NewPtr(kKeyListCapacity)) {}
    ~KeyCollector()
    {
        if (fList)
            DisposePtr(fList);
    }
    KeyCollector(const KeyCollector&) = delete;
    KeyCollector& operator=(const KeyCollector&) = delete;

    bool Ready() const { return fList != nullptr; }
    void Restart()
    {
        fMain[0] = 0;
        fHasMain = false;
        fUsed = 0;
        fCount = 0;
    }
    int32 Count() const { return fCount; }

    // The keys of the cell when a data tag covers it: 0, or the decoder's
    // answer.
    int16 TakeFrom(TaggerContext& context, const tagGridCellRec& cell)
    {
        Ptr blob = nullptr;
        if (!context.FindTag(cell, cell.start, cell.end - cell.start, &blob))
            return 0;
        OwnedLink read;
        if (const int16 err = DecodeLinkRecord(blob, 1, &read.link, 0))
            return err;
        const int16 source = GetAppPrefs().GetInt16(kPrefsAuxKeySourceMode);
        const Handle aux = read.link.auxKeyData;
        const bool hasAux = aux && GetHandleSize(aux) > 0;
        if (hasAux && source == 1)
            return 0;
        Take(read.link.key);
        if (source != 2 && hasAux) {
            const Size size = GetHandleSize(aux);
            const uint8* bytes = reinterpret_cast<const uint8*>(*aux);
            for (Size at = 0; at < size && at + 1 + bytes[at] <= size; at += 1 + bytes[at])
                Take(bytes + at);
        }
        return 0;
    }

    // The template: the caller's link with the main key and the list as its
    // auxiliary keys. 0, 102, or kTaggerKeyListRefused.
    int16 BuildTemplate(const dbLinkRec& link, OwnedLink& out) const
    {
        // The template owns a handle of its own, never the given link's.
        Handle own = out.link.auxKeyData;
        out.link = link;
        out.link.auxKeyData = own ? own : NewHandle(0);
        if (!out.link.auxKeyData)
            return kTaggerNoMemory;
        SetKey(out.link, fMain);
        const int32 split = SplitKeyList(fList, fUsed, out.link.auxKeyData);
        if (split == -1)
            return kTaggerNoMemory;
        return split == 0 ? 0 : kTaggerKeyListRefused;
    }

private:
    void Take(ConstStringPtr key)
    {
        if (key[0] == 0)
            return;
        ++fCount;
        if (!fHasMain) {
            std::memcpy(fMain, key, size_t(key[0]) + 1);
            fHasMain = true;
            return;
        }
        if (!SameKey(key, fMain))
            AddUniqueKeyToList(fList, kKeyListCapacity, &fUsed, key);
    }

    Ptr fList;
    Str255 fMain = {0};
    bool fHasMain = false;
    int32 fUsed = 0;
    int32 fCount = 0;
};

// Tags the cell with the template unless a data tag lies on it already.
int16 TagUnassignedCell(TaggerContext& context, const tagGridCellRec& cell, const dbLinkRec& tmpl, int32* tagged)
{
    if (CellTextLength(cell) <= 0 || context.FindTag(cell, cell.start, CellTextLength(cell), nullptr))
        return 0;
    int32 start = 0, length = 0;
    if (!TrimmedCellRange(context, cell, &start, &length))
        return 0;
    bool done = false;
    const int16 err = context.Tag(cell, tmpl, start, length, &done);
    if (done)
        ++*tagged;
    return err;
}

int16 Refused()
{
    ShowErrorKey(kKeyListRefusedKey);
    return kTaggerKeyListRefused;
}

int16 TagAuxKeyColumn(ITextModel* model, tagGridRec* grid, const dbLinkRec& link, int32 column, int32 rowLimit)
{
    TaggerContext context(model);
    if (!context.Ready())
        return 0;
    KeyCollector keys;
    if (!keys.Ready())
        return kTaggerNoMemory;
    keys.Restart();
    for (int32 r = 0; r < grid->rowCount; ++r) {
        const tagGridRowRec& row = grid->rows[r];
        if (column < row.cellCount)
            if (const int16 err = keys.TakeFrom(context, row.cells[column]))
                return err;
    }
    int32 tagged = 0;
    if (keys.Count() > 0) {
        OwnedLink tmpl;
        if (const int16 err = keys.BuildTemplate(link, tmpl))
            return err == kTaggerKeyListRefused ? Refused() : err;
        for (int32 r = grid->rowCount - 1; r >= 0; --r) {
            const tagGridRowRec& row = grid->rows[r];
            if (column >= row.cellCount || (rowLimit != 0 && r + 1 > rowLimit))
                continue;
            if (const int16 err = TagUnassignedCell(context, row.cells[column], tmpl.link, &tagged))
                return err;
        }
    }
    if (keys.Count() == 0)
        ShowErrorKey(kColNoPlaceholdersKey);
    else if (tagged == 0)
        ShowErrorKey(kColNoUnassignedKey);
    return 0;
}

int16 TagAuxKeyRow(ITextModel* model, tagGridRec* grid, const dbLinkRec& link, int32 column)
{
    TaggerContext context(model);
    if (!context.Ready())
        return 0;
    KeyCollector keys;
    if (!keys.Ready())
        return kTaggerNoMemory;
    int32 tagged = 0;
    bool anyKeys = false;
    for (int32 r = grid->rowCount - 1; r >= 0; --r) {
        const tagGridRowRec& row = grid->rows[r];
        if (column >= row.cellCount)
            continue;
        keys.Restart();
        for (int32 c = 0; c < row.cellCount; ++c)
            if (c != column)
                if (const int16 err = keys.TakeFrom(context, row.cells[c]))
                    return err;
        if (keys.Count() == 0)
            continue;
        anyKeys = true;
        OwnedLink tmpl;
        if (const int16 err = keys.BuildTemplate(link, tmpl))
            return err == kTaggerKeyListRefused ? Refused() : err;
        if (const int16 err = TagUnassignedCell(context, row.cells[column], tmpl.link, &tagged))
            return err;
    }
    if (!anyKeys)
        ShowErrorKey(kRowNoPlaceholdersKey);
    else if (tagged == 0)
        ShowErrorKey(kRowNoUnassignedKey);
    return 0;
}

// ---- Sequence tagger --------------------------------------------------------------------

int16 TagSequenceRows(ITextModel* model, tagGridRec* grid, const dbLinkRec& link, int32 keyColumn,
                      int32 targetColumn)
{
    TaggerContext context(model);
    if (!context.Ready())
        return 0;
    const bool skipSingle = GetAppPrefs().GetByte(kPrefsSkipSingleCellRows) != 0;
    for (int32 r = grid->rowCount - 1; r >= 0; --r) {
        const tagGridRowRec& row = grid->rows[r];
        const int32 k = keyColumn == -1 ? row.cellCount - 1 : keyColumn;
        const int32 t = targetColumn == -1 ? row.cellCount - 1 : targetColumn;
        if (k < 0 || t < 0 || k >= row.cellCount || t >= row.cellCount || (skipSingle && row.cellCount == 1))
            continue;
        const tagGridCellRec& keyCell = row.cells[k];
        if (CellTextLength(keyCell) <= 0)
            continue;
        PMString keyText = PMString::FromUTF16(context.texts.CellText(keyCell));
        keyText.SetTranslatable(0);
        Str255 key = {0};
        PMStringToPStr(keyText, key, kAuxKeyMaxLength);
        PStrCutAtLineEnd(key);
        PStrRemoveShortTags(key);
        int32 removed = 0;
        PStrTrimWhiteSpace(key, &removed);
        if (key[0] != 0)
            NormalizeAuxKey(key);
        if (key[0] == 0)
            continue;
        dbLinkRec keyed = link;
        SetKey(keyed, key);
        int32 start = 0, length = 0;
        if (!TrimmedCellRange(context, row.cells[t], &start, &length))
            continue;
        if (const int16 err = context.Tag(row.cells[t], keyed, start, length, nullptr))
            return err;
    }
    return 0;
}

// A comma-separated list of at most 32 entries of at most 16 characters,
// blanks dropped (the prefix and suffix lists of mode 3).
std::vector<std::string> AffixList(ConstStringPtr text)
{
    std::vector<std::string> entries(1);
    for (int32 i = 1; i <= text[0]; ++i) {
        const char c = char(text[i]);
        if (c == ',') {
            if (entries.size() == 32)
                break;
            entries.emplace_back();
        } else if (c != ' ' && entries.back().size() < 16) {
            entries.back() += c;
        }
    }
    entries.erase(std::remove(entries.begin(), entries.end(), std::string()), entries.end());
    return entries;
}

}  // namespace

// ---- Grids ----------------------------------------------------------------------------------

void DisposeTagGrid(tagGridRec*& grid)
{
    if (!grid)
        return;
    for (int32 r = 0; r < grid->rowCount; ++r)
        if (grid->rows[r].cells)
            DisposePtr(reinterpret_cast<Ptr>(grid->rows[r].cells));
    if (grid->rows)
        DisposePtr(reinterpret_cast<Ptr>(grid->rows));
    DisposePtr(reinterpret_cast<Ptr>(grid));
    grid = nullptr;
}

int16 BuildTextTagGrid(ITextModel* model, int32 start, int32 length, tagGridRec** out, int16 status)
{
    if (status != 0)
        return status;
    if (!out)
        return -1;
    *out = nullptr;
    if (!model)
        return 0;
    const int32 storyEnd = model->TotalLength() - 1;
    const std::u16string text = model->GetText(0, std::max(0, storyEnd));
    tagGridRec* grid = NewGrid();
    if (!grid)
        return kTaggerNoMemory;
    const int32 end = std::min(start + length, storyEnd);
    bool newRow = true, newCell = true;
    for (int32 p = std::max(0, start); p < end; ++p) {
        int32 threadStart = 0, threadLength = 0;
        if (!model->GetStoryThreadRange(p, &threadStart, &threadLength)) {
            ShowErrorKey(kInsertSequenceFailedKey);
            DisposeTagGrid(grid);
            return 0;
        }
        if ((newRow && !AppendRow(grid)) || ((newRow || newCell) && !AppendCell(grid, {p, p, 0, kInvalidUID}))) {
            DisposeTagGrid(grid);
            return kTaggerNoMemory;
        }
        newRow = newCell = false;
        tagGridRowRec& row = grid->rows[grid->rowCount - 1];
        tagGridCellRec& cell = row.cells[row.cellCount - 1];
        cell.end = p + 1;
        const char16_t c = text[size_t(p)];
        if (IsCellDelimiter(c)) {
            cell.delimiter = c;
            newCell = true;
            newRow = IsRowDelimiter(c);
        }
    }
    *out = grid;
    return 0;
}

int16 BuildTableTagGrid(ITableModel* table, const GridArea& area, tagGridRec** out, int16 status)
{
    if (status != 0)
        return status;
    if (!out)
        return -1;
    *out = nullptr;
    if (!table)
        return 0;
    IDataBase* db = GetDataBase(table);
    tagGridRec* grid = NewGrid();
    if (!grid)
        return kTaggerNoMemory;
    for (int32 r = area.topRow; r < area.bottomRow; ++r) {
        if (!AppendRow(grid)) {
            DisposeTagGrid(grid);
            return kTaggerNoMemory;
        }
        for (int32 c = area.leftCol; c < area.rightCol; ++c) {
            const UID uid = table->GetCellUID(r, c);
            InterfacePtr<ITableCell> cell(uid != kInvalidUID ? db : nullptr, uid, IID_ITABLECELL);
            tagGridCellRec entry{0, 0, 0, kInvalidUID};
            if (!cell) {
                DisposeTagGrid(grid);
                return 0;
            }
            if (table->IsAnchor(r, c)) {
                InterfacePtr<ITextModel> text(db, cell->GetTextStoryUID(), IID_ITEXTMODEL);
                if (!text) {
                    DisposeTagGrid(grid);
                    return 0;
                }
                entry = {0, text->TotalLength(), 1, cell->GetTextStoryUID()};
            }
            if (!AppendCell(grid, entry)) {
                DisposeTagGrid(grid);
                return kTaggerNoMemory;
            }
        }
    }
    *out = grid;
    return 0;
}

int16 RunSequenceTagger(ITextModel* model, tagGridRec* grid, const dbLinkRec* link, int32 kind, int32 first,
                        int32 second, int16 status)
{
    if (status != 0)
        return status;
    if (!link)
        return -1;
    const bool columnsOk = kind == 1 ? first >= -1 && second >= -1 : second >= 0;
    if (kind < 1 || kind > 7)
        return status;
    if (kind == 1) {
        if (!grid)
            return 0;
        return columnsOk ? TagSequenceRows(model, grid, *link, first, second) : -1;
    }
    if (!grid || !columnsOk)
        return -1;
    if (kind == 2)
        return TagAuxKeyRow(model, grid, *link, second);
    return TagAuxKeyColumn(model, grid, *link, second, kind - 3);
}

// ---- Trimming and keys -----------------------------------------------------------------------

int32 TrimSequenceRange(const std::u16string& text, int32* start, int32* length, int16 trimWhiteSpace)
{
    const appPrefsRec& prefs = GetAppPrefs();
    const bool currency = prefs.GetByte(kPrefsTrimCurrencySign) != 0;
    const int16 numeric = prefs.GetInt16(kPrefsNumericTrimMode);
    const int32 size = int32(text.size());
    const int32 first = std::max(0, *start);
    const int32 end = std::min(size, *start + *length);
    auto at = [&](int32 i) { return text[size_t(i)]; };
    auto common = [&](char16_t c) {
        return c == 13 || c == 10 || (trimWhiteSpace && IsWhiteSpaceChar(c)) || (currency && c == '$');
    };
    int32 s = first;
    while (s < end) {
        const char16_t c = at(s);
        const bool numberStart = IsDigit(c) || (c == '.' && s + 1 < end && IsDigit(at(s + 1)));
        if (common(c) || ((numeric == 2 || numeric == 4) && c != '$' && !numberStart))
            ++s;
        else
            break;
    }
    while (s < end && (at(s) == 9 || at(s) == 8))
        ++s;
    int32 last = end - 1;
    while (last >= s) {
        const char16_t c = at(last);
        if (common(c) || ((numeric == 3 || numeric == 4) && !IsDigit(c)) || c == 9 || c == 8)
            --last;
        else
            break;
    }
    *start = s;
    *length = std::max(0, last + 1 - s);
    return 0;
}

void NormalizeAuxKey(StringPtr key)
{
    const appPrefsRec& prefs = GetAppPrefs();
    const int16 prefixMode = prefs.GetInt16(kPrefsKeyPrefixMode);
    const int16 suffixMode = prefs.GetInt16(kPrefsKeySuffixMode);
    ConstStringPtr prefix = prefs.PStr(kPrefsKeyPrefix);
    ConstStringPtr suffix = prefs.PStr(kPrefsKeySuffix);
    const bool digits = prefs.GetByte(kPrefsKeyKeepDigits) != 0;
    const bool letters = prefs.GetByte(kPrefsKeyKeepLetters) != 0;

    std::string result;
    if (prefixMode == 1)
        result.assign(reinterpret_cast<const char*>(prefix + 1), prefix[0]);
    for (int32 i = 1; i <= key[0]; ++i) {
        const char c = char(key[i]);
        const bool isDigit = c >= '0' && c <= '9';
        const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if ((!digits && !letters) || (digits && isDigit) || (letters && isLetter))
            result += c;
    }
    if (suffixMode == 1)
        result.append(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
    if (result.size() > 255)
        result.resize(255);

    auto startsWith = [&](const std::string& s) { return result.compare(0, s.size(), s) == 0; };
    auto endsWith = [&](const std::string& s) {
        return s.size() <= result.size() && result.compare(result.size() - s.size(), s.size(), s) == 0;
    };
    if (prefixMode == 2 && prefix[0] != 0) {
        const std::string p(reinterpret_cast<const char*>(prefix + 1), prefix[0]);
        if (startsWith(p))
            result.erase(0, p.size());
    } else if (prefixMode == 3) {
        size_t longest = 0;
        for (const std::string& p : AffixList(prefix))
            if (p.size() > longest && startsWith(p))
                longest = p.size();
        result.erase(0, longest);
    }
    if (suffixMode == 2 && suffix[0] != 0) {
        const std::string p(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
        if (endsWith(p))
            result.erase(result.size() - p.size());
    } else if (suffixMode == 3 && result.size() >= 2) {
        size_t longest = 0;
        for (const std::string& p : AffixList(suffix))
            if (p.size() > longest && p.size() < result.size() && endsWith(p))
                longest = p.size();
        result.erase(result.size() - longest);
    }
    key[0] = uint8(result.size());
    std::memcpy(key + 1, result.data(), result.size());
    PStrRemoveShortTags(key);
}

int16 AddUniqueKeyToList(char* list, int32 capacity, int32* used, ConstStringPtr key)
{
    if (!list || !used || !key || key[0] > kAuxKeyMaxLength)
        return 0;
    const std::string wanted(reinterpret_cast<const char*>(key + 1), key[0]);
    int32 from = 0;
    while (from < *used) {
        int32 to = from;
        while (to < *used && list[to] != ',')
            ++to;
        std::string item(list + from, size_t(to - from));
        const size_t b = item.find_first_not_of(" \t\r\n");
        const size_t e = item.find_last_not_of(" \t\r\n");
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        if (item.size() > size_t(kAuxKeyMaxLength))
            break;
        if (item == wanted)
            return 1;
        from = to + 1;
    }
    const int32 separator = *used > 0 ? 2 : 0;
    if (int64(*used) + separator + key[0] > capacity)
        return 0;
    if (separator) {
        list[(*used)++] = ',';
        list[(*used)++] = ' ';
    }
    std::memcpy(list + *used, key + 1, key[0]);
    *used += key[0];
    return 1;
}

int32 SplitKeyList(const char* list, int32 length, Handle handle)
{
    if (!list || !handle || length < 0)
        return -1;
    std::vector<uint8> stored;
    int32 from = 0;
    while (from <= length) {
        int32 to = from;
        while (to < length && list[to] != ',')
            ++to;
        int32 b = from, e = to;
        while (b < e && IsWhiteSpaceChar(uint8(list[b])))
            ++b;
        while (e > b && IsWhiteSpaceChar(uint8(list[e - 1])))
            --e;
        if (e - b > kAuxKeyMaxLength)
            return 1 + from;
        if (e > b) {
            stored.push_back(uint8(e - b));
            stored.insert(stored.end(), list + b, list + e);
        }
        from = to + 1;
    }
    SetHandleSize(handle, Size(stored.size()));
    if (MemError() != 0)
        return -1;
    if (!stored.empty())
        std::memcpy(*handle, stored.data(), stored.size());
    return 0;
}

void AddSequenceTaggerStrings(PlugInInfo& info) { info.AddStrings(kTaggerStrings, std::size(kTaggerStrings)); }
