// The record-definitions writer (see RecordDefinitionsWriter.h): statement
// lines and their value pieces, then the fixed order in which a definition
// and each of its blocks are written. The reader takes a statement's values
// from its last one backwards, so every statement puts its optional pieces
// first.
#include "engine/datasources/RecordDefinitionsWriter.h"

#include <cstring>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"

namespace {

// These three characters get a backslash in front wherever they stand, whether or not the piece is
// quoted. Both the measuring and the writing loop ask this one test, so their counts cannot drift
// apart.
bool NeedsEscape(uint8 c) { return c == '"' || c == '\'' || c == '\\'; }

// A blank, tab, comma or semicolon would end a bare token on reading.
bool HoldsSeparator(const uint8* text, int32 length)
{
    // An empty text has no separator, so it stays bare unless the caller asks for quotes in some
    // other way.
    for (int32 i = 0; i < length; ++i) {
        uint8 c = text[i];
        if (c == ' ' || c == '\t' || c == ',' || c == ';')
            return true;
    }
    return false;
}

// Dry run of Escape: it must count exactly the bytes that Escape writes, because callers reserve
// room from this number and the writing loop checks no bounds itself. For example a"b has 3 bytes
// and counts 4.
int32 EscapedLength(const uint8* text, int32 length)
{
    int32 n = 0;
    for (int32 i = 0; i < length; ++i)
        n += NeedsEscape(text[i]) ? 2 : 1;
    return n;
}

// Escapes text into out (room for EscapedLength bytes); answers the count.
int32 Escape(const uint8* text, int32 length, uint8* out)
{
    int32 n = 0;
    for (int32 i = 0; i < length; ++i) {
        if (NeedsEscape(text[i]))
            out[n++] = '\\';
        out[n++] = text[i];
    }
    return n;
}

// The bytes a piece takes once escaped, with its quotes when quoted.
int32 PieceLength(const uint8* text, int32 length, bool quoted)
{
    // The two bytes are the opening and closing quote, which are not escaped themselves. The text
    // a"b takes 4 bytes bare and 6 bytes quoted.
    return EscapedLength(text, length) + (quoted ? 2 : 0);
}

// Writes the piece into out (room for PieceLength bytes); answers the count.
int32 WritePiece(const uint8* text, int32 length, bool quoted, uint8* out)
{
    int32 n = 0;
    if (quoted)
        out[n++] = '"';
    // Escape starts behind the opening quote, if there is one, and its answer moves n to where the
    // closing quote belongs.
    n += Escape(text, length, out + n);
    if (quoted)
        out[n++] = '"';
    return n;
}

// A Pascal string of length 0. Callers form text + 1 from it, which is one past the array, but
// with a length of 0 nothing is read through that pointer.
const uint8 kEmptyPString[1] = {0};

ConstStringPtr OrEmpty(ConstStringPtr text) { return text != nullptr ? text : kEmptyPString; }

// Assembles one statement's value in the caller's buffer, one blank between
// pieces. Once a piece does not fit, the value is marked too long and the
// statement fails instead of being written short.
class ValueText {
public:
    // Building a ValueText empties the shared buffer. Only one may therefore be in use on a buffer
    // at a time, and its statement has to be written before the next one is built.
    explicit ValueText(rdsValueBuffer* buffer) : fBuffer(buffer) { fBuffer->length = 0; }

    ValueText& Word(const char* word)
    {
        Separate();
        Raw(reinterpret_cast<const uint8*>(word), int32(std::strlen(word)));
        return *this;
    }
    ValueText& Flag(uint8 flag) { return Word(flag ? kRdsTrueWord : kRdsFalseWord); }
    ValueText& Number(int32 number)
    {
        // NumToPStr leaves a Pascal string: the count is in byte 0 and the digits start at byte 1.
        Str255 text;
        NumToPStr(number, text);
        Separate();
        Raw(text + 1, text[0]);
        return *this;
    }
    // Each of a record's numbers, first to last.
    template <typename T, size_t N>
    ValueText& Numbers(const T (&numbers)[N])
    {
        // The array is taken by reference, so N is its real element count, and an element added to
        // the record is written without a change here. Each element goes through Number and gets
        // its own blank.
        for (const T& number : numbers)
            Number(number);
        return *this;
    }
    ValueText& Quoted(ConstStringPtr text)
    {
        text = OrEmpty(text);
        Separate();
        Text(text + 1, text[0], true);
        return *this;
    }
    // Bare unless the text holds a separator, or is empty and quoteEmpty asks
    // for "" so that the piece is not lost.
    ValueText& QuotedIfNeeded(ConstStringPtr text, bool quoteEmpty = false)
    {
        // A null text is treated as an empty one. With quoteEmpty off, an empty text adds no bytes
        // of its own, though it still counts as a piece for the blanks.
        text = OrEmpty(text);
        Separate();
        Text(text + 1, text[0], HoldsSeparator(text + 1, text[0]) || (quoteEmpty && text[0] == 0));
        return *this;
    }
    // Raw bytes of an already formed piece.
    void Append(const uint8* bytes, int32 length) { Raw(bytes, length); }

