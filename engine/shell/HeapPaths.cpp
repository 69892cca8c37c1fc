// Heap C-string paths (see HeapPaths.h). Each helper builds the new string in
// a fresh block before the old one goes, so a source that is the string
// itself stays readable until the copy is made.
#include "engine/shell/HeapPaths.h"

#include <cstring>

#include "common/FileLayer.h"
#include "platform/mac/MacMemory.h"

namespace {

// Puts head, the separator when it is not 0, and tail in place of
// *reference; head and tail may point into the old string.
int16 ReplaceWith(Ptr* reference, const char* head, size_t headLength, char separator, const char* tail,
                  size_t tailLength)
{
    const size_t middle = separator != 0 ? 1 : 0;
    Ptr fresh = NewPtr(Size(headLength + middle + tailLength + 1));
    if (fresh != nullptr) {
        if (headLength > 0)
            std::memcpy(fresh, head, headLength);
        if (middle != 0)
            fresh[headLength] = separator;
        if (tailLength > 0)
            std::memcpy(fresh + headLength + middle, tail, tailLength);
        fresh[headLength + middle + tailLength] = 0;
    }
    if (*reference != nullptr)
        DisposePtr(*reference);
    *reference = fresh;
    return fresh != nullptr ? 0 : -1;
}

}   // namespace

int16 DisposePtrAndClear(Ptr* reference)
{
    if (reference == nullptr)
        return -1;
    if (*reference != nullptr) {
        DisposePtr(*reference);
        *reference = nullptr;
    }
    return 0;
}

int16 CStrPtrAssign(Ptr* reference, const char* text)
{
    if (reference == nullptr)
        return -1;
    return ReplaceWith(reference, text, text != nullptr ? std::strlen(text) : 0, 0, nullptr, 0);
}

int16 CStrPtrAppendPath(Ptr* reference, const char* component)
{
    if (reference == nullptr)
        return -1;
    const char separator = GetDirSeparator();
    const char* old = *reference;
    const size_t oldLength = old != nullptr ? std::strlen(old) : 0;
    const bool needSeparator = oldLength > 0 && old[oldLength - 1] != separator;
    return ReplaceWith(reference, old, oldLength, needSeparator ? separator : 0, component,
                       component != nullptr ? std::strlen(component) : 0);
}

int16 CStrPtrSetParentPath(Ptr* reference, const char* path)
{
    if (reference == nullptr)
        return -1;
    const char* last = path != nullptr ? std::strrchr(path, GetDirSeparator()) : nullptr;
    const size_t keep = last != nullptr ? size_t(last - path) + 1 : 0;
    return ReplaceWith(reference, path, keep, 0, nullptr, 0);
}
