// A forward iterator over the characters of a story (ITextModel). Positions
// are text indexes in UTF-16 units, as everywhere in the text model; one step
// moves over one character, so a surrogate pair is one step of two units and
// reads as one UTF-32 character. A lone surrogate reads as itself. The
// iterator does not hold the story: the story must outlive it.
#pragma once

#include <string>

#include "ITextModel.h"
#include "K2Types.h"

using TextIndex = int32;

class UTF32TextChar {
public:
    constexpr UTF32TextChar() = default;
    constexpr explicit UTF32TextChar(uint32 value) : fValue(value) {}
    constexpr uint32 GetValue() const { return fValue; }
    // UTF-16 units the character takes: 2 for one beyond the basic plane.
    constexpr int32 UTF16Length() const { return fValue > 0xFFFF ? 2 : 1; }
    friend constexpr bool operator==(UTF32TextChar a, UTF32TextChar b) { return a.fValue == b.fValue; }
    friend constexpr bool operator!=(UTF32TextChar a, UTF32TextChar b) { return a.fValue != b.fValue; }

private:
    uint32 fValue = 0;
};

class TextIterator {
public:
    TextIterator() = default;
    TextIterator(const ITextModel* model, TextIndex position) : fModel(model), fPosition(position) {}

    bool IsNull() const { return fModel == nullptr; }
    const ITextModel* GetTextModel() const { return fModel; }
    TextIndex Position() const { return fPosition; }

    // The character at the position; 0 outside the story.
    UTF32TextChar operator*() const
    {
        if (!fModel || fPosition < 0 || fPosition >= fModel->TotalLength())
            return UTF32TextChar(0);
        const std::u16string units = fModel->GetText(fPosition, 2);
        const uint32 first = units.empty() ? 0 : units[0];
        if (first >= 0xD800 && first <= 0xDBFF && units.size() == 2 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
            return UTF32TextChar(0x10000 + ((first - 0xD800) << 10) + (uint32(units[1]) - 0xDC00));
        return UTF32TextChar(first);
    }

    TextIterator& operator++()
    {
        fPosition += (**this).UTF16Length();
        return *this;
    }

    friend bool operator==(const TextIterator& a, const TextIterator& b)
    {
        return a.fModel == b.fModel && a.fPosition == b.fPosition;
    }
    friend bool operator!=(const TextIterator& a, const TextIterator& b) { return !(a == b); }
    // Positions compare only within one story.
    friend bool operator<(const TextIterator& a, const TextIterator& b) { return a.fPosition < b.fPosition; }
    friend bool operator<=(const TextIterator& a, const TextIterator& b) { return a.fPosition <= b.fPosition; }

private:
    const ITextModel* fModel = nullptr;
    TextIndex fPosition = 0;
};
