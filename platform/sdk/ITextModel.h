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
//
// Strands: the character attribute runs above are the character strand
// (kCharAttrStrandBoss). The paragraph strand (kParaAttrStrandBoss) holds
// runs of the same form whose boundaries are paragraph boundaries: a
// paragraph ends after a carriage return or line feed (the last one with the
// closing character), and has the paragraph attributes of its first
// character. Each run of either strand also names a style (kInvalidUID: the
// root style). The owned-item strand lists the inline and anchored items:
// each stands at a U+FFFC character of the text, and deleting that character
// deletes its holder and what it holds. QueryStrand answers the strands'
// interfaces (ITextStrands.h).
#pragma once

#include <string>
#include <vector>

#include "AttributeData.h"
#include "HostIDs.h"
#include "IPMUnknown.h"

struct TextRun {
    int32 length = 0;
    std::vector<TextAttribute> attributes;   // the overrides: applied over the run's style
    UID style = kInvalidUID;                 // kInvalidUID: the strand's root style
};

struct OwnedItem {
    int32 index = 0;          // of its U+FFFC character
    UID holder = kInvalidUID; // kInlineBoss: its first child is the item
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

    // Either strand: kCharAttrStrandBoss (as the calls above) or
    // kParaAttrStrandBoss, whose ranges widen to whole paragraphs.
    virtual int32 GetStrandRunCount(ClassID strand) const = 0;
    virtual const TextRun& GetStrandRun(ClassID strand, int32 index) const = 0;
    virtual int32 GetStrandRunIndexAt(ClassID strand, int32 position) const = 0;
    virtual void ApplyStrandAttribute(ClassID strand, int32 start, int32 length, const TextAttribute& attribute) = 0;
    virtual void RemoveStrandAttribute(ClassID strand, int32 start, int32 length, ClassID cls) = 0;
    // Sets the style of a range; `clearOverrides` drops its overrides too.
    virtual void SetStrandStyle(ClassID strand, int32 start, int32 length, UID style, bool16 clearOverrides) = 0;
    // The run's start and length (the closing character included) that holds a position.
    virtual void GetStrandRunRange(ClassID strand, int32 position, int32* start, int32* length) const = 0;

    // [start, start + length) of the paragraph that holds a position, its
    // separator (or the closing character) included.
    virtual void GetParagraphRange(int32 position, int32* start, int32* length) const = 0;
    // The story thread that holds a position: the story's whole text with its
    // closing character (a table cell's and a text path's text are stories
    // of their own). False outside the story.
    virtual bool16 GetStoryThreadRange(int32 position, int32* start, int32* length) const = 0;

    // The owned items in text order.
    virtual int32 GetOwnedItemCount() const = 0;
    virtual OwnedItem GetNthOwnedItem(int32 index) const = 0;
    // Records `holder` at `index`, which must hold U+FFFC (host side: the
    // owned-frame command).
    virtual bool16 AddOwnedItem(int32 index, UID holder) = 0;

    // A strand's interface (AddRef'd): kCharAttrStrandBoss and
    // kParaAttrStrandBoss answer IID_IATTRIBUTESTRAND, kOwnedItemStrandBoss
    // IID_IOWNEDITEMSTRAND, kComposedLineStrandBoss IID_ICOMPOSEDLINESTRAND.
    virtual IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const = 0;

    virtual int32 GetColumnCount() const = 0;
    virtual UID GetNthColumnUID(int32 index) const = 0;
    virtual void AddColumn(UID column, int32 position = -1) = 0;
    virtual void RemoveColumn(UID column) = 0;

    virtual int32 GetTableCount() const = 0;
    virtual UID GetNthTableUID(int32 index) const = 0;
    virtual void AddTable(UID table) = 0;
    virtual void RemoveTable(UID table) = 0;
};
