// Host side of the text model (TextModel.cpp, TextStrands.cpp, Styles.cpp,
// OwnedItems.cpp, TextOnPath.cpp): what the host's own pieces share and
// plug-ins reach only through the SDK interfaces. Changing calls are for use
// inside a command.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/sdk/AttributeData.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/WideString.h"

namespace host::text {

constexpr char16_t kOwnedItemChar = 0xFFFC;

// A strand's interface for a story (ITextModel::QueryStrand); AddRef'd.
IPMUnknown* QueryStrand(IDataBase* db, UID story, ClassID strand, PMIID iid);
// A run's override as an object, interface `iid` (AddRef'd), as
// CreateAttribute makes it but possibly one made before from the same
// bytes: read it, never change it. Null as CreateAttribute answers null.
IPMUnknown* QueryRunAttribute(const TextAttribute& attribute, PMIID iid);
// Lets go of the override objects the attribute strands keep for reuse
// (at the host's stop, while their plug-ins are still loaded).
void ReleaseAttributeCache();

// Moves [sourceStart, +sourceLength) of one story into another in place of
// [targetStart, +targetLength), with its attributes, styles and owned items.
// False (nothing changed) for ranges past the closing characters or one story.
bool MoveStoryText(IDataBase* db, UID source, int32 sourceStart, int32 sourceLength, UID target, int32 targetStart,
                   int32 targetLength);

// Owned items (OwnedItems.cpp): a holder now anchored in another story.
// Tells the story's observers of a text change.
void AnnounceTextChange(IDataBase* db, UID story, ClassID change, void* by);

void SetHolderStory(IDataBase* db, UID holder, UID story);
// Whether the holder's item is anchored (takes no room in its line) or inline.
void SetHolderAnchored(IDataBase* db, UID holder, bool anchored);
// A story's owned item now held by another holder (a copy's).
void ReplaceOwnedHolder(IDataBase* db, UID story, UID holder, UID replacement);
// Writes characters over as many of the story's, keeping every run, style and
// owned item; false (nothing changed) past the text or where an owned item's
// character would be written or overwritten.
bool OverwriteCharacters(IDataBase* db, UID story, int32 start, const std::u16string& text);

// Attributes in force, by class: the style chain of the strand's style (root
// first) and then the overrides. Styles.cpp.
using AttributeMap = std::map<uint32, TextAttribute>;
void AddStyleAttributes(IDataBase* db, UID style, AttributeMap* into);
// Everything in force at a position: paragraph style, paragraph overrides,
// character style, character overrides.
AttributeMap AttributesAt(IDataBase* db, UID story, int32 position);
// The one attribute of a class that AttributesAt would hold, found without
// gathering the rest; none when no attribute of the class is in force.
std::optional<TextAttribute> AttributeAt(IDataBase* db, UID story, int32 position, ClassID cls);
// The root style of a strand's group in the database; kInvalidUID when none.
UID RootStyle(IDataBase* db, ClassID strand);
// Whether `style` is a style of the strand's group.
bool IsStyleOf(IDataBase* db, UID style, ClassID strand);

// A new document's root styles and swatches (called when it is built).
void AddDocumentTextDefaults(IDataBase* db);

// A story in no frame (a scratch story) holding `text`.
UID NewStory(IDataBase* db, const std::u16string& text);

// The length of a spline's first path (its outline), for text on it.
PMReal PathLength(IDataBase* db, UID spline);

}  // namespace host::text

namespace host {
void DefineTextModelClasses();   // TextStrands.cpp, with those of the files above
void DefineStyleClasses();       // Styles.cpp
void DefineOwnedItemClasses();   // OwnedItems.cpp
void DefineTextOnPathClasses();  // TextOnPath.cpp
}  // namespace host
