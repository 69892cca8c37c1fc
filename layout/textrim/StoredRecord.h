// One fixed-size record a holder keeps, with its valid flag. Both copy-fit
// holders (the frame tag and the preferences) store it the same way: int32
// format version 1, int16 valid flag, then the record bytes only while the
// flag is set; another version reads as holding no record.
#pragma once

#include <cstring>

#include "platform/sdk/IPMStream.h"

template <class Record>
struct StoredRecord {
    Record record{};
    int16 valid = 0;

    int16 Set(const Record* from)
    {
        if (from)
            std::memcpy(&record, from, sizeof record);
        valid = from ? 1 : 0;
        return valid;
    }
    void CopyFrom(const Record* from) { Set(from); }
    void ReadWrite(IPMStream* s)
    {
        int32 version = 1;
        s->XferInt32(version);
        if (version != 1) {
            valid = 0;
            return;
        }
        s->XferInt16(valid);
        if (valid)
            s->XferByte(reinterpret_cast<uchar*>(&record), int32(sizeof record));
    }
};
