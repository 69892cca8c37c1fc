// The host's stream: one interface for reading and writing persistent data.
// Every Xfer call reads into or writes from its argument, depending on the
// direction, so one ReadWrite function serves both.
//
// Byte order is explicit: persistent data is big-endian; SetSwapping(true)
// makes the stream little-endian. It never depends on the machine.
//
// A read past the end, or any failed transfer, puts the stream into an error
// state: reads then yield zeros and writes are dropped until the state is reset.
#pragma once

#include <cstddef>

#include "IPMUnknown.h"
#include "K2Types.h"

enum StreamState : int32 {
    kStreamStateGood = 0,
    kStreamStateEOF = 1,       // a read went past the end
    kStreamStateFailure = 2,   // the device failed (open, write, seek)
};

enum StreamSeekFrom : int32 {
    kSeekFromStart = 0,
    kSeekFromCurrent = 1,
    kSeekFromEnd = 2,
};

class IPMStream : public IPMUnknown {
public:
    virtual bool16 IsReading() const = 0;
    virtual bool16 IsWriting() const = 0;

    virtual void XferByte(uchar& b) = 0;
    virtual void XferByte(uchar* buf, int32 n) = 0;   // n bytes as they are
    virtual void XferBool(bool16& b) = 0;   // one byte, 0 or 1
    virtual void XferBool(bool& b) = 0;     // one byte, 0 or 1
    virtual void XferInt16(int16& v) = 0;
    virtual void XferInt16(uint16& v) = 0;
    virtual void XferInt32(int32& v) = 0;
    virtual void XferInt32(uint32& v) = 0;
    virtual void XferInt64(int64& v) = 0;
    virtual void XferInt64(uint64& v) = 0;
    virtual void XferReal(PMReal& v) = 0;   // IEEE double, 8 bytes
    virtual void XferReference(UID& uid) = 0;   // 4 bytes
    template <IDKind K>
    void XferID(IDType<K>& id) { XferInt32(id.v); }   // 4 bytes

    // Runs of 16-bit values (text), with the outcome of as many XferInt16
    // calls: a read answers how many values were whole before the stream
    // failed (the rest zero). Streams that can move the bytes in one go do.
    virtual size_t ReadUnits16(char16_t* v, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            uint16 u = 0;
            XferInt16(u);
            if (GetStreamState() != kStreamStateGood) {
                for (size_t k = i; k < n; ++k)
                    v[k] = u'\0';
                return i;
            }
            v[i] = char16_t(u);
        }
        return n;
    }
    virtual void WriteUnits16(const char16_t* v, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            uint16 u = uint16(v[i]);
            XferInt16(u);
        }
    }

    virtual void SetSwapping(bool16 swap) = 0;
    virtual bool16 GetSwapping() const = 0;

    // The new position, or -1 (state kStreamStateFailure) when it cannot be reached.
    virtual int64 Seek(int64 offset, StreamSeekFrom from) = 0;
    virtual int64 Tell() const = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;   // further transfers fail; Release still needed

    virtual StreamState GetStreamState() const = 0;
    virtual void SetStreamState(StreamState s) = 0;   // kStreamStateGood resets the error
};
