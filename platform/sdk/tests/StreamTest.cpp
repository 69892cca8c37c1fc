// Streams: exact bytes in both byte orders, round trips of every transfer,
// the error state past the end, and file streams' open modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/StreamUtil.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uchar>;

struct Values {
    uchar byte = 0;
    bool16 b16 = 0;
    bool b = false;
    int16 i16 = 0;
    uint16 u16 = 0;
    int32 i32 = 0;
    uint32 u32 = 0;
    int64 i64 = 0;
    uint64 u64 = 0;
    PMReal real = 0;
    UID uid = 0;
    ClassID cls;
    uchar raw[3] = {};

    void ReadWrite(IPMStream* s)
    {
        s->XferByte(byte);
        s->XferBool(b16);
        s->XferBool(b);
        s->XferInt16(i16);
        s->XferInt16(u16);
        s->XferInt32(i32);
        s->XferInt32(u32);
        s->XferInt64(i64);
        s->XferInt64(u64);
        s->XferReal(real);
        s->XferReference(uid);
        s->XferID(cls);
        s->XferByte(raw, 3);
    }
};

Values Sample()
{
    Values v;
    v.byte = 0xFE;
    v.b16 = 1;
    v.b = true;
    v.i16 = -2;
    v.u16 = 0xBEEF;
    v.i32 = -123456789;
    v.u32 = 0xDEADBEEF;
    v.i64 = -1234567890123456789LL;
    v.u64 = 0x0102030405060708ULL;
    v.real = -1.0 / 3;
    v.uid = 77;
    v.cls = 0xC3B00;
    v.raw[0] = 'x', v.raw[1] = 0, v.raw[2] = 'y';
    return v;
}

