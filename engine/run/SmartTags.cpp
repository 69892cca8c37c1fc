// Smart tags (see SmartTags.h): the parser, the conversion of a story's
// text, the writer and the document build's story visitor.
#include "engine/run/SmartTags.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/TextPlacement.h"
#include "engine/pages/TextFrames.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

constexpr const char* kMarkSwatchName = "C=0 M=100 Y=0 K=0";
constexpr int32 kFieldCount = 13;
constexpr int32 kMaxSeparators = 13;

bool IsOpenBracket(textchar c) { return c == u'<' || c == u'['; }
bool IsCloseBracket(textchar c) { return c == u'>' || c == u']'; }
bool IsBlank(textchar c) { return c == u' ' || c == u'\t'; }

bool IsOpening(const textchar* t, int32 n, int32 p)
{
    return p + 2 < n && IsOpenBracket(t[p]) && t[p + 1] == u'!' && t[p + 2] == u'$';
}

bool IsClosing(const textchar* t, int32 n, int32 p)
{
    return p + 3 < n && IsOpenBracket(t[p]) && t[p + 1] == u'!' && t[p + 2] == u'!' && IsCloseBracket(t[p + 3]);
}

int32 HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" escapes of a byte string; false for a bad one. A "%" that ends the
// text is dropped when dropTrailing is set.
bool PercentDecode(const std::string& in, std::string& out, bool dropTrailing)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 1 == in.size() && dropTrailing)
            break;
        const int32 hi = i + 2 < in.size() ? HexValue(in[i + 1]) : -1;
        const int32 lo = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

std::string Utf8Of(const textchar* t, int32 from, int32 to)
{
    return PMString::FromUTF16(std::u16string(t + from, t + to)).GetUTF8String();
}

// The field's text less its leading blanks.
void SkipBlanks(const textchar* t, int32* from, int32 to)
{
    while (*from < to && IsBlank(t[*from]))
        ++*from;
}

// A percent field into a Pascal string (platform bytes) of at most `limit`.
int32 ReadTextField(const textchar* t, int32 from, int32 to, int32 rawLimit, int32 limit, bool dropTrailing,
                    StringPtr out)
{
    if (to - from > rawLimit)
        return kSmartTagFieldTooLong;
    std::string decoded;
    if (!PercentDecode(Utf8Of(t, from, to), decoded, dropTrailing))
        return kSmartTagBadEscape;
    const std::string platform = PMString::FromUTF8(decoded).GetPlatformString();
    if (int32(platform.size()) > limit)
        return kSmartTagFieldTooLong;
    out[0] = uint8(platform.size());
    std::memcpy(out + 1, platform.data(), platform.size());
    return 0;
}

// A field taken as it is, at most 30 units.
int32 ReadRawField(const textchar* t, int32 from, int32 to, StringPtr out)
{
    if (to - from > 30)
        return kSmartTagFieldTooLong;
    PMString::FromUTF16(std::u16string(t + from, t + to)).GetPString(out, 31);
    return 0;
}

int32 ReadHexField(const textchar* t, int32 from, int32 to, ParsedSmartTag* node)
{
    const int32 digits = to - from;
    if (digits == 0)
        return 0;
    if (digits % 2 != 0)
        return kSmartTagBadHex;
    std::string bytes;
    for (int32 i = from; i < to; i += 2) {
        const int32 hi = t[i] < 0x80 ? HexValue(char(t[i])) : -1;
        const int32 lo = t[i + 1] < 0x80 ? HexValue(char(t[i + 1])) : -1;
        if (hi < 0 || lo < 0)
            return kSmartTagBadHex;
        bytes.push_back(char(hi * 16 + lo));
    }
    Handle data = NewHandle(Size(bytes.size()));
    if (!data)
        return kSmartTagNoMemory;
    std::memcpy(*data, bytes.data(), bytes.size());
    node->binaryData = data;
    node->binaryLength = int32(bytes.size());
    return 0;
}

bool SameText(const textchar* t, int32 from, int32 to, const char16_t* text)
{
    const int32 n = int32(std::char_traits<char16_t>::length(text));
    return to - from == n && std::char_traits<char16_t>::compare(t + from, text, size_t(n)) == 0;
}

