// The commands that change a story (IID_ITEXTMODELCMDS on kTextStoryBoss).
// Each answers a new command (one reference for the caller) to process with
// CmdUtils::ProcessCommand, or null when it cannot be made. A text change
// whose range reaches the closing character fails; attribute and style
// ranges are clamped to the story, and on the paragraph strand widen to
// whole paragraphs (an empty one to the paragraph that holds its start).
// A case change rewrites letters in place: every character keeps its
// attributes and styles, and owned items (inline frames) stay where they are.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "WideString.h"

// The case a change-case command gives a range's letters.
enum class TextCaseMode : int16 { kLowerCase = 0, kUpperCase = 1, kTitleCase = 2, kSentenceCase = 3 };

class ITextModelCmds : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTMODELCMDS.v };
    virtual ICommand* InsertCmd(int32 position, const WideString& text) const = 0;
    virtual ICommand* DeleteCmd(int32 start, int32 length) const = 0;
    virtual ICommand* ReplaceCmd(int32 start, int32 length, const WideString& text) const = 0;
    // Applies the list's attributes (each replacing an override of its class).
    virtual ICommand* ApplyCmd(int32 start, int32 length, const AttributeBossList& list, ClassID strand) const = 0;
    // Removes the overrides of the classes; all overrides when `classes` is empty.
    virtual ICommand* ClearOverridesCmd(int32 start, int32 length, const std::vector<ClassID>& classes,
                                        ClassID strand) const = 0;
    // Applies a style of the story's document (a paragraph style on the
    // paragraph strand, a character style on the character strand); fails for
    // anything else. `clearOverrides` drops the range's overrides too.
    virtual ICommand* ApplyStyleCmd(int32 start, int32 length, UID style, ClassID strand,
                                    bool16 clearOverrides = 0) const = 0;
    // Title case capitalises the first letter of each word and lowers the
    // rest; sentence case the first letter after a sentence's end or a line
    // break. Fails for a range past the closing character or another mode.
    virtual ICommand* ChangeCaseCmd(int32 start, int32 length, TextCaseMode mode) const = 0;
};
