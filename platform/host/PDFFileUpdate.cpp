// The PDF file update (see PDFFileUpdate.h).
#include "PDFFileUpdate.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputFile.h"

namespace host::pdf {

namespace {

constexpr size_t kEntryBytes = 20;   // "oooooooooo ggggg n \n"
// The size of Copy's buffer, 65536 bytes, which lives on the stack.
constexpr size_t kChunk = 1 << 16;
// Deeper page trees are taken for a cycle.
constexpr int kMaxTreeDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The tokens of a text, or of a file from where it stands, with a look
// ahead for the references ("n g R").
class Tokens {
public:
    explicit Tokens(const std::string& text) : Tokens(std::make_shared<BufferInputSource>("dictionary", text)) {}
    // With allowEOF the end of the input comes as a tt_eof token, which the readers below test
    // for, and not as a bad token.
    explicit Tokens(std::shared_ptr<InputSource> input) : fInput(std::move(input)) { fTokens.allowEOF(); }
    // Reads as far as token k and keeps what it read in fAhead until Next takes it. The input
    // source may therefore stand further on than the tokens handed out so far, and its position
    // must not be used to tell where Next is.
    const QPDFTokenizer::Token& Peek(size_t k)
    {
        while (fAhead.size() <= k)
            fAhead.push_back(fTokens.readToken(fInput, "dictionary", true));
        return fAhead[k];
    }
    QPDFTokenizer::Token Next()
    {
        Peek(0);
        QPDFTokenizer::Token t = fAhead.front();
        fAhead.pop_front();
        return t;
    }
    // Takes nothing from the input. All three tokens are needed, because two integers in a row may
    // be plain array elements: "5 0 R" is a reference, "5 0 7" is three numbers.
    bool AtReference()
    {
        return Peek(0).getType() == QPDFTokenizer::tt_integer && Peek(1).getType() == QPDFTokenizer::tt_integer &&
               Peek(2).isWord("R");
    }

private:
    std::shared_ptr<InputSource> fInput;
    QPDFTokenizer fTokens;
    std::deque<QPDFTokenizer::Token> fAhead;
};

bool IsOpen(QPDFTokenizer::token_type_e t) { return t == QPDFTokenizer::tt_dict_open || t == QPDFTokenizer::tt_array_open; }
bool IsClose(QPDFTokenizer::token_type_e t)
{
    return t == QPDFTokenizer::tt_dict_close || t == QPDFTokenizer::tt_array_close;
}

// One value's text: a reference, a scalar, or an array or dictionary
// whole; without `value`, the value is passed over.
bool ReadValue(Tokens& in, std::string* value)
{
    std::string skipped;
    if (!value)
        value = &skipped;
    value->clear();
    // Tested before the loop, which would otherwise take the object number alone for a whole
    // scalar and leave "0 R" behind as the next key.
    if (in.AtReference()) {
        *value = in.Next().getRawValue();
        *value += " " + in.Next().getRawValue();
        *value += " " + in.Next().getRawValue();
        return true;
    }
    // A scalar leaves the depth at 0, so the loop ends after one token. For "[ 1 [ 2 ] ]" the
    // depth runs 1, 1, 2, 2, 1, 0 and the value ends with the outer bracket.
    int depth = 0;
    do {
        const QPDFTokenizer::Token t = in.Next();
        const auto type = t.getType();
        // A word is let through inside an array or dictionary, where the R of a reference is one.
        // At depth 0 a word such as endobj means that the value is missing, as does a closing
        // mark.
        if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad || (IsClose(type) && depth == 0) ||
            type == QPDFTokenizer::tt_brace_open || type == QPDFTokenizer::tt_brace_close ||
            (type == QPDFTokenizer::tt_word && depth == 0))
            return false;
        depth += IsOpen(type) ? 1 : IsClose(type) ? -1 : 0;
        if (value == &skipped)
            continue;
        // Tokens are joined by single spaces whatever stood between them, so "[1   2]" becomes "[
        // 1 2 ]". ScanValue joins them in the same way, and the two must stay alike.
        if (!value->empty())
            value->push_back(' ');
        *value += t.getRawValue();
    } while (depth > 0);
    return true;
}

// The same values read straight from bytes in memory, for what cairo and
// most writers put in dictionaries: delimiters, plain names, integers and
// plain reals, strings, true, false, null and comments (cairo numbers its
// pages in one). Anything else (a name with a # escape, an odd number, a
// bad token) makes the scan give up, and the tokenizer above reads the text
// again: the two agree on every value the scan takes, so what is written
// stays the same.
class Scan {
public:
    // kEnd is the end of the bytes and kUnsure tells the caller to give up. kOther covers hex
    // strings and true, false and null, which are values; kWord is another run of letters, such as
    // R or obj, which is no value by itself.
    enum Kind {
        kEnd, kUnsure, kDictOpen, kDictClose, kArrayOpen, kArrayClose, kName, kInteger, kReal, kString, kOther, kWord
    };
    // Points into the scanned bytes and copies nothing, so it lasts no longer than they do. The
    // text has no closing zero; size bounds it.
    struct Token {
        Kind kind = kEnd;
        const char* at = nullptr;
        size_t size = 0;
        bool Is(const char* word) const { return size == std::strlen(word) && std::memcmp(at, word, size) == 0; }
        // An integer's value (at most 9 digits, see Classify).
        int32_t Integer() const
        {
            // Valid for a kInteger token, whose form Classify has checked. Nine digits reach
            // 999999999 at most, which fits in 32 bits.
            const char* p = at;
            const bool minus = *p == '-';
            p += *p == '-' || *p == '+' ? 1 : 0;
            int32_t v = 0;
            for (; p < at + size; ++p)
                v = v * 10 + (*p - '0');
            return minus ? -v : v;
        }
    };
    Scan(const char* at, const char* end) : fAt(at), fEnd(end) {}