// The header's fields and option; the node's code when it fails.
void ParseTag(const textchar* t, int32 n, int32 s, ParsedSmartTag* node)
{
    node->tagEnd = 3;
    int32 regionEnd = n;
    for (int32 p = s + 3; p < n; ++p) {
        if (IsOpening(t, n, p)) {
            regionEnd = p;
            break;
        }
    }
    int32 headerEnd = -1, closing = -1;
    for (int32 p = s + 3; p < regionEnd && headerEnd < 0; ++p)
        if (IsCloseBracket(t[p]))
            headerEnd = p;
    for (int32 p = s + 3; p < regionEnd && closing < 0; ++p)
        if (IsClosing(t, n, p))
            closing = p;
    if (headerEnd < 0 || (closing >= 0 && closing < headerEnd)) {
        node->code = kSmartTagNoHeaderEnd;
        return;
    }
    std::vector<int32> separators;
    int32 colons[2] = {-1, -1};
    for (int32 p = s + 3; p < headerEnd; ++p) {
        if (t[p] == u';' && separators.size() <= size_t(kMaxSeparators))
            separators.push_back(p);
        else if (t[p] == u':' && colons[1] < 0)
            (colons[0] < 0 ? colons[0] : colons[1]) = p;
    }
    const int32 count = int32(separators.size());
    if (count == 0 || count > kMaxSeparators) {
        node->code = kSmartTagBadSeparators;
        return;
    }
    const int32 last = separators.back();
    const int32 after = (colons[0] > last ? 1 : 0) + (colons[1] > last ? 1 : 0);
    if (after == 0) {
        node->code = count <= 10 ? kSmartTagNoColon : kSmartTagBadSeparators;
        return;
    }
    if (after == 2) {
        node->code = kSmartTagTwoColons;
        return;
    }
    const int32 optionColon = colons[0] > last ? colons[0] : colons[1];
    int32 option = optionColon + 1;
    SkipBlanks(t, &option, headerEnd);
    if (option < headerEnd) {
        node->dataStart = option;
        node->dataLength = headerEnd - option;
        node->tagEnd = headerEnd + 1 - s;
    } else {
        if (closing < 0) {
            node->code = kSmartTagNoClosing;
            return;
        }
        int32 data = headerEnd + 1;
        SkipBlanks(t, &data, closing);
        node->dataStart = data;
        node->dataLength = closing - data;
        node->tagEnd = closing + 4 - s;
    }

    // Field k runs from after separator k-1 (the opening for k = 1) to
    // separator k; the one after the last separator ends at the option colon.
    int32 from[kFieldCount], to[kFieldCount];
    for (int32 k = 0; k < kFieldCount; ++k) {
        from[k] = to[k] = 0;
        if (k <= count) {
            from[k] = k == 0 ? s + 3 : separators[size_t(k - 1)] + 1;
            to[k] = k < count ? separators[size_t(k)] : optionColon;
            SkipBlanks(t, &from[k], to[k]);
        }
    }
    dbLinkRec& link = node->link;
    std::memset(&link, 0, sizeof link);
    link.reserved = 6;
    const bool mode1 = GetCurrentProductMode() == 1;
    auto fail = [node](int32 code) {
        if (code != 0)
            node->code = code;
    };
    fail(ReadTextField(t, from[0], to[0], 255, 64, true, link.key));
    fail(ReadTextField(t, from[1], to[1], 255, 31, true, link.extractionRecord));
    fail(ReadTextField(t, from[2], to[2], 255, 31, true, mode1 ? link.searchCriteria : link.ruleName));
    fail(ReadTextField(t, from[3], to[3], 255, 31, true, link.styleRecord));
    StringPtr notes[3] = {link.note1, link.note2, link.note3};
    for (int32 k = 0; k < 3; ++k)
        fail(ReadTextField(t, from[4 + k], to[4 + k], 765, 255, false, notes[k]));
    if (to[7] - from[7] > 30)
        fail(kSmartTagFieldTooLong);
    else if (SameText(t, from[7], to[7], u"1"))
        link.linkKind = kSmartTagTypeBinary;
    else if (SameText(t, from[7], to[7], u"2"))
        link.linkKind = kSmartTagTypeBoth;
    fail(ReadHexField(t, from[8], to[8], node));
    if (node->code != 0)
        return;
    const bool needsNames = link.linkKind != kSmartTagTypeBinary;
    const bool needsBinary = link.linkKind != kSmartTagTypeData;
    if ((needsNames && (link.key[0] == 0 || link.extractionRecord[0] == 0)) || (needsBinary && !node->binaryData))
        node->code = kSmartTagMissingPart;
    if (to[9] - from[9] > 30)
        fail(kSmartTagFieldTooLong);
    else if (SameText(t, from[9], to[9], u"1"))
        node->kind = 2;
    for (int32 k = 0; k < 3; ++k)
        fail(ReadRawField(t, from[10 + k], to[10 + k], node->names[k]));
    if (node->kind == 2 && (node->names[0][0] == 0 || node->names[1][0] == 0 || node->names[2][0] == 0))
        node->code = kSmartTagMissingPart;
}

