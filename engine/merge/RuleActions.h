// The action lists that the rules plug-in fills for a link or an item
// (int16 count, then entries of int16 kind, int16 status and a C-string
// text; sizes in RequestWrappers.h), read by the frame and text-run merges,
// and the deferred text actions of a link's rules applied to merged text.
#pragma once

#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class ITextModel;

// Action kinds the merges act on.
constexpr int16 kRuleActionPdfPage = 30;     // a page rule's PDF page
constexpr int16 kRuleActionParaStyle = 10;   // deferred text actions of link rules
constexpr int16 kRuleActionCharStyle = 11;
constexpr int16 kRuleActionChangeCase = 33;

// A new list of no entries (null when memory runs out). Entries are written
// whole before the count takes them in, so only the head is cleared: a big
// list made for every merge pass stays cheap.
Ptr NewActionList();
// The list's entry count, within 0 and the list's room.
int16 ActionCount(const uint8* list);
const uint8* ActionEntry(const uint8* list, int32 n);
int16 ActionKind(const uint8* entry);
// An entry's text, bounded by its room.
std::string ActionText(const uint8* entry);

// The deferred text actions of a link's rules applied in order to
// [start, start + length): kind 11 a character style, 10 a paragraph style,
// 33 a change of case; other kinds are skipped. A failing action ORs bit 0
// into the stop flag (when given) and the rest still run; a missing rules
// plug-in is no failure.
void ApplyDeferredTextRules(ITextModel* model, int32 start, int32 length, const uint8* actions, int32 recordNumber,
                            ConstStr255Param ruleName, int16* stop);
