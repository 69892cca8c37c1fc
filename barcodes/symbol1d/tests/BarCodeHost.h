// The linear bar-code plug-in (symbol1d) in the real host: its requests
// sent over the bus as the main plug-in sends them, in its 2,440-byte record.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "common/ModuleBus.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"
#include "tests/support/HostFixture.h"

namespace symbol1d_test {

namespace fs = std::filesystem;

// Lets tests call the plug-in as a client does: Encode fills a raw record by byte offset, Send
// routes it over the module bus, and the outcome is read back from the same record and from the
// variables it points to. The host must have been started by SetUp first. Offsets and value types
// must match the plug-in's own layout, as nothing here checks them.
struct Record {
    // Starts as zeros, so fields a test does not set read as 0; the alignment suits the doubles
    // and pointers stored inside.
    alignas(8) uint8 bytes[2440] = {};
    template <class T>
    void Put(size_t offset, T v)
    {
        std::memcpy(bytes + offset, &v, sizeof v);
    }
    template <class T>
    T Get(size_t offset) const
    {
        T v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    void PutPascal(size_t offset, const std::string& s)
    {
        // The count is one byte, so the string may have at most 255 characters.
        bytes[offset] = uint8(s.size());
        std::memcpy(bytes + offset + 1, s.data(), s.size());
    }
    std::string Pascal(size_t offset) const { return std::string(reinterpret_cast<const char*>(bytes + offset + 1), bytes[offset]); }
};

struct Encoded {
    int32 status = 0;
    std::string text;   // the new data block's bytes
    std::string hint;
    int16 resolved = 0;
};

inline fs::path PrefsFile(const fs::path& root)
{
    return root / "Application Data" / "Tarnell" / "Config" / "ZPX Bar Code Module.prf";
}

class BarCodeHost : public test_support::HostFixture {
protected:
    BarCodeHost() : HostFixture("symbol1d-host") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"symbol1d.so"}));
    }

    int32 Send(int32 code, Record* record)
    {
        // The status comes back in the message itself, not as a result of the routing call.
        ModuleMessage m{kModuleUnknownRequest, code, record ? record->bytes : nullptr, nullptr};
        RouteModuleMessage(kScriptlinkRoutingCodes, kBarcode1DModuleCode, 0, &m);
        return m.status;
    }

    // Request 1100 as the engine sends it.
    Encoded Encode(const std::string& keyword, const std::string& data, uint8 option = 0, double ratio = 2.0,
                   uint8 convert = 0)
    {
        Record r;
        // The record gets the address of this variable, so the plug-in can put another block in
        // its place; from then on the variable names the block to read and dispose.
        Ptr block = NewPtr(Size(data.size()));
        if (!data.empty())
            std::memcpy(block, data.data(), data.size());
        Encoded e;
        // Starts non-empty so that a test can tell a cleared hint from an untouched one.
        PMString hint("stale");
        r.Put<uint8>(0, convert);
        r.Put<uint8>(1, option);
        r.Put<int32>(100, int32(data.size()));
        r.Put<double>(264, ratio);
        r.Put<Ptr*>(584, &block);
        r.Put<int16*>(592, &e.resolved);
        r.Put<PMString*>(600, &hint);
        r.PutPascal(904, keyword);
        e.status = Send(1100, &r);
        // Read again because the encoded text or error text seldom has the input's length.
        const int32 length = r.Get<int32>(100);
        e.text = block && length > 0 ? std::string(block, size_t(length)) : std::string();
        e.hint = hint.GetUTF8String();
        if (block)
            DisposePtr(block);
        return e;
    }
};

}  // namespace symbol1d_test
