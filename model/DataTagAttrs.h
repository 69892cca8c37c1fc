// The data-tag attributes of the model plug-in and their factories. A data
// tag holds four texts (owner name, second, third, fourth), a tag ID and a
// blob; the text attribute classes (one per product mode) and the table
// attribute class carry the same data.
#pragma once

#include "common/ModelInterfaces.h"

namespace slugtags {

// The four texts of a data tag written by scripts: the mode's owner name
// (modes 0 and 1; another mode leaves texts[0] as it is), "Highlight",
// "Green", "Spare".
void InitDataTagInfo(PMString texts[4], int16 mode);

// A new text attribute of the mode's class with the texts and the blob
// (taken over) and a tag ID that no attribute made before it by this
// factory has; the caller owns the reference. Null for another mode or when
// the object cannot be made (the blob is then disposed of).
IVXCVDataTagTextAttr* CreateDataTagTextAttr(const PMString& owner, const PMString& second, const PMString& third,
                                            const PMString& fourth, Ptr blob, int16 mode);
// The same for the table attribute (its tag IDs are counted apart).
IKRLDataTagTableAttr* CreateTableTagAttr(const PMString& owner, const PMString& second, const PMString& third,
                                         const PMString& fourth, Ptr blob);

// The four texts of a data tag as one: "<owner_second_third_fourth>".
void JoinDataTagTexts(const PMString texts[4], PMString* joined);

// Copies the four texts, the tag ID and a copy of the blob of one data tag
// into another. False when the blob could not be copied.
bool CopyDataTag(const IVXCVDataTagAttr& from, IVXCVDataTagAttr& to);

}  // namespace slugtags