TEST(MemoryStream, ByteOrderIsExplicit)
{
    struct Case {
        bool swap;
        Bytes expected;
    } cases[] = {
        {false, {0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {true, {0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases) {
        InterfacePtr<MemoryStream> w(MemoryStream::NewWriter());
        EXPECT_FALSE(w->GetSwapping());   // big-endian unless asked
        w->SetSwapping(c.swap);
        int16 a = 0x1234;
        int32 b = 0x01020304;
        PMReal one = 1.0;
        w->XferInt16(a);
        w->XferInt32(b);
        w->XferReal(one);
        EXPECT_EQ(w->GetData(), c.expected) << "swap " << c.swap;
    }
}

TEST(MemoryStream, EveryTransferRoundTripsInBothOrders)
{
    for (bool swap : {false, true}) {
        Values in = Sample();
        InterfacePtr<MemoryStream> w(MemoryStream::NewWriter());
        w->SetSwapping(swap);
        EXPECT_TRUE(w->IsWriting());
        EXPECT_FALSE(w->IsReading());
        in.ReadWrite(w);
        EXPECT_EQ(w->GetStreamState(), kStreamStateGood);
        EXPECT_EQ(w->GetData().size(), 1u + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 8 + 4 + 4 + 3);

        InterfacePtr<MemoryStream> r(MemoryStream::NewReader(w->TakeData()));
        r->SetSwapping(swap);
        Values out;
        out.ReadWrite(r);
        EXPECT_EQ(r->GetStreamState(), kStreamStateGood);
        EXPECT_EQ(out.byte, in.byte);
        EXPECT_EQ(out.b16, 1);
        EXPECT_EQ(out.b, true);
        EXPECT_EQ(out.i16, in.i16);
        EXPECT_EQ(out.u16, in.u16);
        EXPECT_EQ(out.i32, in.i32);
        EXPECT_EQ(out.u32, in.u32);
        EXPECT_EQ(out.i64, in.i64);
        EXPECT_EQ(out.u64, in.u64);
        EXPECT_EQ(out.real, in.real);
        EXPECT_EQ(out.uid, in.uid);
        EXPECT_EQ(out.cls, in.cls);
        EXPECT_EQ(Bytes(out.raw, out.raw + 3), Bytes(in.raw, in.raw + 3));
        EXPECT_EQ(r->Tell(), r->Seek(0, kSeekFromEnd));
    }
}

TEST(MemoryStream, ReadingPastTheEndYieldsZerosAndStaysFailed)
{
    const uchar data[] = {0xAA, 0xBB, 0xCC};
    InterfacePtr<IPMStream> r(StreamUtil::CreatePointerStreamRead(data, sizeof data));
    int16 a = 0;
    r->XferInt16(a);
    EXPECT_EQ(a, int16(0xAABB));
    int32 b = 99;
    r->XferInt32(b);   // one byte left: not a value
    EXPECT_EQ(b, 0);
    EXPECT_EQ(r->GetStreamState(), kStreamStateEOF);
    r->Seek(0, kSeekFromStart);
    uchar c = 7;
    r->XferByte(c);   // still failed: zeros, even where data exists
    EXPECT_EQ(c, 0);
    r->SetStreamState(kStreamStateGood);
    r->Seek(2, kSeekFromStart);
    r->XferByte(c);
    EXPECT_EQ(c, 0xCC);

    EXPECT_EQ(r->Seek(4, kSeekFromStart), -1);   // readers stay inside the data
    EXPECT_EQ(r->GetStreamState(), kStreamStateFailure);

    InterfacePtr<IPMStream> empty(StreamUtil::CreatePointerStreamRead(nullptr, 10));
    uint64 v = 5;
    empty->XferInt64(v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(empty->GetStreamState(), kStreamStateEOF);
}

TEST(MemoryStream, WriterIntoCallerVectorSeeksAndOverwrites)
{
    Bytes out = {9, 9, 9};
    {
        InterfacePtr<IPMStream> w(StreamUtil::CreatePointerStreamWrite(out));
        EXPECT_TRUE(out.empty());   // emptied first
        int32 v = 0x01020304;
        w->XferInt32(v);
        w->Seek(1, kSeekFromStart);
        uchar x = 0xEE;
        w->XferByte(x);
        w->Seek(2, kSeekFromEnd);   // past the end: the gap is zeros
        w->XferByte(x);
        EXPECT_EQ(w->Seek(-1, kSeekFromStart), -1);
        w->Close();
        w->XferByte(x);   // closed: dropped and flagged
        EXPECT_NE(w->GetStreamState(), kStreamStateGood);
    }
    EXPECT_EQ(out, (Bytes{1, 0xEE, 3, 4, 0, 0, 0xEE}));
}

class FileStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_support::FreshTestFolder("p1-streams");
        file = IDFile((dir / "data.bin").string());
    }
    void TearDown() override { fs::remove_all(dir); }
    Bytes Contents() const
    {
        std::ifstream in(file.GetPath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void Write(int32 mode, Bytes bytes)
    {
        InterfacePtr<IPMStream> w(StreamUtil::CreateFileStreamWrite(file, mode));
        ASSERT_TRUE(w);
        w->XferByte(bytes.data(), int32(bytes.size()));
        w->Flush();
        EXPECT_EQ(w->GetStreamState(), kStreamStateGood);
    }
    fs::path dir;
    IDFile file;
};

TEST_F(FileStream, RoundTripsThroughAFile)
{
    Values in = Sample();
    {
        InterfacePtr<IPMStream> w(StreamUtil::CreateFileStreamWrite(file));
        ASSERT_TRUE(w);
        in.ReadWrite(w);
    }   // released: closed
    InterfacePtr<IPMStream> r(StreamUtil::CreateFileStreamRead(file));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->IsReading());
    Values out;
    out.ReadWrite(r);
    EXPECT_EQ(r->GetStreamState(), kStreamStateGood);
    EXPECT_EQ(out.i64, in.i64);
    EXPECT_EQ(out.real, in.real);
    EXPECT_EQ(out.cls, in.cls);
    uchar extra = 1;
    r->XferByte(extra);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(r->GetStreamState(), kStreamStateEOF);
}

TEST_F(FileStream, OpenModes)
{
    Write(StreamUtil::kOpenOut | StreamUtil::kOpenTrunc, {1, 2, 3, 4});
    Write(StreamUtil::kOpenOut | StreamUtil::kOpenTrunc, {5});   // truncates
    EXPECT_EQ(Contents(), (Bytes{5}));
    Write(StreamUtil::kOpenOut | StreamUtil::kOpenTrunc, {1, 2, 3, 4});
    Write(StreamUtil::kOpenOut, {7, 8});   // keeps the rest
    EXPECT_EQ(Contents(), (Bytes{7, 8, 3, 4}));
    Write(StreamUtil::kOpenOut | StreamUtil::kOpenApp, {9});
    EXPECT_EQ(Contents(), (Bytes{7, 8, 3, 4, 9}));
    fs::remove(file.GetPath());
    Write(StreamUtil::kOpenOut, {6});   // creates a missing file
    EXPECT_EQ(Contents(), (Bytes{6}));
}

TEST_F(FileStream, UnopenableFilesGiveNoStream)
{
    EXPECT_EQ(StreamUtil::CreateFileStreamRead(IDFile((dir / "missing").string())), nullptr);
    EXPECT_EQ(StreamUtil::CreateFileStreamRead(IDFile(dir.string())), nullptr);
    EXPECT_EQ(StreamUtil::CreateFileStreamWrite(IDFile(dir.string())), nullptr);
    EXPECT_EQ(StreamUtil::CreateFileStreamWrite(IDFile((dir / "no" / "such").string())), nullptr);
    EXPECT_EQ(StreamUtil::CreateFileStreamRead(IDFile()), nullptr);
}

}  // namespace
