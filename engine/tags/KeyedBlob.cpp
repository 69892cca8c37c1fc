// The stored form of the job slug (see KeyedBlob.h). The container is in
// common/KeyedBlob.cpp; the page-item and document stores built on it are in
// BlobStore.cpp.
#include "engine/tags/KeyedBlob.h"

#include <cstring>

#include "common/BigEndian.h"

// ---- Job slug -----------------------------------------------------------------

void EncodeJobSlug(const jobSlugRec& slug, uint8* bytes)
{
    WriteBE16(bytes + 0, uint16(slug.reserved1));
    WriteBE16(bytes + 2, uint16(slug.reserved2));
    WriteBE16(bytes + 4, uint16(slug.reserved3));
    WriteBE16(bytes + 6, uint16(slug.reserved4));
    WriteBE32(bytes + 8, uint32(slug.reserved5));
    std::memcpy(bytes + 12, slug.reserved6, sizeof slug.reserved6);
    std::memcpy(bytes + kJobSlugNameOffset, slug.definitionName, sizeof slug.definitionName);
    std::memcpy(bytes + 108, slug.reserved7, sizeof slug.reserved7);
    std::memcpy(bytes + 364, slug.reserved8, sizeof slug.reserved8);
}

int16 DecodeJobSlug(const uint8* bytes, int32 length, jobSlugRec* slug)
{
    if (!bytes || !slug || length < kJobSlugRecSize)
        return 0;
    slug->reserved1 = int16(ReadBE16(bytes + 0));
    slug->reserved2 = int16(ReadBE16(bytes + 2));
    slug->reserved3 = int16(ReadBE16(bytes + 4));
    slug->reserved4 = int16(ReadBE16(bytes + 6));
    slug->reserved5 = int32(ReadBE32(bytes + 8));
    std::memcpy(slug->reserved6, bytes + 12, sizeof slug->reserved6);
    std::memcpy(slug->definitionName, bytes + kJobSlugNameOffset, sizeof slug->definitionName);
    std::memcpy(slug->reserved7, bytes + 108, sizeof slug->reserved7);
    std::memcpy(slug->reserved8, bytes + 364, sizeof slug->reserved8);
    return 1;
}
