// Field placeholders (see FieldPlaceholders.h).
#include "engine/fetch/FieldPlaceholders.h"

#include <cstring>
#include <memory>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/run/LinkRecordNotes.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"

namespace {

// Searches the definition that is current at the time of the call and answers a pointer into it,
// so the result must not be kept across a fetch that may replace that definition. Null comes back
// for a null name, no current definition or no match.
const extractionRec* FindExactExtraction(ConstStringPtr name)
{
    ddfRec* definition = GetCurrentDefinition();
    if (!definition || !name)
        return nullptr;
    const int32 n = CountExtractionRecords(definition);
    for (int32 i = 0; i < n; ++i) {
        const extractionRec* e = definition->extractionRecords[i];
        if (e && PStrCompare(e->name, name) == 0)
            return e;
    }
    return nullptr;
}

// Replaces [from, end) by the data (platform encoding); answers the inserted
// length.
int32 ReplaceByData(PMString& text, int32 from, int32 end, Ptr data, int32 length)
{
    // The removal comes before the data check, so a call without data just deletes the placeholder
    // and answers 0.
    text.Remove(from, end - from);
    if (!data || length <= 0)
        return 0;
    const PMString inserted(data, length);
    text.Insert(inserted, from);
    // Counted in characters and not in bytes, because the caller adds the answer to a position in
    // the text; the two differ for multi-byte data.
    return inserted.CharCount();
}

}  // namespace

bool IsExtractionRecordName(ConstStringPtr name) { return FindExactExtraction(name) != nullptr; }

int32 RemoveMarkerEscapes(PMString& text, const PMString& escape, const PMString& open, const PMString& close,
                          int32 from, int32 to)
{
    int32 removed = 0;
    const int32 e = escape.CharCount();
    for (const PMString* marker : {&open, &close}) {
        int32 at = text.IndexOfString(*marker, from);
        while (at >= 0 && at <= to) {
            if (at - e >= 0 && text.Substring(at - e, e) == escape) {
                text.Remove(at - e, e);
                removed += 1;
                // The limit moves left with the text, so it still marks the same character for the
                // rest of this pass and for the close-marker pass.
                to -= e;
                at -= e;
            }
            at = text.IndexOfString(*marker, at + marker->CharCount());
        }
    }
    return removed;
}

