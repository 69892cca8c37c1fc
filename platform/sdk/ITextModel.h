// A story's text (IID_ITEXTMODEL on kTextStoryBoss): UTF-16 text with a
// closing end-of-story character, so a story of n characters has the total
// length n + 1; the closing character cannot be deleted. Character attributes
// lie in runs that together cover the total length: each run is a length
// and a list of attributes (an attribute class and its streamed bytes), and
// text inserted takes the attributes of the character before it (of the
// first character at position 0). The frames that show the story are its
// columns, in thread order.
//
// The editing calls note the change (PreDirty); call them from a command.
// Out-of-range arguments are clamped to the text, never past the closing
// character.
//
// Tables are anchored in a story: the story lists their UIDs (kTableModelBoss).
#pragma once

#include <string>
#include <vector>

#include "AttributeData.h"
#include "HostIDs.h"
#include "IPMUnknown.h"

struct TextRun {
    int32 length = 0;
    std::vector<TextAttribute> attributes;
};

class ITextModel : public IPMUnknown {
public:
    static constexpr textchar kEndOfStory = 0x0003;   // the closing character as GetText answers it

    virtual int32 TotalLength() const = 0;
    // Characters of [start, start + length), clamped; the closing character
    // is kEndOfStory when the range reaches it.
    virtual std::u16string GetText(int32 start, int32 length) const = 0;

    virtual void Insert(int32 position, const std::u16string& text) = 0;
    virtual void Delete(int32 start, int32 length) = 0;
    virtual void Replace(int32 start, int32 length, const std::u16string& text) = 0;

    virtual int32 GetRunCount() const = 0;
    virtual const TextRun& GetRun(int32 index) const = 0;
    virtual int32 GetRunIndexAt(int32 position) const = 0;
    // Sets an attribute (replacing one of the same class) over a range.
    virtual void ApplyAttribute(int32 start, int32 length, const TextAttribute& attribute) = 0;
    // The attribute of a class in force at a position; null when none.
    virtual const TextAttribute* GetAttributeAt(int32 position, ClassID cls) const = 0;
    // Removes the attribute of a class from a range.
    virtual void RemoveAttribute(int32 start, int32 length, ClassID cls) = 0;

    virtual int32 GetColumnCount() const = 0;
    virtual UID GetNthColumnUID(int32 index) const = 0;
    virtual void AddColumn(UID column, int32 position = -1) = 0;
    virtual void RemoveColumn(UID column) = 0;

    virtual int32 GetTableCount() const = 0;
    virtual UID GetNthTableUID(int32 index) const = 0;
    virtual void AddTable(UID table) = 0;
    virtual void RemoveTable(UID table) = 0;
};
