// The tagged-text form of the data-tag text attribute:
//
//   owner_second_third_fourth_tagID_BLOBHEX
//
// (the texts are not escaped: a text holding "_" does not read back as it
// was). In the stream form every character but letters, digits, space, "-",
// "." and those above 0x7F is preceded by a backslash.
#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/TextEncoding.h"

namespace {

bool PlainInTaggedText(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' ||
           c == u'-' || c == u'.' || c > 0x7F;
}

int HexNibble(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Cuts the text before the next "_" off the front of rest into field; without
// one the field keeps its value and rest stays.
void CutField(PMString& rest, PMString& field)
{
    const int32 at = rest.IndexOfString(PMString("_"));
    if (at < 0)
        return;
    field = rest.Substring(0, at);
    rest = rest.Substring(at + 1);
}

class VXCVAttrImportExport : public CPMUnknown<IAttrImportExport> {
public:
    explicit VXCVAttrImportExport(IPMUnknown* boss) : CPMUnknown<IAttrImportExport>(boss) {}

    void GetNameKey(PMString& key) const override
    {
        ChooseKeys();
        key = fNameKey;
    }
    void GetAbbreviationKey(PMString& key) const override
    {
        ChooseKeys();
        key = fAbbrKey;
    }

    void Export(PMString& text) override
    {
        text.Clear();
        InterfacePtr<IVXCVDataTagTextAttr> tag(this, IID_IVXCVDATATAGTEXTATTR);
        if (!tag)
            return;
        text.Append(tag->GetOwnerName());
        text.Append("_");
        text.Append(tag->GetSecondText());
        text.Append("_");
        text.Append(tag->GetThirdText());
        text.Append("_");
        text.Append(tag->GetFourthText());
        text.Append("_");
        PMString id;
        id.AsNumber(int32(*tag->GetTagId()));
        text.Append(id);
        text.Append("_");
        text.Append(slugtags::HexTextOf(tag->GetBlobPtr(), tag->GetBlobSize()));
        text.SetEncoding(0);
    }

    int32 Import(const PMString& text) override
    {
        PMString fields[5] = {PMString(kDefaultTableAttrKey), PMString(kDefaultKeyAttrKey),
                              PMString(kDefaultFieldAttrKey), PMString(kDefaultValueAttrKey), PMString()};
        InterfacePtr<IVXCVDataTagTextAttr> tag(this, IID_IVXCVDATATAGTEXTATTR);
        if (!tag || text.IsEmpty())
            return 3;
        PMString rest = text;
        for (PMString& f : fields)
            CutField(rest, f);
        int32 err = 0;
        const uint32 id = uint32(fields[4].GetAsNumber(&err));
        if (err != 0)
            return 1;
        tag->SetOwnerName(fields[0]);
        tag->SetSecondText(fields[1]);
        tag->SetThirdText(fields[2]);
        tag->SetFourthText(fields[3]);
        tag->SetTagId(&id);
        tag->SetBlob(DecodeBlob(rest));
        return 0;
    }

    PMIID GetInterfaceID() const override { return IID_IVXCVDATATAGTEXTATTR; }
    ClassID GetClassID() const override { return hostsdk::GetClass(this); }

    void ReadWriteTagged(IPMStream* s, int32 encoding) override
    {
        if (!s)
            return;
        if (s->IsReading())
            ReadTagged(s, encoding);
        else
            WriteTagged(s, encoding);
    }
    void ReadTagged(IPMStream*, int32) override {}
    void WriteTagged(IPMStream* s, int32 encoding) override
    {
        if (!s || s->IsReading())
            return;
        PMString text;
        Export(text);
        for (char16_t c : text.GetUTF16()) {
            const bool escaped = !PlainInTaggedText(c);
            if (encoding == kTaggedTextUTF16) {
                if (escaped)
                    Unit(s, u'\\');
                Unit(s, c);
                continue;
            }
            // Non-plain characters already carry their backslash, "<" and ">" among them.
            if (escaped)
                Byte(s, '\\');
            const int b = c < 0x80 ? int(c) : TextEncoding::MacRomanFromUnicode(c);
            Byte(s, uchar(b < 0 ? '?' : b));
        }
    }

private:
    // Every hexadecimal digit of the rest gives a nibble, high first; other
    // characters are skipped; a last unpaired digit is a high nibble.
    static Ptr DecodeBlob(const PMString& rest)
    {
        const std::string bytes = rest.GetPlatformString();
        std::string out;
        int high = -1;
        for (char ch : bytes) {
            const int d = HexNibble(uchar(ch));
            if (d < 0)
                continue;
            if (high < 0) {
                high = d;
            } else {
                out.push_back(char((high << 4) | d));
                high = -1;
            }
        }
        if (high >= 0)
            out.push_back(char(high << 4));
        return slugtags::CopyToNewBlock(out.data(), int32(out.size()));
    }
    static void Unit(IPMStream* s, char16_t c)
    {
        uint16 u = c;
        s->XferInt16(u);
    }
    static void Byte(IPMStream* s, uchar b) { s->XferByte(b); }

    // The keys follow the class of the object; they are chosen on first use
    // because the object cannot be asked for its class while it is being made.
    void ChooseKeys() const
    {
        if (fKeysChosen)
            return;
        fKeysChosen = true;
        const ClassID cls = hostsdk::GetClass(this);
        if (cls == kVXDataTagTextAttrBoss) {
            fNameKey = PMString(kTarifexTagNameKey);
            fAbbrKey = PMString(kTarifexTagNameAbbrKey);
        } else if (cls == kVXCVDataTagTextAttrBoss) {
            fNameKey = PMString(kCorvaneTagNameKey);
            fAbbrKey = PMString(kCorvaneTagNameAbbrKey);
        }
        fNameKey.SetTranslatable(1);
        fAbbrKey.SetTranslatable(1);
    }

    mutable bool fKeysChosen = false;
    mutable PMString fNameKey;
    mutable PMString fAbbrKey;
};
CREATE_PMINTERFACE(VXCVAttrImportExport, kVXCVAttrImportExportImpl);

}  // namespace