    // Gives the next token and leaves fAt right behind it. After kUnsure the position may lie
    // inside a token, so the scan cannot go on from there.
    Token Next()
    {
        // Loops because more space or another comment may follow a comment.
        for (;;) {
            while (fAt < fEnd && IsPlainSpace(*fAt))
                ++fAt;
            if (fAt == fEnd || *fAt != '%')
                break;
            // A comment runs to the line's end; the tokenizer passes it over.
            while (fAt < fEnd && *fAt != '\n' && *fAt != '\r')
                ++fAt;
        }
        Token t{kEnd, fAt, 0};
        if (fAt == fEnd)
            return t;
        const char c = *fAt;
        const char* from = fAt;
        // Takes the token to be everything from its start to fAt, so each branch must move fAt
        // past its last byte before calling this.
        auto done = [&](Kind kind) {
            t.kind = kind;
            t.size = size_t(fAt - from);
            return t;
        };
        switch (c) {
        case '[': ++fAt; return done(kArrayOpen);
        case ']': ++fAt; return done(kArrayClose);
        case '<':
            if (fAt + 1 < fEnd && fAt[1] == '<') {
                fAt += 2;
                return done(kDictOpen);
            }
            // A hex string may hold digits and spaces. It is kept as written, inner spaces
            // included; another byte, or no closing mark, makes the scan give up.
            for (++fAt; fAt < fEnd && *fAt != '>'; ++fAt)
                if (!std::isxdigit(static_cast<unsigned char>(*fAt)) && !IsPlainSpace(*fAt))
                    return done(kUnsure);
            if (fAt == fEnd)
                return done(kUnsure);
            ++fAt;
            return done(kOther);
        case '>':
            if (fAt + 1 < fEnd && fAt[1] == '>') {
                fAt += 2;
                return done(kDictClose);
            }
            return done(kUnsure);
        case '(': {
            // The loop starts on the opening parenthesis itself, which brings the depth to 1. In
            // "(a(b)c)" it goes 1, 2, 1, 0, and the string ends where it reaches 0.
            int depth = 0;
            for (; fAt < fEnd; ++fAt) {
                // The backslash and the byte after it are passed together, so an escaped
                // parenthesis does not count towards the depth.
                if (*fAt == '\\') {
                    if (++fAt == fEnd)
                        break;
                } else if (*fAt == '(') {
                    ++depth;
                } else if (*fAt == ')' && --depth == 0) {
                    ++fAt;
                    return done(kString);
                }
            }
            return done(kUnsure);
        }
        case '/':
            // A name ends at a space, a delimiter or a byte outside printable ASCII. Such a byte
            // then starts the next token, which comes out as kUnsure, so a name with odd bytes is
            // not quietly cut short.
            for (++fAt; fAt < fEnd && IsRegular(*fAt); ++fAt)
                if (*fAt == '#')
                    return done(kUnsure);
            return done(kName);
        default:
            break;
        }
        while (fAt < fEnd && IsRegular(*fAt))
            ++fAt;
        // Either no ordinary byte stood here, as with a brace, or the run stopped at a byte that
        // is neither a space nor a delimiter.
        if (fAt == from || (fAt < fEnd && !IsPlainSpace(*fAt) && !IsDelimiter(*fAt)))
            return done(kUnsure);
        t = done(kWord);
        return Classify(t);
    }

    // At and Back let a caller look ahead and return: ScanValue notes the place behind a first
    // integer and goes back there when no reference follows.
    const char* At() const { return fAt; }
    void Back(const char* at) { fAt = at; }

private:
    // The zero byte is white space in PDF and for IsSpace, but is left out here, so text that
    // holds one goes to the tokenizer.
    static bool IsPlainSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }
    // strchr also finds the zero that ends its list, hence the second test.
    static bool IsDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }
    // Printable, and neither a space nor a delimiter.
    static bool IsRegular(char c) { return c > ' ' && c < 127 && !IsDelimiter(c); }

    static Token Classify(Token t)
    {
        const char* p = t.at;
        const char* end = t.at + t.size;
        if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
            // [+-]digits, [+-]digits.digits or .digits; at most 9 digits
            // before the point, so that an object number fits.
            if (*p == '+' || *p == '-')
                ++p;
            const char* digits = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            const size_t whole = size_t(p - digits);
            // Ten digits or more are left to the tokenizer: "123456789" is an integer here,
            // "1234567890" is kUnsure.
            if (p == end && whole > 0 && whole <= 9) {
                t.kind = kInteger;
                return t;
            }
            // The part before the point may be empty when there is no sign, for digits == t.at
            // then holds. So ".5" and "-0.5" pass, while "-.5" and "5." end as kUnsure.
            if (p < end && *p == '.' && whole <= 9 && (whole > 0 || digits == t.at)) {
                const char* fraction = ++p;
                while (p < end && *p >= '0' && *p <= '9')
                    ++p;
                if (p == end && p > fraction) {
                    t.kind = kReal;
                    return t;
                }
            }
            t.kind = kUnsure;
            return t;
        }
        // Words are made of letters alone; a run such as "d0" makes the scan give up.
        for (; p < end; ++p)
            if (!std::isalpha(static_cast<unsigned char>(*p))) {
                t.kind = kUnsure;
                return t;
            }
        // These three are complete values, so they must not be kWord, which ScanValue refuses
        // outside an array or dictionary.
        t.kind = t.Is("true") || t.Is("false") || t.Is("null") ? kOther : kWord;
        return t;
    }

    const char* fAt;
    const char* fEnd;
};

// ReadValue on the scan; false when the scan gives up (`value` is then
// left in any state).
bool ScanValue(Scan& in, std::string* value)
{
    if (value)
        value->clear();
    Scan::Token t = in.Next();
    // An integer may open a reference, so two more tokens are looked at. "5 0 R" is returned
    // whole; for "5 /Next" the scan goes back to just behind the 5, and the name is read again as
    // the next key.
    if (t.kind == Scan::kInteger) {
        const char* back = in.At();
        const Scan::Token g = in.Next();
        if (g.kind == Scan::kInteger) {
            const Scan::Token r = in.Next();
            if (r.kind == Scan::kWord && r.Is("R")) {
                if (value) {
                    value->assign(t.at, t.size);
                    value->push_back(' ');
                    value->append(g.at, g.size);
                    value->append(" R");
                }
                return true;
            }
            // What follows could not be read for certain, so whether this is a reference is left
            // to the tokenizer.
            if (r.kind == Scan::kUnsure)
                return false;
        } else if (g.kind == Scan::kUnsure) {
            return false;
        }
        in.Back(back);
    }
    int depth = 0;
    // The first round uses the token read above. The rules for depth, words and spacing are those
    // of ReadValue; inside an array the parts of a reference pass one by one and give the same "n
    // g R" text.
    for (bool first = true;; first = false) {
        if (!first)
            t = in.Next();
        const bool open = t.kind == Scan::kDictOpen || t.kind == Scan::kArrayOpen;
        const bool close = t.kind == Scan::kDictClose || t.kind == Scan::kArrayClose;
        if (t.kind == Scan::kEnd || t.kind == Scan::kUnsure || (close && depth == 0) ||
            (t.kind == Scan::kWord && depth == 0))
            return false;
        depth += open ? 1 : close ? -1 : 0;
        if (value) {
            if (!value->empty())
                value->push_back(' ');
            value->append(t.at, t.size);
        }
        if (depth == 0)
            return true;
    }
}

// A dictionary's entries from the scan; false when it gives up.
bool ScanDictionary(Scan& in, std::vector<std::pair<std::string, std::string>>* entries)
{
    // Stops right behind the closing mark and ignores what follows. When it gives up, the entries
    // may be half filled, and DictionaryText::Parse clears them before it starts again.
    entries->clear();
    if (in.Next().kind != Scan::kDictOpen)
        return false;
    std::string value;
    for (;;) {
        const Scan::Token key = in.Next();
        if (key.kind == Scan::kDictClose)
            return true;
        // A key without a value fails here too, since ScanValue meets the closing mark at depth 0.
        if (key.kind != Scan::kName || !ScanValue(in, &value))
            return false;
        // A key given twice keeps its first place and its last value.
        auto it = std::find_if(entries->begin(), entries->end(), [&](const auto& e) {
            return e.first.size() == key.size && std::memcmp(e.first.data(), key.at, key.size) == 0;
        });
        if (it != entries->end())
            it->second = value;
        else
            entries->emplace_back(std::string(key.at, key.size), value);
    }
}

// Whether a value begins as a reference ("n g R"), and its object number
// (0 when it is none); false when the scan gives up.
bool ScanReference(const std::string& value, int32_t* number)
{
    *number = 0;
    // A reference needs an R, so most numbers and short names are answered without a scan.
    if (value.find('R') == std::string::npos)
        return true;
    Scan in(value.data(), value.data() + value.size());
    // The declarators of one declaration are evaluated from left to right, so n, g and r are the
    // first three tokens in order. Other places in the file rely on the same.
    const Scan::Token n = in.Next(), g = in.Next(), r = in.Next();
    if (n.kind == Scan::kUnsure || g.kind == Scan::kUnsure || r.kind == Scan::kUnsure)
        return false;
    if (n.kind == Scan::kInteger && g.kind == Scan::kInteger && r.kind == Scan::kWord && r.Is("R"))
        *number = n.Integer();
    return true;
}