    bool Fits() const { return fFits; }
    rdsValueBuffer* Buffer() const { return fBuffer; }

private:
    // Counts pieces, not bytes: the first piece gets no blank in front and each later one does,
    // even when the piece before it was empty. The blank goes through Raw, so it can itself be
    // what no longer fits.
    void Separate()
    {
        if (fPieces++ > 0)
            Raw(reinterpret_cast<const uint8*>(" "), 1);
    }
    void Raw(const uint8* bytes, int32 length)
    {
        // Once something was refused, later pieces are dropped too, even if they are short enough.
        // Otherwise the value would have a hole in the middle and the reader would match pieces to
        // the wrong fields.
        if (!fFits)
            return;
        if (fBuffer->length + length > kDefinitionValueSize) {
            fFits = false;
            return;
        }
        if (length > 0)
            std::memcpy(fBuffer->bytes + fBuffer->length, bytes, size_t(length));
        fBuffer->length += length;
    }
    void Text(const uint8* text, int32 length, bool quoted)
    {
        // The whole escaped piece is measured before its first byte is written, because WritePiece
        // does not know where the buffer ends. A piece goes in complete or not at all.
        if (!fFits || fBuffer->length + PieceLength(text, length, quoted) > kDefinitionValueSize) {
            fFits = false;
            return;
        }
        fBuffer->length += WritePiece(text, length, quoted, fBuffer->bytes + fBuffer->length);
    }

    rdsValueBuffer* fBuffer;
    int32 fPieces = 0;
    bool fFits = true;
};

int16 Statement(const ValueText& value, const char* keyword, int16 indent, int16 extraLines, int16 descriptor,
                Handle handle, int16 status)
{
    // An earlier failure is answered before this value's own fit is looked at, so the caller gets
    // the first error and not a later one.
    if (status != 0)
        return status;
    // This has to be tested here: WriteDefinitionStatement sees only the buffer, which holds the
    // pieces that did fit and looks like a valid, shorter value.
    if (!value.Fits())
        return kRdsLineTooLong;
    return WriteDefinitionStatement(value.Buffer(), keyword, indent, extraLines, descriptor, handle, status,
                                    kValueCountedForm);
}

int16 Keyword(const char* keyword, int16 indent, int16 descriptor, Handle handle, int16 status)
{
    // With a null value the value form is not looked at. The line is the indent, the keyword, the
    // semicolon and one CR.
    return WriteDefinitionStatement(nullptr, keyword, indent, 0, descriptor, handle, status, kValuePascalForm);
}

int16 EmptyLine(int16 descriptor, Handle handle, int16 status)
{
    // With neither value nor keyword, and no indent, what remains is a single CR.
    return WriteDefinitionStatement(nullptr, nullptr, 0, 0, descriptor, handle, status, kValuePascalForm);
}

// A C-form path value: through WriteDefinitionValue, then its statement.
int16 PathStatement(const char* path, int16 forceQuote, const char* keyword, rdsValueBuffer* buffer, int16 indent,
                    int16 descriptor, Handle handle, int16 status)
{
    // The path is built as zero-terminated text at the start of the buffer's bytes, and the
    // buffer's length is left alone. Code that uses the counted form afterwards must set the
    // length first, as ValueText does in its constructor.
    char* text = reinterpret_cast<char*>(buffer->bytes);
    // The clear argument is 1 because the bytes still hold an earlier statement or nothing
    // defined, so there is no terminator to append behind. If this call fails, the next one
    // returns on the status before it measures the text.
    status = WriteDefinitionValue(text, 1, forceQuote, path, kDefinitionValueSize, status);
    return WriteDefinitionStatement(text, keyword, indent, 0, descriptor, handle, status, kValueCForm);
}

// A block is written only while the status is 0 and its record and buffer
// are there; a missing one writes nothing and is no failure.
bool Writes(int16 status, const void* record, const rdsValueBuffer* buffer)
{
    // Callers answer their status when this is false: an earlier error passes through unchanged,
    // and a missing record gives 0, so the blocks that follow are still written.
    return status == 0 && record != nullptr && buffer != nullptr;
}

const char* K(RdsKeyword keyword) { return RdsKeywordText(keyword); }

// The one-value statements of a block at one indent, threading the block's
// status: each is written only while it is still 0.
class BlockStatements {
public:
    // The status is held by reference to the block's own variable. Direct assignments in the block
    // and calls on this object therefore see each other's failures, and the two can be mixed
    // freely. The variable must outlive this object.
    BlockStatements(rdsValueBuffer* buffer, int16 indent, int16 descriptor, Handle handle, int16& status)
        : fBuffer(buffer), fIndent(indent), fDescriptor(descriptor), fHandle(handle), fStatus(status)
    {
    }

