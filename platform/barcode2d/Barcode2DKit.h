// The 2D font-encoder kit: QR Code, Data Matrix ECC 200 and PDF417 symbols
// made by zint and turned into text of the 2D bar-code font. One kit object
// per symbol, filled and then handed to its FontEncode call, which answers
// the font text, or the empty text when no standard symbol can be made (a
// zint error, or a warning that the symbol is not compliant); nothing is
// thrown.
//
// Font text. Letters 'A' to 'P' (QR Code, Data Matrix) stand for one module
// column of four rows, 'A' + 15 - (8 top + 4 + 2 + 1 bottom), dark = 1;
// digits '0' to '7' (PDF417) for one module column of three symbol rows,
// '0' + 4 top + 2 + 1 bottom. Rows below the symbol count as light. QR lines
// end in LF, Data Matrix lines in CR, PDF417 lines in space, CR, LF.
//
// The kit's own choices: the smallest QR version from the requested one up;
// Data Matrix sizes in table order from the requested one, automatic being
// the first entry that holds the data; PDF417 level and data columns from
// the data length when not given. With tilde processing on, "~dNNN" (QR
// Code, Data Matrix) and "~NNN" (PDF417) become the byte NNN before zint
// sees the data; other tildes stay as they are.
#pragma once

#include <string>

namespace barcode2d {

class QRCodeKit {
public:
    std::string data;
    bool tildes = false;
    int mode = 0;      // 0 byte, 1 alphanumeric, 2 numeric (zint picks its own segments)
    int level = 1;     // format-information value: L 1, M 0, Q 3, H 2
    int version = 0;   // 0 automatic, 1 to 40
    // What the encoding chose, after FontEncodeQR.
    int chosenVersion = 0;
};

class PDF417Kit {
public:
    std::string data;
    bool tildes = false;
    int compaction = 1;   // 0 byte, 1 text (zint picks its own)
    int level = 0;        // 1 to 8; other values automatic
    int rows = 0;         // 0 automatic, at most 90
    int columns = 0;      // 1 to 30; other values automatic
    bool truncated = false;
    // What the encoding chose, after FontEncodePDF417.
    int chosenLevel = 0;
    int chosenColumns = 0;
    int chosenRows = 0;
};

// The size table of ECC 200: 24 squares (10 x 10 ... 144 x 144), then six
// rectangles (8 x 18 ... 16 x 48).
constexpr int kDataMatrixSizes = 30;
void DataMatrixSize(int index, int* rows, int* columns);

std::string FontEncodeQR(QRCodeKit& kit);
// encodation 0 Base 256, 1 C40, 2 Text, 3 ASCII (zint picks its own); size
// 0 or less automatic, 1 to 29 that index of the table, larger index 23.
// chosenSize, when given, receives the index used (-1 without a symbol).
std::string FontEncodeDataMatrix(const std::string& data, int tildes, int encodation, int size,
                                 int* chosenSize = nullptr);
std::string FontEncodePDF417(PDF417Kit& kit);

// The PDF417 choices by data length in bytes.
int AutomaticPDF417Level(size_t bytes);
int AutomaticPDF417Columns(size_t bytes);

}  // namespace barcode2d
