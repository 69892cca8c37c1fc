// Tagged text: the one reader and writer of the host's tagged-text grammar,
// used by the tagged-text import provider (ImportProviders.cpp), by the
// document helpers ExportTaggedText and ImportTaggedText (Documents.h) and so
// by scripts' exportTaggedText and importTaggedText.
//
// A file starts with a header that tells its encoding:
//   <ASCII-MAC>, <ANSI-MAC>        Mac Roman
//   <ASCII-WIN>, <ANSI-WIN>        Windows-1252
//   <UNICODE-MAC>, <UNICODE-WIN>   UTF-16 (big- or little-endian, by its
//                                  byte-order mark or by the header's own
//                                  bytes), or UTF-8 when written in 8 bits
//   <vdpTagged:MAC>, <vdpTagged:UNICODE>   Mac Roman or UTF-16 big-endian;
//                                  line ends are characters as they stand
// In the host forms a line end ("\r\n", "\n" or "\r") ends a paragraph
// ("\r"), except before the text proper: line ends among the header and the
// definition tags (vsn, fset, ctable) are dropped.
//
// After the header, text is characters; "\X" is X (so "\<", "\>", "\\",
// "\="), and "<0xNNNN>" is the UTF-16 unit NNNN (also inside tag values).
// Tags (an empty value ends the local override, falling back to the styles):
//   <vsn:N> <fset:NAME>                   accepted, no effect
//   <ctable:=<NAME:COLOR:CMYK:Process:c,m,y,k>...>  swatches the document
//                                         lacks are made (components 0-1)
//   <pstyle:NAME> <ParaStyle:NAME>        paragraph style of the paragraph;
//                                         "NormalParagraphStyle" and "" the root
//   <cstyle:NAME> <CharStyle:NAME>        character style; "" the root
//   <cf:FAMILY> <cFont:FAMILY>            font family (added to the document)
//   <ct:STYLE> <cTypeface:STYLE>          font style ("Bold", "Bold Italic" ...)
//   <cs:POINTS> <cSize:POINTS>            point size
//   <cc:SWATCH> <cColor:SWATCH>           fill colour, a swatch by name
//   <cu:1> <cu:>                          underline
//   <cstrike:1> <cstrike:>                strikethrough
//   <cp:Superscript> <cp:Subscript> <cp:> position
//   <ccase:All Caps> <ccase:Small Caps> <ccase:>   capitals
//   <pta:Left|Center|Right|JustifyFull|JustifyLeft|JustifyCenter|
//        JustifyRight|Auto|ToSpine|AwayFromSpine> <pta:>   alignment
//   <pa:NAME:VALUE> <pa:NAME>             a plug-in attribute (its name key
//                                         and its IAttrImportExport value)
// Anything else, a style or swatch the document does not have, or a value a
// tag does not take is reported (the import fails and says which), never
// guessed. A plug-in attribute whose class is not loaded is left out.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

namespace host::tagged {

// Whether the bytes start with a tagged-text header (after a byte-order mark).
bool HasHeader(const std::string& bytes);

// Reads tagged text into the story in place of its whole text: the text,
// styles and attributes, each change one command of the caller's sequence;
// the old formatting does not carry over. Bytes that cannot be read answer
// kFailure with the reason in `why` (a colour table may have made swatches
// by then: the caller aborts its sequence).
ErrorCode ReadInto(const UIDRef& story, const std::string& bytes, std::string* why);

// The story's text [0, total - 1) as tagged text in the vdpTagged form
// (encoding kTaggedTextPlatform or kTaggedTextUTF16), with its styles and
// host and plug-in attributes.
std::string Write(const UIDRef& story, int32 encoding);

}  // namespace host::tagged