    void Write(const ValueText& value, RdsKeyword keyword)
    {
        // The value has already been assembled when the status is tested, so after a failure the
        // later values are still built in the buffer but none is written.
        fStatus = Statement(value, K(keyword), fIndent, 0, fDescriptor, fHandle, fStatus);
    }
    // The chained calls answer a reference to the temporary ValueText, which lives until the end
    // of the full expression. That covers the call to Write; the reference must not be kept
    // longer.
    void Number(int32 value, RdsKeyword keyword) { Write(ValueText(fBuffer).Number(value), keyword); }
    void Flag(uint8 value, RdsKeyword keyword) { Write(ValueText(fBuffer).Flag(value), keyword); }
    void Quoted(ConstStringPtr text, RdsKeyword keyword) { Write(ValueText(fBuffer).Quoted(text), keyword); }
    // The flag that turns the text on, then the text.
    void FlaggedText(uint8 flag, ConstStringPtr text, RdsKeyword keyword)
    {
        Write(ValueText(fBuffer).Flag(flag).Quoted(text), keyword);
    }
    void QuotedWhenSet(ConstStringPtr text, RdsKeyword keyword)
    {
        // The length byte is read directly, so text must not be null here, although Quoted itself
        // accepts null. An empty text leaves out the whole statement, keyword included.
        if (text[0] != 0)
            Quoted(text, keyword);
    }
    // The keyword alone, present only when the value is set.
    void Presence(uint8 value, RdsKeyword keyword)
    {
        if (value)
            fStatus = Keyword(K(keyword), fIndent, fDescriptor, fHandle, fStatus);
    }
    void PathWhenSet(const char* path, int16 forceQuote, RdsKeyword keyword)
    {
        // An empty path writes no statement. A forceQuote of 0 leaves the quoting to whether the
        // path holds a separator.
        if (path[0] != 0)
            fStatus = PathStatement(path, forceQuote, K(keyword), fBuffer, fIndent, fDescriptor, fHandle, fStatus);
    }

private:
    rdsValueBuffer* fBuffer;
    int16 fIndent;
    int16 fDescriptor;
    Handle fHandle;
    int16& fStatus;
};

}   // namespace

// ---- Statement lines ----------------------------------------------------------------

int16 WriteDefinitionStatement(const void* value, const char* keyword, int16 indent, int16 extraLines,
                               int16 descriptor, Handle handle, int16 status, int16 valueForm)
{
    if (status != 0)
        return status;
    // These stay null and 0 when there is no value; the copy further down is skipped for length 0,
    // so the null pointer is not used.
    const uint8* valueBytes = nullptr;
    int32 valueLength = 0;
    if (value != nullptr) {
        if (valueForm == kValueCForm) {
            valueBytes = static_cast<const uint8*>(value);
            valueLength = int32(std::strlen(static_cast<const char*>(value)));
        } else if (valueForm == kValueCountedForm) {
            const auto* buffer = static_cast<const rdsValueBuffer*>(value);
            valueBytes = buffer->bytes;
            valueLength = buffer->length;
        } else {
            // Any form other than the C and counted ones is read as a Pascal string: the length in
            // byte 0, the text from byte 1.
            valueBytes = static_cast<const uint8*>(value) + 1;
            valueLength = static_cast<const uint8*>(value)[0];
        }
    }
    int32 keywordLength = keyword != nullptr ? int32(std::strlen(keyword)) : 0;
    if (keywordLength > 255)
        keywordLength = 255;
    // A negative indent or extraLines counts as 0, so a line ends with at least one CR.
    const int32 tabs = indent > 0 ? indent : 0;
    const int32 crs = 1 + (extraLines > 0 ? extraLines : 0);
    // The exact size of the finished line. One TAB, a 5-byte value, a 6-letter keyword and no
    // extra lines give 1 + 5 + 1 + 6 + 1 + 1 = 15: the two single bytes after value and keyword
    // are the blank and the semicolon, the last is the CR. The copying below must stay in step
    // with this sum.
    const int32 length = tabs + valueLength + (valueLength > 0 && keywordLength > 0 ? 1 : 0) + keywordLength +
                         (keywordLength > 0 ? 1 : 0) + crs;
    // Tested before line is filled and before any output, so a line that is too long leaves file
    // and handle as they were.
    if (length > kDefinitionLineSize)
        return kRdsLineTooLong;

    char line[kDefinitionLineSize];
    int32 n = 0;
    for (int32 i = 0; i < tabs; ++i)
        line[n++] = '\t';
    if (valueLength > 0) {
        std::memcpy(line + n, valueBytes, size_t(valueLength));
        n += valueLength;
    }
    // The blank stands only between two parts. A value without a keyword, such as a field-name
    // line that is continued, gets neither blank nor semicolon.
    if (valueLength > 0 && keywordLength > 0)
        line[n++] = ' ';
    if (keywordLength > 0) {
        std::memcpy(line + n, keyword, size_t(keywordLength));
        n += keywordLength;
        line[n++] = ';';
    }
    for (int32 i = 0; i < crs; ++i)
        line[n++] = '\r';

    int16 result = 0;
    // A descriptor of 0 means that no file is wanted; a null handle below means the same for the
    // handle. With both left out the line is only formed and checked.
    if (descriptor != 0) {
        // Goes in as the count to write and is compared afterwards with n, so a short write counts
        // as a failure even when the call reports none.
        int32 written = n;
        int16 err = 0;
        if (FileWrite(descriptor, line, &written, &err, 0) != 0 || written != n)
            result = kRdsWriteFailed;
    }
    // The handle is still extended when the file write failed; the file error is kept in result
    // and answered at the end, unless growing the handle fails too.
    if (handle != nullptr) {
        Size old = GetHandleSize(handle);
        SetHandleSize(handle, old + n);
        // Both the memory error and the real size are checked, since the copy below relies on n
        // bytes being there behind the old content.
        if (MemError() != noErr || GetHandleSize(handle) != old + n)
            return kRdsNoMemoryForHandle;
        // The handle is dereferenced only now, after the resize, because SetHandleSize may move
        // the block and a pointer taken earlier would be stale.
        std::memcpy(*handle + old, line, size_t(n));
    }
    return result;
}

