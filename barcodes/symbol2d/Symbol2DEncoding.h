// What the plug-in hands the 2D encoder kit: the settings of a frame turned
// into the kit's parameters for QR Code, Data Matrix and PDF417, line breaks
// turned into tilde escapes, and hexadecimal Data Matrix input turned into
// byte escapes. Each adapter makes one kit object for its call and answers
// the kit's font text, empty when no symbol can be made.
#pragma once

#include <string>

#include "barcodes/symbol2d/Symbol2DSettings.h"

class PMString;

// 1 when the data holds an escape the kit reads for the symbology.
int16 Uses2DTildeEscapes(const std::string& data, int32 symbology);
// Rewrites the line breaks by `lineBreakEscapes` (1 LF, 2 CR LF, 3 CR);
// any such setting turns tilde processing on.
void Escape2DLineBreaks(std::string& data, SYMX2DSettings& s);
// "0a1B" to "~d010~d027": 0, -1 a character that is no digit (the output is
// emptied), -2 an odd number of characters.
int32 HexTo2DTildeEscapes(const std::string& hex, std::string* out);
// 1 when the text holds at least start + count characters and those from
// start are decimal digits.
int16 Is2DDigitRun(const std::string& text, size_t start, size_t count);

std::string Encode2DQRCode(const std::string& data, const SYMX2DSettings& s);
// error receives the message of a hexadecimal input error.
std::string Encode2DDataMatrix(const std::string& data, SYMX2DSettings& s, PMString* error);
std::string Encode2DPDF417(const std::string& data, const SYMX2DSettings& s);
