// The 2D font-encoder kit on zint (see Barcode2DKit.h).
#include "platform/barcode2d/Barcode2DKit.h"

#include <zint.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>

namespace barcode2d {
namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

constexpr int kSquareSizes[24][2] = {{10, 10},  {12, 12},  {14, 14},  {16, 16},  {18, 18},  {20, 20},
                                     {22, 22},  {24, 24},  {26, 26},  {32, 32},  {36, 36},  {40, 40},
                                     {44, 44},  {48, 48},  {52, 52},  {64, 64},  {72, 72},  {80, 80},
                                     {88, 88},  {96, 96},  {104, 104}, {120, 120}, {132, 132}, {144, 144}};
constexpr int kRectangleSizes[6][2] = {{8, 18}, {8, 32}, {12, 26}, {12, 36}, {16, 36}, {16, 48}};

bool Dark(const zint_symbol* s, int row, int column)
{
    if (row >= s->rows || column >= s->width)
        return false;
    return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Byte escapes: "~d" and three digits (or "~" and three digits) of a value
// up to 255 become that byte.
std::string DecodeByteEscapes(const std::string& in, bool withD)
{
    std::string out;
    const size_t head = withD ? 2 : 1;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '~' && i + head + 3 <= in.size() && (!withD || in[i + 1] == 'd')) {
            const char* d = in.data() + i + head;
            if (std::isdigit(uint8_t(d[0])) && std::isdigit(uint8_t(d[1])) && std::isdigit(uint8_t(d[2]))) {
                const int value = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
                if (value <= 255) {
                    out.push_back(char(value));
                    i += head + 2;
                    continue;
                }
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

// A standard symbol or none: errors, and warnings that the symbol is not
// compliant, give none.
Symbol Encode(int symbology, const std::string& bytes, int option1, int option2, int option3)
{
    if (bytes.empty())
        return nullptr;
    Symbol s(ZBarcode_Create());
    if (!s)
        return nullptr;
    s->symbology = symbology;
    s->input_mode = DATA_MODE;
    s->option_1 = option1;
    s->option_2 = option2;
    s->option_3 = option3;
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    if (rc >= ZINT_ERROR || rc == ZINT_WARN_NONCOMPLIANT || s->rows <= 0 || s->width <= 0)
        return nullptr;
    return s;
}

// Four rows to a line, one letter per module column.
std::string Letters(const zint_symbol* s, char lineEnd)
{
    std::string text;
    for (int y = 0; y < s->rows; y += 4) {
        for (int x = 0; x < s->width; ++x) {
            const int bits = 8 * Dark(s, y, x) + 4 * Dark(s, y + 1, x) + 2 * Dark(s, y + 2, x) + Dark(s, y + 3, x);
            text.push_back(char('A' + 15 - bits));
        }
        text.push_back(lineEnd);
    }
    return text;
}

// The last symbols made: a merge encodes each record's data more than once
// (its counting and its building pass), and the same request always gives
// the same text and choices.
struct Made {
    std::string request, text;
    int chosen[3];
};

template <class Encoder>
std::string Remembered(const std::string& request, int* chosen, size_t count, Encoder encode)
{
    static std::deque<Made> made;
    for (const Made& m : made)
        if (m.request == request) {
            std::memcpy(chosen, m.chosen, count * sizeof(int));
            return m.text;
        }
    Made m{request, encode(), {}};
    std::memcpy(m.chosen, chosen, count * sizeof(int));
    if (made.size() >= 16)
        made.pop_front();
    made.push_back(m);
    return m.text;
}

std::string Request(char symbology, std::initializer_list<int> options, const std::string& bytes)
{
    std::string r(1, symbology);
    for (int o : options)
        r.append(reinterpret_cast<const char*>(&o), sizeof o);
    return r + bytes;
}

}  // namespace

void DataMatrixSize(int index, int* rows, int* columns)
{
    const int* size = index < 24 ? kSquareSizes[index < 0 ? 0 : index] : kRectangleSizes[index < 30 ? index - 24 : 5];
    *rows = size[0];
    *columns = size[1];
}

int AutomaticPDF417Level(size_t n)
{
    return n < 80 ? 2 : n <= 220 ? 3 : n <= 600 ? 4 : 5;
}

int AutomaticPDF417Columns(size_t n)
{
    if (n <= 39)
        return 3;
    if (n <= 89)
        return 5;
    if (n <= 199)
        return 8;
    if (n <= 299)
        return 10;
    if (n <= 399)
        return 12;
    if (n <= 499)
        return 15;
    if (n <= 599)
        return 18;
    if (n <= 699)
        return 20;
    if (n <= 799)
        return 22;
    return 25;
}

std::string FontEncodeQR(QRCodeKit& kit)
{
    kit.chosenVersion = 0;
    // zint's levels run L 1, M 2, Q 3, H 4.
    int level = 1;
    switch (kit.level) {
        case 0: level = 2; break;
        case 1: level = 1; break;
        case 2: level = 4; break;
        case 3: level = 3; break;
        default: return std::string();
    }
    const std::string bytes = kit.tildes ? DecodeByteEscapes(kit.data, true) : kit.data;
    const int from = kit.version >= 1 && kit.version <= 40 ? kit.version : 1;
    if (kit.version < 0 || kit.version > 40)
        return std::string();
    return Remembered(Request('Q', {level, from}, bytes), &kit.chosenVersion, 1, [&] {
        // zint's own choice is the smallest version that holds the data, and
        // it refuses a version below that one: asked for it first, a version
        // from the requested one up is one encoding, not one for each
        // version too small.
        Symbol smallest = Encode(BARCODE_QRCODE, bytes, level, 0, 0);
        if (!smallest)
            return std::string();
        if ((smallest->width - 17) / 4 >= from) {
            kit.chosenVersion = (smallest->width - 17) / 4;
            return Letters(smallest.get(), '\n');
        }
        for (int v = from; v <= 40; ++v) {
            Symbol s = Encode(BARCODE_QRCODE, bytes, level, v, 0);
            if (!s)
                continue;
            kit.chosenVersion = (s->width - 17) / 4;
            return Letters(s.get(), '\n');
        }
        return std::string();
    });
}

std::string FontEncodeDataMatrix(const std::string& data, int tildes, int, int size, int* chosenSize)
{
    if (chosenSize)
        *chosenSize = -1;
    const std::string bytes = tildes > 0 ? DecodeByteEscapes(data, true) : data;
    const int first = size <= 0 ? 0 : size <= 29 ? size : 23;
    int chosen = -1;
    std::string text = Remembered(Request('D', {first}, bytes), &chosen, 1, [&] {
        for (int index = first; index < kDataMatrixSizes; ++index) {
            Symbol s = Encode(BARCODE_DATAMATRIX, bytes, 0, index + 1, 0);
            if (!s)
                continue;
            chosen = index;
            return Letters(s.get(), '\r');
        }
        return std::string();
    });
    if (chosenSize)
        *chosenSize = chosen;
    return text;
}

std::string FontEncodePDF417(PDF417Kit& kit)
{
    kit.chosenLevel = kit.chosenColumns = kit.chosenRows = 0;
    const std::string bytes = kit.tildes ? DecodeByteEscapes(kit.data, false) : kit.data;
    const int level = kit.level >= 1 && kit.level <= 8 ? kit.level : AutomaticPDF417Level(bytes.size());
    const int columns = kit.columns >= 1 && kit.columns <= 30 ? kit.columns : AutomaticPDF417Columns(bytes.size());
    const int rows = kit.rows <= 0 ? 0 : kit.rows > 90 ? 90 : kit.rows;
    int chosen[3] = {0, 0, 0};
    std::string text = Remembered(Request(kit.truncated ? 'T' : 'P', {level, columns, rows}, bytes), chosen, 3, [&] {
        Symbol s = Encode(kit.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, bytes, level, columns, rows);
        if (!s)
            return std::string();
        chosen[0] = s->option_1;
        chosen[1] = s->option_2;
        chosen[2] = s->rows;
        // A truncated symbol stops with one dark module; a light one follows it.
        const int width = s->width + (kit.truncated ? 1 : 0);
        std::string letters;
        for (int y = 0; y < s->rows; y += 3) {
            for (int x = 0; x < width; ++x)
                letters.push_back(
                    char('0' + 4 * Dark(s.get(), y, x) + 2 * Dark(s.get(), y + 1, x) + Dark(s.get(), y + 2, x)));
            letters += " \r\n";
        }
        return letters;
    });
    kit.chosenLevel = chosen[0];
    kit.chosenColumns = chosen[1];
    kit.chosenRows = chosen[2];
    return text;
}

}  // namespace barcode2d