int16 WriteDefinitionValue(char* destination, int16 clear, int16 forceQuote, const char* source, int32 capacity,
                           int16 status)
{
    if (status != 0)
        return status;
    if (destination == nullptr)
        return 0;
    // A null source is treated as an empty text: bare it adds nothing, with forceQuote it becomes
    // a pair of quotes.
    const auto* text = reinterpret_cast<const uint8*>(source != nullptr ? source : "");
    const int32 length = int32(std::strlen(reinterpret_cast<const char*>(text)));
    // With clear set the destination is not measured, so it need not hold a terminated text yet.
    // Without clear it must.
    const int32 present = clear ? 0 : int32(std::strlen(destination));
    const bool quoted = forceQuote || HoldsSeparator(text, length);
    // The 1 is for the terminating zero. A source of a b is quoted for its blank and takes 5
    // bytes, so into an empty destination it needs a capacity of at least 6.
    if (present + PieceLength(text, length, quoted) + 1 > capacity)
        return kRdsLineTooLong;
    auto* out = reinterpret_cast<uint8*>(destination) + present;
    // WritePiece answers the number of bytes written, which is the index right behind the piece,
    // where the terminator goes.
    out[WritePiece(text, length, quoted, out)] = 0;
    return 0;
}

int16 WriteFieldNames(const fieldNameEntry* table, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                      Handle handle, int16 status)
{
    if (!Writes(status, table, buffer))
        return status;
    // The pieces are copied into the buffer directly and not through a ValueText, so the length
    // left by the previous statement has to be reset here.
    buffer->length = 0;
    // The first entry without a name ends the table; entries after such a gap are not written.
    for (int32 i = 0; i < kMaxFieldNames && table[i].name[0] != 0; ++i) {
        // number:"name", and ", " when another named entry follows.
        uint8 piece[128];
        Str255 number;
        NumToPStr(table[i].column, number);
        int32 n = 0;
        std::memcpy(piece, number + 1, number[0]);
        n += number[0];
        piece[n++] = ':';
        // The name is quoted whether it needs it or not. Column 3 with the name Price gives
        // 3:"Price", 9 bytes, or 11 with the comma and blank that follow when there is a next
        // entry.
        n += WritePiece(table[i].name + 1, table[i].name[0], true, piece + n);
        // The same test as the loop condition, one entry ahead, so a comma is written only when
        // the loop will really go round again.
        if (i + 1 < kMaxFieldNames && table[i + 1].name[0] != 0) {
            piece[n++] = ',';
            piece[n++] = ' ';
        }
        // The width counts the trailing comma and blank too: with 75 bytes collected, an 11-byte
        // piece would make 86, over the 80 allowed, so the 75 go out first as a line without a
        // keyword. The test for a non-empty buffer keeps a blank line from being written before
        // the first piece.
        if (buffer->length > 0 && buffer->length + n > kFieldNameLineWidth) {
            status = WriteDefinitionStatement(buffer, nullptr, indent, 0, descriptor, handle, status,
                                              kValueCountedForm);
            if (status != 0)
                return status;
            buffer->length = 0;
        }
        std::memcpy(buffer->bytes + buffer->length, piece, size_t(n));
        buffer->length += n;
    }
    // A flush is followed by the copy of the piece that caused it, so the buffer is empty here
    // only when the table has no named entry. Otherwise the last line is still waiting, and it is
    // the one that carries the keyword.
    if (buffer->length == 0)
        return 0;
    return WriteDefinitionStatement(buffer, K(RdsKeyword::FieldName), indent, 0, descriptor, handle, status,
                                    kValueCountedForm);
}

