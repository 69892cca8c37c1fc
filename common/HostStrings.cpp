// PMString <-> UTF-8 bytes (see HostStrings.h).
#include "common/HostStrings.h"

#include <cstring>

#include "platform/sdk/PMString.h"

void PMStringToUTF8Buffer(const PMString& s, char* buffer, int32 bufferSize)
{
    if (buffer == nullptr || bufferSize < 1)
        return;
    std::string utf8 = s.GetUTF8String();
    size_t n = utf8.size();
    if (n > size_t(bufferSize) - 1)
        n = size_t(bufferSize) - 1;
    std::memcpy(buffer, utf8.data(), n);
    buffer[n] = 0;
}

void PMStringToStdString(const PMString& s, std::string& out)
{
    out = s.GetUTF8String();
}

void UTF8ToPMString(const char* utf8, PMString& out)
{
    if (utf8 == nullptr) {
        out.Clear();
        return;
    }
    out.SetFromUTF8(utf8);
}

void StdStringToPMString(const std::string& utf8, PMString& out)
{
    out.SetFromUTF8(utf8.data(), int32(utf8.size()));
}

int32 GetUTF8Length(const PMString& s)
{
    return s.ByteLength();
}

int16 PMStringToUTF8PString(const PMString& s, StringPtr out, int32 capacity)
{
    if (out == nullptr || capacity < 1)
        return -1;
    std::string utf8 = s.GetUTF8String();
    size_t room = size_t(capacity) - 1;
    if (room > 255)
        room = 255;
    size_t n = utf8.size() < room ? utf8.size() : room;
    std::memcpy(out + 1, utf8.data(), n);
    out[0] = uint8(n);
    return n == utf8.size() ? 0 : -1;
}

void UTF8PStringToPMString(PMString& out, ConstStringPtr utf8)
{
    if (utf8 == nullptr) {
        out.Clear();
        return;
    }
    out.SetFromUTF8(reinterpret_cast<const char*>(utf8 + 1), utf8[0]);
}

int16 PMStringToUTF8PStringWhole(const PMString& s, StringPtr out, int32 capacity)
{
    if (out == nullptr || capacity < 1)
        return -1;
    const std::string utf8 = s.GetUTF8String();
    size_t room = size_t(capacity) - 1;
    if (room > 255)
        room = 255;
    size_t n = utf8.size() < room ? utf8.size() : room;
    // Back off over continuation bytes so that the cut falls between characters.
    if (n < utf8.size())
        while (n > 0 && (uint8(utf8[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(out + 1, utf8.data(), n);
    out[0] = uint8(n);
    return n == utf8.size() ? 0 : -1;
}

bool PMStringToUTF8BufferWhole(const PMString& s, char* buffer, int32 bufferSize)
{
    if (!buffer || bufferSize < 1)
        return false;
    const std::string utf8 = s.GetUTF8String();
    if (utf8.size() + 1 > size_t(bufferSize) || utf8.find('\0') != std::string::npos) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
}
