// The 2D bar-code plug-in (symbol2d) in the real host: its requests sent
// over the bus as the engine sends them, frames of a real document carrying
// settings records written by an independent packer of the stored form.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "barcodes/symbol2d/Symbol2DSettings.h"
#include "common/ModuleBus.h"
#include "common/PluginFamilies.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "tests/support/HostExport.h"
#include "tests/support/HostFixture.h"

namespace symbol2d_test {

namespace fs = std::filesystem;
// Helpers that take a settings record to a bar code in a running host. Settings gives the
// defaults, Stored packs them into bytes, Blob wraps those under a tag, and SetSettings puts the
// result on a frame made by NewDoc and Frame. Create then sends the request that fills the frame,
// and StoryText, BlobOf and ExportPDF give access to the outcome. The packing is written out by
// hand so that the tests do not lean on the plug-in's own code for the stored form.
constexpr PMIID kFrameTagDataIID = 0x169B03;

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites four bytes in place, high byte first, and does not grow the string, so at + 4 must
// lie within it. Version 4 becomes 00 00 00 04.
inline void BE32(std::string& b, size_t at, uint32 v)
{
    b[at] = char(v >> 24), b[at + 1] = char(v >> 16), b[at + 2] = char(v >> 8), b[at + 3] = char(v);
}
inline uint32 BE32At(const std::string& b, size_t at)
{
    // Each char goes through uint8 first: where char is signed, a byte such as 0xFF would
    // otherwise widen to a negative number and spoil the higher bits.
    return uint32(uint8(b[at])) << 24 | uint32(uint8(b[at + 1])) << 16 | uint32(uint8(b[at + 2])) << 8 |
           uint8(b[at + 3]);
}

// The stored form, field by field (version, then the tables' offsets).
inline std::string Stored(const SYMX2DSettings& s, uint32 version = 4)
{
    // Starting from zeros matters, as gaps and the unused ends of the text fields are never
    // written. The size is the last offset plus its field, 10328 + 4.
    std::string b(10332, '\0');
    BE32(b, 0, version);
    const int32 head[] = {s.symbology, s.sizeMode, s.width, s.height, s.pointSize};
    for (size_t i = 0; i < 5; ++i)
        BE32(b, 4 + 4 * i, uint32(head[i]));
    // A text field is 4096 bytes, which puts the next number at 24 + 4096 = 4120. Copying at most
    // 4095 keeps a closing zero in the field; the 1024-byte command fields below do the same with
    // 1023.
    std::memcpy(b.data() + 24, s.data, strnlen(s.data, 4095));
    const int32 qr[] = {s.qrFormat, s.qrLevel, s.qrVersion, s.microQrVersion};
    for (size_t i = 0; i < 4; ++i)
        BE32(b, 4120 + 4 * i, uint32(qr[i]));
    std::memcpy(b.data() + 4136, s.qrCommands, strnlen(s.qrCommands, 1023));
    const int32 modes[] = {s.qrMode, s.dmEncodation, s.dmColumns, s.dmRows};
    for (size_t i = 0; i < 4; ++i)
        BE32(b, 5160 + 4 * i, uint32(modes[i]));
    std::memcpy(b.data() + 5176, s.dmCommands, strnlen(s.dmCommands, 1023));
    BE32(b, 6200, uint32(s.dmSize));
    std::memcpy(b.data() + 6204, s.commandString, strnlen(s.commandString, 4095));
    const int32 pdf[] = {s.pdfMode, s.pdfLevel, s.pdfTruncated, s.pdfRows, s.pdfColumns};
    for (size_t i = 0; i < 5; ++i)
        BE32(b, 10300 + 4 * i, uint32(pdf[i]));
    // The one two-byte number in the record, high byte first. Bytes 10322 and 10323 stay zero, so
    // the next field starts at 10324, a multiple of four.
    b[10320] = char(uint16(s.usesTildes) >> 8), b[10321] = char(s.usesTildes);
    BE32(b, 10324, uint32(s.framePosition));
    BE32(b, 10328, uint32(s.lineBreakEscapes));
    return b;
}

// A keyed blob of (tag, data) items.
inline std::string Blob(const std::vector<std::pair<std::string, std::string>>& items)
{
    // An item is its data length, its tag and then the data. The tag must have at least four
    // characters, as four are copied whatever its length.
    std::string body;
    for (const auto& [tag, data] : items) {
        std::string head(8, '\0');
        BE32(head, 0, uint32(data.size()));
        std::memcpy(head.data() + 4, tag.data(), 4);
        body += head + data;
    }
    std::string b(8, '\0');
    // The size covers the items with their heads but not these first 8 bytes: one settings record
    // makes 10332 + 8 = 10340, in a blob of 10348 bytes.
    BE32(b, 0, uint32(body.size()));
    b[7] = 1;
    return b + body;
}

class Symbol2DHost : public test_support::HostFixture {
protected:
    Symbol2DHost() : HostFixture("symbol2d-host") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so tests can take the host
        // and the plug-in as started.
        ASSERT_TRUE(StartHost({"symbol2d.so"}));
    }

