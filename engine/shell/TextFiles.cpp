// Whole text files into host strings (see TextFiles.h).
#include "engine/shell/TextFiles.h"

#include <string>

#include "engine/datasources/DataEncoding.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/StreamUtil.h"

namespace {

// The bytes as UTF-16 code units in the given order, from `skip` on; an odd
// last byte is no unit.
std::u16string UTF16Units(const uint8* bytes, int32 length, int32 skip, bool bigEndian)
{
    std::u16string units;
    units.reserve(size_t(length / 2));
    for (int32 i = skip; i + 1 < length; i += 2) {
        const uint8 high = bigEndian ? bytes[i] : bytes[i + 1];
        const uint8 low = bigEndian ? bytes[i + 1] : bytes[i];
        units.push_back(char16_t(high << 8 | low));
    }
    return units;
}

void TextFromBytes(PMString& out, const uint8* bytes, int32 length)
{
    encodingDetectorRec detector;
    InitEncodingDetector(&detector);
    const int16 found = DetectTextEncoding(&detector, bytes, length);
    DisposeEncodingDetector(&detector);

    const char* text = reinterpret_cast<const char*>(bytes);
    switch (found) {
    case kEncodingClassUTF16LEBOM:
        out.SetFromUTF16(UTF16Units(bytes, length, 2, false));
        break;
    case kEncodingClassUTF16LE:
        out.SetFromUTF16(UTF16Units(bytes, length, 0, false));
        break;
    case kEncodingClassUTF16BEBOM:
        out.SetFromUTF16(UTF16Units(bytes, length, 2, true));
        break;
    case kEncodingClassUTF16BE:
        out.SetFromUTF16(UTF16Units(bytes, length, 0, true));
        break;
    case kEncodingClassUTF8BOM:
        out.SetFromUTF8(text + 3, length - 3);
        break;
    case kEncodingClassUTF8:
        out.SetFromUTF8(text, length);
        break;
    default:   // 8-bit text, ASCII, or bytes the detector could not place
        out = PMString(text, length);
        break;
    }
}

}   // namespace

void ReadTextFile(PMString& out, const IDFile& file)
{
    out.Clear();
    InterfacePtr<IPMStream> stream(StreamUtil::CreateFileStreamRead(file));
    if (!stream)
        return;
    const int64 end = stream->Seek(0, kSeekFromEnd);
    if (end <= 0 || end >= int64(INT32_MAX))
        return;
    const int32 length = int32(end);
    Ptr buffer = NewPtr(Size(length) + 1);
    if (!buffer)
        return;
    stream->Seek(0, kSeekFromStart);
    stream->XferByte(reinterpret_cast<uchar*>(buffer), length);
    const bool read = stream->GetStreamState() == kStreamStateGood;
    stream->Close();
    buffer[length] = 0;
    if (read)
        TextFromBytes(out, reinterpret_cast<const uint8*>(buffer), length);
    DisposePtr(buffer);
}
