// Stream form of host implementations' fields, and the registry of the codecs
// that give the document file their readable form.
#include "PersistFields.h"

#include <map>
#include <unordered_map>

#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/StreamUtil.h"

namespace host {

// Checks a count just read against the bytes left, at `unit` bytes per element. A refused count
// comes back as 0 and leaves the stream in the EOF state, so DecodeStateBytes rejects the whole
// record.
int32 StreamFieldIO::ReadCount(int32 n, int32 unit)
{
    // A count can never exceed what is left in the stream.
    if (n < 0 || fS->GetStreamState() != kStreamStateGood) {
        fS->SetStreamState(kStreamStateEOF);
        return 0;
    }
    // The bytes left are measured by seeking to the end; the position must be put back, as the
    // elements are read from here next.
    const int64 here = fS->Tell();
    const int64 end = fS->Seek(0, kSeekFromEnd);
    fS->Seek(here, kSeekFromStart);
    // Widened to 64 bits so that a huge count cannot overflow the product. With 8 bytes left, 5
    // units of 2 bytes need 10 and are refused; 4 fit exactly.
    if (end >= 0 && int64(n) * unit > end - here) {
        fS->SetStreamState(kStreamStateEOF);
        return 0;
    }
    return n;
}

void StreamFieldIO::Text(const char*, std::u16string& v)
{
    int32 n = int32(v.size());
    fS->XferInt32(n);
    if (fS->IsReading()) {
        n = ReadCount(n, 2);
        v.assign(size_t(n), u'\0');
    }
    // When reading, v has already been resized, so an empty or refused count leaves it empty.
    if (n <= 0)
        return;
    if (fS->IsReading())
        fS->ReadUnits16(v.data(), size_t(n));
    else
        fS->WriteUnits16(v.data(), size_t(n));
}

void StreamFieldIO::String(const char*, std::string& v)
{
    int32 n = int32(v.size());
    fS->XferInt32(n);
    if (fS->IsReading()) {
        n = ReadCount(n, 1);
        v.assign(size_t(n), '\0');
    }
    if (n > 0)
        fS->XferByte(reinterpret_cast<uchar*>(v.data()), n);
}

void StreamFieldIO::Bytes(const char*, std::vector<uchar>& v)
{
    int32 n = int32(v.size());
    fS->XferInt32(n);
    if (fS->IsReading()) {
        n = ReadCount(n, 1);
        v.assign(size_t(n), 0);
    }
    if (n > 0)
        fS->XferByte(v.data(), n);
}

void StreamFieldIO::BeginList(const char*, int32& count)
{
    fS->XferInt32(count);
    if (fS->IsReading())
        count = ReadCount(count, 1);   // every element takes at least a byte
}

bool DecodeStateBytes(const std::vector<uchar>& bytes, const std::function<void(FieldIO&)>& fields)
{
    InterfacePtr<IPMStream> in(MemoryStream::NewPointerReader(bytes.data(), bytes.size()));
    StreamFieldIO io(in);
    fields(io);
    // Leftover bytes count as failure too: fields that take 8 of 12 bytes do not describe this
    // state.
    return in->GetStreamState() == kStreamStateGood && in->Tell() == int64(bytes.size());
}

std::vector<uchar> EncodeStateBytes(const std::function<void(FieldIO&)>& fields)
{
    MemoryStream* raw = MemoryStream::NewWriter();
    InterfacePtr<IPMStream> out(raw);
    StreamFieldIO io(out);
    fields(io);
    // The data is taken while `out` still holds the stream.
    return raw->TakeData();
}

namespace {
std::map<ImplementationID, FieldCodec>& Codecs()
{
    // Built on first use, so registrations made by static objects in other source files work in
    // whatever order those are initialised.
    static std::map<ImplementationID, FieldCodec> codecs;
    return codecs;
}
}  // namespace

// A second registration for the same implementation replaces the first.
void RegisterFieldCodec(ImplementationID impl, FieldCodec codec) { Codecs()[impl] = std::move(codec); }

const FieldCodec* FindFieldCodec(ImplementationID impl)
{
    // find, unlike [], adds no empty codec for an unknown implementation.
    auto it = Codecs().find(impl);
    return it == Codecs().end() ? nullptr : &it->second;
}

namespace {
std::unordered_map<uint32, StateCopier>& Copiers()
{
    static std::unordered_map<uint32, StateCopier> copiers;
    return copiers;
}
}  // namespace

void RegisterStateCopier(ImplementationID impl, StateCopier copier) { Copiers()[impl.v] = copier; }

const StateCopier* FindStateCopier(ImplementationID impl)
{
    auto it = Copiers().find(impl.v);
    // The pointer stays valid as more copiers are registered, since rehashing does not move the
    // elements.
    return it == Copiers().end() ? nullptr : &it->second;
}

}  // namespace host
