// Bar-code keyword links (see BarcodeLinks.h).
#include "engine/run/BarcodeLinks.h"

#include <cstring>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/shell/Alerts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr const char* kBarcodeInternalKey = "0x1DB400kVXCVErrorBarCodeInternal";

std::string PascalText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The keyword name: the data format when it has one, else the record's name.
std::string KeywordName(const extractionRec& extraction)
{
    return PascalText(extraction.dataFormat[0] ? extraction.dataFormat : extraction.name);
}

}  // namespace

bool IsBarcodeLinkName(const extractionRec* extraction)
{
    if (!extraction)
        return false;
    const std::string name = KeywordName(*extraction);
    return !name.empty() && name[0] == '_' && name.find("_BARCODE_") != std::string::npos;
}

int16 GetBarcodeLinkValue(const extractionRec* extraction, Ptr* value, int32* length, int16* plainText,
                          int16 fieldStatus, int16 alerts, int16 dataIsUTF8, int16* isBarCode, int16 status)
{
    (void)alerts;
    (void)dataIsUTF8;
    (void)plainText;
    (void)isBarCode;
    if (status != 0)
        return status;
    if (fieldStatus != 0 || !IsBarcodeLinkName(extraction))
        return 0;
    if (value && length) {
        const size_t n = std::strlen(kBarcodeProcessErrorText);
        Ptr text = NewPtr(Size(n));
        if (!text)
            return kNoMemoryForFormattedData;
        std::memcpy(text, kBarcodeProcessErrorText, n);
        if (*value)
            DisposePtr(*value);
        *value = text;
        *length = int32(n);
    }
    const PMString recordName(PascalText(extraction->name).c_str());
    const PMString format(KeywordName(*extraction).c_str());
    const PMString details;
    ShowErrorKeyArgs(kBarcodeInternalKey, &recordName, &format, &details);
    return kBarcodeInternalError;
}