int16 WriteHexData(Ptr block, rdsValueBuffer* buffer, int16 indent, int16 descriptor, Handle handle,
                   const char* keyword, int16 status)
{
    if (!Writes(status, block, buffer))
        return status;
    static const char kDigits[] = "0123456789ABCDEF";
    static const char kQuote[] = "\"";
    // The opening quote gets a line of its own. It comes from a constant and not from the buffer,
    // which stays free for the digits.
    status = WriteDefinitionStatement(kQuote, nullptr, indent, 0, descriptor, handle, status, kValueCForm);
    buffer->length = 0;
    const Size size = GetPtrSize(block);
    // Read as unsigned bytes so that the shift gives 0 to 15; a negative char would index outside
    // the digit table.
    const auto* bytes = reinterpret_cast<const uint8*>(block);
    for (Size i = 0; i < size && status == 0; ++i) {
        // High half first: the byte 0x3A becomes the digits 3 and A.
        buffer->bytes[buffer->length++] = uint8(kDigits[bytes[i] >> 4]);
        buffer->bytes[buffer->length++] = uint8(kDigits[bytes[i] & 0x0F]);
        // Each byte adds two digits, so the buffer reaches the even line width exactly. A block of
        // 50 bytes makes 100 digits: one line of 80 here and the remaining 20 after the loop.
        if (buffer->length >= kHexLineDigits) {
            status = WriteDefinitionStatement(buffer, nullptr, indent, 0, descriptor, handle, status,
                                              kValueCountedForm);
            buffer->length = 0;
        }
    }
    // Writes the last, shorter line. Nothing is left when the digits filled their lines exactly or
    // the block has size 0; then only the two quote lines frame the value.
    if (buffer->length > 0)
        status = WriteDefinitionStatement(buffer, nullptr, indent, 0, descriptor, handle, status, kValueCountedForm);
    return WriteDefinitionStatement(kQuote, keyword, indent, 0, descriptor, handle, status, kValueCForm);
}

// ---- Blocks -------------------------------------------------------------------------

int16 WritePictureSearch(const pictureSearchRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                         Handle handle, int16 status)
{
    if (!Writes(status, record, buffer))
        return status;
    const int16 inner = int16(indent + 1);
    status = Keyword(K(RdsKeyword::PictureSearch), indent, descriptor, handle, status);
    status = Statement(ValueText(buffer).Flag(record->enable), K(RdsKeyword::Enable), inner, 0, descriptor, handle,
                       status);
    // The search path is quoted even without a separator in it, and an empty one leaves the
    // statement out. The enable and subDirs flags are written in either state.
    if (record->searchPath[0] != 0)
        status = PathStatement(record->searchPath, 1, K(RdsKeyword::SearchPath), buffer, inner, descriptor, handle,
                               status);
    return Statement(ValueText(buffer).Flag(record->subDirs), K(RdsKeyword::SubDirs), inner, 0, descriptor, handle,
                     status);
}

int16 WriteFieldSearch(const uint8* enable, ConstStringPtr field, ConstStringPtr string, rdsValueBuffer* buffer,
                       int16 indent, int16 descriptor, Handle handle, int16 status)
{
    if (status != 0)
        return status;
    // Both texts are required, so a missing one skips the item and answers 0. A missing enable
    // pointer is allowed and counts as not enabled.
    if (field == nullptr || string == nullptr || buffer == nullptr)
        return 0;
    status = Statement(ValueText(buffer).Quoted(field), K(RdsKeyword::FieldSearch), indent, 0, descriptor, handle,
                       status);
    status = Statement(ValueText(buffer).Quoted(string), K(RdsKeyword::String), int16(indent + 1), 0, descriptor,
                       handle, status);
    // The keyword is written only for an enabled item, so its absence stands for a disabled one.
    if (enable != nullptr && *enable)
        status = Keyword(K(RdsKeyword::Enable), int16(indent + 1), descriptor, handle, status);
    return status;
}

int16 WriteSearchCriteria(const searchCriteriaRec* record, rdsValueBuffer* buffer, int16 indent,
                          int16 descriptor, Handle handle, int16 status)
{
    if (!Writes(status, record, buffer))
        return status;
    const int16 inner = int16(indent + 1);
    BlockStatements lines(buffer, inner, descriptor, handle, status);
    status = Statement(ValueText(buffer).Quoted(record->name), K(RdsKeyword::SearchCriteria), indent, 0, descriptor,
                       handle, status);
    // No flag is written for the prefix: the statement itself says that it is in use, and the text
    // of an unused prefix is not kept. The suffix works the same way, while the fragments further
    // down write their flag and text in both states.
    if (record->usePrefix)
        lines.Quoted(record->prefix, RdsKeyword::Prefix);
    if (record->useSuffix)
        lines.Quoted(record->suffix, RdsKeyword::Suffix);
    {
        // The block limits the life of this ValueText, because the statements after it reuse the
        // same buffer. It is created only after the prefix and suffix have gone out.
        ValueText context(buffer);
        // The value indexes a word table, so it is checked first. Outside 0 to 2 no word is added
        // and the statement is the keyword alone.
        if (record->context >= 0 && record->context <= 2)
            context.Word(kRdsContextWords[record->context]);
        lines.Write(context, RdsKeyword::Context);
    }
    lines.Presence(record->caseSense, RdsKeyword::CaseSense);
    lines.FlaggedText(record->useSqlFragment, record->sqlFragment, RdsKeyword::SqlFragment);
    lines.FlaggedText(record->useReqFragment, record->reqFragment, RdsKeyword::ReqFragment);
    // The reader fills the first item whose field is empty, so the items in
    // use up to the first free one are exactly what reads back; an item with
    // an empty search text is written too (it matches empty fields).
    if (status == 0) {
        for (const fieldSearchRec& item : record->fieldSearch) {
            if (item.field[0] == 0)
                break;
            // The literal 0 is the current status: the loop is entered only with 0 and left at the
            // first failure.
            status = WriteFieldSearch(&item.enable, item.field, item.string, buffer, inner, descriptor, handle, 0);
            if (status != 0)
                break;
        }
    }
    return EmptyLine(descriptor, handle, status);
}

