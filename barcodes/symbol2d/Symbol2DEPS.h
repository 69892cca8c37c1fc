// The EPS form of a 2D bar code: a small EPS file in the TempFiles folder
// that draws nothing itself but carries the parameter dictionary
// /chartbotParams (the symbology, its options and the data as command
// strings) for the PostScript renderer that draws the symbol at print time.
//
// A file holds at most 50 command strings of at most 255 characters each;
// settings that need more refuse the file (nothing is cut, the data least
// of all). Every line ends in CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "barcodes/symbol2d/Symbol2DSettings.h"
#include "platform/sdk/K2Types.h"

class IDFile;
class IDataBase;

constexpr size_t k2DEPSMaxStrings = 50;
constexpr size_t k2DEPSMaxStringLength = 255;
constexpr int32 k2DEPSRefused = -1;

// (base folder)/2D Bar Code/TempFiles/<QR|DM|CM><counter><seconds in hex>.eps;
// the folders are made.
int32 Make2DTempFileName(IDFile* out, int32 symbology);
// Removes the TempFiles folder and makes it again, empty.
void Delete2DTempFiles();
// sizeMode 0: width and height become the frame's shorter side.
void Fit2DEPSSizeToFrame(IDataBase* db, UID frame, SYMX2DSettings& s);
// 0 written; the file's open or write error, or k2DEPSRefused for strings
// beyond the limits (no file is left then). The data string is the given
// bytes, not the settings' data text, which ends at its first NUL.
int32 Write2DBarCodeEPS(const IDFile& file, const SYMX2DSettings& s, std::string_view data);

// The commands of a text split at each "/" (CR and LF dropped).
void Split2DCommandString(const char* text, std::vector<std::string>* out);
// A PostScript string body: ( ) \ escaped, bytes from 128 up in octal.
std::string Write2DPSString(const std::string& bytes);