int16 ExpandFieldPlaceholders(PMString& text, int32 recordNumber, int16 fetch, int32* count,
                              const UIDRef* pageItem)
{
    int32 met = 0;
    int16 status = 0;
    PMString open("<$"), close(">");
    const PMString escape("\\");
    int32 f = text.IndexOfString(open);
    // The angle form wins whenever it is complete. A text with "<$" but no later ">" falls through
    // to the square form, and a text with neither form returns with count 0 and stays untouched.
    if (f < 0 || text.IndexOfString(close, f + 2) < 0) {
        open = PMString("[$");
        close = PMString("]");
        f = text.IndexOfString(open);
        if (f < 0 || text.IndexOfString(close, f + 2) < 0) {
            if (count)
                *count = 0;
            return 0;
        }
    }
    const int32 openLength = open.CharCount();
    auto locate = [&](int32 from, int32* start, int32* end) {
        *start = text.IndexOfString(open, from);
        if (*start < 0)
            return false;
        *end = text.IndexOfString(close, *start + openLength);
        if (*end < 0)
            return false;
        // Of <$a <$b> only <$b> is taken.
        for (int32 g = text.IndexOfString(open, *start + 1); g >= 0 && g < *end;
             g = text.IndexOfString(open, g + 1))
            *start = g;
        return true;
    };

    const bool header = GetAppPrefs().GetByte(kPrefsHeaderRecord) != 0;
    const int32 next = recordNumber + 1;
    // The previous record is held at the first data record: with the header setting on, "--" on
    // record 1 gives record 1 again, not the header record 0. The next record has no upper limit
    // here; NoteLinkRecord reports one past the job's records.
    int32 previous = recordNumber - 1;
    if (previous < (header ? 1 : 0))
        previous = header ? 1 : 0;

    int32 d = 0;
    if (!locate(0, &f, &d)) {
        if (count)
            *count = 0;
        return 0;
    }
    for (;;) {
        // By default the scan resumes behind the placeholder, which then stays as text. After a
        // replacement it resumes behind the inserted data, so markers inside that data are not
        // expanded in turn.
        int32 pos = d + 1;
        const int32 firstEscape = text.IndexOfString(escape);
        const int32 escapeAfter = text.IndexOfString(escape, f);
        // In \<$A\> the markers are at f = 1 and d = 5 and the backslashes at 0 and 4, so the
        // placeholder is kept as text. Both backslashes go, and pos = 5 + 1 - 2 = 4 is the place
        // right behind <$A>.
        if (firstEscape >= 0 && firstEscape == f - 1 && escapeAfter >= 0 && escapeAfter == d - 1) {
            const int32 removed = RemoveMarkerEscapes(text, escape, open, close, firstEscape, d);
            pos = d + 1 - removed;
        } else if (d > f + openLength) {
            PMString name = text.Substring(f + openLength, d - f - openLength);
            int32 record = recordNumber;
            const int32 n = name.CharCount();
            if (n >= 2 && name.Substring(n - 2) == PMString("++")) {
                name = name.Substring(0, n - 2);
                record = next;
            } else if (n >= 2 && name.Substring(n - 2) == PMString("--")) {
                name = name.Substring(0, n - 2);
                record = previous;
            }
            // Checking mode never resets the status, so one unknown name is enough for -1 whatever
            // follows. In fetch mode NoteLinkRecord overwrites the status for each named
            // placeholder, so a later one can clear an earlier failure.
            if (fetch == 0) {
                Str255 pname = {0};
                PMStringToPStr(name, pname, 255);
                if (!IsExtractionRecordName(pname))
                    status = -1;
            } else {
                // Past the job's records the pass's pad or end-of-data text
                // stands in for the field, and the status tells so (-2).
                Ptr passText = nullptr;
                int32 passLength = 0;
                int16 recordStatus = 0;
                status = NoteLinkRecord(-1, record, &passText, &passLength, &recordStatus, 0);
                if (status != 0 || recordStatus == kPastJobRecords) {
                    if (status == 0) {
                        pos = f + ReplaceByData(text, f, d + 1, passText, passLength);
                        status = kPastJobRecords;
                    }
                    if (passText)
                        DisposePtr(passText);
                    ++met;
                    if (!locate(pos, &f, &d))
                        break;
                    continue;
                }
                auto link = std::make_unique<dbLinkRec>();
                std::memset(link.get(), 0, sizeof(dbLinkRec));
                NumToPStr(record, link->key);
                PMStringToPStr(name, link->extractionRecord, 31);
                Ptr data = nullptr;
                int32 length = 0;
                // A copy goes to the fetch because it takes the number by address.
                int32 fetched = record;
                FetchFormattedLinkData(link.get(), &fetched, &length, &data, nullptr, nullptr, pageItem, nullptr);
                // The outcome of the read is in the link; the fetch's own return value is not used
                // here.
                const int16 outcome = link->readStatus;
                if (outcome == 0) {
                    pos = f + ReplaceByData(text, f, d + 1, data, length);
                } else if (outcome == kFetchNoData) {
                    // Looked up only after the fetch, which can replace the definition record and
                    // leave an older pointer dangling.
                    const extractionRec* e = FindExactExtraction(link->extractionRecord);
                    if (!e || e->nodata == 1) {
                        status = kFetchNoData;
                    } else {
                        // With nodata 0 or 3 the block handed out by the fetch takes the
                        // placeholder's place, and with other values except 1 the placeholder is
                        // simply removed. Value 1 keeps it in the text and reports kFetchNoData.
                        const bool insert = e->nodata == 0 || e->nodata == 3;
                        pos = f + ReplaceByData(text, f, d + 1, insert ? data : nullptr, length);
                    }
                } else {
                    status = outcome;
                }
                if (data)
                    DisposePtr(data);
            }
        }
        ++met;
        if (!locate(pos, &f, &d))
            break;
    }
    if (count)
        *count = met;
    return status;
}

int16 ExpandFieldPlaceholdersInBuffer(Ptr* block, int32* length, int32 recordNumber, const UIDRef* pageItem)
{
    if (!block || !*block || !length || *length <= 0)
        return 0;
    PMString text(*block, *length);
    int32 count = 0;
    // The expansion works on a copy of the block. With another failing status the copy is dropped,
    // and the caller's block stays as it was even if earlier placeholders had been replaced.
    const int16 status = ExpandFieldPlaceholders(text, recordNumber, 1, &count, pageItem);
    // Past the job's records the placeholders were replaced all the same (by
    // the end-of-data text), so the block takes the result.
    if ((status != 0 && status != kPastJobRecords) || count == 0)
        return status;
    const std::string bytes = text.GetPlatformString();
    Ptr result = NewPtr(Size(bytes.size()));
    // When memory runs out the caller keeps the old block and length. The old block is disposed
    // only once the new one is filled.
    if (!result && !bytes.empty())
        return status;
    if (!bytes.empty())
        std::memcpy(result, bytes.data(), bytes.size());
    DisposePtr(*block);
    *block = result;
    *length = int32(bytes.size());
    return status;
}