// "n g obj" of object `number`.
bool ScanObjectHeader(Scan& in, int32_t number)
{
    // The generation must be an integer but is not compared with anything.
    const Scan::Token n = in.Next(), g = in.Next(), obj = in.Next();
    return n.kind == Scan::kInteger && n.Integer() == number && g.kind == Scan::kInteger && obj.kind == Scan::kWord &&
           obj.Is("obj");
}

// What a scan of an object's dictionary sees of the file at once; a longer
// dictionary is read by the tokenizer.
constexpr size_t kViewBytes = 1 << 14;

// The file as the tokenizer reads it, through the update's window of it.
class WindowInputSource : public InputSource {
public:
    // The window is borrowed: it belongs to the FileUpdate and must outlive this source. Both move
    // the same window, so a pointer from FileWindow::View may go stale once the tokenizer reads.
    WindowInputSource(std::string name, FileWindow* window, int64_t size)
        : fName(std::move(name)), fWindow(window), fSize(size)
    {
    }
    // Gives the offset of the first line end byte and stands behind the whole run of them, so CR
    // LF and blank lines are passed in one call.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        char c = 0;
        while (fAt < fSize && fWindow->ReadAt(fAt, &c, 1) && c != '\r' && c != '\n')
            ++fAt;
        const qpdf_offset_t eol = fAt;
        while (fAt < fSize && fWindow->ReadAt(fAt, &c, 1) && (c == '\r' || c == '\n'))
            ++fAt;
        return eol;
    }
    std::string const& getName() const override { return fName; }
    qpdf_offset_t tell() override { return fAt; }
    void seek(qpdf_offset_t offset, int whence) override
    {
        // A place beyond the end is accepted; read then gives 0 bytes there.
        const int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? fAt + offset : fSize + offset;
        if (to < 0)
            throw std::runtime_error(fName + ": a seek before the file's start");
        fAt = to;
    }
    void rewind() override { fAt = 0; }
    size_t read(char* buffer, size_t length) override
    {
        // A field of qpdf's InputSource that holds where the latest read began, so it is set
        // before fAt moves.
        last_offset = fAt;
        const size_t n = size_t(std::clamp<int64_t>(fSize - fAt, 0, int64_t(length)));
        // A failed read gives 0, which the tokenizer takes for the end of the input.
        if (n == 0 || !fWindow->ReadAt(fAt, buffer, n))
            return 0;
        fAt += int64_t(n);
        return n;
    }
    // The byte need not be kept, as stepping back makes the next read fetch it from the file
    // again.
    void unreadCh(char) override
    {
        if (fAt > 0)
            --fAt;
    }

private:
    std::string fName;
    FileWindow* fWindow;
    int64_t fSize;
    int64_t fAt = 0;
};

// The updated file, written through the host's checked output file.
class Output {
public:
    explicit Output(const std::string& path) : fFile(path) {}

    // fAt counts the bytes handed over and so is the offset in the new file; the shifts, the new
    // entries and startxref are all taken from it. A failed write is not reported here but by
    // Close.
    void Put(const char* data, size_t count)
    {
        host::OutputFile::Write(&fFile, reinterpret_cast<const unsigned char*>(data), unsigned(count));
        fAt += int64_t(count);
    }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    // Copies [from, to) of `in`.
    bool Copy(FileWindow& in, int64_t from, int64_t to)
    {
        // An empty range succeeds and copies nothing; a range that runs backwards fails.
        if (to <= from)
            return to == from;
        char buffer[kChunk];
        for (int64_t at = from; at < to;) {
            const size_t n = size_t(std::min<int64_t>(to - at, int64_t(kChunk)));
            if (!in.ReadAt(at, buffer, n))
                return false;
            Put(buffer, n);
            at += int64_t(n);
        }
        return true;
    }
    int64_t At() const { return fAt; }
    // True when every byte reached the file and it stands under its name.
    bool Close(std::string* why) { return fFile.Commit(why); }

private:
    host::OutputFile fFile;
    int64_t fAt = 0;
};

// Writes the file again with qpdf: one plain cross-reference table, no
// object streams.
bool WritePlain(const std::string& path, std::string* why)
{
    // Beside the file itself, so that the rename stays within one directory. qpdf reads the
    // original while it writes, so it cannot write to the same path.
    const std::string temp = path + ".plain";
    try {
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFWriter w(pdf, temp.c_str());
        w.setObjectStreamMode(qpdf_o_disable);
        w.setStaticID(false);
        w.write();
    } catch (const std::exception& e) {
        std::remove(temp.c_str());
        *why = e.what();
        return false;
    }
    std::error_code ec;
    // Replaces the file at path by its plain form. Before this, a failure leaves the original as
    // it was.
    std::filesystem::rename(temp, path, ec);
    if (ec)
        *why = ec.message();
    return !ec;
}

// The digits are padded to fixed widths so that an entry can be found by multiplication: offset
// 1234 of generation 0 gives "0000001234 00000 n", a space and a newline, 20 bytes. The buffer has
// one more byte for the closing zero of snprintf.
std::string Entry(int64_t offset, int generation, char kind)
{
    char line[kEntryBytes + 1];
    std::snprintf(line, sizeof line, "%010" PRId64 " %05d %c \n", offset, generation, kind);
    return std::string(line, kEntryBytes);
}

// The changes of a written file in file order, each with how far it moves
// what comes after it: 8 bytes a change, counted from a base that a block
// of changes shares.
class Shifts {
public:
    explicit Shifts(size_t changes)
    {
        fAt.reserve(changes);
        fShift.reserve(changes);
    }
    // `at` beyond the last change's.
    void Add(int64_t at, int64_t shift)
    {
        // Starts a new block when either difference would no longer fit in 32 bits. Changes at 100
        // with shift 5 and at 300 with shift 12 share a block with base 100 and 5, kept as (0, 0)
        // and (200, 7).
        if (fBlocks.empty() || at - fBlocks.back().at > int64_t(UINT32_MAX) ||
            shift - fBlocks.back().shift > INT32_MAX || shift - fBlocks.back().shift < INT32_MIN)
            fBlocks.push_back({at, shift, fAt.size()});
        fAt.push_back(uint32_t(at - fBlocks.back().at));
        fShift.push_back(int32_t(shift - fBlocks.back().shift));
    }
    // The shift of the last change before `offset`; 0 before the first.
    int64_t Before(int64_t offset) const
    {
        // Finds the first block that does not begin before the offset; the one in front of it
        // holds the last change before the offset.
        const auto block = std::lower_bound(fBlocks.begin(), fBlocks.end(), offset,
                                            [](const Block& b, int64_t o) { return b.at < o; });
        if (block == fBlocks.begin())
            return 0;
        const Block& b = *(block - 1);
        const size_t end = block == fBlocks.end() ? fAt.size() : block->first;
        // Its first change lies before the offset, so one at least does.
        const auto after = std::lower_bound(fAt.begin() + ptrdiff_t(b.first), fAt.begin() + ptrdiff_t(end),
                                            uint64_t(offset - b.at),
                                            [](uint32_t a, uint64_t o) { return uint64_t(a) < o; });
        // The comparisons are strict, so a changed object is moved by the changes before it and
        // not by its own. With shift 5 at 100 and shift 12 at 300, offset 300 gives 5 and offset
        // 301 gives 12.
        return b.shift + fShift[size_t(after - fAt.begin()) - 1];
    }

private:
    // first is the index in fAt and fShift of the block's first change; the block runs to the next
    // block's first.
    struct Block {
        int64_t at, shift;
        size_t first;
    };
    std::vector<Block> fBlocks;
    std::vector<uint32_t> fAt;
    std::vector<int32_t> fShift;
};

