// Text-encoding detection of data files (see DataEncoding.h): the classifier,
// the whole-file reader it is fed from, and the check of a data file against
// its record definition with its questions.
#include "engine/datasources/DataEncoding.h"

#include <cerrno>
#include <cstring>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"

namespace {

constexpr uint8 kCR = 13;
constexpr uint8 kLF = 10;

bool IsLineEnd(uint8 b) { return b == kCR || b == kLF; }

enum class UTF8Result { NotUTF8, ASCII, MultiByte };

// Rule 2. A lead byte whose continuation bytes all lie beyond the end of the
// buffer proves nothing, so only a sequence with at least one continuation
// byte in the buffer counts as multi-byte.
UTF8Result TestUTF8(const uint8* p, int32 n, bool zeroEndsTest)
{
    bool multiByte = false;
    int32 i = 0;
    while (i < n) {
        const uint8 b = p[i];
        if (b == 0 && zeroEndsTest)
            return UTF8Result::NotUTF8;
        if (b < 0x80) {
            ++i;
            continue;
        }
        int32 need;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 3;
        else
            return UTF8Result::NotUTF8;
        int32 j = 1;
        for (; j <= need && i + j < n; ++j) {
            if (p[i + j] < 0x80 || p[i + j] > 0xBF)
                return UTF8Result::NotUTF8;
        }
        if (j > 1)
            multiByte = true;
        i += need + 1;
    }
    return multiByte ? UTF8Result::MultiByte : UTF8Result::ASCII;
}

void SetMessageParam(const char* text)
{
    StringPtr param = GetMessageParamBuffer();
    if (param)
        CStrToPStr(param, text);
}

// A yes/no question, or its positive outcome where no alert can be shown.
bool AskOrAccept(int32 message)
{
    if (!CanShowAlerts())
        return true;
    return AskKey(GetMsgKey(message), true, CAlert::eWarningIcon);
}

}   // namespace

void InitEncodingDetector(encodingDetectorRec* detector)
{
    if (!detector)
        return;
    detector->nullSuggestsBinary = 1;
    detector->expectedZeroPercent = 70;
    detector->unexpectedZeroPercent = 10;
}

void DisposeEncodingDetector(encodingDetectorRec*) {}

int16 DetectTextEncoding(const encodingDetectorRec* detector, const void* buffer, int32 length)
{
    const auto* p = static_cast<const uint8*>(buffer);
    if (!p || length <= 0)
        return kEncodingClassASCII;

    // 1. Byte-order marks.
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return kEncodingClassUTF16LEBOM;
    if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return kEncodingClassUTF16BEBOM;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return kEncodingClassUTF8BOM;

    // 2. UTF-8.
    switch (TestUTF8(p, length, detector->nullSuggestsBinary != 0)) {
    case UTF8Result::ASCII:
        return kEncodingClassASCII;
    case UTF8Result::MultiByte:
        return kEncodingClassUTF8;
    case UTF8Result::NotUTF8:
        break;
    }

    // 3. UTF-16 line ends, and the zero counts for rule 4 in the same pass.
    bool littleEndianEnd = false;
    bool bigEndianEnd = false;
    int64 evenZeros = 0;
    int64 oddZeros = 0;
    const int32 pairs = length / 2;
    for (int32 k = 0; k < pairs; ++k) {
        const uint8 a = p[2 * k];
        const uint8 b = p[2 * k + 1];
        evenZeros += a == 0;
        oddZeros += b == 0;
        if (b == 0 && IsLineEnd(a))
            littleEndianEnd = true;
        else if (a == 0 && IsLineEnd(b))
            bigEndianEnd = true;
    }
    if (length & 1)
        evenZeros += p[length - 1] == 0;
    if (!(littleEndianEnd && bigEndianEnd)) {
        if (littleEndianEnd)
            return kEncodingClassUTF16LE;
        if (bigEndianEnd)
            return kEncodingClassUTF16BE;
    }

    // 4. Zero shares: share = 2 * zeros / length, compared in percent.
    const int64 evenShare = 200 * evenZeros;
    const int64 oddShare = 200 * oddZeros;
    const int64 expected = int64(detector->expectedZeroPercent) * length;
    const int64 unexpected = int64(detector->unexpectedZeroPercent) * length;
    if (evenShare < unexpected && oddShare > expected)
        return kEncodingClassUTF16LE;
    if (evenShare > expected && oddShare < unexpected)
        return kEncodingClassUTF16BE;

    // 5. Binary or 8-bit text.
    return (evenZeros + oddZeros) > 0 ? kEncodingClassNone : kEncodingClass8Bit;
}

