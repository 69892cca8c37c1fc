// The tag and link conversion commands: a whole document's smart-tag text
// and old tag frames become text and frame links, or its text links become
// smart-tag text again. Each runs as one command sequence, so a conversion
// is undone as one step. The convert-tags requests (1233, 1257) start them.
#pragma once

class IPMUnknown;

// Smart tags of every story into text links, then the tag frames into the
// links and rules tags of the frames they cover.
void ConvertTextTagsToVarLinks(IPMUnknown* document);
// Every text link of the mode into smart-tag text; frame links stay.
void ConvertVarLinksToTextTags(IPMUnknown* document);
// The frame half of ConvertTextTagsToVarLinks. A document whose only frames
// are tag frames is left alone: there is nothing to convert them onto.
void ConvertDocumentFrameTags(IPMUnknown* document);
