// The frame's 2D bar-code settings record and its stored form (see
// Symbol2DSettings.h).
#include "barcodes/symbol2d/Symbol2DSettings.h"

#include <cstring>
#include <string>

#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "common/BigEndian.h"
#include "common/KeyedRecordStore.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

// Stored offsets.
constexpr size_t kNumbersAt = 4, kDataAt = 24, kQRAt = 4120, kQRCommandsAt = 4136, kModesAt = 5160,
                 kDMCommandsAt = 5176, kDMSizeAt = 6200, kCommandStringAt = 6204, kPDFAt = 10300,
                 kTildesAt = 10320, kPositionAt = 10324, kLineBreaksAt = 10328;

// Reads within the item's length only; beyond it a field is 0.
class StoredReader {
public:
    // A negative length counts as 0. Widened to size_t as it stands, it would become a huge number
    // and every bounds test below would pass.
    StoredReader(const uint8* bytes, int32 length) : fBytes(bytes), fLength(length < 0 ? 0 : size_t(length)) {}
    // The whole number must lie inside the item: at offset 10328 an item of 10,330 bytes yields 0,
    // not a value built from the two bytes that are left.
    int32 Int32(size_t at) const { return at + 4 <= fLength ? int32(ReadBE32(fBytes + at)) : 0; }
    int16 Int16(size_t at) const { return at + 2 <= fLength ? int16(ReadBE16(fBytes + at)) : 0; }
    // The text up to its NUL, the field's end or the item's end.
    void Text(size_t at, char* out, size_t room) const
    {
        std::memset(out, 0, room);
        if (at >= fLength)
            return;
        // The room - 1 limit keeps the last zero from the memset as the terminator, and fLength -
        // at can't wrap because the test above has returned for any offset at or past the end.
        const size_t n = strnlen(reinterpret_cast<const char*>(fBytes + at), std::min(room - 1, fLength - at));
        std::memcpy(out, fBytes + at, n);
    }

private:
    const uint8* fBytes;
    size_t fLength;
};

// Copies at most room - 1 bytes, so a text that fills its field without a NUL loses its last byte
// and still reads back terminated. The caller must have zeroed the field.
void PutText(uint8* out, const char* text, size_t room)
{
    const size_t n = strnlen(text, room - 1);
    std::memcpy(out, text, n);   // the rest of the field is zero already
}

// Serves both adding and removing, since the two commands take the same input: the adornment's
// class and the frame as item list. If the command or its class data can't be had, nothing is
// processed and the caller isn't told.
void ProcessAdornmentCommand(ClassID command, IDataBase* db, UID frame)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(command));
    InterfacePtr<IClassIDData> cls(cmd, IID_ICLASSIDDATA);
    if (!cmd || !cls)
        return;
    cls->Set(symbol2d_ids::kAdornmentBoss);
    cmd->SetItemList(UIDList(UIDRef(db, frame)));
    CmdUtils::ProcessCommand(cmd);
}

}  // namespace

// Fields are written one by one because the stored form isn't a copy of the struct: the version
// word shifts each field by 4 (framePosition lies at 10320 in memory, at 10324 stored) and numbers
// change byte order. `out` needs room for k2DSettingsStoredSize bytes. A new field needs its
// offset here and in Unpack2DSettings.
void Pack2DSettings(const SYMX2DSettings& s, uint8* out)
{
    std::memset(out, 0, k2DSettingsStoredSize);
    WriteBE32(out, k2DSettingsVersion);
    const int32 numbers[] = {s.symbology, s.sizeMode, s.width, s.height, s.pointSize};
    for (size_t i = 0; i < 5; ++i)
        WriteBE32(out + kNumbersAt + 4 * i, uint32(numbers[i]));
    PutText(out + kDataAt, s.data, sizeof s.data);
    const int32 qr[] = {s.qrFormat, s.qrLevel, s.qrVersion, s.microQrVersion};
    for (size_t i = 0; i < 4; ++i)
        WriteBE32(out + kQRAt + 4 * i, uint32(qr[i]));
    PutText(out + kQRCommandsAt, s.qrCommands, sizeof s.qrCommands);
    const int32 modes[] = {s.qrMode, s.dmEncodation, s.dmColumns, s.dmRows};
    for (size_t i = 0; i < 4; ++i)
        WriteBE32(out + kModesAt + 4 * i, uint32(modes[i]));
    PutText(out + kDMCommandsAt, s.dmCommands, sizeof s.dmCommands);
    WriteBE32(out + kDMSizeAt, uint32(s.dmSize));
    PutText(out + kCommandStringAt, s.commandString, sizeof s.commandString);
    const int32 pdf[] = {s.pdfMode, s.pdfLevel, s.pdfTruncated, s.pdfRows, s.pdfColumns};
    for (size_t i = 0; i < 5; ++i)
        WriteBE32(out + kPDFAt + 4 * i, uint32(pdf[i]));
    // Takes two bytes at 10320. The next field starts at 10324, so the two between stay zero from
    // the memset.
    WriteBE16(out + kTildesAt, uint16(s.usesTildes));
    WriteBE32(out + kPositionAt, uint32(s.framePosition));
    WriteBE32(out + kLineBreaksAt, uint32(s.lineBreakEscapes));
}