bool DetectFileEncoding(const void* buffer, int32 length, int16* code)
{
    encodingDetectorRec detector;
    InitEncodingDetector(&detector);
    const int16 found = DetectTextEncoding(&detector, buffer, length);
    DisposeEncodingDetector(&detector);
    int16 result;
    switch (found) {
    case kEncodingClassNone:
        result = kEncodingCodeBinary;
        break;
    case kEncodingClass8Bit:
        result = kEncodingCode8Bit;
        break;
    case kEncodingClassASCII:
        result = kEncodingCodeASCII;
        break;
    case kEncodingClassUTF8BOM:
    case kEncodingClassUTF8:
        result = kEncodingCodeUTF8;
        break;
    default:
        result = kEncodingCodeUTF16;
        break;
    }
    if (code)
        *code = result;
    return true;
}

int16 ReadFileIntoPtr(const char* path, int32 count, int32* size, Ptr* block, int16 status)
{
    if (size)
        *size = 0;
    if (status != 0 || count == 0 || !block)
        return status;
    *block = nullptr;

    int16 fd = -1;
    int16 err = 0;
    if (FileOpen(path, 1, &fd, &err, 0) != 0 || fd < 0) {
        SetMessageParam(std::strerror(err > 0 ? err : ENOENT));
        return kDataFileOpenErr;
    }
    // Any negative count is taken as the whole file: a count below -1 can
    // only come from a damaged settings record.
    if (count < 0) {
        const int16 rc = FileGetEOF(fd, &count, nullptr, 0);
        if (rc != 0) {
            FileClose(fd);
            return rc;
        }
    }
    Ptr data = NewPtr(count);
    if (!data) {
        FileClose(fd);
        return kReadFileNoMemoryErr;
    }
    int32 got = count;
    const int16 rc = FileRead(fd, data, &got, nullptr, 0);
    FileClose(fd);
    if (rc != 0) {
        DisposePtr(data);
        return rc;
    }
    *block = data;
    if (size)
        *size = got;
    return status;
}

int16 CheckDataFileEncoding(ConstStr255Param definitionName, const char* dataFilePath, uint8* accepted,
                            int16* answer, int16 status)
{
    if (status != 0)
        return status;
    if (!definitionName || definitionName[0] == 0 || !dataFilePath || dataFilePath[0] == 0)
        return 0;
    // The outputs start as "accepted, nothing asked", so a caller never reads
    // a value the check did not decide (a probe count of 0 reads nothing).
    uint8 isAccepted = 1;
    int16 code = kEncodingAnswerNone;
    if (accepted)
        *accepted = isAccepted;
    if (answer)
        *answer = code;

    int32 size = 0;
    Ptr data = nullptr;
    status = ReadFileIntoPtr(dataFilePath, GetAppPrefs().GetInt32(kPrefsEncodingProbeBytes), &size, &data, status);
    if (!data)
        return status;
    int16 engineCode = kEncodingCodeASCII;
    DetectFileEncoding(data, size, &engineCode);
    DisposePtr(data);

    // The declared type is only needed for UTF-8, 8-bit and binary data.
    auto declaredType = [&](int16* type) -> int16 {
        ddfRec* def = nullptr;
        const int16 rc = FindRecordDefinition(definitionName, &def, 0);
        *type = def ? def->dataType : -1;
        return rc;
    };

    int16 type = -1;
    switch (engineCode) {
    case kEncodingCodeASCII:
        break;
    case kEncodingCodeUTF8:
        status = declaredType(&type);
        if (status != 0)
            return status;
        if (type == kDataType8Bit) {
            if (AskOrAccept(kAskUTF8ForEightBitMsg)) {
                code = kEncodingAnswerMismatch;
            } else {
                code = kEncodingAnswerRefusedMismatch;
                isAccepted = 0;
            }
        }
        break;
    case kEncodingCodeUTF16:
        if (AskOrAccept(kAskUTF16Msg)) {
            code = kEncodingAnswerUTF16;
        } else {
            code = kEncodingAnswerRefusedUTF16;
            isAccepted = 0;
        }
        break;
    default:   // 8-bit text and binary
        status = declaredType(&type);
        if (status != 0)
            return status;
        if (type == kDataTypeUTF8) {
            if (AskOrAccept(kAskNotUTF8Msg)) {
                code = kEncodingAnswerMismatch;
            } else {
                code = kEncodingAnswerRefusedMismatch;
                isAccepted = 0;
            }
        }
        break;
    }
    if (accepted)
        *accepted = isAccepted;
    if (answer)
        *answer = code;
    return 0;
}
