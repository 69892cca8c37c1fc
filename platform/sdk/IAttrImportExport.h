// The tagged-text form of a text attribute (IID_IATTRIMPORTEXPORT on its
// class). Tagged text names a plug-in attribute by its name key and carries
// its value as the text that Export writes and Import reads.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IPMStream;

// Encodings of tagged text.
constexpr int32 kTaggedTextPlatform = 0;   // the platform 8-bit encoding (Mac Roman)
constexpr int32 kTaggedTextUTF16 = 4;      // UTF-16 units, two bytes each, big-endian

class IAttrImportExport : public IPMUnknown {
public:
    virtual void GetNameKey(PMString& key) const = 0;
    virtual void GetAbbreviationKey(PMString& key) const = 0;
    virtual void Export(PMString& text) = 0;
    // 0 when the attribute took the text; non-zero when it refused it.
    virtual int32 Import(const PMString& text) = 0;
    virtual PMIID GetInterfaceID() const = 0;
    virtual ClassID GetClassID() const = 0;
    // The tagged-text value through a stream in an encoding: reading when the
    // stream reads, writing when it writes.
    virtual void ReadWriteTagged(IPMStream* stream, int32 encoding) = 0;
    virtual void ReadTagged(IPMStream* stream, int32 encoding) = 0;
    virtual void WriteTagged(IPMStream* stream, int32 encoding) = 0;
};