int16 WriteExtractionRecord(const extractionRec* r, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                            Handle handle, int16 status)
{
    if (!Writes(status, r, buffer))
        return status;
    status = Statement(ValueText(buffer).Quoted(r->name), K(RdsKeyword::ExtractionRecord), indent, 0, descriptor,
                       handle, status);
    BlockStatements lines(buffer, int16(indent + 1), descriptor, handle, status);
    // The color numbers come first and the flag last, so a reader working backwards meets the flag
    // before the numbers.
    lines.Write(ValueText(buffer).Numbers(r->colorAttr).Flag(r->useColorAttr), RdsKeyword::UseColorAttr);
    lines.Presence(r->locked, RdsKeyword::Locked);
    lines.Presence(r->mailMerge, RdsKeyword::MailMerge);
    lines.Presence(r->ignoreLink, RdsKeyword::IgnoreLink);
    lines.Presence(r->associateMe, RdsKeyword::AssociateMe);
    lines.Presence(r->shared, RdsKeyword::Shared);
    lines.Number(r->nodata, RdsKeyword::Nodata);
    lines.Number(r->deleteline, RdsKeyword::Deleteline);
    lines.Quoted(r->nodatastring, RdsKeyword::Nodatastring);
    lines.Number(r->missingasset, RdsKeyword::Missingasset);
    lines.PathWhenSet(r->missingassetstring, 1, RdsKeyword::Missingassetstring);
    lines.QuotedWhenSet(r->notes, RdsKeyword::Notes);
    lines.Number(r->pdfExportType, RdsKeyword::PdfExportType);
    lines.Number(r->type, RdsKeyword::Type);
    lines.Write(ValueText(buffer).Numbers(r->magicKeyParams).Quoted(r->magicKey), RdsKeyword::MagicKey);
    if (r->usePrefix)
        lines.Quoted(r->prefix, RdsKeyword::Prefix);
    if (r->useSuffix)
        lines.Quoted(r->suffix, RdsKeyword::Suffix);
    // Derived from importFilter and not stored separately: 4 gives the true word, any other number
    // the false word. The number itself follows in its own statement, so the two agree.
    lines.Write(ValueText(buffer).Word(r->importFilter == 4 ? kRdsTrueWord : kRdsFalseWord), RdsKeyword::XpressTags);
    lines.Number(r->importFilter, RdsKeyword::ImportFilter);
    lines.Number(r->articleImportFilter, RdsKeyword::ArticleImportFilter);
    lines.Flag(r->resetStyles, RdsKeyword::ResetStyles);
    lines.Flag(r->isafile, RdsKeyword::Isafile);
    // An empty argument is written as "": left out, it would read back as "0".
    lines.Write(ValueText(buffer)
                    .QuotedIfNeeded(r->dataFunctionArg, true)
                    .Number(r->dataFunctionParams[1])
                    .Number(r->dataFunctionParams[0])
                    .Quoted(r->dataFunction),
                RdsKeyword::DataFunction);
    // The parameter and the flag stand in front and the format text last, next to the keyword.
    lines.Write(ValueText(buffer).Number(r->dataFormatParam).Flag(r->useDataFormat).Quoted(r->dataFormat),
                RdsKeyword::DataFormat);
    lines.Number(r->picturePosition, RdsKeyword::PicturePosition);
    lines.Number(r->hAlign, RdsKeyword::HAlign);
    lines.Number(r->vAlign, RdsKeyword::VAlign);
    lines.Quoted(r->field, RdsKeyword::Field);
    lines.FlaggedText(r->useSqlFragment, r->sqlFragment, RdsKeyword::SqlFragment);
    lines.FlaggedText(r->useReqFragment, r->reqFragment, RdsKeyword::ReqFragment);
    lines.Number(r->pictureBoxAction, RdsKeyword::PictureBoxAction);
    lines.Flag(r->addPicBoxToGroup, RdsKeyword::AddPicBoxToGroup);
    lines.Number(r->importPosition, RdsKeyword::ImportPosition);
    return EmptyLine(descriptor, handle, status);
}