    fs::path PrefsFile() const { return root / "Application Data" / "Tarnell" / "Config" / "ZPX 2D Bar Code Module.prf"; }
    fs::path TempFiles() const { return root / "Application Data" / "Tarnell" / "2D Bar Code" / "TempFiles"; }

    UIDRef NewDoc(int32 pages = 1, PMReal width = 612, PMReal height = 792)
    {
        host::NewDocumentOptions options;
        options.pageCount = pages;
        options.pageWidth = width;
        options.pageHeight = height;
        UIDRef doc;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(host::NewDocument(&doc, options), kSuccess);
        return doc;
    }
    UIDRef Frame(const UIDRef& doc, int32 page, const PMRect& box, const std::u16string& text = u"")
    {
        const UID p = host::PageUID(doc, page);
        // The box is given relative to the page's top left corner; adding the page's bounds lets
        // tests use the same numbers on any page.
        const PMRect b = host::PageBounds(doc, p);
        return UIDRef(doc.GetDataBase(), host::CreateTextFrame(doc, p, PMRect(b.left + box.left, b.top + box.top,
                                                                             b.left + box.right, b.top + box.bottom),
                                                               text));
    }
    // The frame's blob as bytes (empty without one).
    std::string BlobOf(const UIDRef& frame)
    {
        InterfacePtr<IPluginFrameTagData> tag(frame, kFrameTagDataIID);
        if (!tag || !tag->GetData())
            return std::string();
        return std::string(tag->GetData(), size_t(tag->GetDataSize()));
    }
    void SetBlob(const UIDRef& frame, const std::string& bytes)
    {
        // Writes to the tag data directly and not through the set-data command, so nothing tied to
        // that command or to the script property takes part in preparing a frame.
        InterfacePtr<IPluginFrameTagData> tag(frame, kFrameTagDataIID);
        ASSERT_TRUE(tag);
        Ptr block = NewPtr(Size(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        tag->SetData(block);
    }
    void SetSettings(const UIDRef& frame, const SYMX2DSettings& s) { SetBlob(frame, Blob({{"WZKk", Stored(s)}})); }

    // Arguments are passed as addresses, numbered in list order from 0. What they point to has to
    // outlive the call, as the locals in Create do.
    int32 Send(int32 code, std::initializer_list<const void*> args, bool withParams = true)
    {
        ModuleRequest request(code);
        int32 k = 0;
        for (const void* a : args)
            request.SetArg(k++, a);
        if (!withParams)
            request.WithoutParams();
        request.Send(kVdpcoreRoutingCodes, kBarcode2DModuleCode);
        return request.Status();
    }
    // Request 1334 with the three option bytes.
    int32 Create(const UIDRef& frame, const std::string& data, uint8 encode = 1, uint8 store = 0, uint8 alert = 0)
    {
        int32 length = int32(data.size());
        // Starts at a value other than 0 so that the check after the request shows that the
        // request itself set it to 0.
        uint16 word = 7;
        const int32 status = Send(1334, {&frame, data.c_str(), &length, &encode, &store, &alert, &word});
        EXPECT_EQ(word, 0);
        return status;
    }
    // Every page of the document through the host's PDF export.
    ErrorCode ExportPDF(const UIDRef& doc, const std::string& path)
    {
        return test_support::ExportDocumentPDF(doc, path);
    }
    std::u16string StoryText(const UIDRef& frame)
    {
        InterfacePtr<ITextModel> model(UIDRef(frame.GetDataBase(), host::StoryOfFrame(frame)), IID_ITEXTMODEL);
        // Leaves out the story's last character, the closing paragraph mark that the host keeps at
        // the end of a story. A frame without a text model gives an empty string.
        return model ? model->GetText(0, model->TotalLength() - 1) : std::u16string();
    }
};

inline SYMX2DSettings Settings(int32 symbology)
{
    // The braces zero every field, so the texts are empty and any option a test leaves alone is 0.
    SYMX2DSettings s{};
    s.symbology = symbology;
    s.sizeMode = 4;
    s.framePosition = 4;
    return s;
}

}  // namespace symbol2d_test
