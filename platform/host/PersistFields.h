// One description of a host implementation's persistent fields serves both
// of its forms: the stream bytes the object store keeps (ReadWrite) and the
// readable fields of the document file. A state struct lists its fields once
// in `void Fields(FieldIO&)`; StreamFieldIO moves them through an IPMStream,
// the document file's JSON reader and writer move them to and from JSON.
//
// Stream form, big-endian: int32, bool (1 byte), real (8 bytes), UID (4
// bytes); text: int32 count of UTF-16 units, then each unit as int16; string
// and bytes: int32 byte count, then the bytes; lists: int32 count, then each
// element. A codec registered for an implementation turns its stream bytes
// into readable fields and back; the document file keeps the readable form
// only when it turns back into exactly the same bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/IPMStream.h"
#include "platform/sdk/K2Types.h"

namespace host {

class FieldIO {
public:
    virtual ~FieldIO() = default;
    virtual bool IsReading() const = 0;
    virtual void Int32(const char* name, int32& v) = 0;
    virtual void Bool(const char* name, bool& v) = 0;
    virtual void Real(const char* name, PMReal& v) = 0;
    virtual void Ref(const char* name, UID& v) = 0;
    virtual void Text(const char* name, std::u16string& v) = 0;   // UTF-16
    virtual void String(const char* name, std::string& v) = 0;    // UTF-8
    virtual void Bytes(const char* name, std::vector<uchar>& v) = 0;
    // A list of records: BeginList answers the count (read) or takes it
    // (write); each element is bracketed by BeginItem/EndItem.
    virtual void BeginList(const char* name, int32& count) = 0;
    virtual void BeginItem(int32 index) = 0;
    virtual void EndItem() = 0;
    virtual void EndList() = 0;

    // The stream form: a list of UIDs; the JSON forms write a plain array.
    virtual void RefList(const char* name, std::vector<UID>& v)
    {
        int32 n = int32(v.size());
        BeginList(name, n);
        if (IsReading())
            v.assign(size_t(n < 0 ? 0 : n), kInvalidUID);
        for (int32 i = 0; i < n && size_t(i) < v.size(); ++i) {
            BeginItem(i);
            Ref("uid", v[size_t(i)]);
            EndItem();
        }
        EndList();
    }
    template <class T>
    void Records(const char* name, std::vector<T>& v)
    {
        int32 n = int32(v.size());
        BeginList(name, n);
        if (IsReading())
            v.assign(size_t(n < 0 ? 0 : n), T{});
        for (int32 i = 0; i < n && size_t(i) < v.size(); ++i) {
            BeginItem(i);
            v[size_t(i)].Fields(*this);
            EndItem();
        }
        EndList();
    }
};

// Fields through an IPMStream in the stream form above.
class StreamFieldIO final : public FieldIO {
public:
    explicit StreamFieldIO(IPMStream* s) : fS(s) {}
    bool IsReading() const override { return fS->IsReading(); }
    void Int32(const char*, int32& v) override { fS->XferInt32(v); }
    void Bool(const char*, bool& v) override { fS->XferBool(v); }
    void Real(const char*, PMReal& v) override { fS->XferReal(v); }
    void Ref(const char*, UID& v) override { fS->XferReference(v); }
    void Text(const char*, std::u16string& v) override;
    void String(const char*, std::string& v) override;
    void Bytes(const char*, std::vector<uchar>& v) override;
    void BeginList(const char*, int32& count) override;
    void BeginItem(int32) override {}
    void EndItem() override {}
    void EndList() override {}

private:
    // A count read from damaged bytes must not allocate without bound.
    int32 ReadCount(int32 n, int32 unit);
    IPMStream* fS;
};

// Turns an implementation's stream bytes into fields (false when the bytes do
// not decode exactly) and fields into stream bytes (false on a field error).
struct FieldCodec {
    const char* name = nullptr;
    std::function<bool(const std::vector<uchar>& bytes, FieldIO& out)> toFields;
    std::function<bool(FieldIO& in, std::vector<uchar>& bytes)> fromFields;
};

bool DecodeStateBytes(const std::vector<uchar>& bytes, const std::function<void(FieldIO&)>& fields);
std::vector<uchar> EncodeStateBytes(const std::function<void(FieldIO&)>& fields);

template <class State>
FieldCodec MakeFieldCodec(const char* name)
{
    FieldCodec c;
    c.name = name;
    c.toFields = [](const std::vector<uchar>& bytes, FieldIO& out) {
        State s;
        if (!DecodeStateBytes(bytes, [&](FieldIO& io) { s.Fields(io); }))
            return false;
        s.Fields(out);
        return true;
    };
    c.fromFields = [](FieldIO& in, std::vector<uchar>& bytes) {
        State s;
        s.Fields(in);
        bytes = EncodeStateBytes([&](FieldIO& io) { s.Fields(io); });
        return true;
    };
    return c;
}

void RegisterFieldCodec(ImplementationID impl, FieldCodec codec);
const FieldCodec* FindFieldCodec(ImplementationID impl);

struct FieldCodecRegistration {
    FieldCodecRegistration(ImplementationID impl, FieldCodec codec) { RegisterFieldCodec(impl, std::move(codec)); }
};

// A copy of a live instance's state that the change journal keeps in place
// of its stream bytes. The journal notes every object a command changes
// before the change, and some objects hold long lists (a spread layer's
// items, the spread list): copying their state struct costs a fraction of
// encoding it. Bytes() gives the stream form whenever one is needed.
class StateCopy {
public:
    virtual ~StateCopy() = default;
    virtual std::vector<uchar> Bytes() const = 0;
};

// Takes a copy from an instance of the implementation, and puts one taken
// from the same implementation back (ModelSupport.h registers them).
struct StateCopier {
    std::shared_ptr<const StateCopy> (*take)(const IPMUnknown* instance);
    void (*put)(IPMUnknown* instance, const StateCopy& copy);
};
void RegisterStateCopier(ImplementationID impl, StateCopier copier);
const StateCopier* FindStateCopier(ImplementationID impl);

}  // namespace host