int16 WritePriceFormat(const priceFormatRec* r, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                       Handle handle, int16 status)
{
    if (!Writes(status, r, buffer))
        return status;
    status = Keyword(K(RdsKeyword::Price), indent, descriptor, handle, status);
    BlockStatements lines(buffer, int16(indent + 1), descriptor, handle, status);
    {
        // Like the context word of the search criteria: the range test guards the table index, and
        // a number outside 0 to 3 leaves the statement with its keyword only.
        ValueText format(buffer);
        if (r->format >= 0 && r->format <= 3)
            format.Word(kRdsPriceFormatWords[r->format]);
        lines.Write(format, RdsKeyword::Format);
    }
    // A constant false word goes in front of the real flag. The flag has to stay last, where a
    // reader that starts at the end takes it first.
    lines.Write(ValueText(buffer).Word(kRdsFalseWord).Flag(r->underline), RdsKeyword::Underline);
    lines.Write(ValueText(buffer).Number(r->useRadix), RdsKeyword::UseRadix);
    // The values run in reverse: second value, first value, flag. With 20 as the first value and
    // 30 as the second, the line holds 30, then 20, then the flag word. The size of the currency
    // symbol follows the same order.
    lines.Write(ValueText(buffer).Number(r->specialCentsValue2).Number(r->specialCentsValue1).Flag(r->specialCents),
                RdsKeyword::SpecialCents);
    lines.Write(ValueText(buffer).Number(r->kernCentsAmount).Flag(r->kernCents), RdsKeyword::KernCents);
    lines.Write(ValueText(buffer).Quoted(r->xpressTagString), RdsKeyword::XpressTagString);
    return status;
}

int16 WriteCurrency(const currencyRec* r, rdsValueBuffer* buffer, int16 indent, int16 descriptor, Handle handle,
                    int16 status)
{
    if (!Writes(status, r, buffer))
        return status;
    status = Keyword(K(RdsKeyword::Currency), indent, descriptor, handle, status);
    BlockStatements lines(buffer, int16(indent + 1), descriptor, handle, status);
    lines.Flag(r->enable, RdsKeyword::Enable);
    lines.Quoted(r->string, RdsKeyword::String);
    lines.Flag(r->insAfter, RdsKeyword::InsAfter);
    lines.Flag(r->superior, RdsKeyword::Superior);
    lines.Write(ValueText(buffer).Number(r->sizeSymbolValue2).Number(r->sizeSymbolValue1).Flag(r->sizeSymbol),
                RdsKeyword::SizeSymbol);
    lines.Write(ValueText(buffer).Number(r->kernSymbolAmount).Flag(r->kernSymbol), RdsKeyword::KernSymbol);
    return status;
}

int16 WriteStyleRecord(const styleRec* r, rdsValueBuffer* buffer, int16 indent, int16 descriptor, Handle handle,
                       int16 status)
{
    if (!Writes(status, r, buffer))
        return status;
    const int16 in = int16(indent + 1);
    status = Statement(ValueText(buffer).Quoted(r->name), K(RdsKeyword::StyleRecord), indent, 0, descriptor, handle,
                       status);
    status = Statement(ValueText(buffer).Flag(r->checkPrice), K(RdsKeyword::CheckPrice), in, 0, descriptor, handle,
                       status);
    // Each slot is written, used or not, as a price block, a currency block and an empty line. The
    // blocks carry no slot number, so their position in the text is what tells them apart.
    for (const priceSlotRec& slot : r->slots) {
        status = WritePriceFormat(&slot.priceFormat, buffer, in, descriptor, handle, status);
        status = WriteCurrency(&slot.currency, buffer, in, descriptor, handle, status);
        status = EmptyLine(descriptor, handle, status);
    }
    return status;
}

// ---- The definition -----------------------------------------------------------------