void Dispose(ParsedSmartTag* node)
{
    if (node->binaryData)
        DisposeHandle(node->binaryData);
    DisposePtr(reinterpret_cast<Ptr>(node));
}

PMString Translated(const char* key)
{
    PMString text(key);
    text.Translate();
    return text;
}

// Continue (true) or Abort.
bool AskTag(const char* key, int32 code)
{
    Str255 text = {0}, number = {0};
    Translated(key).GetPString(text);
    NumToPStr(code, number);
    return AskPStrArgs(text, number, nullptr, nullptr, false, 0);
}

bool BlankOrEmpty(ConstStr255Param p) { return p[0] == 0 || p[1] == ' '; }

// The question a tag asks before it can be converted; null when none.
const char* TagQuestion(const ParsedSmartTag& node)
{
    const dbLinkRec& link = node.link;
    if (node.code != 0 && node.code != kSmartTagMissingPart)
        return "0x1B9E00kVXCVErrorInvalidTagError";
    if (node.code == kSmartTagMissingPart) {
        if (link.linkKind == kSmartTagTypeBinary)
            return "0x1B9E00kVXCVErrorInvalidTagBmediaNotAllowed";
        if (BlankOrEmpty(link.key))
            return "0x1B9E00kVXCVErrorInvalidTagNoSearchKey";
        if (BlankOrEmpty(link.extractionRecord))
            return "0x1B9E00kVXCVErrorInvalidTagNoExtractionRecord";
        if (link.linkKind == kSmartTagTypeBoth && !node.binaryData)
            return "0x1B9E00kVXCVErrorInvalidTagNoBmediaData";
        return "0x1B9E00kVXCVErrorInvalidTagMissingField";
    }
    if (link.linkKind != kSmartTagTypeBinary) {
        if (BlankOrEmpty(link.key))
            return "0x1B9E00kVXCVErrorInvalidTagNoSearchKey";
        if (BlankOrEmpty(link.extractionRecord))
            return "0x1B9E00kVXCVErrorInvalidTagNoExtractionRecord";
    }
    if (link.linkKind != kSmartTagTypeData && !node.binaryData)
        return "0x1B9E00kVXCVErrorInvalidTagNoBmediaData";
    return nullptr;
}

enum class Outcome { kDone, kEndPass };

Outcome ConvertTag(ITextModel* story, IVXCVDataTagManager* manager, ParsedSmartTag& node)
{
    const int32 dataEnd = node.dataStart + node.dataLength;
    const std::u16string after = story->GetText(dataEnd, 4);
    if (!after.empty() && IsCloseBracket(after[0]))
        DeleteTextRange(story, dataEnd, 1);
    else if (after == u"<!!>" || after == u"[!!]")
        DeleteTextRange(story, dataEnd, 4);

    // The binary data travels as the link's auxiliary key.
    dbLinkRec link = node.link;
    link.auxKeyData = node.binaryData;
    Ptr blob = nullptr;
    if (EncodeLinkRecord(&link, &blob, 0) != 0 || !blob)
        return Outcome::kEndPass;
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    if (manager->ApplyDataTag(story, info, blob, node.dataStart, node.dataLength) != 0) {
        ShowErrorKey("0x1B9B00kVXCVErrorApplySequenceFailed");
        return Outcome::kEndPass;
    }
    DeleteTextRange(story, node.tagStart, node.dataStart - node.tagStart);
    return Outcome::kDone;
}

