// The record-definitions reader (see RecordDefinitionsReader.h): chunks,
// tokens, the statement dispatch and the entry points that read the engine's
// file, import a file and make sure a set holds the default definition.
#include "engine/datasources/RecordDefinitionsReader.h"

#include <cstring>

#include "common/FileLayer.h"
#include "common/HexText.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionEdits.h"
#include "engine/datasources/RecordDefinitionsFile.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDFile.h"

namespace {

// The first two limits are the most text bytes a Str255 and a Str31 hold beside their length byte,
// and the third leaves room in a path buffer for the closing zero. Readers of values cut to these
// limits silently, so a new field must be paired with the limit that matches its declared size.
constexpr int32 kTextValueMax = 255;
constexpr int32 kNameValueMax = 31;
constexpr int32 kPathValueMax = kDefinitionPathSize - 1;

// ---- Token views ------------------------------------------------------------------

struct TokenView {
    // Elements are 16 bits wide because a token holds more than bytes: an opening or closing quote
    // is stored as kRdsQuoteMarker, while an escaped quote is stored as its plain byte. The view
    // only borrows the elements, so it must not be used after DiscardTokens has released the
    // statement's tokens.
    const uint16* elements;
    int32 length;
};

TokenView ViewOf(const rdsToken* token)
{
    // A missing token becomes an empty view, so the functions that loop up to length never touch
    // the null pointer.
    return token ? TokenView{token->elements, token->length} : TokenView{nullptr, 0};
}

int32 CountMarkers(TokenView v)
{
    int32 markers = 0;
    for (int32 i = 0; i < v.length; ++i)
        markers += v.elements[i] == kRdsQuoteMarker ? 1 : 0;
    return markers;
}

// A text value: a token quoted as a whole loses its two quote markers; any
// other token is taken as it stands (markers as zero bytes). The quotes are
// judged over the whole token before the value is cut to its field, so a
// quoted value of full field length keeps its last bytes.
int32 TextBytes(TokenView v, int32 maxLength, uint8* out)
{
    int32 from = 0;
    int32 to = v.length;
    // Exactly two markers mean one quoted run. For marker, A, B, marker the loops move from to 1
    // and to to 3, and two bytes are copied. For an empty quoted value, marker and marker, from
    // runs up to to and the result is 0 bytes.
    if (CountMarkers(v) == 2) {
        while (from < to && v.elements[from] == kRdsQuoteMarker)
            ++from;
        while (to > from && v.elements[to - 1] == kRdsQuoteMarker)
            --to;
    }
    int32 n = 0;
    // The length limit is tested on the bytes written, not on the elements looked at, so stripped
    // markers do not use up room in the field.
    for (int32 i = from; i < to && n < maxLength; ++i)
        out[n++] = v.elements[i] == kRdsQuoteMarker ? 0 : uint8(v.elements[i]);
    return n;
}

void TextValue(TokenView v, int32 maxLength, StringPtr out)
{
    // The count goes into the Pascal string's length byte, so maxLength may not exceed 255, and
    // out needs maxLength + 1 bytes.
    out[0] = uint8(TextBytes(v, maxLength, out + 1));
}

void PathValue(TokenView v, char* out)
{
    // out must have kDefinitionPathSize bytes: at most one less is filled with text, and the zero
    // always fits behind it.
    int32 n = TextBytes(v, kPathValueMax, reinterpret_cast<uint8*>(out));
    out[n] = 0;
}

// The signed decimal number before the first colon of the token's first 255
// elements; false when it is not one.
bool NumberValue(TokenView v, int32* out)
{
    uint8 digits[kTextValueMax];
    int32 n = 0;
    for (int32 i = 0; i < v.length && i < kTextValueMax; ++i) {
        uint16 e = v.elements[i];
        // Stopping at a colon lets the same function read a plain number and the number in front
        // of a field entry: "12" and "12:Price" both give 12.
        if (e == ':')
            break;
        // A quoted number is refused. The caller's variable is written only after the whole parse
        // has succeeded, so the setters leave a field as it was when its value is not a number.
        if (e == kRdsQuoteMarker)
            return false;
        digits[n++] = uint8(e);
    }
    int32 value = 0;
    if (ParseSignedDecimal(digits, n, &value) != 0)
        return false;
    *out = value;
    return true;
}

// Compares without regard to ASCII case, so "TRUE", as the writer's word is spelled, and "true"
// are the same. The whole token must match, and a quote marker anywhere makes it fail, which keeps
// a quoted text from being taken for a keyword or a flag.
bool IsWord(TokenView v, const char* word)
{
    int32 n = int32(std::strlen(word));
    if (v.length != n)
        return false;
    for (int32 i = 0; i < n; ++i) {
        uint16 e = v.elements[i];
        if (e == kRdsQuoteMarker)
            return false;
        uint8 a = uint8(e);
        uint8 b = uint8(word[i]);
        if (a >= 'A' && a <= 'Z')
            a = uint8(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = uint8(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

bool IsTrue(TokenView v) { return IsWord(v, "true"); }

// A linear search through the keyword table; a token that matches no entry gives None, which
// ApplyStatement passes over without an error. Cutting the view to 255 elements only bounds the
// length handed to the comparison.
RdsKeyword LookUpKeyword(TokenView v)
{
    TokenView head{v.elements, v.length < kTextValueMax ? v.length : kTextValueMax};
    for (const RdsKeywordName& entry : kRdsKeywordNames) {
        if (IsWord(head, entry.name))
            return entry.keyword;
    }
    return RdsKeyword::None;
}

// ---- Tokens -----------------------------------------------------------------------

void DiscardTokens(rdsTokenState* tokens)
{
    rdsToken* token = tokens->newest;
    while (token != nullptr) {
        // The link must be fetched before the block is released, because it lies inside that
        // block.
        rdsToken* older = token->older;
        DisposePtr(reinterpret_cast<Ptr>(token));
        token = older;
    }
    // Only the finished tokens go. The buffer of the token being built keeps its capacity, so
    // later statements reuse it; DisposeReadState is what releases it.
    tokens->newest = tokens->oldest = nullptr;
    tokens->count = 0;
}

// Adds one element to the token being built, growing its buffer first when it is full. The
// capacity counts elements, not bytes: it goes from 0 to 8192, then 16384, then 32768, each
// element taking two bytes.
int16 AppendElement(rdsTokenState* tokens, uint16 element)
{
    if (tokens->length >= tokens->capacity) {
        // Doubling keeps the copies of a long value linear in its length.
        constexpr int32 kMostElements = int32(0x7FFFFFFF / sizeof(uint16));
        if (tokens->capacity >= kMostElements)
            return kRdsNoMemoryToGrowToken;
        int32 capacity = kDefinitionTokenStep;
        // Comparing with half the maximum before doubling keeps the multiplication from
        // overflowing int32; beyond that point the capacity goes straight to the maximum, and the
        // next growth is refused by the test above.
        if (tokens->capacity >= kDefinitionTokenStep)
            capacity = tokens->capacity > kMostElements / 2 ? kMostElements : tokens->capacity * 2;
        auto* grown = reinterpret_cast<uint16*>(NewPtr(Size(capacity) * Size(sizeof(uint16))));
        if (grown == nullptr)
            return kRdsNoMemoryToGrowToken;
        // The old buffer is released only after its elements are copied, and a failed allocation
        // returns before anything changes, so the state still owns a valid buffer for
        // DisposeReadState.
        if (tokens->length > 0)
            std::memcpy(grown, tokens->building, size_t(tokens->length) * sizeof(uint16));
        DisposePtr(reinterpret_cast<Ptr>(tokens->building));
        tokens->building = grown;
        tokens->capacity = capacity;
    }
    tokens->building[tokens->length++] = element;
    return 0;
}

// Moves the token being built into the statement's list as its newest.
int16 FinishToken(rdsTokenState* tokens)
{
    // The header and its elements share one allocation, with the elements directly behind the
    // header. That is why DiscardTokens needs a single DisposePtr for each token; giving the
    // elements a block of their own would leak it there.
    Size bytes = Size(sizeof(rdsToken)) + Size(tokens->length) * Size(sizeof(uint16));
    auto* token = reinterpret_cast<rdsToken*>(NewPtr(bytes));
    if (token == nullptr)
        return kRdsNoMemoryForToken;
    token->length = tokens->length;
    token->elements = reinterpret_cast<uint16*>(token + 1);
    std::memcpy(token->elements, tokens->building, size_t(tokens->length) * sizeof(uint16));
    // The list is linked both ways because statements are read both ways: Values walks from the
    // keyword back through older, while field names and character codes are taken in file order
    // through newer.
    token->older = tokens->newest;
    token->newer = nullptr;
    if (tokens->newest != nullptr)
        tokens->newest->newer = token;
    else
        tokens->oldest = token;
    tokens->newest = token;
    ++tokens->count;
    // Setting the length to zero starts the next token in the same buffer. The tokenizer also
    // takes a length above zero as the sign that a token is under way, so this must follow every
    // finished token.
    tokens->length = 0;
    return 0;
}

// ---- Statements ---------------------------------------------------------------------

// The values of a statement counted from its end: value 0 is the one just
// before the keyword.
struct Values {
    // The newest token is the keyword and is left out of the count, so the state must hold at
    // least one token. TokenizeDefinitions ensures this by ignoring a ';' that has none before it.
    explicit Values(const rdsTokenState& tokens) : keyword(tokens.newest), count(tokens.count - 1) {}
    TokenView operator[](int32 i) const { return ViewOf(At(i)); }
    bool Has(int32 i) const { return i < count; }
    const rdsToken* At(int32 i) const
    {
        if (i >= count)
            return nullptr;
        // Counting from the end gives each value a fixed index however many optional ones stand
        // before it. In "a b c keyword;" index 0 is c, 1 is b and 2 is a, while index 3 gives
        // null.
        const rdsToken* t = keyword->older;
        for (int32 k = 0; k < i; ++k)
            t = t->older;
        return t;
    }
    const rdsToken* keyword;
    int32 count;
};

// A flag that is "true" or any other value (1 when absent, if absentValue is 1).
void SetTrueOther(uint8* field, const Values& v, int32 i, int16 absentValue)
{
    if (v.Has(i))
        *field = IsTrue(v[i]) ? 1 : 0;
    else if (absentValue >= 0)
        *field = uint8(absentValue);
}

// A flag that only "true" and "false" change.
void SetTrueFalse(uint8* field, const Values& v, int32 i)
{
    if (!v.Has(i))
        return;
    if (IsTrue(v[i]))
        *field = 1;
    else if (IsWord(v[i], "false"))
        *field = 0;
}

void SetInt16(int16* field, const Values& v, int32 i)
{
    int32 value = 0;
    // The number is narrowed to 16 bits without a range test; a missing or malformed value leaves
    // the field unchanged.
    if (v.Has(i) && NumberValue(v[i], &value))
        *field = int16(value);
}

void SetInt32(int32* field, const Values& v, int32 i)
{
    int32 value = 0;
    if (v.Has(i) && NumberValue(v[i], &value))
        *field = value;
}

void SetText(StringPtr field, int32 maxLength, const Values& v, int32 i)
{
    if (v.Has(i))
        TextValue(v[i], maxLength, field);
}

void SetPath(char* field, const Values& v, int32 i)
{
    if (v.Has(i))
        PathValue(v[i], field);
}

// "[flag] text": the text, and the flag (1 when absent).
void SetFlaggedText(uint8* flag, StringPtr text, int32 maxLength, const Values& v)
{
    if (!v.Has(0))
        return;
    // The text is the last value, so the flag in front of it has index 1. With "FALSE abc
    // sqlPrologue;" the text becomes abc and the flag 0; with "abc sqlPrologue;" the flag becomes
    // 1.
    TextValue(v[0], maxLength, text);
    SetTrueOther(flag, v, 1, 1);
}

// "flag ... numbers": the flag when present; the numbers only when the flag
// and every number are there and valid.
bool NumbersBeforeFlag(const Values& v, int32 numberCount, int32* numbers)
{
    // Index numberCount is the farthest number, since the flag holds index 0, so this one test
    // covers them all. numbers[0] is the number next to the flag, the last one in the file. After
    // a false result some entries may already be filled, which is why callers use the array only
    // on true.
    if (!v.Has(numberCount))
        return false;
    for (int32 k = 0; k < numberCount; ++k) {
        if (!NumberValue(v[k + 1], &numbers[k]))
            return false;
    }
    return true;
}

// Character codes: each value is one byte, in file order; false when any is
// not a number. Only the first two bytes are kept (no delimiter is longer).
bool CharacterCodes(const rdsTokenState& tokens, uint8* codes, int32* codeCount)
{
    *codeCount = 0;
    // Walks in file order and stops at the newest token, which is the keyword. The comma ends a
    // token, so "13,10 recordDelimiter;" gives two codes, 13 and then 10.
    for (const rdsToken* t = tokens.oldest; t != nullptr && t != tokens.newest; t = t->newer) {
        int32 value = 0;
        if (!NumberValue(ViewOf(t), &value) || value < 0 || value > 255)
            return false;
        // The count goes on past the two codes kept, so that a list of three is not mistaken for
        // its first two: the callers compare the count with 1 or 2 and then match nothing.
        if (*codeCount < 2)
            codes[*codeCount] = uint8(value);
        ++*codeCount;
    }
    return *codeCount > 0;
}

// Hex data over the whole token. The block comes from the set's pool.
int16 HexValue(rdsRec* set, TokenView v, Ptr* out)
{
    *out = nullptr;
    // The first pass checks every digit and counts them, so the block can be allocated at its
    // exact size and nothing is allocated for bad input. Blanks, tabs and quote markers are passed
    // over, which lets long data be spread over several quoted lines.
    int32 digits = 0;
    for (int32 i = 0; i < v.length; ++i) {
        uint16 e = v.elements[i];
        if (e == kRdsQuoteMarker || e == '\t' || e == '\n' || e == '\r' || e == ' ')
            continue;
        if (HexDigitValue(uint8(e)) < 0)
            return kRdsBadHexDigit;
        ++digits;
    }
    if (digits % 2 != 0)
        return kRdsOddHexDigits;
    Ptr block = PtrPoolNew(digits / 2, &set->pool);
    if (block == nullptr)
        return kRdsNoMemoryForHexData;
    int32 n = 0;
    int16 high = -1;
    for (int32 i = 0; i < v.length; ++i) {
        // The second pass skips whatever is not a digit; after the first pass that can only be a
        // marker or white space. Two digits make a byte, high half first: '4' then 'F' gives (4 <<
        // 4) | 15 = 0x4F.
        int16 digit = v.elements[i] == kRdsQuoteMarker ? -1 : HexDigitValue(uint8(v.elements[i]));
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            block[n++] = char((high << 4) | digit);
            high = -1;
        }
    }
    *out = block;
    return 0;
}

// A field entry "number:name". The name runs from the first colon to the
// next colon outside quotes; quoted, it loses its quotes; bare, a decimal
// number below 256 stands for the character of that code.
bool FieldEntry(TokenView v, int16* column, StringPtr name)
{
    // Looks for the first colon whether or not it is quoted, but NumberValue then refuses any
    // marker before it, so an entry whose number is quoted is rejected.
    int32 colon = 0;
    while (colon < v.length && v.elements[colon] != ':')
        ++colon;
    if (colon >= v.length)
        return false;
    int32 number = 0;
    if (!NumberValue(v, &number))
        return false;
    int32 start = colon + 1;
    // The quoted state flips at each marker, so a colon inside quotes belongs to the name. For
    // 3:"a:b" the name is a:b, while for 3:a:b it ends at a.
    int32 end = start;
    bool quoted = false;
    for (; end < v.length; ++end) {
        if (v.elements[end] == kRdsQuoteMarker)
            quoted = !quoted;
        else if (v.elements[end] == ':' && !quoted)
            break;
    }
    TokenView part{v.elements + start, end - start};
    TextValue(part, kNameValueMax, name);
    // At most three digits can name a code. "3:65" gives column 3 with the one-character name A,
    // 3:"65" keeps the text 65 because of its markers, and "3:300" keeps 300 because the number is
    // not below 256.
    if (CountMarkers(part) == 0 && part.length > 0 && part.length <= 3) {
        int32 code = 0;
        bool digits = true;
        for (int32 i = 0; i < part.length; ++i) {
            uint16 e = part.elements[i];
            if (e < '0' || e > '9')
                digits = false;
            else
                code = code * 10 + (e - '0');
        }
        if (digits && code < 256) {
            name[0] = 1;
            name[1] = uint8(code);
        }
    }
    *column = int16(number);
    // An entry with an empty name is reported as false, so the caller inserts nothing for it.
    return name[0] != 0;
}

// Starts a new search criteria block in the current definition and makes it the target of the
// statements that follow. Nothing happens without a definition, without a name value, or once the
// definition holds kMaxSearchCriteria records; none of these is an error, so the incoming status
// is returned.
int16 OpenSearchCriteria(rdsRec* set, rdsBlockState& b, const Values& v, int16 status)
{
    if (b.definition == nullptr || !v.Has(0) || CountSearchCriteria(b.definition) >= kMaxSearchCriteria)
        return status;
    searchCriteriaRec* record = nullptr;
    status = NewSearchCriteriaRecord(set, &record, status);
    if (status != 0)
        return status;
    TextValue(v[0], kNameValueMax, record->name);
    InsertSearchCriteria(b.definition, record);
    b.searchCriteria = record;
    // A field search belongs to one criteria record, so the pointer from the previous record must
    // not survive into this one.
    b.fieldSearch = nullptr;
    b.target = RdsTarget::SearchCriteria;
    return status;
}

// Starts an extraction record under the same conditions as a search criteria block, with its own
// limit.
int16 OpenExtractionRecord(rdsRec* set, rdsBlockState& b, const Values& v, int16 status)
{
    if (b.definition == nullptr || !v.Has(0) || CountExtractionRecords(b.definition) >= kMaxExtractionRecords)
        return status;
    extractionRec* record = nullptr;
    status = NewExtractionRecord(set, &record, status);
    if (status != 0)
        return status;
    TextValue(v[0], kNameValueMax, record->name);
    // Set before any statement of the block is read, so this value stands unless an
    // articleImportFilter statement replaces it.
    record->articleImportFilter = 4;
    InsertExtractionRecord(b.definition, record);
    b.extraction = record;
    b.target = RdsTarget::Extraction;
    return status;
}

// Starts a style record and resets everything that tracks its price and currency blocks.
int16 OpenStyleRecord(rdsRec* set, rdsBlockState& b, const Values& v, int16 status)
{
    if (b.definition == nullptr || !v.Has(0) || CountStyleRecords(b.definition) >= kMaxStyleRecords)
        return status;
    styleRec* record = nullptr;
    status = NewStyleRecord(set, &record, status);
    if (status != 0)
        return status;
    TextValue(v[0], kNameValueMax, record->name);
    InsertStyleRecord(b.definition, record);
    b.style = record;
    b.price = nullptr;
    b.currency = nullptr;
    // The counts choose the slot that the next price or currency statement fills. They must return
    // to zero here, or the first price block of the new style would land behind its first slot.
    b.priceCount = 0;
    b.currencyCount = 0;
    b.target = RdsTarget::Style;
    return status;
}

// Puts a new block into a definition's field after giving the old one back to the set's pool. The
// field then owns the block, so the same block must not be put into two fields.
int16 ReplaceBlock(rdsRec* set, Ptr* field, Ptr block)
{
    PtrPoolDispose(*field, &set->pool);
    *field = block;
    return 0;
}

// Statements whose target is the current definition.
int16 ApplyDefinitionStatement(RdsKeyword keyword, rdsRec* set, rdsReadState* state, const Values& v,
                               int16* signedText, int16 status)
{
    ddfRec* d = state->blocks.definition;
    switch (keyword) {
    case RdsKeyword::Signature:
        if (v.Has(0)) {
            Str255 text;
            TextValue(v[0], kTextValueMax, text);
            status = SetPooledPString(set, &d->signature, text, status);
            // A signature statement marks the text as signed once its value is stored; the value
            // itself is not compared with anything here. ReadDefinitionStatements uses the mark to
            // decide whether to go on after the first chunk.
            if (status == 0)
                *signedText = 1;
        }
        break;
    case RdsKeyword::FieldName:
        // Each token before the keyword is one entry, taken in file order. An entry that
        // FieldEntry refuses is skipped and the rest are still inserted, so a name may be spread
        // over any number of fieldName statements.
        for (const rdsToken* t = state->tokens.oldest; t != nullptr && t != v.keyword; t = t->newer) {
            int16 column = 0;
            Str31 name;
            if (FieldEntry(ViewOf(t), &column, name))
                InsertFieldNameEntry(d->fieldNames, column, name);
        }
        break;
    case RdsKeyword::MaxFields:
        break;
    case RdsKeyword::FieldDelimiter: {
        uint8 codes[2] = {0, 0};
        int32 n = 0;
        // The stored value is an index, not the character: code 9, a tab, is kept as 0 and code
        // 44, a comma, as 1. Other codes leave the field alone. The fileType statement writes the
        // same field as a number, so the later of the two statements wins.
        if (CharacterCodes(state->tokens, codes, &n) && n == 1) {
            if (codes[0] == '\t')
                d->fieldDelimiter = 0;
            else if (codes[0] == ',')
                d->fieldDelimiter = 1;
        }
        break;
    }
    case RdsKeyword::FileType:
        SetInt16(&d->fieldDelimiter, v, 0);
        break;
    case RdsKeyword::FDelimiter:
        SetText(d->fDelimiter, kNameValueMax, v, 0);
        break;
    case RdsKeyword::KeyField:
        SetText(d->keyField, kNameValueMax, v, 0);
        break;
    case RdsKeyword::UseKeyfieldCase:
        SetTrueOther(&d->useKeyfieldCase, v, 0, -1);
        break;
    case RdsKeyword::RecordDelimiter: {
        uint8 codes[2] = {0, 0};
        int32 n = 0;
        if (CharacterCodes(state->tokens, codes, &n)) {
            // One code 13 is stored as 0, the pair 13 and 10 as 1, and one code 10 as 2. The
            // osType statement sets this same field directly with a number.
            if (n == 1 && codes[0] == '\r')
                d->recordDelimiter = 0;
            else if (n == 2 && codes[0] == '\r' && codes[1] == '\n')
                d->recordDelimiter = 1;
            else if (n == 1 && codes[0] == '\n')
                d->recordDelimiter = 2;
        }
        break;
    }
    case RdsKeyword::OsType:
        SetInt16(&d->recordDelimiter, v, 0);
        break;
    case RdsKeyword::TextQualifier:
        SetFlaggedText(&d->useTextQualifier, d->textQualifier, kNameValueMax, v);
        break;
    case RdsKeyword::AutoDetectTextQualifier:
        SetTrueOther(&d->autoDetectTextQualifier, v, 0, -1);
        break;
    case RdsKeyword::VtTranslation:
        if (v.Has(0)) {
            TextValue(v[0], kNameValueMax, d->vtTranslationString);
            d->vtTranslation = 0;
        }
        break;
    case RdsKeyword::TransTable:
        // Up to two pairs, written as "flag2 table2 flag1 table1 transTable;". Because values
        // count from the end, a statement with one pair fills the first table and leaves the
        // second as it was.
        SetText(d->transTable, kTextValueMax, v, 0);
        SetTrueOther(&d->useTransTable, v, 1, -1);
        SetText(d->transTable2, kTextValueMax, v, 2);
        SetTrueOther(&d->useTransTable2, v, 3, -1);
        break;
    case RdsKeyword::BsrSet:
        SetText(d->bsrSet, kNameValueMax, v, 0);
        SetTrueOther(&d->useBsrSet, v, 1, -1);
        SetText(d->bsrSet2, kNameValueMax, v, 2);
        SetTrueOther(&d->useBsrSet2, v, 3, -1);
        break;
    case RdsKeyword::RuleSet:
        SetText(d->ruleSet, kNameValueMax, v, 0);
        SetTrueOther(&d->useRuleSet, v, 1, -1);
        break;
    case RdsKeyword::RuleSetData:
        if (v.Has(0)) {
            Ptr block = nullptr;
            status = HexValue(set, v[0], &block);
            if (status != 0)
                break;
            ReplaceBlock(set, &d->ruleSetData, block);
            // The older form alone also fills an empty current library.
            if (d->ruleSetData2 == nullptr || GetPtrSize(d->ruleSetData2) == 0) {
                // The second field gets a copy, because each field releases its own block when it
                // is replaced. A ruleSetData2 statement with data wins in either order: coming
                // later it replaces this copy, and coming earlier it is no longer empty here.
                Ptr copy = nullptr;
                if (CopyPooledBlock(set, block, &copy, 0) != 0)
                    return kRdsNoMemoryForHexData;
                ReplaceBlock(set, &d->ruleSetData2, copy);
            }
        }
        break;
    case RdsKeyword::RuleSetData2:
        if (v.Has(0)) {
            Ptr block = nullptr;
            status = HexValue(set, v[0], &block);
            if (status == 0)
                ReplaceBlock(set, &d->ruleSetData2, block);
        }
        break;
    case RdsKeyword::LastUpdate:
        SetInt32(&d->lastUpdate, v, 0);
        break;
    case RdsKeyword::DatabasePath:
        // Database paths are ignored when a file is imported, so an imported definition keeps the
        // path fields it was created with.
        if (!state->importing)
            SetPath(d->databasePath, v, 0);
        break;
    case RdsKeyword::DatabaseFullPath:
        if (!state->importing)
            SetPath(d->databaseFullPath, v, 0);
        break;
    case RdsKeyword::DataAccessMode:
        SetInt16(&d->dataAccessMode, v, 0);
        break;
    case RdsKeyword::DataType:
        SetInt16(&d->dataType, v, 0);
        break;
    case RdsKeyword::OdbcDataSourceName:
        SetText(d->odbcDataSourceName, kTextValueMax, v, 0);
        break;
    case RdsKeyword::OdbcUserId:
        SetText(d->odbcUserId, kTextValueMax, v, 0);
        break;
    case RdsKeyword::OdbcPassword:
        SetText(d->odbcPassword, kTextValueMax, v, 0);
        break;
    case RdsKeyword::HttpDataSourceName:
        SetText(d->httpDataSourceName, kTextValueMax, v, 0);
        break;
    case RdsKeyword::HttpUserId:
        SetText(d->httpUserId, kTextValueMax, v, 0);
        break;
    case RdsKeyword::HttpPassword:
        SetText(d->httpPassword, kTextValueMax, v, 0);
        break;
    case RdsKeyword::SqlPrologue:
        SetFlaggedText(&d->useSqlPrologue, d->sqlPrologue, kTextValueMax, v);
        break;
    case RdsKeyword::SqlEpilogue:
        SetFlaggedText(&d->useSqlEpilogue, d->sqlEpilogue, kTextValueMax, v);
        break;
    case RdsKeyword::SqlRowCount:
        SetFlaggedText(&d->useSqlRowCount, d->sqlRowCount, kTextValueMax, v);
        break;
    case RdsKeyword::ReqPrologue:
        SetFlaggedText(&d->useReqPrologue, d->reqPrologue, kTextValueMax, v);
        break;
    case RdsKeyword::ReqEpilogue:
        SetFlaggedText(&d->useReqEpilogue, d->reqEpilogue, kTextValueMax, v);
        break;
    case RdsKeyword::ReqRowCount:
        SetFlaggedText(&d->useReqRowCount, d->reqRowCount, kTextValueMax, v);
        break;
    default:
        break;
    }
    return status;
}

// Applies a statement to the open extraction record. Values that are missing or unreadable mostly
// leave their field alone; dataFunction and dataFormat instead set defaults for what is missing.
// Keywords that do not belong to this block fall through to the default and are ignored.
int16 ApplyExtractionStatement(RdsKeyword keyword, extractionRec* e, const Values& v, int16 status)
{
    switch (keyword) {
    case RdsKeyword::Prefix:
        if (v.Has(0)) {
            TextValue(v[0], kTextValueMax, e->prefix);
            e->usePrefix = 1;
        }
        break;
    case RdsKeyword::Suffix:
        if (v.Has(0)) {
            TextValue(v[0], kTextValueMax, e->suffix);
            e->useSuffix = 1;
        }
        break;
    case RdsKeyword::SqlFragment:
        SetFlaggedText(&e->useSqlFragment, e->sqlFragment, kTextValueMax, v);
        break;
    case RdsKeyword::ReqFragment:
        SetFlaggedText(&e->useReqFragment, e->reqFragment, kTextValueMax, v);
        break;
    case RdsKeyword::Field:
        SetText(e->field, kNameValueMax, v, 0);
        break;
    case RdsKeyword::Type:
        SetInt16(&e->type, v, 0);
        break;
    case RdsKeyword::PdfExportType:
        SetInt16(&e->pdfExportType, v, 0);
        break;
    case RdsKeyword::PicturePosition:
        SetInt16(&e->picturePosition, v, 0);
        break;
    case RdsKeyword::HAlign:
        SetInt16(&e->hAlign, v, 0);
        break;
    case RdsKeyword::VAlign:
        SetInt16(&e->vAlign, v, 0);
        break;
    case RdsKeyword::PictureBoxAction:
        SetInt16(&e->pictureBoxAction, v, 0);
        break;
    case RdsKeyword::AddPicBoxToGroup:
        SetTrueFalse(&e->addPicBoxToGroup, v, 0);
        break;
    case RdsKeyword::ImportPosition:
        SetInt16(&e->importPosition, v, 0);
        break;
    case RdsKeyword::ImportFilter:
        SetInt16(&e->importFilter, v, 0);
        break;
    case RdsKeyword::ArticleImportFilter:
        SetInt16(&e->articleImportFilter, v, 0);
        break;
    case RdsKeyword::XpressTags:
        // Tests the type as read so far, so a type statement has to stand before xpressTags and
        // resetStyles in the block to affect them. When it applies, this writes importFilter, the
        // same field that the importFilter statement sets.
        if (e->type == 0 && v.Has(0) && IsTrue(v[0]))
            e->importFilter = 4;
        break;
    case RdsKeyword::ResetStyles:
        if (e->type == 0)
            SetTrueFalse(&e->resetStyles, v, 0);
        break;
    case RdsKeyword::Isafile:
        SetTrueFalse(&e->isafile, v, 0);
        break;
    case RdsKeyword::Locked:
        // For locked, mailMerge, ignoreLink, associateMe and shared the keyword alone sets the
        // flag; a value in front of it is not looked at, so even "FALSE locked;" sets it.
        e->locked = 1;
        break;
    case RdsKeyword::MailMerge:
        e->mailMerge = 1;
        break;
    case RdsKeyword::IgnoreLink:
        e->ignoreLink = 1;
        break;
    case RdsKeyword::AssociateMe:
        e->associateMe = 1;
        break;
    case RdsKeyword::Shared:
        e->shared = 1;
        break;
    case RdsKeyword::Notes:
        SetText(e->notes, kTextValueMax, v, 0);
        break;
    case RdsKeyword::UseColorAttr: {
        int32 c[3] = {0, 0, 0};
        if (NumbersBeforeFlag(v, 3, c)) {
            // Values 1..3 from the end are the third, second and first component.
            e->colorAttr[0] = uint16(c[2]);
            e->colorAttr[1] = uint16(c[1]);
            e->colorAttr[2] = uint16(c[0]);
        }
        SetTrueOther(&e->useColorAttr, v, 0, -1);
        break;
    }
    case RdsKeyword::Nodata:
        SetInt16(&e->nodata, v, 0);
        break;
    case RdsKeyword::Nodatastring:
        SetText(e->nodatastring, kNameValueMax, v, 0);
        break;
    case RdsKeyword::Deleteline:
        SetInt16(&e->deleteline, v, 0);
        break;
    case RdsKeyword::Missingasset:
        SetInt16(&e->missingasset, v, 0);
        break;
    case RdsKeyword::Missingassetstring:
        SetPath(e->missingassetstring, v, 0);
        break;
    case RdsKeyword::MagicKey:
        // The statement reads "p0 p1 p2 key magicKey;" in file order. Counted from the end the key
        // is 0 and p2 is 1, hence the descending parameter indexes.
        SetText(e->magicKey, kTextValueMax, v, 0);
        SetInt16(&e->magicKeyParams[2], v, 1);
        SetInt16(&e->magicKeyParams[1], v, 2);
        SetInt16(&e->magicKeyParams[0], v, 3);
        break;
    case RdsKeyword::DataFunction:
        if (v.Has(0)) {
            TextValue(v[0], kNameValueMax, e->dataFunction);
            int32 p = 0;
            // File order is "arg p1 p0 name dataFunction;". Once the name is there, missing or
            // invalid numbers become 0 and a missing argument becomes the text 0, so nothing is
            // left over from an earlier dataFunction statement.
            e->dataFunctionParams[0] = int16(v.Has(1) && NumberValue(v[1], &p) ? p : 0);
            p = 0;
            e->dataFunctionParams[1] = int16(v.Has(2) && NumberValue(v[2], &p) ? p : 0);
            if (v.Has(3))
                TextValue(v[3], kTextValueMax, e->dataFunctionArg);
            else
                CStrToPStr(e->dataFunctionArg, "0");
        }
        break;
    case RdsKeyword::DataFormat:
        if (v.Has(0)) {
            TextValue(v[0], kNameValueMax, e->dataFormat);
            // File order is "param flag name dataFormat;". A name on its own switches the format
            // on and sets the parameter to 0.
            SetTrueOther(&e->useDataFormat, v, 1, 1);
            if (v.Has(2))
                SetInt16(&e->dataFormatParam, v, 2);
            else
                e->dataFormatParam = 0;
        }
        break;
    default:
        break;
    }
    return status;
}

void ApplySearchCriteriaStatement(RdsKeyword keyword, rdsBlockState& b, const Values& v)
{
    searchCriteriaRec* s = b.searchCriteria;
    switch (keyword) {
    case RdsKeyword::Prefix:
        if (v.Has(0)) {
            // Here prefix and suffix are cut to 31 bytes, while the same keywords in an extraction
            // record keep up to 255.
            TextValue(v[0], kNameValueMax, s->prefix);
            s->usePrefix = 1;
        }
        break;
    case RdsKeyword::Suffix:
        if (v.Has(0)) {
            TextValue(v[0], kNameValueMax, s->suffix);
            s->useSuffix = 1;
        }
        break;
    case RdsKeyword::Context:
        if (!v.Has(0)) {
            s->context = 0;
        } else {
            // The position in the word table is the stored value: none is 0, and is 1, or is 2. An
            // unknown word leaves the field as it was, but a statement with no value sets 0. The
            // loop bound must follow the table's length.
            for (int16 i = 0; i < 3; ++i) {
                if (IsWord(v[0], kRdsContextWords[i]))
                    s->context = i;
            }
        }
        break;
    case RdsKeyword::CaseSense:
        s->caseSense = 1;
        break;
    case RdsKeyword::SqlFragment:
        SetFlaggedText(&s->useSqlFragment, s->sqlFragment, kTextValueMax, v);
        break;
    case RdsKeyword::ReqFragment:
        SetFlaggedText(&s->useReqFragment, s->reqFragment, kTextValueMax, v);
        break;
    default:
        break;
    }
}

void ApplyPriceStatement(RdsKeyword keyword, priceFormatRec* p, const Values& v)
{
    switch (keyword) {
    case RdsKeyword::Format:
        if (v.Has(0)) {
            // As with the context words, the index is stored: none 0, dollars 1, cents 2, all 3.
            // Reordering the table would change the meaning of stored records.
            for (int16 i = 0; i < 4; ++i) {
                if (IsWord(v[0], kRdsPriceFormatWords[i]))
                    p->format = i;
            }
        }
        break;
    case RdsKeyword::Underline:
        SetTrueFalse(&p->underline, v, 0);
        break;
    case RdsKeyword::UseRadix:
        SetInt16(&p->useRadix, v, 0);
        break;
    case RdsKeyword::DeleteRadix:
        // Writes useRadix with the sense reversed: "TRUE" or no value gives 0, any other value
        // gives 1. It shares the field with the useRadix statement, so whichever comes last
        // decides.
        p->useRadix = int16(v.Has(0) && !IsTrue(v[0]) ? 1 : 0);
        break;
    case RdsKeyword::SpecialCents: {
        int32 n[2] = {0, 0};
        // The numbers are taken outwards from the flag: "20 10 TRUE specialCents;" stores 10 in
        // value 1 and 20 in value 2. When a number is missing or invalid both stay unchanged, yet
        // the flag below is still read on its own.
        if (NumbersBeforeFlag(v, 2, n)) {
            p->specialCentsValue1 = n[0];
            p->specialCentsValue2 = n[1];
        }
        SetTrueOther(&p->specialCents, v, 0, -1);
        break;
    }
    case RdsKeyword::KernCents: {
        int32 n[1] = {0};
        if (NumbersBeforeFlag(v, 1, n))
            p->kernCentsAmount = n[0];
        SetTrueOther(&p->kernCents, v, 0, -1);
        break;
    }
    case RdsKeyword::XpressTagString:
        SetText(p->xpressTagString, kTextValueMax, v, 0);
        break;
    default:
        break;
    }
}

void ApplyCurrencyStatement(RdsKeyword keyword, currencyRec* c, const Values& v)
{
    switch (keyword) {
    case RdsKeyword::Enable:
        SetTrueOther(&c->enable, v, 0, 1);
        break;
    case RdsKeyword::String:
        SetText(c->string, kTextValueMax, v, 0);
        break;
    case RdsKeyword::InsAfter:
        SetTrueOther(&c->insAfter, v, 0, 1);
        break;
    case RdsKeyword::Superior:
        SetTrueFalse(&c->superior, v, 0);
        break;
    case RdsKeyword::SizeSymbol: {
        int32 n[2] = {0, 0};
        // The same layout as specialCents: the number next to the flag is value 1 and the one
        // before it value 2.
        if (NumbersBeforeFlag(v, 2, n)) {
            c->sizeSymbolValue1 = n[0];
            c->sizeSymbolValue2 = n[1];
        }
        SetTrueOther(&c->sizeSymbol, v, 0, -1);
        break;
    }
    case RdsKeyword::KernSymbol: {
        int32 n[1] = {0};
        if (NumbersBeforeFlag(v, 1, n))
            c->kernSymbolAmount = n[0];
        SetTrueOther(&c->kernSymbol, v, 0, -1);
        break;
    }
    default:
        break;
    }
}

// A range test on the enum, so the order there matters: a definition keyword must be placed
// between Signature and ReqRowCount, and a keyword of another block must stay outside that range.
bool IsDefinitionKeyword(RdsKeyword k) { return k >= RdsKeyword::Signature && k <= RdsKeyword::ReqRowCount; }

// Carries out one complete statement. Keywords that open a block are handled first and may change
// the target; every other statement goes to the block that is the target now, and is ignored if
// that block does not know it. Errors come back as the status and end the reading, while unknown
// or misplaced statements do not.
int16 ApplyStatement(rdsRec* set, rdsReadState* state, int16* signedText, int16 status)
{
    const RdsKeyword keyword = LookUpKeyword(ViewOf(state->tokens.newest));
    const Values v(state->tokens);
    rdsBlockState& b = state->blocks;
    const RdsTarget target = b.target;

    switch (keyword) {
    case RdsKeyword::None:
        return status;
    case RdsKeyword::RecordDefinition:
        if (v.Has(0)) {
            // A longer name is cut to what a name keeps, so two that begin
            // alike would read as one: said, and the file kept as written.
            uint8 whole[kTextValueMax];
            // Measured with the larger limit so that the cut can be seen: a name of 40 bytes gives
            // 40 here, which is above 31, and only its first 31 bytes are kept below.
            if (TextBytes(v[0], kTextValueMax, whole) > kNameValueMax)
                state->damage |= kRdsDamageCutName;
            Str31 name;
            TextValue(v[0], kNameValueMax, name);
            ddfRec* definition = nullptr;
            status = NewRecordDefinition(set, name, &definition, status);
            if (definition != nullptr) {
                // Clears all record pointers and slot counts of the previous definition, so that
                // its blocks cannot receive statements of the new one.
                b = rdsBlockState{};
                b.definition = definition;
                b.target = RdsTarget::Definition;
            }
        }
        return status;
    case RdsKeyword::SearchCriteria:
        return OpenSearchCriteria(set, b, v, status);
    case RdsKeyword::ExtractionRecord:
        return OpenExtractionRecord(set, b, v, status);
    case RdsKeyword::StyleRecord:
        return OpenStyleRecord(set, b, v, status);
    case RdsKeyword::PictureSearch:
        // The picture search is a part of the definition rather than an allocated record, so it
        // opens once per definition, and only before any search criteria, extraction or style
        // block has taken over as target.
        if ((target == RdsTarget::Definition || target == RdsTarget::PictureSearch) && b.pictureSearchCount == 0) {
            b.pictureSearch = &b.definition->pictureSearch;
            b.pictureSearchCount = 1;
            b.target = RdsTarget::PictureSearch;
        }
        return status;
    case RdsKeyword::FieldSearch:
        if ((target == RdsTarget::SearchCriteria || target == RdsTarget::FieldSearch) && v.Has(0)) {
            // Takes the first entry whose field name is still empty; the name written here is what
            // marks the entry as used.
            for (fieldSearchRec& item : b.searchCriteria->fieldSearch) {
                if (item.field[0] == 0) {
                    TextValue(v[0], kNameValueMax, item.field);
                    b.fieldSearch = &item;
                    b.target = RdsTarget::FieldSearch;
                    break;
                }
            }
        }
        return status;
    case RdsKeyword::Price:
    case RdsKeyword::Currency:
        if (target == RdsTarget::Style || target == RdsTarget::Price || target == RdsTarget::Currency) {
            // Prices and currencies are counted separately, so the n-th price and the n-th
            // currency of a style share a slot. The blocks price, currency, price, currency fill
            // slot 0, slot 0, slot 1 and slot 1. Blocks beyond kStyleSlots are not opened.
            int16& opened = keyword == RdsKeyword::Price ? b.priceCount : b.currencyCount;
            if (opened < kStyleSlots) {
                priceSlotRec& slot = b.style->slots[opened++];
                if (keyword == RdsKeyword::Price) {
                    b.price = &slot.priceFormat;
                    b.target = RdsTarget::Price;
                } else {
                    b.currency = &slot.currency;
                    b.target = RdsTarget::Currency;
                }
            }
        }
        return status;
    default:
        break;
    }

    // Definition statements count only while the definition itself is the target. Once a block
    // inside it has been opened they are ignored until the next recordDefinition, so in a text
    // they must come before the first block.
    if (IsDefinitionKeyword(keyword))
        return target == RdsTarget::Definition ? ApplyDefinitionStatement(keyword, set, state, v, signedText, status)
                                               : status;
    switch (target) {
    case RdsTarget::PictureSearch:
        if (keyword == RdsKeyword::SearchPath)
            SetPath(b.pictureSearch->searchPath, v, 0);
        else if (keyword == RdsKeyword::SubDirs)
            SetTrueOther(&b.pictureSearch->subDirs, v, 0, 1);
        else if (keyword == RdsKeyword::Enable)
            SetTrueOther(&b.pictureSearch->enable, v, 0, 1);
        break;
    case RdsTarget::FieldSearch:
        if (keyword == RdsKeyword::Enable)
            SetTrueOther(&b.fieldSearch->enable, v, 0, 1);
        else if (keyword == RdsKeyword::String)
            SetText(b.fieldSearch->string, kNameValueMax, v, 0);
        break;
    case RdsTarget::SearchCriteria:
        ApplySearchCriteriaStatement(keyword, b, v);
        break;
    case RdsTarget::Extraction:
        status = ApplyExtractionStatement(keyword, b.extraction, v, status);
        break;
    case RdsTarget::Style:
        if (keyword == RdsKeyword::CheckPrice)
            SetTrueOther(&b.style->checkPrice, v, 0, 1);
        break;
    case RdsTarget::Price:
        ApplyPriceStatement(keyword, b.price, v);
        break;
    case RdsTarget::Currency:
        ApplyCurrencyStatement(keyword, b.currency, v);
        break;
    default:
        break;
    }
    return status;
}

bool IsSeparator(uint8 c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }

// Inside quotes: a ';' or a line end was met. A quoted run holding both is no
// value the writer makes: its closing quote is missing, and it has swallowed
// the statements up to the next quote.
void NoteQuotedRun(rdsReadState* state, uint8* met)
{
    *met = 1;
    // Either one alone is accepted: a value may contain ';', and line ends within quotes are
    // simply dropped. Both flags live in the token state and are cleared at each quote, so a run
    // that crosses two chunks is still judged as one.
    if (state->tokens.quotedStatementEnd && state->tokens.quotedLineEnd)
        state->damage |= kRdsDamageSwallowedStatement;
}

// The writer's name statement of a definition, its line end and one empty
// line; its last statement, its line end and the two empty lines that close
// the definition.
constexpr int32 kLineEndsAfterName = 2;
// These two counts mirror the empty lines the writer puts out. If that layout changes, they must
// change with it, or whole files would be reported as cut.
constexpr int32 kLineEndsAfterDefinition = 3;

// Counts CR, LF and CR LF as one line end each: an LF directly after a CR is not counted again.
// The memory of the CR is in the state, so the pair may be split between two chunks.
void CountLineEnd(rdsReadState* state, uint8 c)
{
    if (c == '\r' || !state->afterCR)
        ++state->lineEndsSinceStatement;
    state->afterCR = c == '\r';
}

// At the end of the text: a quote still open, a statement not ended, or a
// definition not closed.
void NoteEndOfText(rdsReadState* state)
{
    const rdsTokenState& t = state->tokens;
    // An open quote and an unfinished statement can both be noted for the same text. The check for
    // a missing end of the definition runs only when no other damage is known, since any earlier
    // damage already explains it.
    if (t.inQuotes)
        state->damage |= kRdsDamageOpenQuote;
    if (t.length > 0 || t.count > 0 || t.escaped)
        state->damage |= kRdsDamageCutStatement;
    if (state->damage == 0 &&
        (state->namePending || (state->writerLayout && state->lineEndsSinceStatement < kLineEndsAfterDefinition)))
        state->damage |= kRdsDamageCutDefinition;
}

void CopyCString(char* destination, const char* source, int32 bufferSize)
{
    int32 n = 0;
    while (source[n] != 0 && n < bufferSize - 1) {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
}

// Reads one text into a new set of the list, on behalf of both the ordinary and the importing
// entry points. It takes over the descriptor and closes it on every path, so callers must not
// close it themselves. The set is returned through out only on success; otherwise it is removed
// from the list and out stays null.
int16 ParseDefinitionSetWith(ConstStringPtr name, int16 descriptor, Handle handle, rdsRec** list, rdsRec** out,
                             int16 newFile, uint8 importing, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0) {
        FileClose(descriptor);
        return status;
    }
    rdsRec* set = nullptr;
    status = NewDefinitionSet(name, list, &set, status);
    if (status != 0) {
        FileClose(descriptor);
        return status;
    }
    rdsReadState state{};
    state.importing = importing;
    status = ReadDefinitionStatements(descriptor, handle, set, &state, status);
    FileClose(descriptor);
    DisposeReadState(&state);
    // A file that was just created is empty and so has no signature; that one status is forgiven
    // for it, giving an empty set. For an existing file a missing signature is a failure.
    if (status == 0 || (status == kRdsNoSignature && newFile)) {
        set->damage = state.damage;
        if (out != nullptr)
            *out = set;
        return 0;
    }
    DisposeDefinitionSet(set, list);
    return status;
}

}   // namespace

// ---- Reading ------------------------------------------------------------------------

void DisposeReadState(rdsReadState* state)
{
    if (state == nullptr)
        return;
    // Covers a reading that stopped in mid-statement: finished tokens may still be listed and the
    // building buffer is still held. With all fields cleared, the state can be used or disposed of
    // again.
    DiscardTokens(&state->tokens);
    DisposePtr(reinterpret_cast<Ptr>(state->tokens.building));
    state->tokens.building = nullptr;
    state->tokens.capacity = 0;
    state->tokens.length = 0;
}

// Refills the buffer from the file, or from the handle when the descriptor is 0. Unread bytes are
// first moved to the front and position returns to 0. total grows by what was taken, not by the
// bytes carried over.
int16 ReadDefinitionChunk(int16 descriptor, Handle handle, uint8* buffer, int32 capacity, int32* count,
                          int32* position, int16* endOfInput, int32* total, int16 status)
{
    if (status != 0)
        return status;
    int32 unread = *count - *position;
    if (unread > 0 && *position > 0)
        std::memmove(buffer, buffer + *position, size_t(unread));
    *count = unread > 0 ? unread : 0;
    *position = 0;
    int32 room = capacity - *count;
    int32 taken = 0;
    if (descriptor != 0) {
        taken = room;
        int16 err = 0;
        if (FileRead(descriptor, buffer + *count, &taken, &err, 0) != 0)
            return kRdsReadFailed;
    } else if (handle != nullptr && *handle != nullptr) {
        int32 size = int32(GetHandleSize(handle));
        taken = size < room ? size : room;
        if (taken > 0) {
            std::memcpy(buffer + *count, *handle, size_t(taken));
            // The handle is consumed: bytes taken are removed from its front and it shrinks, so
            // the next call finds the following bytes at the start. A handle of 20000 bytes gives
            // 8192, 8192 and 3616, and the caller is left with an empty one.
            std::memmove(*handle, *handle + taken, size_t(size - taken));
            SetHandleSize(handle, size - taken);
        }
    }
    *count += taken;
    *total += taken;
    *endOfInput = (taken == 0 || *count < capacity) ? 1 : 0;
    return 0;
}

// Turns bytes into tokens and runs each statement at its ';'. All that spans bytes, such as the
// open quote, a pending backslash, a half-built token and the line-end counts, is kept in the
// state, so a token or statement may cross a chunk border. Stops at the first error or at the end
// of the buffer.
int16 TokenizeDefinitions(const uint8* buffer, int32 count, int32* position, rdsRec* set, rdsReadState* state,
                          int16* done, int16* signedText, int16 status)
{
    *done = 0;
    if (status != 0)
        return status;
    rdsTokenState& t = state->tokens;
    while (*position < count && status == 0) {
        const uint8 c = buffer[(*position)++];
        // The escape holds for one byte only, so it is fetched and cleared before the byte is
        // examined; the backslash branch below sets it again for the byte after.
        const bool escaped = t.escaped != 0;
        t.escaped = 0;
        if (c == '\r' || c == '\n') {
            CountLineEnd(state, c);
        } else {
            state->afterCR = 0;
            // The first byte other than white space after a definition's name shows whether the
            // text has the writer's layout: two line ends before it mean yes. This must be decided
            // before the ';' below resets the count.
            if (state->namePending && c != ' ' && c != '\t') {
                state->writerLayout = state->lineEndsSinceStatement >= kLineEndsAfterName;
                state->namePending = 0;
            }
        }
        if (!t.inQuotes && c == ';')
            state->lineEndsSinceStatement = 0;
        if (!t.inQuotes && IsSeparator(c)) {
            // Runs of separators make no empty tokens. An empty quoted value does become a token,
            // since its two markers give it a length, and so it keeps its place when values are
            // counted from the end.
            if (t.length > 0)
                status = FinishToken(&t);
            if (status == 0 && c == ';' && t.count > 0) {
                const ddfRec* before = state->blocks.definition;
                status = ApplyStatement(set, state, signedText, status);
                DiscardTokens(&t);
                // A changed definition pointer means the statement was a recordDefinition that
                // took effect, so the layout check starts for the new definition.
                if (state->blocks.definition != before)
                    state->namePending = 1;
            }
        } else if (c == '\r' || c == '\n') {
            // Line ends carry no meaning, inside quotes or out.
            if (t.inQuotes)
                NoteQuotedRun(state, &t.quotedLineEnd);
        } else if ((c == '"' || c == '\'') && !escaped) {
            // There is one quote state for both characters, so a run opened by " is also closed by
            // '. A quote character meant as text has to be escaped.
            t.inQuotes = t.inQuotes ? 0 : 1;
            t.quotedStatementEnd = 0;
            t.quotedLineEnd = 0;
            status = AppendElement(&t, kRdsQuoteMarker);
        } else if (c == '\\' && !escaped) {
            t.escaped = 1;
        } else {
            if (c == ';')
                NoteQuotedRun(state, &t.quotedStatementEnd);
            status = AppendElement(&t, c);
        }
    }
    if (*position >= count)
        *done = 1;
    return status;
}

// Alternates between filling the buffer and tokenizing it until the input ends or an error occurs,
// then records what the end of the text reveals. The set is filled as statements arrive, so on an
// error it may be partly filled; the caller disposes of it.
int16 ReadDefinitionStatements(int16 descriptor, Handle handle, rdsRec* set, rdsReadState* state,
                               int16 status)
{
    if (status != 0)
        return status;
    uint8 buffer[kDefinitionChunkSize];
    int32 count = 0;
    int32 position = 0;
    int32 total = 0;
    int16 endOfInput = 0;
    int16 signedText = 0;
    for (;;) {
        status = ReadDefinitionChunk(descriptor, handle, buffer, kDefinitionChunkSize, &count, &position,
                                     &endOfInput, &total, status);
        int16 done = 0;
        status = TokenizeDefinitions(buffer, count, &position, set, state, &done, &signedText, status);
        if (status != 0 || (endOfInput && position >= count))
            break;
        // Gives up on an unsigned text once a full first chunk has been seen. A shorter text ends
        // through the test above instead, and the missing signature is reported after the loop in
        // both cases.
        if (!signedText && total >= kDefinitionChunkSize)
            break;
    }
    if (status != 0)
        return status;
    NoteEndOfText(state);
    return signedText ? 0 : kRdsNoSignature;
}

int16 ParseDefinitionSet(ConstStringPtr name, int16 descriptor, Handle handle, rdsRec** list, rdsRec** out,
                         int16 newFile, int16 status)
{
    return ParseDefinitionSetWith(name, descriptor, handle, list, out, newFile, 0, status);
}

// Opens the engine's own definitions file, creating it when it is absent or when reset asks for a
// fresh one, and returns a set that holds the default definition. Reset deletes the existing file
// first, so its contents are gone even if a later step fails.
int16 ReadDefinitionsFile(int16 reset, rdsRec** list, rdsRec** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0)
        return status;
    char path[kPathBufferSize];
    if (!GetDefinitionsFilePath(path, true))
        return kRdsCannotCreateFile;

    int16 newFile = 0;
    if (reset || !FileExists(path)) {
        FileDelete(path, nullptr, 0);
        // It will hold user names and passwords.
        if (CreateOwnerOnlyFile(path) != 0)
            return kRdsCannotCreateFile;
        newFile = 1;
    }
    int16 descriptor = -1;
    // Reading needs no more: a read-only file reads as any other.
    if (FileOpen(path, 1, &descriptor, nullptr, 0) != 0)
        return kRdsCannotOpenFile;
    Str255 name;
    CStrToPStr(name, kRecordDefinitionsFileName);
    rdsRec* set = nullptr;
    status = ParseDefinitionSet(name, descriptor, nullptr, list, &set, newFile, status);
    if (status != 0)
        return status;
    // The default is added in memory only; the set is marked dirty by that call and nothing is
    // written to the file here.
    status = EnsureDefaultDefinition(set, status);
    if (status != 0) {
        // A set without its file's path could not be saved; keep none.
        DisposeDefinitionSet(set, list);
        return status;
    }
    CopyCString(set->path, path, kDefinitionPathSize);
    if (out != nullptr)
        *out = set;
    return 0;
}

// Reads a chosen file as an import, which leaves out its database paths. An empty path is reported
// as cancelled with status 0 and a null set, so a caller has to check cancelled or out, not just
// the status. Unlike the engine's own file, an import must be signed and gets no default
// definition.
int16 ImportDefinitionsFile(rdsRec** list, rdsRec** out, const char* path, int16* cancelled, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (cancelled != nullptr)
        *cancelled = 0;
    if (status != 0)
        return status;
    if (path == nullptr || path[0] == 0) {
        // The server host has no open-file dialog: its chooser answers cancelled.
        if (cancelled != nullptr)
            *cancelled = 1;
        return 0;
    }
    int16 descriptor = -1;
    // Reading needs no more: a read-only file reads as any other.
    if (FileOpen(path, 1, &descriptor, nullptr, 0) != 0)
        return kRdsCannotOpenFile;
    char posix[kPathBufferSize];
    Str255 name;
    // The set's name is the file name; it stays empty if the path cannot be converted.
    name[0] = 0;
    if (MakePosixPath(posix, path, false) == 0)
        IDFile(std::string(posix)).GetFileName().GetPString(name);
    rdsRec* set = nullptr;
    status = ParseDefinitionSetWith(name, descriptor, nullptr, list, &set, 0, 1, status);
    if (status != 0)
        return status;
    CopyCString(set->path, path, kDefinitionPathSize);
    if (out != nullptr)
        *out = set;
    return 0;
}

// ---- Default definition -------------------------------------------------------------

int16 EnsureDefaultDefinition(rdsRec* set, int16 status)
{
    if (status != 0 || set == nullptr)
        return status;
    Str255 name;
    GetMsgStr(name, 18);
    ddfRec* existing = nullptr;
    // The default definition is recognised by its name, taken from the messages. If a definition
    // of that name exists it is left as it is, even when it has been edited, and the set is not
    // marked dirty.
    FindDefinitionInList(set->definitions, name, &existing, 0);
    if (existing != nullptr)
        return 0;
    Str255 signature;
    Str255 searchName;
    Str255 extractionName;
    Str255 styleName;
    CStrToPStr(signature, kDefaultDefinitionSignature);
    GetMsgStr(searchName, 19);
    GetMsgStr(extractionName, 20);
    GetMsgStr(styleName, 32);
    status = NewDefinitionWithParts(set, name, signature, searchName, extractionName, nullptr, styleName, nullptr,
                                    status);
    set->dirty = 1;
    return status;
}

namespace {

// A message text as a name, cut to 31 characters.
void DefaultPartName(StringPtr name, int32 message)
{
    Str255 text;
    GetMsgStr(text, message);
    PStrCopyMax(name, text, sizeof(Str31));
}

}   // namespace

// Completes the first definition of the set with one default record of each kind it lacks, and can
// blank its database paths. Kinds that already have a record are not touched, so repeating the
// call adds nothing more. A set with no definitions is left alone and gives status 0.
int16 EnsureDefaultDefinitionParts(rdsRec* set, int16 clearPaths, int16 status)
{
    if (status != 0 || set == nullptr)
        return status;
    ddfRec* first = nullptr;
    GetDefinitionInList(set->definitions, 0, &first, 0);
    if (first == nullptr)
        return 0;
    if (clearPaths) {
        first->databasePath[0] = 0;
        first->databaseFullPath[0] = 0;
    }
    // The parts go to the definition that was tested, whichever is current.
    if (CountExtractionRecords(first) == 0) {
        extractionEditRec request{};
        // The same message numbers as in EnsureDefaultDefinition are used for the parts, so they
        // bear the same names whichever function makes them; a change has to be made in both.
        DefaultPartName(request.name, 20);
        PStrCopy(request.record.name, request.name);
        request.kind = kSubRecordPut;
        status = EditExtractionRecord(set, first, &request, status);
    }
    if (CountSearchCriteria(first) == 0) {
        searchCriteriaEditRec request{};
        DefaultPartName(request.name, 19);
        PStrCopy(request.record.name, request.name);
        request.kind = kSubRecordPut;
        status = EditSearchCriteria(set, first, &request, status);
    }
    if (CountStyleRecords(first) == 0) {
        styleEditRec request{};
        DefaultPartName(request.name, 32);
        PStrCopy(request.record.name, request.name);
        request.record.checkPrice = 1;
        request.kind = kSubRecordPut;
        status = EditStyleRecord(set, first, &request, status);
    }
    return status;
}