int16 WriteRecordDefinition(const ddfRec* d, int16 descriptor, Handle handle, int16 credentials, int16 status)
{
    if (status != 0)
        return status;
    if (d == nullptr)
        return 0;
    // One buffer serves the whole definition and is handed down to each block. It is not
    // initialised here, so its users must set the length, or the text, before they read it.
    rdsValueBuffer buffer;
    const int16 fd = descriptor;
    const int16 in = 1;
    BlockStatements lines(&buffer, in, fd, handle, status);
    // Only kWriteCredentials itself turns the names and passwords on; any other number leaves them
    // out.
    const bool withCredentials = credentials == kWriteCredentials;

    // The extra line gives one empty line between the definition's name and its statements.
    status = Statement(ValueText(&buffer).Quoted(d->name), K(RdsKeyword::RecordDefinition), 0, 1, fd, handle, status);
    // The signature stays bare unless it holds a separator. An empty one is not written as a pair
    // of quotes, so the statement is then just its keyword.
    status = Statement(ValueText(&buffer).QuotedIfNeeded(d->signature), K(RdsKeyword::Signature), in, 0, fd, handle,
                       status);
    if (d->databasePath[0] != 0)
        status = PathStatement(d->databasePath, 0, K(RdsKeyword::DatabasePath), &buffer, in, fd, handle, status);
    if (d->databaseFullPath[0] != 0)
        status = PathStatement(d->databaseFullPath, 0, K(RdsKeyword::DatabaseFullPath), &buffer, in, fd, handle,
                               status);
    lines.QuotedWhenSet(d->odbcDataSourceName, RdsKeyword::OdbcDataSourceName);
    if (withCredentials) {
        lines.QuotedWhenSet(d->odbcUserId, RdsKeyword::OdbcUserId);
        lines.QuotedWhenSet(d->odbcPassword, RdsKeyword::OdbcPassword);
    }
    lines.QuotedWhenSet(d->httpDataSourceName, RdsKeyword::HttpDataSourceName);
    if (withCredentials) {
        lines.QuotedWhenSet(d->httpUserId, RdsKeyword::HttpUserId);
        lines.QuotedWhenSet(d->httpPassword, RdsKeyword::HttpPassword);
    }
    lines.Number(d->lastUpdate, RdsKeyword::LastUpdate);
    // The block writers take the status by value, so their answer must be assigned back. That
    // assignment is also what the lines object sees, since it refers to the same variable.
    status = WriteFieldNames(d->fieldNames, &buffer, in, fd, handle, status);
    lines.QuotedWhenSet(d->keyField, RdsKeyword::KeyField);
    lines.Flag(d->useKeyfieldCase, RdsKeyword::UseKeyfieldCase);
    lines.FlaggedText(d->useSqlPrologue, d->sqlPrologue, RdsKeyword::SqlPrologue);
    lines.FlaggedText(d->useSqlEpilogue, d->sqlEpilogue, RdsKeyword::SqlEpilogue);
    lines.FlaggedText(d->useSqlRowCount, d->sqlRowCount, RdsKeyword::SqlRowCount);
    lines.FlaggedText(d->useReqPrologue, d->reqPrologue, RdsKeyword::ReqPrologue);
    lines.FlaggedText(d->useReqEpilogue, d->reqEpilogue, RdsKeyword::ReqEpilogue);
    lines.FlaggedText(d->useReqRowCount, d->reqRowCount, RdsKeyword::ReqRowCount);
    lines.Number(d->dataAccessMode, RdsKeyword::DataAccessMode);
    lines.Number(d->dataType, RdsKeyword::DataType);
    // The keyword does not match the member's name: fieldDelimiter goes out as FileType, and
    // recordDelimiter further down as OsType. Keep these pairs as they are, since the keywords are
    // part of the text format.
    lines.Number(d->fieldDelimiter, RdsKeyword::FileType);
    lines.QuotedWhenSet(d->fDelimiter, RdsKeyword::FDelimiter);
    lines.FlaggedText(d->useTextQualifier, d->textQualifier, RdsKeyword::TextQualifier);
    lines.Flag(d->autoDetectTextQualifier, RdsKeyword::AutoDetectTextQualifier);
    lines.FlaggedText(d->vtTranslation, d->vtTranslationString, RdsKeyword::VtTranslation);
    // The second table's flag and name come before those of the first, so the first table is the
    // one next to the keyword. The BsrSet statement below has the same layout.
    status = Statement(ValueText(&buffer)
                           .Flag(d->useTransTable2)
                           .Quoted(d->transTable2)
                           .Flag(d->useTransTable)
                           .Quoted(d->transTable),
                       K(RdsKeyword::TransTable), in, 0, fd, handle, status);
    status = Statement(
        ValueText(&buffer).Flag(d->useBsrSet2).Quoted(d->bsrSet2).Flag(d->useBsrSet).Quoted(d->bsrSet),
        K(RdsKeyword::BsrSet), in, 0, fd, handle, status);
    lines.FlaggedText(d->useRuleSet, d->ruleSet, RdsKeyword::RuleSet);
    // A definition without this block has a null pointer here; WriteHexData then answers the
    // status unchanged and no statement appears.
    status = WriteHexData(d->ruleSetData, &buffer, in, fd, handle, K(RdsKeyword::RuleSetData), status);
    status = WriteHexData(d->ruleSetData2, &buffer, in, fd, handle, K(RdsKeyword::RuleSetData2), status);
    lines.Number(d->recordDelimiter, RdsKeyword::OsType);
    status = WritePictureSearch(&d->pictureSearch, &buffer, in, fd, handle, status);
    status = EmptyLine(fd, handle, status);

    // Each list starts only while nothing has failed and stops at the first
    // block that does.
    for (int32 i = 0; status == 0 && i < kMaxSearchCriteria && d->searchCriteria[i] != nullptr; ++i)
        status = WriteSearchCriteria(d->searchCriteria[i], &buffer, in, fd, handle, 0);
    // The first null entry ends the list, so records behind a gap are not written and the table
    // must be filled without holes. The 0 passed on is the status just tested by the loop
    // condition.
    for (int32 i = 0; status == 0 && i < kMaxExtractionRecords && d->extractionRecords[i] != nullptr; ++i)
        status = WriteExtractionRecord(d->extractionRecords[i], &buffer, in, fd, handle, 0);
    for (int32 i = 0; status == 0 && i < kMaxStyleRecords && d->styleRecords[i] != nullptr; ++i)
        status = WriteStyleRecord(d->styleRecords[i], &buffer, in, fd, handle, 0);
    // The closing empty line is written only if everything before it succeeded; otherwise this
    // call just hands the first failure back to the caller.
    return EmptyLine(fd, handle, status);
}
