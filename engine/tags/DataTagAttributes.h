// Data-tag attribute factories: the engine tags text runs and table cells
// with attribute objects of the model plug-in's classes (the data-tag text
// attribute of the product mode, and the table data-tag attribute). These
// functions create such objects with their four texts and blob and a tag ID
// of their own, fill the four standard texts of a data tag, and find the
// frame of a story.
#pragma once

#include "common/ModelInterfaces.h"
#include "platform/sdk/UIDRef.h"

class ITextModel;

// The standard second, third and fourth texts of a data tag.
constexpr const char* kDataTagSecondText = "Highlight";
constexpr const char* kDataTagThirdText = "Green";
constexpr const char* kDataTagFourthText = "Spare";

// A new data-tag text attribute of the mode's class (the caller owns the
// reference), or null for a mode other than 0 and 1 or when the object
// cannot be made. The attribute takes the blob over; when no attribute is
// made the blob is disposed of.
IVXCVDataTagTextAttr* CreateDataTagTextAttr(const PMString& owner, const PMString& second, const PMString& third,
                                            const PMString& fourth, Ptr blob, int16 mode);
// The same for the table data-tag attribute, which has one class.
IKRLDataTagTableAttr* CreateTableTagAttr(const PMString& owner, const PMString& second, const PMString& third,
                                         const PMString& fourth, Ptr blob);

// Sets the owner name for modes 0 and 1 (other modes leave it) and always
// the other three standard texts.
void InitDataTagInfo(PMString texts[4], int16 mode);

// The first frame that shows the story (the page item that holds the text
// column); the invalid reference for no story or a story no frame shows.
UIDRef GetStoryFrameRef(ITextModel* story);