void Unpack2DSettings(const uint8* in, int32 length, SYMX2DSettings* s, uint32* version)
{
    const StoredReader r(in, length);
    const uint32 stored = uint32(r.Int32(0));
    // The version is delivered before the test of `s`, so a caller may pass a null record to learn
    // the version alone.
    if (version)
        *version = stored;
    if (!s)
        return;
    std::memset(s, 0, sizeof *s);
    int32* numbers[] = {&s->symbology, &s->sizeMode, &s->width, &s->height, &s->pointSize};
    for (size_t i = 0; i < 5; ++i)
        *numbers[i] = r.Int32(kNumbersAt + 4 * i);
    r.Text(kDataAt, s->data, sizeof s->data);
    // A version of 0, as read from an item shorter than four bytes, isn't converted. Conversion
    // can lengthen the text, which is why the result is measured again before it goes back into
    // the field.
    if (stored == 1 || stored == 2) {
        // Platform text to UTF-8, cut at a whole character so it fits the field.
        const std::string utf8 = PMString(s->data).GetUTF8String();
        size_t n = std::min(utf8.size(), sizeof s->data - 1);
        // Steps back while the first byte left out is a UTF-8 continuation byte. With 4,100 bytes
        // n starts at 4095; if a three-byte character occupies 4094 to 4096, byte 4095 is a
        // continuation, n drops to 4094, byte 4094 is a lead byte and the loop ends with that
        // character left out whole. When everything fits, n equals the size and nothing is cut.
        while (n > 0 && n < utf8.size() && (uint8(utf8[n]) & 0xC0) == 0x80)
            --n;
        std::memset(s->data, 0, sizeof s->data);
        std::memcpy(s->data, utf8.data(), n);
    }
    int32* qr[] = {&s->qrFormat, &s->qrLevel, &s->qrVersion, &s->microQrVersion};
    for (size_t i = 0; i < 4; ++i)
        *qr[i] = r.Int32(kQRAt + 4 * i);
    r.Text(kQRCommandsAt, s->qrCommands, sizeof s->qrCommands);
    int32* modes[] = {&s->qrMode, &s->dmEncodation, &s->dmColumns, &s->dmRows};
    for (size_t i = 0; i < 4; ++i)
        *modes[i] = r.Int32(kModesAt + 4 * i);
    r.Text(kDMCommandsAt, s->dmCommands, sizeof s->dmCommands);
    s->dmSize = r.Int32(kDMSizeAt);
    r.Text(kCommandStringAt, s->commandString, sizeof s->commandString);
    int32* pdf[] = {&s->pdfMode, &s->pdfLevel, &s->pdfTruncated, &s->pdfRows, &s->pdfColumns};
    for (size_t i = 0; i < 5; ++i)
        *pdf[i] = r.Int32(kPDFAt + 4 * i);
    s->usesTildes = r.Int16(kTildesAt);
    s->framePosition = r.Int32(kPositionAt);
    // The version decides here, not the length alone: bytes an older record may have at this
    // offset are ignored.
    s->lineBreakEscapes = stored >= 4 ? r.Int32(kLineBreaksAt) : 0;
}

// The result stays null unless the callback gets a non-empty item, and `version` is then left as
// the caller set it.
std::unique_ptr<SYMX2DSettings> Read2DSettings(IDataBase* db, UID frame, uint32* version)
{
    std::unique_ptr<SYMX2DSettings> s;
    ReadPageItemBlobItem(kSymbol2DRecordIDs, db, frame, k2DSettingsItem, [&](const uint8* data, int32 length) {
        if (length <= 0)
            return;
        s = std::make_unique_for_overwrite<SYMX2DSettings>();   // Unpack2DSettings sets every field
        Unpack2DSettings(data, length, s.get(), version);
    });
    return s;
}

// Works without the 10,328-byte record that Read2DSettings allocates. The outputs are written only
// when a record is found, so callers should initialise them.
bool Read2DSettingsHead(IDataBase* db, UID frame, uint32* version, int32* sizeMode)
{
    struct {
        bool found = false;
        uint32 version = 0;
        int32 sizeMode = 0;
    } head;   // one capture, which the reader's function object holds without a block
    ReadPageItemBlobItem(kSymbol2DRecordIDs, db, frame, k2DSettingsItem, [&head](const uint8* data, int32 length) {
        if (length <= 0)
            return;
        const StoredReader r(data, length);
        // sizeMode is the second of the five leading numbers: symbology at 4, sizeMode at 8.
        head = {true, uint32(r.Int32(0)), r.Int32(kNumbersAt + 4)};
    });
    if (head.found && version)
        *version = head.version;
    if (head.found && sizeMode)
        *sizeMode = head.sizeMode;
    return head.found;
}

int32 Write2DSettings(IDataBase* db, UID frame, const SYMX2DSettings& s)
{
    // Failure here returns before anything in the document has changed.
    Ptr block = NewPtr(k2DSettingsStoredSize);
    if (!block)
        return 1;
    Pack2DSettings(s, reinterpret_cast<uint8*>(block));
    if (!SetObjectBlobItem(kSymbol2DRecordIDs, db, frame, kKeyedRecordPageItem, k2DSettingsItem, block,
                           k2DSettingsStoredSize))
        return 1;
    // The adornment follows only a successful store, so a failed write adds none to the frame.
    ProcessAdornmentCommand(kAddPageItemAdornmentCmdBoss, db, frame);
    return 0;
}

void Remove2DSettings(IDataBase* db, UID frame)
{
    if (!db || frame == kInvalidUID)
        return;
    // A null block of length 0 takes the item out. The readers above treat a length of 0 as no
    // record too.
    SetObjectBlobItem(kSymbol2DRecordIDs, db, frame, kKeyedRecordPageItem, k2DSettingsItem, nullptr, 0);
    ProcessAdornmentCommand(kRemovePageItemAdornmentCmdBoss, db, frame);
}