// Lengths in the order written, 7 bits a byte (a length under 128 takes
// one byte).
class Lengths {
public:
    // Two bytes a length are set aside, enough for lengths below 16384; longer ones make the
    // vector grow.
    explicit Lengths(size_t count) { fBytes.reserve(count * 2); }
    void Add(uint64_t length)
    {
        // The low 7 bits go first, with the top bit set while more follow. 300 becomes the bytes
        // 172 and 2.
        for (; length >= 0x80; length >>= 7)
            fBytes.push_back(uint8_t(length | 0x80));
        fBytes.push_back(uint8_t(length));
    }
    template <typename F>
    void ForEach(F&& f) const
    {
        uint64_t length = 0;
        int shift = 0;
        for (uint8_t b : fBytes) {
            length |= uint64_t(b & 0x7F) << shift;
            shift += 7;
            // A byte without the top bit ends a length: 172 gives 44, then 2 shifted by 7 gives
            // 256, together 300.
            if (b < 0x80) {
                f(length);
                length = 0;
                shift = 0;
            }
        }
    }

private:
    std::vector<uint8_t> fBytes;
};

}  // namespace

bool DictionaryText::Parse(const std::string& text) { return Parse(text.data(), text.size()); }

// Reads the dictionary at the start of the text and ignores what comes after it, so callers may
// pass bytes that run on into a stream or the next object. False means that neither reader found a
// whole dictionary.
bool DictionaryText::Parse(const char* text, size_t size)
{
    Scan scan(text, text + size);
    if (ScanDictionary(scan, &fEntries))
        return true;
    // The tokenizer starts from the beginning, so the entries of the abandoned scan must go.
    fEntries.clear();
    Tokens in(std::string(text, size));
    if (in.Next().getType() != QPDFTokenizer::tt_dict_open)
        return false;
    for (;;) {
        const QPDFTokenizer::Token key = in.Next();
        if (key.getType() == QPDFTokenizer::tt_dict_close)
            return true;
        std::string value;
        if (key.getType() != QPDFTokenizer::tt_name || !ReadValue(in, &value))
            return false;
        // Set keeps a repeated key's first place and takes its last value, as the scan does. The
        // key is stored decoded, without # escapes, while the value stays raw PDF text.
        Set(key.getValue(), value);
    }
}

// An empty string means that the key is absent; the callers test for that.
std::string DictionaryText::Get(const std::string& key) const
{
    for (const auto& [k, v] : fEntries)
        if (k == key)
            return v;
    return {};
}

// Gives 0 when the key is absent or its value is no reference, which works because object 0 is
// never in use. The tokenizer is asked only when the scan gave up.
int32_t DictionaryText::Reference(const std::string& key) const
{
    const std::string value = Get(key);
    if (int32_t n = 0; ScanReference(value, &n))
        return n;
    Tokens in(value);
    return in.AtReference() ? int32_t(QUtil::string_to_ll(in.Next().getValue().c_str())) : 0;
}

// The value must be finished PDF text, since Text writes it unchanged. A new key goes to the end
// and an old one keeps its place.
void DictionaryText::Set(const std::string& key, const std::string& value)
{
    for (auto& [k, v] : fEntries)
        if (k == key) {
            v = value;
            return;
        }
    fEntries.emplace_back(key, value);
}

void DictionaryText::Remove(const std::string& key)
{
    fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(), [&](const auto& e) { return e.first == key; }),
                   fEntries.end());
}

std::string DictionaryText::Text() const
{
    std::string text = "<<";
    for (const auto& [k, v] : fEntries) {
        text.push_back(' ');
        // A name of plain characters is written as it is.
        const auto plain = [](char c) { return c > ' ' && c < 127 && !std::strchr("#()<>[]{}/%", c); };
        // Keys are held decoded, so one with special characters must be escaped again: "/A B" is
        // written as "/A#20B".
        if (!k.empty() && k[0] == '/' && std::all_of(k.begin() + 1, k.end(), plain))
            text += k;
        else
            text += QPDFObjectHandle::newName(k).unparse();
        text.push_back(' ');
        text += v;
    }
    return text + " >>";
}

// Generation 0 matches the "n 0 obj" header that Write gives to new objects.
std::string ReferenceText(int32_t number) { return std::to_string(number) + " 0 R"; }

// pread may deliver less than asked, so it is repeated until count bytes are there or the file
// ends; the result is the number read. It does not use the descriptor's own position, which lets
// both windows share one descriptor.
size_t FileWindow::Fill(int64_t at, char* to, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fFd, to + done, count - done, off_t(at + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the file's end, or a fault
        done += size_t(n);
    }
    return done;
}

namespace {
// A refill begins up to 4095 bytes before the wanted offset, so a request of at most half a
// window, 32768 bytes, still fits: 4095 + 32768 is less than 65536.
constexpr size_t kWindow = 1 << 16;
}

bool FileWindow::ReadAt(int64_t at, char* to, size_t count)
{
    if (fFd < 0 || at < 0)
        return false;
    // Large reads go straight to the caller's buffer and leave the window as it is.
    if (count > kWindow / 2)
        return Fill(at, to, count) == count;
    const auto held = [&] { return at >= fAt && at + int64_t(count) <= fAt + int64_t(fBytes.size()); };
    if (!held()) {
        // Rounded down to 4096, so offset 10000 fills from 8192. The bytes before the offset stay
        // at hand for a short step back.
        const int64_t start = at & ~int64_t(4095);
        fBytes.resize(kWindow);
        fBytes.resize(Fill(start, fBytes.data(), kWindow));
        fToEnd = fBytes.size() < kWindow;
        fAt = start;
        // After a refill this means that the range runs past the file's end. ReadAt gives all the
        // bytes or false, never a part.
        if (!held())
            return false;
    }
    std::memcpy(to, fBytes.data() + (at - fAt), count);
    return true;
}

// Like ReadAt without the copy: the pointer leads into the window and holds until a later ReadAt
// or View refills it. Fewer bytes than asked may be given, so the caller must go by held.
const char* FileWindow::View(int64_t at, size_t count, size_t* held)
{
    count = std::min(count, kWindow / 2);
    const int64_t end = fAt + int64_t(fBytes.size());
    if (fFd < 0 || at < 0)
        return nullptr;
    // Near the file's end the window cannot hold count bytes however often it is filled; fToEnd
    // prevents a refill on each call there.
    if (at < fAt || at >= end || (at + int64_t(count) > end && !fToEnd)) {
        const int64_t start = at & ~int64_t(4095);
        fBytes.resize(kWindow);
        fBytes.resize(Fill(start, fBytes.data(), kWindow));
        fToEnd = fBytes.size() < kWindow;
        fAt = start;
        if (at >= fAt + int64_t(fBytes.size()))
            return nullptr;
    }
    *held = size_t(std::min<int64_t>(int64_t(count), fAt + int64_t(fBytes.size()) - at));
    return fBytes.data() + (at - fAt);
}

