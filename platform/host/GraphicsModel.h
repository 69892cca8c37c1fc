// Host side of placed graphics: the coordinate spaces of page items (see
// platform/sdk/ITransform.h), reading placed files (image sizes, PDF pages,
// EPS bounding boxes), and the building blocks of the placing, fitting,
// clipping and link commands. Not part of the SDK surface.
#pragma once

#include <string>

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMMatrix.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

namespace host::geo {

// The inner bounds of an object in its spread's coordinates.
PMRect InnerToSpreadBounds(const IPMUnknown* obj, const PMRect& inner);
// Moves and sizes an object so that its bounds in spread coordinates become
// `bounds`; answers its new inner bounds (and changes its matrix when its
// kind keeps its inner bounds: pages, placed graphics, transformed items).
PMRect PlaceInSpread(const IPMUnknown* obj, const PMRect& inner, const PMRect& bounds);

}  // namespace host::geo

namespace host::gfx {

// What a placed file says about itself, as the import reads it.
struct PlacedFileInfo {
    std::string kind;            // "png", "jpeg", "tiff", "pdf", "eps"
    int32 pixelWidth = 0;        // images
    int32 pixelHeight = 0;
    PMReal resolutionX = 72;     // pixels per inch
    PMReal resolutionY = 72;
    int32 bitsPerChannel = 0;
    int32 channels = 0;          // colour and alpha channels
    bool hasAlpha = false;
    int32 pdfPage = 0;           // 0-based page placed
    int32 pdfPageCount = 0;
    int32 pdfCrop = 0;           // PDFCrop
    bool transparentBackground = true;
    PMRect sourceBox;            // PDF: the chosen box (y up, points); EPS: its bounding box
    PMRect innerBounds;          // points, origin 0, 0
    int64 fileSize = 0;          // when read, for the link's up-to-date test
    int64 modTime = 0;           // nanoseconds since the epoch
};

// Reads the file's kind, size and (for a PDF) the page `pdfPage1` (1-based;
// beyond the last page: the last page) with the crop. False with a reason
// for a file that is missing, of a kind the host does not place, or damaged
// (a truncated JPEG, TIFF strips beyond the end, a PNG that does not decode,
// a PDF poppler cannot open, an EPS without a bounding box). While the file
// keeps its size and modification time the answer comes from the
// placed-file cache (PlacedFileCache.h).
bool ReadPlacedFile(const std::string& path, int32 pdfPage1, int32 pdfCrop, bool transparentBackground,
                    PlacedFileInfo* out, std::string* why);
// The file's size and modification time; false when it is not there.
// Inside an export or print, taken once a round (PlacedFileCache.h).
bool FileStamp(const std::string& path, int64* size, int64* modTime);

// A placed graphic as the export draws it: the file, what it said, its clip.
struct PlacedContent {
    std::string path;
    PlacedFileInfo info;
};
// False when the item is not a placed graphic with a file read.
bool GetPlacedContent(IDataBase* db, UID item, PlacedContent* out);

// Writes a graphic's clipping settings (its IClipSettings implementation);
// `index` goes to the alpha index with type 2, the path index with type 3.
void SetClipSettings(IPMUnknown* clip, int32 type, int16 index, PMReal threshold, PMReal inset, bool includeInsideEdges,
                     bool invert, bool useHighRes, bool restrictToFrame, bool useFramePath);
// The graphic class for a file kind ("png" ... "eps"); kInvalidClass when none.
ClassID ClassForKind(const std::string& kind);
// Reads the file of a placed graphic again (relink, update): its new state,
// keeping its place; false with a reason when it cannot be read or is of
// another class than the item.
bool ReloadPlacedGraphic(IDataBase* db, UID item, const std::string& path, std::string* why);

}  // namespace host::gfx

// What a placed graphic's file said (IID_IPLACEDCONTENT on placed graphics;
// host-internal).
class IPlacedContent : public IPMUnknown {
public:
    virtual const host::gfx::PlacedFileInfo& GetInfo() const = 0;
    virtual void SetInfo(const host::gfx::PlacedFileInfo& info) = 0;   // inside a command
};

namespace host {
void DefineTransformClasses();   // Transforms.cpp
void DefinePlacementClasses();   // Placement.cpp
void DefineFittingClasses();     // Fitting.cpp
void DefineClippingClasses();    // Clipping.cpp
void DefineLinkClasses();        // Links.cpp
void DefineFrameContentClasses();   // FrameContent.cpp
void DefineAnchoredObjectClasses(); // AnchoredObjects.cpp
}