// A name as header text: UTF-8 with what the parser reads as markup, and
// leading blanks, escaped.
std::string EscapedField(ConstStr255Param name)
{
    PMString text;
    text.SetPString(name);
    const std::string utf8 = text.GetUTF8String();
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    bool leading = true;
    for (char c : utf8) {
        const bool blank = c == ' ' || c == '\t';
        leading = leading && blank;
        if (leading || (c != 0 && std::strchr(";:>]%<[", c) != nullptr)) {
            out.push_back('%');
            out.push_back(kHex[uint8(c) >> 4]);
            out.push_back(kHex[uint8(c) & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string HexOf(Handle data)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    const Size size = data ? GetHandleSize(data) : 0;
    for (Size i = 0; i < size; ++i) {
        const uint8 b = uint8((*data)[i]);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// The marks' look: 1 point, magenta.
void StyleMarks(ITextModel* story, int32 start, int32 length)
{
    IDataBase* db = hostsdk::GetDataBase(story);
    AttributeBossList list;
    InterfacePtr<ITextAttrRealNumber> size(
        CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
    if (size) {
        size->SetRealNumber(1.0);
        list.ApplyAttribute(size);
    }
    Utils<ISwatchUtils> swatches;
    UID swatch = kInvalidUID;
    if (swatches && db) {
        const PMString name(kMarkSwatchName);
        swatch = swatches->FindSwatch(db, name);
        if (swatch == kInvalidUID) {
            InterfacePtr<ICommand> cmd(swatches->QueryNewProcessCMYKSwatchCmd(db, name, 0, 1, 0, 0));
            if (cmd && CmdUtils::ProcessCommand(cmd) == kSuccess && cmd->GetItemList() &&
                cmd->GetItemList()->Length() > 0)
                swatch = cmd->GetItemList()->At(0);
        }
    }
    if (swatch != kInvalidUID) {
        InterfacePtr<ITextAttrUID> colour(CreateObject2<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID));
        if (colour) {
            colour->SetUIDData(swatch);
            list.ApplyAttribute(colour);
        }
    }
    ApplyCharAttributes(story, start, length, list);
}

bool IsTextFrame(IDataBase* db, UID frame)
{
    Utils<IPageItemTypeUtils> types;
    return db && frame != kInvalidUID && types && types->IsTextFrame(UIDRef(db, frame));
}

}  // namespace

int32 PercentDecodePString(ConstStr255Param in, StringPtr out)
{
    if (!in)
        return -1;
    std::string decoded;
    if (!PercentDecode(std::string(reinterpret_cast<const char*>(in + 1), in[0]), decoded, false))
        return -1;
    if (out) {
        out[0] = uint8(std::min(decoded.size(), size_t(255)));
        std::memcpy(out + 1, decoded.data(), out[0]);
    }
    return 0;
}

ParsedSmartTag* ParseSmartTags(int32 length, const textchar* text, int32* error)
{
    if (error)
        *error = 0;
    ParsedSmartTag* first = nullptr;
    ParsedSmartTag** tail = &first;
    int32 p = 0;
    while (text && p < length) {
        if (!IsOpening(text, length, p)) {
            ++p;
            continue;
        }
        auto* node = reinterpret_cast<ParsedSmartTag*>(NewPtrClear(sizeof(ParsedSmartTag)));
        if (!node) {
            if (error)
                *error = kSmartTagNodeNoMemory;
            return first;
        }
        node->tagStart = p;
        node->kind = 1;
        *tail = node;
        tail = &node->next;
        ParseTag(text, length, p, node);
        p += node->tagEnd;
    }
    return first;
}

void DisposeParsedSmartTags(ParsedSmartTag* first)
{
    while (first) {
        ParsedSmartTag* next = first->next;
        Dispose(first);
        first = next;
    }
}

int16 ConvertSmartTagsInText(ITextModel* story, int32 end)
{
    if (!story || end <= 0)
        return 0;
    const std::u16string text = story->GetText(0, end);
    int32 error = 0;
    ParsedSmartTag* first = ParseSmartTags(int32(text.size()), text.data(), &error);
    if (error != 0) {
        DisposeParsedSmartTags(first);
        return int16(error);
    }
    std::vector<ParsedSmartTag*> nodes;
    for (ParsedSmartTag* n = first; n; n = n->next)
        nodes.push_back(n);
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ParsedSmartTag& node = **it;
        if (const char* question = TagQuestion(node)) {
            if (!AskTag(question, node.code))
                break;
            continue;
        }
        if (node.kind == 2)
            continue;
        if (!manager || ConvertTag(story, manager, node) == Outcome::kEndPass)
            break;
    }
    DisposeParsedSmartTags(first);
    return 0;
}

void ConvertSmartTagsInFrame(IDataBase* db, UID frame)
{
    if (!IsTextFrame(db, frame))
        return;
    InterfacePtr<ITextModel> story(QueryFrameTextModel(db, frame));
    if (story)
        ConvertSmartTagsInText(story, story->TotalLength() - 1);
}

int32 InsertSmartTagText(ITextModel* story, int32 dataStart, int32 dataLength, const dbLinkRec* link,
                         int32* headerLength, int32* closingLength)
{
    if (headerLength)
        *headerLength = 0;
    if (closingLength)
        *closingLength = 0;
    if (!story || !link)
        return 0;
    const bool mode1 = GetCurrentProductMode() == 1;
    std::string header = "<!$" + EscapedField(link->key) + "; " + EscapedField(link->extractionRecord) + "; " +
                         EscapedField(mode1 ? link->searchCriteria : link->ruleName) + "; " +
                         EscapedField(link->styleRecord);
    // Notes, link type and binary data only when the link has them, so that
    // such a link reads back whole.
    const std::string binary = HexOf(link->auxKeyData);
    if (link->note1[0] || link->note2[0] || link->note3[0] || link->linkKind != 0 || !binary.empty()) {
        const int16 type = link->linkKind != 0 ? link->linkKind
                           : binary.empty()    ? kSmartTagTypeData
                           : link->key[0]      ? kSmartTagTypeBoth
                                               : kSmartTagTypeBinary;
        header += "; " + EscapedField(link->note1) + "; " + EscapedField(link->note2) + "; " +
                  EscapedField(link->note3) + "; " + std::to_string(type) + "; " + binary;
    }
    header += "; : >";
    const WideString headerText(PMString::FromUTF8(header));
    int32 at = dataStart;
    if (InsertWideTextAt(story, &at, headerText) != 0)
        return 0;
    StyleMarks(story, dataStart, headerText.Length());
    int32 closingAt = dataStart + headerText.Length() + dataLength;
    const WideString closing(u"<!!>");
    if (InsertWideTextAt(story, &closingAt, closing) == 0)
        StyleMarks(story, closingAt - closing.Length(), closing.Length());
    if (headerLength)
        *headerLength = headerText.Length();
    if (closingLength)
        *closingLength = closing.Length();
    return 0;
}

// ---- The document build's visitor -----------------------------------------------------

int32 ConvertSmartTagsInDocument(const UIDRef& document)
{
    InterfacePtr<IDocument> doc(document.db, document.uid, IID_IDOCUMENT);
    VXCVSmartTagsCallback visitor(0, nullptr, nullptr, PMString());
    if (!doc || visitor.GetStatus() != 0)
        return visitor.GetStatus();
    return WalkDocumentPageItems(doc, nullptr, &visitor, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);
}

VXCVSmartTagsCallback::VXCVSmartTagsCallback(int16 show, int32* count, int32* highest, const PMString& title)
    : productName(GetProductName()), linkCount(count), highestKey(highest)
{
    status = 1;
    if (FindRecordDefinition(GetActiveDefinitionName(), &definition, 0) != 0 || !definition)
        return;
    link.auxKeyData = NewHandle(0);
    if (!link.auxKeyData)
        return;
    StartProgress(show, title);
    status = 0;
}

VXCVSmartTagsCallback::~VXCVSmartTagsCallback()
{
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
}

// The story's typed tags become links first; the range shrinks by what the
// conversion removed.
int16 VXCVSmartTagsCallback::AcceptStory(ITextModel* model, int32* start, int32* length, IDataBase*, UID)
{
    const int32 before = model->TotalLength();
    ConvertSmartTagsInText(model, *start + *length);
    *length += model->TotalLength() - before;
    return *length > 0 ? 1 : 0;
}

int16 VXCVSmartTagsCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    if (!tag || tag->GetOwnerName() != productName)
        return 0;
    // The story's closing character is never a link.
    if (runLength <= 1 && position + runLength >= model->TotalLength())
        return 0;
    return DecodeLinkRecord(tag->GetBlobPtr(), 0, &link, 0) == 0 ? 1 : 0;
}

int32 VXCVSmartTagsCallback::ProcessRun(ITextModel* model)
{
    int32 key = 0;
    PStrToNum(link.key, &key);
    if (linkCount)
        ++*linkCount;
    if (highestKey && key > *highestKey)
        *highestKey = key;
    PMString scratch;
    AttributeBossList attributes;
    attributes.ApplyAttribute(currentTag);
    TrimTextRangeBreaks(model, &tagRunStart, &tagRunLength, runEndsThread, &scratch, attributes);
    return 0;
}
