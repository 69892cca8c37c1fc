// The SDK's sample layout helper: documents, spread layers and frames in a
// few calls, each one host command (or the host's document operation), no
// user interface. Reference answers are invalid (kInvalidUIDRef) on failure.
#pragma once

#include "IDFile.h"
#include "PMRect.h"
#include "PMString.h"
#include "UIDRef.h"

class ITextFrameColumn;

class SDKLayoutHelper {
public:
    SDKLayoutHelper() = default;
    virtual ~SDKLayoutHelper() = default;

    // A new document of `numPages` pages of the given size, `pagesPerSpread`
    // side by side in each spread (the last spread takes what is left).
    // uiFlags is accepted for callers; the last option is the orientation
    // (kLandscape, else portrait). Margins are 0.
    enum { kPortrait = 0, kLandscape = 1 };
    UIDRef CreateDocument(uint32 uiFlags = 0, PMReal width = 612, PMReal height = 792, int32 numPages = 1,
                          int32 pagesPerSpread = 1, int32 option = 0);
    UIDRef OpenDocument(const IDFile& file, uint32 uiFlags = 0);
    // Layout windows do not exist on a server: kSuccess for an open document.
    ErrorCode OpenLayoutWindow(const UIDRef& documentRef);
    // Closes the document; with saveOnClose it is saved first (kFailure for
    // an untitled one). The other values are accepted for callers.
    ErrorCode CloseDocument(const UIDRef& documentRef, bool16 saveOnClose = 0, uint32 uiFlags = 0,
                            bool16 allowCancel = 0, int32 closeOptions = 1);
    ErrorCode SaveDocumentAs(const UIDRef& documentRef, const IDFile& file, uint32 uiFlags = 0);

    // The spread layer of the document layer at `layerIndex` in the spread
    // (index 0 is the pages layer); the active layer is the first user layer
    // here, at index 1.
    UIDRef GetSpreadLayerRef(const UIDRef& spreadRef, int32 layerIndex = 1);
    UIDRef GetActiveSpreadLayerRef(const UIDRef& spreadRef);
    // A rectangle given in the page's inner coordinates (top-left 0, 0) in
    // the coordinates of the page's spread.
    PMRect PageToSpread(const UIDRef& pageRef, const PMRect& boundsInPage);

    // Frames on top of a spread layer (or in a group); bounds in spread
    // coordinates.
    UIDRef CreateRectangleFrame(const UIDRef& parentUIDRef, const PMRect& boundsInSpread);
    UIDRef CreateTextFrame(const UIDRef& parentUIDRef, const PMRect& boundsInSpread, int32 numberOfColumns = 1,
                           bool16 verticalFrame = 0, UIDRef* storyRef = nullptr);
    // Imports the file and places it into a new frame of those bounds (the
    // content at the frame's top-left corner at its own size); answers the
    // frame.
    UIDRef PlaceFileInFrame(const IDFile& file, const UIDRef& parentUIDRef, const PMRect& boundsInSpread,
                            uint32 uiFlags = 0, bool16 retainFormat = 0, bool16 convertQuotes = 0,
                            bool16 applyCJKGrid = 0);
    // The frame that shows a text column: the column's parent.
    UIDRef GetGraphicFrameRef(const InterfacePtr<ITextFrameColumn>& column, bool16 checkIfMCFrame = 1);
};