FileUpdate::FileUpdate() = default;

FileUpdate::~FileUpdate()
{
    if (fFd >= 0)
        ::close(fFd);
}

// On success the file is open and its table, catalog and page list are known. The second attempt
// works on the file that WritePlain has put in the first one's place.
bool FileUpdate::Open(const std::string& path, std::string* why)
{
    if (Read(path, why))
        return true;
    // Another form than cairo's: qpdf writes it plain first.
    fSource.reset();
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fWindow = FileWindow();
    fTableWindow = FileWindow();
    // Read appends to these lists and counts up from these values, so what the failed attempt
    // gathered must be dropped. A field that Read builds up the same way needs its reset here.
    fSections.clear();
    fPages.Clear();
    fPagesInFileOrder = true;
    fPagesBeforeCatalog = 0;
    fLastPageAt = -1;
    why->clear();
    return WritePlain(path, why) && Read(path, why);
}

bool FileUpdate::Read(const std::string& path, std::string* why)
{
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fFd < 0 || ::fstat(fFd, &st) != 0) {
        *why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    fFileSize = int64_t(st.st_size);
    fWindow = FileWindow(fFd);
    // Reading the page tree alternates between table entries and objects. With a window for each,
    // the two do not push each other's bytes out.
    fTableWindow = FileWindow(fFd);
    // The last "startxref" names the cross-reference table.
    const int64_t tailAt = std::max<int64_t>(0, fFileSize - 1024);
    std::string tail(size_t(fFileSize - tailAt), '\0');
    const size_t mark = fWindow.ReadAt(tailAt, tail.data(), tail.size()) ? tail.rfind("startxref") : std::string::npos;
    if (mark == std::string::npos) {
        *why = path + " has no cross-reference table";
        return false;
    }
    // Skips the 9 letters of the word; strtoll passes over the line end before the number.
    fTableAt = std::strtoll(tail.c_str() + mark + 9, nullptr, 10);
    if (!ReadTable(why))
        return false;
    // /Prev points to further tables and /XRefStm to entries in a stream, neither of which
    // ReadTable follows. Failing here on the first attempt makes Open turn to qpdf.
    if (fTrailer.Get("/Prev").size() || fTrailer.Get("/XRefStm").size() || fTrailer.Get("/Encrypt").size() ||
        fTrailer.Get("/Size").empty() || !fTrailer.Reference("/Root")) {
        *why = "the trailer is not of a single plain table";
        return false;
    }
    fSize = int32_t(QUtil::string_to_ll(fTrailer.Get("/Size").c_str()));
    fCatalog = fTrailer.Reference("/Root");
    // Must be known before ReadPages, which counts the pages that lie before the catalog.
    fCatalogAt = OffsetOf(fCatalog);
    DictionaryText catalog;
    size_t length = 0;
    if (!Dictionary(fCatalog, fCatalogAt, &catalog, &length, nullptr, why))
        return false;
    if (!catalog.Reference("/Pages")) {
        *why = "the catalog names no page tree";
        return false;
    }
    try {
        // Made before the page tree is read, as PageNode falls back on it. Its errors come as
        // exceptions, hence the try.
        fSource = std::make_shared<WindowInputSource>(path, &fWindow, fFileSize);
        return ReadPages(catalog.Reference("/Pages"), 0, why);
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
}

bool FileUpdate::ReadTable(std::string* why)
{
    // Lines of the table, read from its offset on: "xref", then sections of
    // "first count" and their entries, then "trailer" and its dictionary.
    int64_t at = fTableAt;
    // Gives the next line that is not empty, so the LF of a CR LF pair is passed over as an empty
    // line. False means that the file ended with nothing read.
    auto line = [&](std::string* text) {
        text->clear();
        for (char c; fWindow.ReadAt(at, &c, 1);) {
            ++at;
            if (c == '\n' || c == '\r') {
                if (!text->empty())
                    return true;
                continue;
            }
            text->push_back(char(c));
        }
        return !text->empty();
    };
    std::string text;
    // A cross-reference stream begins with an object header and is turned away here.
    if (!line(&text) || text.rfind("xref", 0) != 0) {
        *why = "the cross-reference is not a plain table";
        return false;
    }
    while (line(&text)) {
        if (text.rfind("trailer", 0) == 0) {
            // The dictionary runs to "startxref".
            std::string rest = text.substr(7);
            // The dictionary may begin on the trailer's own line, so the rest of that line is
            // joined with the rest of the file and cut at startxref.
            std::string more(size_t(std::max<int64_t>(0, fFileSize - at)), '\0');
            if (!fWindow.ReadAt(at, more.data(), more.size()))
                return false;
            rest += "\n" + more;
            if (!fTrailer.Parse(rest.substr(0, rest.find("startxref")))) {
                *why = "the trailer is damaged";
                return false;
            }
            return true;
        }
        Section s;
        char* end = nullptr;
        // The line "0 25" stands for 25 entries from object 0 on. Without a number, end is still
        // at the line's start.
        s.first = int32_t(std::strtol(text.c_str(), &end, 10));
        s.count = int32_t(std::strtol(end, &end, 10));
        if (s.first < 0 || s.count < 0 || end == text.c_str()) {
            *why = "the cross-reference table is damaged";
            return false;
        }
        // The entries begin after the line's end (CR, LF or both).
        for (char c = 0; fWindow.ReadAt(at, &c, 1) && (c == '\r' || c == '\n');)
            ++at;
        s.at = at;
        // Every entry is 20 bytes, its line end included.
        char entry[kEntryBytes];
        // The first entry is checked for the section: its kind letter at index 17, white space at
        // 18 and 19.
        if (s.count > 0 && (!fWindow.ReadAt(at, entry, kEntryBytes) || !IsSpace(entry[18]) || !IsSpace(entry[19]) ||
                            (entry[17] != 'n' && entry[17] != 'f'))) {
            *why = "the cross-reference entries are not of 20 bytes";
            return false;
        }
        fSections.push_back(s);
        // The entries are stepped over and stay in the file; OffsetOf and Write read them when
        // needed, so a large table takes little memory.
        at += int64_t(s.count) * int64_t(kEntryBytes);
    }
    *why = "the cross-reference table has no trailer";
    return false;
}

// Works out the entry's place: in a section from object 0 with entries at 5000, object 12 is at
// 5000 + 12 * 20 = 5240. Gives -1 for a free or unlisted object, which the callers refuse.
int64_t FileUpdate::OffsetOf(int32_t number)
{
    for (const Section& s : fSections) {
        if (number < s.first || number >= s.first + s.count)
            continue;
        // The extra byte stays zero and ends the text for strtoll, which stops at the space behind
        // the ten digits.
        char entry[kEntryBytes + 1] = {};
        if (!fTableWindow.ReadAt(s.at + int64_t(number - s.first) * int64_t(kEntryBytes), entry, kEntryBytes) ||
            entry[17] != 'n')
            return -1;
        return std::strtoll(entry, nullptr, 10);
    }
    return -1;
}

bool FileUpdate::ObjectText(int32_t number, int64_t at, std::string* text, std::string* why)
{
    text->clear();
    if (at < 0 || at >= fTableAt) {
        *why = "object " + std::to_string(number) + " is not in the file";
        return false;
    }
    // Dictionaries are short: small reads, through the window.
    char buffer[4096];
    size_t end = std::string::npos;
    while (end == std::string::npos) {
        const int64_t next = at + int64_t(text->size());
        const size_t n = size_t(std::clamp<int64_t>(fFileSize - next, 0, int64_t(sizeof buffer)));
        // An object must end before the table; reaching it without the end mark means damage.
        if (n == 0 || next >= fTableAt || !fWindow.ReadAt(next, buffer, n)) {
            *why = "object " + std::to_string(number) + " has no end";
            return false;
        }
        // The mark may straddle two reads.
        const size_t from = text->size() > 5 ? text->size() - 5 : 0;
        // The search starts five bytes back, one less than the six letters of the mark, so a mark
        // split between two reads is found and earlier text is not searched again.
        text->append(buffer, n);
        end = text->find("endobj", from);
    }
    text->resize(end + 6);
    return true;
}

// Reads an object that is a dictionary and nothing more, as pages and the catalog are. length runs
// from the object's number to the end of endobj, so at + length is where Write goes on copying;
// header keeps the "n g obj" text for the new copy.
bool FileUpdate::Dictionary(int32_t number, int64_t at, DictionaryText* dict, size_t* length, std::string* header,
                            std::string* why)
{
    std::string text;
    if (!ObjectText(number, at, &text, why))
        return false;
    *length = text.size();
    // "n g obj" ... "endobj"
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    std::strtol(end, &end, 10);
    while (IsSpace(*end))
        ++end;
    if (n != number || std::strncmp(end, "obj", 3) != 0) {
        *why = "object " + std::to_string(number) + " is not where the table says";
        return false;
    }
    // Where the dictionary begins, just behind "obj". In "7 0 obj[...]endobj" it is 7, and the 6
    // letters of the end mark are taken off the other side.
    const size_t body = size_t(end - text.c_str()) + 3;
    if (header)
        *header = text.substr(0, body);
    if (!dict->Parse(text.data() + body, text.size() - 6 - body)) {
        *why = "object " + std::to_string(number) + " is no dictionary";
        return false;
    }
    return true;
}

// The quick way, on bytes in the window. False means that the scan gave up, also when the view cut
// the dictionary off before its closing mark; type and kids may then be half filled, and PageNode
// clears them.
bool FileUpdate::ScanPageNode(int32_t number, int64_t at, std::string* type, NumberRuns* kids)
{
    size_t held = 0;
    const char* bytes = fWindow.View(at, kViewBytes, &held);
    if (!bytes)
        return false;
    Scan in(bytes, bytes + held);
    if (!ScanObjectHeader(in, number) || in.Next().kind != Scan::kDictOpen)
        return false;
    for (;;) {
        const Scan::Token key = in.Next();
        if (key.kind == Scan::kDictClose)
            return true;
        if (key.kind != Scan::kName)
            return false;
        // The kids go straight into the number list, so a long array is not first built up as
        // text.
        if (!key.Is("/Kids")) {
            if (!ScanValue(in, key.Is("/Type") ? type : nullptr))
                return false;
            continue;
        }
        if (in.Next().kind != Scan::kArrayOpen)
            return false;
        for (;;) {
            const Scan::Token n = in.Next();
            if (n.kind == Scan::kArrayClose)
                break;
            // Each kid takes three tokens, and its object number alone is kept.
            const Scan::Token g = in.Next(), r = in.Next();
            if (n.kind != Scan::kInteger || g.kind != Scan::kInteger || r.kind != Scan::kWord || !r.Is("R"))
                return false;
            kids->Append(n.Integer());
        }
    }
}

// Fills in the node's type and kids; a page simply has no kids. The tokenizer, used when the scan
// gave up, reads from the file as it goes, so the length of the node does not matter.
bool FileUpdate::PageNode(int32_t number, int64_t at, std::string* type, NumberRuns* kids, std::string* why)
{
    const std::string name = "object " + std::to_string(number);
    if (at < 0 || at >= fTableAt) {
        *why = name + " is not in the file";
        return false;
    }
    if (ScanPageNode(number, at, type, kids))
        return true;
    type->clear();
    kids->Clear();
    fSource->seek(at, SEEK_SET);
    Tokens in(fSource);
    // "n g obj <<"
    const QPDFTokenizer::Token n = in.Next(), g = in.Next();
    if (n.getType() != QPDFTokenizer::tt_integer || QUtil::string_to_ll(n.getValue().c_str()) != number ||
        g.getType() != QPDFTokenizer::tt_integer || !in.Next().isWord("obj")) {
        *why = name + " is not where the table says";
        return false;
    }
    if (in.Next().getType() != QPDFTokenizer::tt_dict_open) {
        *why = name + " is no dictionary";
        return false;
    }
    for (;;) {
        const QPDFTokenizer::Token key = in.Next();
        if (key.getType() == QPDFTokenizer::tt_dict_close)
            return true;
        bool read = key.getType() == QPDFTokenizer::tt_name;
        if (read && key.getValue() == "/Kids") {
            read = in.Next().getType() == QPDFTokenizer::tt_array_open;
            // The body takes the object number and the loop's step takes the generation and the R,
            // three tokens a kid.
            for (; read && in.AtReference(); in.Next(), in.Next())
                kids->Append(QUtil::string_to_ll(in.Next().getValue().c_str()));
            // The array must close right behind the last reference; another kind of element counts
            // as damage.
            read = read && in.Next().getType() == QPDFTokenizer::tt_array_close;
        } else if (read) {
            read = ReadValue(in, key.getValue() == "/Type" ? type : nullptr);
        }
        if (!read) {
            *why = name + " of the page tree is damaged";
            return false;
        }
    }
}

// Walks the tree depth first with the kids in order, so fPages ends up in page order.
bool FileUpdate::ReadPages(int32_t node, int depth, std::string* why)
{
    if (depth > kMaxTreeDepth) {
        *why = "the page tree runs in a circle";
        return false;
    }
    const int64_t at = OffsetOf(node);
    std::string type;
    NumberRuns kids;
    if (!PageNode(node, at, &type, &kids, why))
        return false;
    if (type == "/Page") {
        fPages.Append(node);
        // Stays true while each page lies behind the one before. Write can then go through fPages
        // without a sorted list of all offsets.
        fPagesInFileOrder = fPagesInFileOrder && at > fLastPageAt && at != fCatalogAt;
        fLastPageAt = at;
        // Tells Write at which step the catalog comes among pages in file order.
        fPagesBeforeCatalog += at < fCatalogAt ? 1 : 0;
        return true;
    }
    if (type != "/Pages") {
        *why = "object " + std::to_string(node) + " of the page tree is neither a page nor pages";
        return false;
    }
    for (size_t i = 0; i < kids.Size(); ++i)
        if (!ReadPages(int32_t(kids[i]), depth + 1, why))
            return false;
    return true;
}

// Reads the dictionary at the start of any object, a stream's included, without touching the
// stream's data. Needs fSource, which Read sets.
bool FileUpdate::ObjectDictionary(int32_t number, DictionaryText* dict)
{
    const int64_t at = OffsetOf(number);
    if (at < 0 || at >= fTableAt)
        return false;
    size_t held = 0;
    if (const char* bytes = fWindow.View(at, kViewBytes, &held)) {
        Scan in(bytes, bytes + held);
        // Parse tries the scan and then the tokenizer on the viewed bytes. A dictionary longer
        // than the view fails in both and is read from the file below.
        if (ScanObjectHeader(in, number) && dict->Parse(in.At(), size_t(bytes + held - in.At())))
            return true;
    }
    try {
        fSource->seek(at, SEEK_SET);
        Tokens in(fSource);
        const QPDFTokenizer::Token n = in.Next(), g = in.Next();
        // The opening mark is only peeked at, because ReadValue needs it to take the dictionary as
        // one value.
        if (n.getType() != QPDFTokenizer::tt_integer || QUtil::string_to_ll(n.getValue().c_str()) != number ||
            g.getType() != QPDFTokenizer::tt_integer || !in.Next().isWord("obj") ||
            in.Peek(0).getType() != QPDFTokenizer::tt_dict_open)
            return false;
        std::string text;
        return ReadValue(in, &text) && dict->Parse(text);
    } catch (const std::exception&) {
        return false;
    }
}

// Takes a dictionary written in place as well as a reference to one, since PDF allows either for
// most values.
bool FileUpdate::Resolve(const std::string& value, DictionaryText* dict)
{
    if (int32_t n = 0; ScanReference(value, &n))
        return n ? ObjectDictionary(n, dict) : dict->Parse(value);
    Tokens in(value);
    if (in.AtReference())
        return ObjectDictionary(int32_t(QUtil::string_to_ll(in.Next().getValue().c_str())), dict);
    return dict->Parse(value);
}

namespace {

// Forms may name each other in a circle; beyond this depth the answer is that there is
// transparency, which ends the recursion.
constexpr int kMaxResourceDepth = 16;
constexpr size_t kMaxRememberedObjects = 1 << 16;

// An absent or unreadable value is not below one, which matches the default opacity of 1: "0.5"
// gives true, "1" and an empty text give false.
bool IsNumberBelowOne(const std::string& value)
{
    if (value.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    return end != value.c_str() && v < 1;
}

// A blend mode, or an array of them, that is not the normal one.
bool IsOtherBlendMode(const std::string& value)
{
    // Every name counts, so "[ /Normal /Multiply ]" gives true at its second name. An absent mode
    // ends at once with false.
    Scan scan(value.data(), value.data() + value.size());
    for (Scan::Token t = scan.Next();; t = scan.Next()) {
        if (t.kind == Scan::kEnd)
            return false;
        if (t.kind == Scan::kUnsure)
            break;
        if (t.kind == Scan::kName && !t.Is("/Normal") && !t.Is("/Compatible"))
            return true;
    }
    Tokens in(value);
    for (QPDFTokenizer::Token t = in.Next(); t.getType() != QPDFTokenizer::tt_eof; t = in.Next()) {
        // In doubt the mode counts as another one.
        if (t.getType() == QPDFTokenizer::tt_bad)
            return true;
        if (t.getType() == QPDFTokenizer::tt_name && t.getValue() != "/Normal" && t.getValue() != "/Compatible")
            return true;
    }
    return false;
}

bool GraphicsStateTransparent(const DictionaryText& gs)
{
    const std::string mask = gs.Get("/SMask");
    return IsNumberBelowOne(gs.Get("/CA")) || IsNumberBelowOne(gs.Get("/ca")) || (!mask.empty() && mask != "/None") ||
           IsOtherBlendMode(gs.Get("/BM"));
}

int32_t ReferenceOf(const std::string& value)
{
    if (int32_t n = 0; ScanReference(value, &n))
        return n;
    Tokens in(value);
    return in.AtReference() ? int32_t(QUtil::string_to_ll(in.Next().getValue().c_str())) : 0;
}

}  // namespace

// Errs towards true: what cannot be read, followed or decided counts as transparent, so false is
// the answer a caller may build on.
bool FileUpdate::PaintsWithTransparency(const DictionaryText& dict)
{
    if (!fSource)
        return true;
    // A page may take its resources from the page tree: not followed there.
    const std::string resources = dict.Get("/Resources");
    // A page without resources of its own may inherit some, so it counts as transparent; another
    // dictionary without them names nothing that could be.
    return resources.empty() ? dict.Get("/Type") == "/Page" : ResourcesTransparent(resources, 0);
}

bool FileUpdate::ObjectTransparent(int32_t number, int depth)
{
    if (const auto it = fTransparentObjects.find(number); it != fTransparentObjects.end())
        return it->second;
    DictionaryText d;
    // Stands when the object cannot be read or lies too deep.
    bool transparent = true;
    if (depth <= kMaxResourceDepth && ObjectDictionary(number, &d)) {
        const std::string type = d.Get("/Subtype");
        if (type == "/Image")
            transparent = !d.Get("/SMask").empty() || (!d.Get("/SMaskInData").empty() && d.Get("/SMaskInData") != "0");
        else if (type == "/Form" || type == "/Type3" || d.Get("/PatternType") == "1")
            transparent = ResourcesTransparent(d.Get("/Resources"), depth + 1);
        else if (d.Get("/PatternType") == "2") {
            // A shading pattern has no resources; transparency can come in through its own
            // graphics state.
            DictionaryText gs;
            const std::string state = d.Get("/ExtGState");
            transparent = !state.empty() && (!Resolve(state, &gs) || GraphicsStateTransparent(gs));
        } else if (d.Get("/Type") == "/ExtGState" || d.Get("/Type").empty())
            transparent = GraphicsStateTransparent(d);
        else
            transparent = false;   // fonts other than Type 3 and the like paint nothing of their own
    }
    // Emptied whole when full, which costs repeated work and changes no answer.
    if (fTransparentObjects.size() >= kMaxRememberedObjects)
        fTransparentObjects.clear();
    fTransparentObjects[number] = transparent;
    return transparent;
}

bool FileUpdate::ResourcesTransparent(const std::string& resources, int depth)
{
    if (resources.empty())
        return false;
    DictionaryText r;
    if (depth > kMaxResourceDepth || !Resolve(resources, &r))
        return true;
    // The objects a resources dictionary names stay as they are in the file,
    // so the same entries answer the same.
    std::string key;
    // Pages often carry the same resources, so their text is the key. Nested ones are remembered
    // through the number of the object that holds them.
    if (depth == 0) {
        key = r.Text();
        if (const auto it = fTransparentResources.find(key); it != fTransparentResources.end())
            return it->second;
    }
    const bool transparent = NamedResourcesTransparent(r, depth);
    if (depth == 0) {
        if (fTransparentResources.size() >= kMaxRememberedObjects)
            fTransparentResources.clear();
        fTransparentResources.emplace(std::move(key), transparent);
    }
    return transparent;
}

bool FileUpdate::NamedResourcesTransparent(const DictionaryText& r, int depth)
{
    // The resource kinds that can bring in transparency here; others, such as colour spaces, are
    // not looked at.
    for (const char* kind : {"/ExtGState", "/XObject", "/Pattern", "/Font"}) {
        const std::string value = r.Get(kind);
        if (value.empty())
            continue;
        DictionaryText named;
        if (!Resolve(value, &named))
            return true;
        for (const auto& [name, entry] : named.Entries()) {
            if (const int32_t n = ReferenceOf(entry)) {
                if (ObjectTransparent(n, depth))
                    return true;
                continue;
            }
            // A direct graphics state (as cairo writes them); other direct
            // resources cannot be streams.
            DictionaryText d;
            // An entry that is neither a reference nor a dictionary cannot be judged, so it counts
            // as transparent.
            if (!d.Parse(entry))
                return true;
            if (std::string(kind) == "/ExtGState" && GraphicsStateTransparent(d))
                return true;
            if ((std::string(kind) == "/Pattern" || std::string(kind) == "/Font") && !d.Get("/Resources").empty() &&
                ResourcesTransparent(d.Get("/Resources"), depth + 1))
                return true;
        }
    }
    return false;
}

// Copies the source up to its old table, with the pages and the catalog replaced on the way, then
// adds the new objects and one new table for all. The source is read again as it goes, so it must
// still be open and unchanged.
bool FileUpdate::Write(const std::string& to, const Edits& edits, std::string* why)
{
    // The changed objects in file order: the pages in page order where they
    // lie so (cairo writes them so), the catalog among them at its place;
    // otherwise a list sorted by offset.
    struct Change {
        int64_t at;
        int32_t number;
        int32_t page;   // -1: the catalog
    };
    std::vector<Change> sorted;
    const size_t pages = fPages.Size();
    if (!fPagesInFileOrder) {
        sorted.reserve(pages + 1);
        for (size_t i = 0; i < pages; ++i)
            sorted.push_back({OffsetOf(PageObject(i)), PageObject(i), int32_t(i)});
        sorted.push_back({fCatalogAt, fCatalog, -1});
        std::stable_sort(sorted.begin(), sorted.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
        // A page the tree names twice is changed once.
        sorted.erase(std::unique(sorted.begin(), sorted.end(),
                                 [](const Change& a, const Change& b) { return a.at == b.at; }),
                     sorted.end());
    }
    const size_t count = fPagesInFileOrder ? pages + 1 : sorted.size();
    auto change = [&](size_t k) {
        if (!fPagesInFileOrder)
            return sorted[k];
        if (k == fPagesBeforeCatalog)
            return Change{fCatalogAt, fCatalog, -1};
        // Behind the catalog's step the page index lags by one. With 3 pages, one of them before
        // the catalog, steps 0 to 3 are page 0, the catalog, page 1 and page 2.
        const size_t page = k < fPagesBeforeCatalog ? k : k - 1;
        return Change{OffsetOf(PageObject(page)), PageObject(page), int32_t(page)};
    };
    // How far every later object moves once each change is written.
    Shifts shifts(count);
    Output out(to);
    try {
        // The source offset up to which everything has been copied or replaced. It only moves
        // forward, so changes must come in file order.
        int64_t copied = 0;
        for (size_t k = 0; k < count; ++k) {
            const Change c = change(k);
            DictionaryText dict;
            size_t length = 0;
            std::string header;
            // A change that begins before this point would overlap the one before, and fails.
            if (c.at < copied || !out.Copy(fWindow, copied, c.at) ||
                !Dictionary(c.number, c.at, &dict, &length, &header, why)) {
                if (why->empty())
                    *why = "cannot read the file again";
                return false;
            }
            if (c.page >= 0 && edits.page)
                edits.page(size_t(c.page), dict);
            else if (c.page < 0 && edits.catalog)
                edits.catalog(dict);
            // The old header is kept, so the object keeps its number and generation and references
            // to it still hold.
            out.Put(header + "\n" + dict.Text() + "\nendobj");
            copied = c.at + int64_t(length);
            // The shift is the new offset minus the old one behind the object. If an object at 100
            // grows from 50 to 57 bytes, copied is 150, At is 157, and what follows moves by 7.
            shifts.Add(c.at, out.At() - copied);
        }
        if (!out.Copy(fWindow, copied, fTableAt)) {
            *why = "cannot read the file again";
            return false;
        }
        // The new objects' lengths, from which their offsets follow.
        const int64_t newAt = out.At();
        Lengths made(size_t(std::max(edits.newObjects, 0)));
        // Lets edits.object hand over an object's body in pieces, straight to the file.
        const Put put = [&](const std::string& text) { out.Put(text); };
        // /Size is one above the highest number in use, so new objects start there.
        for (int32_t n = fSize; n < fSize + edits.newObjects; ++n) {
            const int64_t from = out.At();
            out.Put(std::to_string(n) + " 0 obj\n");
            edits.object(n, put);
            out.Put("\nendobj\n");
            // Counts header and end mark too, so each new object begins exactly where the lengths
            // before it add up.
            made.Add(uint64_t(out.At() - from));
        }

        const int64_t tableAt = out.At();
        const int32_t size = fSize + edits.newObjects;
        // One section from object 0 to the last, so a number that no old section lists needs a
        // free entry.
        out.Put("xref\n0 " + std::to_string(size) + "\n");
        // The old entries section by section, in number order.
        std::vector<Section> sections = fSections;
        std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.first < b.first; });
        int32_t n = 0;
        char entries[kEntryBytes * 512];
        for (const Section& s : sections) {
            for (; n < std::min(s.first, fSize); ++n)
                out.Put(Entry(0, n == 0 ? 65535 : 0, 'f'));
            // Where sections overlap, numbers already written are passed over: after objects 0 to
            // 9, a section from 8 starts at i = 2, which is object 10. Entries at or above the old
            // /Size are left out.
            for (int32_t i = std::max(0, n - s.first); i < s.count && s.first + i < fSize;) {
                const int32_t batch = std::min<int32_t>({512, s.count - i, fSize - s.first - i});
                if (!fTableWindow.ReadAt(s.at + int64_t(i) * int64_t(kEntryBytes), entries,
                                         size_t(batch) * kEntryBytes)) {
                    *why = "cannot read the cross-reference table again";
                    return false;
                }
                for (int32_t j = 0; j < batch; ++j) {
                    const char* e = entries + size_t(j) * kEntryBytes;
                    const int64_t offset = std::strtoll(e, nullptr, 10);
                    // The generation begins behind the ten digits of the offset and a space.
                    const int generation = int(std::strtol(e + 11, nullptr, 10));
                    // Moved by every change written before it.
                    out.Put(e[17] != 'n' ? Entry(offset, generation, 'f')
                                         : Entry(offset + shifts.Before(offset), generation, 'n'));
                }
                i += batch;
                n = s.first + i;
            }
        }
        for (; n < fSize; ++n)
            out.Put(Entry(0, n == 0 ? 65535 : 0, 'f'));
        // The offsets come from adding up: with newAt 900 and lengths 40 and 60, the objects stand
        // at 900 and 940.
        int64_t at = newAt;
        made.ForEach([&](uint64_t length) {
            out.Put(Entry(at, 0, 'n'));
            at += int64_t(length);
        });

        // The other keys, /Root among them, stay as they were, since old objects keep their
        // numbers.
        DictionaryText trailer = fTrailer;
        trailer.Set("/Size", std::to_string(size));
        // An existing identifier is kept; otherwise 16 random bytes are written twice, as both
        // halves of a new one.
        if (trailer.Get("/ID").empty()) {
            unsigned char id[16];
            QUtil::initializeWithRandomBytes(id, sizeof id);
            const std::string hex = QUtil::hex_encode(std::string(reinterpret_cast<const char*>(id), sizeof id));
            trailer.Set("/ID", "[ <" + hex + "> <" + hex + "> ]");
        }
        out.Put("trailer\n" + trailer.Text() + "\nstartxref\n" + std::to_string(tableAt) + "\n%%EOF\n");
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
    // Reached when everything has been handed over. The returns above leave without Commit, the
    // step that puts the file under its name.
    return out.Close(why);
}

}  // namespace host::pdf
