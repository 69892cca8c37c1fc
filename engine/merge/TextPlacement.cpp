// Text placement (see TextPlacement.h).
#include "engine/merge/TextPlacement.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/StyledText.h"
#include "engine/merge/VisitorInterfaces.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/AssetLocation.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/TextFiles.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/IStoryMoveUtils.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/TextEncoding.h"
#include "platform/sdk/Utils.h"

namespace {

// Puts text into host stories: editing commands, imports through the host's filters, and
// formatting read or applied at a position. PlaceTextByKind picks a route by import kind; the
// filter routes import into a scratch story, move its text over the target range and delete the
// scratch story. Kind 3 converts the engine's markup first and comes back in as kind 1, where bare
// text gets a header built from the formatting at the target position. Some of the old text must
// therefore still stand there when the header is built. Several functions shorten a range so that
// the story's closing character stays.
constexpr const char* kMissingArticleKey = "0x1B9B00kVXCVMsgStr90Key";
constexpr const char* kTextImportFilterFormat = "Text Import Filter";
constexpr const char* kNormalParagraphStyle = "NormalParagraphStyle";
// Indexed by the host's alignment value, so the order is fixed: 0 gives "Left", 3 gives
// "JustifyFull". NormalizeTaggedText checks the range before it indexes.
constexpr const char* kAlignmentNames[] = {"Left",          "Center",        "Right", "JustifyFull",
                                           "JustifyLeft",   "JustifyCenter", "JustifyRight", "Auto",
                                           "ToSpine",       "AwayFromSpine"};
constexpr size_t kMaxColourNameBytes = 1023;
constexpr size_t kMaxArticleNameBytes = 1023;

// A null model gives an empty reference, so callers can test its db instead of the model.
UIDRef RefOf(const ITextModel* model)
{
    return model ? UIDRef(::GetDataBase(model), ::GetUID(model)) : UIDRef();
}

// Processes a made command: its result, 1 when none was made. A failure's
// global error code is left to the caller's sequence.
int32 Process(ICommand* made)
{
    // The InterfacePtr takes over the reference that came with the made command and releases it on
    // return, so callers pass a fresh command and do not keep the pointer.
    InterfacePtr<ICommand> cmd(made);
    return cmd ? CmdUtils::ProcessCommand(cmd) : 1;
}

ITextModelCmds* QueryCmds(ITextModel* model)
{
    return model ? static_cast<ITextModelCmds*>(model->QueryInterface(IID_ITEXTMODELCMDS)) : nullptr;
}

// Answers 0 when the host gives no text for the position, which then compares unequal to a blank.
textchar CharAt(ITextModel* model, int32 position)
{
    const std::u16string c = model->GetText(position, 1);
    return c.empty() ? textchar(0) : c[0];
}

// A blank at the position that belongs to no data tag.
bool UntaggedBlankAt(ITextModel* model, int32 position)
{
    // The last position holds the story's closing character and is ruled out along with positions
    // outside the story. With a total length of 20, position 18 is the last one looked at.
    if (position < 0 || position >= model->TotalLength() - 1 || CharAt(model, position) != u' ')
        return false;
    dbLinkRec record{};
    // A nonzero readStatus means that no tag was read at this position, so the blank is plain text
    // and may be removed.
    GetTextLinkAt(model, position, 0, &record, nullptr, nullptr, 0);
    return record.readStatus != 0;
}

// The thread is the one that holds threadOf, taken as a half-open range: with start 10 and length
// 5, positions 10 to 14 are inside and 15 is not. This keeps blanks of a neighbouring thread, such
// as another table cell, from being taken.
bool InsideThread(ITextModel* model, int32 threadOf, int32 position)
{
    int32 start = 0, length = 0;
    if (!model->GetStoryThreadRange(threadOf, &start, &length))
        return false;
    return position >= start && position < start + length;
}

// Text up to its first zero unit ("the bytes up to the first zero byte").
std::u16string UpToZero(const PMString& text)
{
    const std::u16string& u = text.GetUTF16();
    // Without a zero unit, find answers npos and substr then takes the whole text.
    return u.substr(0, u.find(char16_t(0)));
}

// Tagged text for the tagged-text provider: ASCII, every other character
// as "<0xNNNN>", which every header's encoding reads the same.
std::string TaggedBytes(const PMString& text)
{
    std::string out;
    // The loop runs over UTF-16 units, so U+00E9 becomes "<0x00E9>" and a character beyond U+FFFF
    // becomes two codes, one for each surrogate. Line ends and markup are below 0x80 and pass
    // unchanged.
    for (char16_t c : UpToZero(text)) {
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // The longest code, such as "<0xFFFF>", takes 8 characters and the closing zero, so 12
        // bytes are enough.
        char hex[12];
        std::snprintf(hex, sizeof hex, "<0x%04X>", unsigned(c));
        out += hex;
    }
    return out;
}

// Plain text: Mac Roman when every character has a byte there, else UTF-8
// after its byte-order mark.
std::string PlainBytes(const PMString& text)
{
    const std::u16string u = UpToZero(text);
    std::string out;
    for (char16_t c : u) {
        const int b = c < 0x80 ? int(c) : TextEncoding::MacRomanFromUnicode(c);
        // One character without a Mac Roman byte switches the whole text to UTF-8, because a
        // stream has a single encoding. The bytes collected so far are dropped and the text is
        // encoded again from the start.
        if (b < 0)
            return "\xEF\xBB\xBF" + TextEncoding::UTF16ToUTF8(u);
        out.push_back(char(b));
    }
    return out;
}

bool StartsWith(const PMString& text, const char* prefix)
{
    const std::u16string& u = text.GetUTF16();
    const size_t n = std::strlen(prefix);
    if (u.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (u[i] != char16_t(uchar(prefix[i])))
            return false;
    return true;
}

// Only the very start of the text counts. PlaceTextWithAnyFilter uses the answer to choose between
// "<0xNNNN>" codes and plain bytes; it does not choose the filter.
bool LooksTagged(const PMString& text)
{
    return StartsWith(text, "<ASCII") || StartsWith(text, "<ANSI") || StartsWith(text, "<UNICODE") ||
           StartsWith(text, "<vdpTagged");
}

IK2ServiceRegistry* QueryRegistry()
{
    ISession* session = GetExecutionContextSession();
    return session ? static_cast<IK2ServiceRegistry*>(session->QueryInterface(IID_IK2SERVICEREGISTRY)) : nullptr;
}

// The index is the provider's place in the registry, the same number FindImportFilter answers. The
// caller receives a reference and has to release it, which the InterfacePtr at each call does.
IImportProvider* QueryProvider(IK2ServiceRegistry* registry, int32 index)
{
    if (!registry)
        return nullptr;
    InterfacePtr<IK2ServiceProvider> p(registry->QueryNthServiceProvider(kImportProviderService, index));
    return p ? static_cast<IImportProvider*>(p->QueryInterface(IID_IIMPORTPROVIDER)) : nullptr;
}

// The editing preferences sit on the document's own workspace, unlike the import preferences,
// which QueryImportPrefs takes from the session's workspace.
ITextEditPrefs* QueryEditPrefs(IDataBase* db)
{
    InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (!doc)
        return nullptr;
    const UIDRef ws = doc->GetDocWorkSpace();
    return static_cast<ITextEditPrefs*>(ws.db ? ws.db->Instantiate(ws.uid, IID_ITEXTEDITPREFS) : nullptr);
}

// The session's two import settings around one filter import.
struct SavedImportPrefs {
    bool saved = false;
    int16 values[2] = {0, 0};
};
// There is one slot for the whole program, so a save must be followed by its restore before the
// next save. A nested import would overwrite the user's values with the temporary ones.
SavedImportPrefs gSavedImportPrefs;

ITextImportPrefs* QueryImportPrefs()
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
    return ws ? static_cast<ITextImportPrefs*>(ws->QueryInterface(IID_ITEXTIMPORTPREFS)) : nullptr;
}

void SaveImportPrefs(IDataBase* document)
{
    InterfacePtr<ITextImportPrefs> prefs(QueryImportPrefs());
    if (!prefs)
        return;
    // Set only once the preferences are at hand, so RestoreImportPrefs writes nothing back when
    // nothing was read.
    gSavedImportPrefs.saved = true;
    for (int32 i = 0; i < 2; ++i)
        gSavedImportPrefs.values[i] = prefs->GetValue(i);
    InterfacePtr<ITextEditPrefs> edit(QueryEditPrefs(document));
    // Spacing follows the target document's own smart spacing setting, or is off when that cannot
    // be read. Quotes are switched off so that the filter leaves the quote marks in the data as
    // they are.
    prefs->SetValue(ITextImportPrefs::kAdjustSpacing, edit ? edit->GetSmartSpacing() : 0);
    prefs->SetValue(ITextImportPrefs::kTypographersQuotes, 0);
}

void RestoreImportPrefs()
{
    InterfacePtr<ITextImportPrefs> prefs(QueryImportPrefs());
    if (prefs && gSavedImportPrefs.saved)
        for (int32 i = 0; i < 2; ++i)
            prefs->SetValue(i, gSavedImportPrefs.values[i]);
    // Clearing the flag makes a second restore harmless: it cannot put old values over a setting
    // changed in the meantime.
    gSavedImportPrefs.saved = false;
}

// The overrides at a position of a strand without the classes the
// converted styled text brings.
AttributeBossList KeptOverrides(ITextModel* model, int32 position, ClassID strand, const std::vector<ClassID>& drop)
{
    InterfacePtr<IAttributeStrand> s(static_cast<IAttributeStrand*>(model->QueryStrand(strand, IID_IATTRIBUTESTRAND)));
    AttributeBossList list = s ? s->GetLocalOverrides(position, nullptr) : AttributeBossList();
    for (ClassID cls : drop)
        list.ClearOverride(cls);
    return list;
}

// Looks the name up in the style group of the strand, so the same code serves paragraph and
// character styles. A name that is not found answers 1 and changes nothing.
int32 ApplyStyleByName(ITextModel* model, int32 start, int32 length, const PMString& name, ClassID strand)
{
    const UIDRef story = RefOf(model);
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(story.db, strand));
    const UID style = group ? group->FindByName(name) : kInvalidUID;
    InterfacePtr<ITextModelCmds> cmds(QueryCmds(model));
    if (style == kInvalidUID || !cmds)
        return 1;
    const int32 total = model->TotalLength();
    // Keeps the closing character out of the range: with a total of 20, start 15 and length 5
    // become length 4. A start beyond the last character gives a negative length, which is passed
    // as 0.
    if (start + length >= total)
        length = total - 1 - start;
    return Process(cmds->ApplyStyleCmd(start, length < 0 ? 0 : length, style, strand));
}

}  // namespace

// ---- Editing -------------------------------------------------------------------------

int32 InsertWideTextAt(ITextModel* model, int32* position, const WideString& text)
{
    InterfacePtr<ITextModelCmds> cmds(QueryCmds(model));
    if (!cmds || !position)
        return 1;
    const int32 result = Process(cmds->InsertCmd(*position, text));
    // The position moves past the new text only on success, so a caller can insert several pieces
    // in a row with the same variable, and after a failure it still points to where the text
    // should have gone.
    if (result == 0)
        *position += text.Length();
    return result;
}

int32 InsertTextAt(ITextModel* model, int32* position, const PMString& text)
{
    return InsertWideTextAt(model, position, WideString(text));
}

// Deletes with one command, but for a single character also compares the story length before and
// after, since the host may report success and still keep the character. The command is made
// before the length is taken, but it runs after.
int32 DeleteTextRange(ITextModel* model, int32 position, int32 length)
{
    InterfacePtr<ITextModelCmds> cmds(QueryCmds(model));
    if (!cmds)
        return 1;
    InterfacePtr<ICommand> cmd(cmds->DeleteCmd(position, length));
    if (!cmd)
        return 1;
    if (length != 1)
        return CmdUtils::ProcessCommand(cmd);
    const int32 before = model->TotalLength();
    int32 result = CmdUtils::ProcessCommand(cmd);
    const int32 after = model->TotalLength();
    if (after < before)
        return result;
    // The host kept the character: take it together with a blank put before it.
    int32 at = position;
    InsertTextAt(model, &at, PMString(" "));
    // The term in brackets covers whatever the host changed beyond the one blank. From a length of
    // 100, a plain insert gives 101 and 2 characters are deleted; if the host added one more, 102
    // gives 3; if the insert failed, 100 gives 1, which tries the character alone again.
    result = Process(cmds->DeleteCmd(position, 2 + (model->TotalLength() - before - 1)));
    return result;
}

void SetTextEditPrefFlag(IDataBase* document, int16 value)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextEditPrefsCmdBoss));
    InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
    if (!cmd || !data || !document)
        return;
    data->Set(value);
    // The command works on the document's root item, so the flag changes for the whole document
    // and not for one story.
    cmd->SetItemList(UIDList(UIDRef(document, document->GetRootUID())));
    CmdUtils::ProcessCommand(cmd);
}

// Replaces the range with one command. With suspendEditPref set, smart spacing is off while the
// command runs, so the host does not add or remove blanks around the new text.
int32 ReplaceTextRange(ITextModel* model, int32 position, int32 length, const PMString& text, int16 suspendEditPref)
{
    InterfacePtr<ITextModelCmds> cmds(QueryCmds(model));
    if (!cmds)
        return 1;
    IDataBase* db = ::GetDataBase(model);
    bool suspended = false;
    if (suspendEditPref) {
        InterfacePtr<ITextEditPrefs> prefs(QueryEditPrefs(db));
        // Only a setting found switched on is suspended, so the restore below can write 1 without
        // turning on something the user had off.
        if (prefs && prefs->GetSmartSpacing()) {
            SetTextEditPrefFlag(db, 0);
            suspended = true;
        }
    }
    // A range that reaches the story's end gives up its last character, which is the closing one:
    // with a total of 50, position 40 and length 10 replace 9 characters.
    const int32 replaced = position + length == model->TotalLength() ? length - 1 : length;
    const int32 result = Process(cmds->ReplaceCmd(position, replaced, WideString(text)));
    if (suspended)
        SetTextEditPrefFlag(db, 1);
    return result;
}

// ---- Blanks around removed text ---------------------------------------------------

void ExtendRangeOverTaggedSpaces(ITextModel* model, int32* start, int32* length, int32 runEndsThread, uint8 takeBefore,
                                 uint8 takeAfter, int32* counter)
{
    if (!model || !start || !length || (!takeBefore && !takeAfter))
        return;
    // Both sides are tested against the original range, so start and length must not change until
    // both answers are known. The blank after is taken only when the run does not end its thread
    // and the blank lies in the same thread as the start.
    const int32 before = takeBefore && *start > 0 && UntaggedBlankAt(model, *start - 1) ? 1 : 0;
    const int32 after = takeAfter && runEndsThread == 0 && InsideThread(model, *start, *start + *length) &&
                                UntaggedBlankAt(model, *start + *length)
                            ? 1
                            : 0;
    *start -= before;
    *length += before + after;
    if (counter)
        *counter -= after;
}

// Acts only for an anchored text frame. Action 5 takes the blank before, 4 the blank after and 6
// both; other values remove nothing. The anchor character must already be gone, because the blank
// after is looked for at anchorIndex itself.
void RemoveSpacesAroundDeletedAnchor(int16 anchored, int16 action, IDataBase* db, UID frame, int32 anchorIndex)
{
    if (!anchored || !db || !Utils<IPageItemTypeUtils>() || !Utils<IPageItemTypeUtils>()->IsTextFrame(UIDRef(db, frame)))
        return;
    const UIDRef story = GetTextModelOfFrame(db, frame, 0, nullptr);
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    if (!model)
        return;
    int32 pos = anchorIndex, count = 0;
    if ((action == 5 || action == 6) && anchorIndex >= 1 && UntaggedBlankAt(model, anchorIndex - 1)) {
        // With action 6, anchorIndex 10 and blanks at 9 and 10, the deletion starts at 9 with a
        // count of 2. If only the blank after exists, it starts at 10 with a count of 1.
        pos = anchorIndex - 1;
        count = 1;
    }
    if ((action == 4 || action == 6) && InsideThread(model, anchorIndex, anchorIndex) &&
        UntaggedBlankAt(model, anchorIndex))
        count += 1;
    if (count != 0)
        DeleteTextRange(model, pos, count);
}

// ---- Placing by import kind ------------------------------------------------------

int16 ImportTextThroughFilter(IDataBase* target, const char* bytes, int32 byteCount, int16 tagged, UIDRef* scratch)
{
    if (scratch)
        *scratch = UIDRef();
    InterfacePtr<IK2ServiceRegistry> registry(QueryRegistry());
    InterfacePtr<IImportProvider> provider(
        QueryProvider(registry, tagged == 1 ? GetTaggedTextImportFilter() : GetTextImportFilter()));
    if (!provider || !bytes || byteCount < 0)
        return kFilterFailed;
    InterfacePtr<IPMStream> stream(StreamUtil::CreatePointerStreamRead(reinterpret_cast<const uchar*>(bytes),
                                                                       size_t(byteCount)));
    if (!stream)
        return kFilterFailed;
    if (provider->CanImportThisStream(stream) == IImportProvider::kCannotImport)
        return kFilterRefused;
    // The check above may have read from the stream, so the import has to start again at its
    // beginning.
    stream->Seek(0, kSeekFromStart);
    InterfacePtr<IDocument> doc(target, target ? target->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (!doc)
        return kFilterFailed;
    SaveImportPrefs(target);
    target->BeginTransaction();
    UIDRef made;
    PMString why;
    const ErrorCode err = provider->ImportThis(target, stream, &made, &why);
    // The transaction is closed and the session's settings are put back before the result is
    // looked at, so both happen for a failed import too.
    target->EndTransaction();
    RestoreImportPrefs();
    if (err != kSuccess || made.uid == kInvalidUID) {
        // What the provider could not read is said, not guessed over.
        if (!why.IsEmpty())
            ShowErrorString(why);
        return kFilterFailed;
    }
    if (scratch)
        *scratch = made;
    return kFilterImported;
}

// Moves the text of the scratch story over a range of the target. The scratch story's own closing
// character stays behind, so a story of total length 31 moves 30 characters; movedLength is set
// before the command runs and counts only when the answer is 0.
int32 MoveScratchStoryText(int32* movedLength, int32 start, int32 length, IDataBase* db, UID scratch,
                           ITextModel* target)
{
    InterfacePtr<ITextModel> source(db, scratch, IID_ITEXTMODEL);
    if (!source || !target || !Utils<IStoryMoveUtils>())
        return 1;
    const int32 moved = source->TotalLength() - 1;
    if (movedLength)
        *movedLength = moved;
    start = start < 0 ? 0 : start;
    // A negative length is treated as an empty range at start.
    int32 end = start + length < start ? start : start + length;
    // The target's closing character stays.
    end = end > target->TotalLength() - 1 ? target->TotalLength() - 1 : end;
    start = start > end ? end : start;
    return Process(Utils<IStoryMoveUtils>()->QueryMoveTextCmd(UIDRef(db, scratch), 0, moved, RefOf(target), start,
                                                              end - start));
}

int32 DeleteScratchStory(IDataBase* db, UID scratch)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteStoryCmdBoss));
    if (!cmd || !db)
        return 1;
    cmd->SetItemList(UIDList(UIDRef(db, scratch)));
    return CmdUtils::ProcessCommand(cmd);
}

// Brings text into a form the tagged-text filter reads. Text with an ASCII-MAC or ASCII-WIN header
// gets its line ends completed, text starting with another known header is left alone, and bare
// text gets a header that repeats the formatting at position. The caller must later remove the
// number of characters set in appended.
void NormalizeTaggedText(PMString& text, ITextModel* model, int32 position, int32* appended)
{
    // The pair is looked for first, because a text with "\r\n" also contains "\n" and would
    // otherwise be taken for that kind.
    const PMString lineEnd = text.Contains(PMString("\r\n")) ? PMString("\r\n")
                             : text.Contains(PMString("\n"))  ? PMString("\n")
                             : text.Contains(PMString("\r"))  ? PMString("\r")
                                                              : PMString("\n");
    if (appended)
        *appended = 0;
    if (text.Contains(PMString("<ASCII-MAC>")) || text.Contains(PMString("<ASCII-WIN>"))) {
        // Both headers are 11 characters long, so the first line end belongs at index 11; it is
        // inserted when it is not there.
        if (text.IndexOfString(lineEnd) != 11)
            text.Insert(lineEnd, 11);
        text.Append(lineEnd);
        if (appended)
            *appended = 1;
        return;
    }
    if (StartsWith(text, "<ASCII") || StartsWith(text, "<ANSI") || StartsWith(text, "<UNICODE"))
        return;

    PMString header("<ASCII-MAC>\n<vsn:5><fset:Roman><ctable:=<Black:COLOR:CMYK:Process:0,0,0,1>>\n");
    auto tag = [&](const char* name, const PMString& value) {
        header.Append(name);
        header.Append(value);
        header.Append(">");
    };
    // Text that brings its own paragraph style keeps it. Otherwise the style at the position is
    // used, with the host's root style written under its tagged-text name.
    if (!text.Contains(PMString("<ParaStyle:")) && !text.Contains(PMString("<pstyle:"))) {
        PMString style = GetParaStyleNameAt(model, position);
        if (style == PMString(TextStyleUtils::kRootParaStyleName))
            style = PMString(kNormalParagraphStyle);
        tag("<pstyle:", style);
    }
    const PMString charStyle = GetCharStyleNameAt(model, position);
    if (charStyle != PMString(TextStyleUtils::kRootCharStyleName))
        tag("<cstyle:", charStyle);
    PMString family, style, colour;
    double size = 0;
    int32 alignment = -1;
    GetTextAttributesAt(model, position, &family, &style, &colour, &size, &alignment, nullptr);
    if (!family.IsEmpty())
        tag("<cf:", family);
    if (!style.IsEmpty())
        tag("<ct:", style);
    if (!colour.IsEmpty()) {
        std::u16string name = colour.GetUTF16();
        // The limit is counted in UTF-8 bytes, while the name is shortened one UTF-16 unit at a
        // time. This comes before escaping, so the added backslashes do not count.
        while (TextEncoding::UTF8Length(name.data(), name.size()) > kMaxColourNameBytes)
            name.pop_back();
        PMString escaped;
        for (char16_t c : name) {
            // An equals sign has a meaning of its own inside a tag, so "C=100" is written as
            // "C\=100".
            if (c == u'=')
                escaped.Append(u'\\');
            escaped.Append(c);
        }
        tag("<cc:", escaped);
    }
    // The size stays 0 when no point size was found, and then no size tag is written.
    if (size > 1e-8) {
        PMString number;
        number.AsNumber(size);
        tag("<cs:", number);
    }
    // An alignment that was not found stays -1 and gives "<pta:>" with no value.
    tag("<pta:", alignment >= 0 && alignment < int32(std::size(kAlignmentNames)) ? PMString(kAlignmentNames[alignment])
                                                                                 : PMString());
    text.Insert(header, 0);
    text.Append(lineEnd);
    if (appended)
        *appended = 1;
}

// Asks the registered import providers in turn whether they can read the text, then imports, moves
// and deletes the scratch story within one transaction. It answers 0 only when a story was made
// and both later steps worked.
int32 PlaceTextWithAnyFilter(ITextModel* model, int32* start, int32 length, const PMString& text, int16* placed,
                             int32* placedLength, int32* kindUsed)
{
    if (placed)
        *placed = 0;
    const UIDRef target = RefOf(model);
    const std::string bytes = LooksTagged(text) ? TaggedBytes(text) : PlainBytes(text);
    InterfacePtr<IK2ServiceRegistry> registry(QueryRegistry());
    InterfacePtr<IPMStream> stream(
        StreamUtil::CreatePointerStreamRead(reinterpret_cast<const uchar*>(bytes.data()), bytes.size()));
    if (!registry || !stream || !target.db || !start)
        return 1;
    int32 taken = -1;
    for (int32 i = 0; i < registry->GetServiceProviderCount(kImportProviderService); ++i) {
        InterfacePtr<IImportProvider> p(QueryProvider(registry, i));
        const int32 ability = p ? p->CanImportThisStream(stream) : IImportProvider::kCannotImport;
        // Each check may move the stream, so it is rewound for the next provider and for the
        // import itself.
        stream->Seek(0, kSeekFromStart);
        if (ability == IImportProvider::kFullImport) {
            taken = i;
            break;
        }
        // The first provider that might manage is kept in reserve, but the search goes on, since a
        // later one that can read the text fully takes its place.
        if (ability == IImportProvider::kMightBeAbleToImport && taken < 0)
            taken = i;
    }
    InterfacePtr<IImportProvider> provider(QueryProvider(registry, taken));
    if (!provider)
        return 1;
    // 1 stands for the tagged-text filter, 2 for the RTF filter and -1 for any other.
    if (kindUsed)
        *kindUsed = taken == GetTaggedTextImportFilter() ? 1 : taken == GetRTFImportFilter() ? 2 : -1;
    target.db->BeginTransaction();
    UIDRef scratch;
    PMString why;
    int32 result = provider->ImportThis(target.db, stream, &scratch, &why) == kSuccess ? 0 : 1;
    if (result == 0 && scratch.uid != kInvalidUID) {
        int32 moved = 0;
        result = MoveScratchStoryText(&moved, *start, length, target.db, scratch.uid, model);
        const int32 deleted = DeleteScratchStory(target.db, scratch.uid);
        result = result != 0 ? result : deleted;
        if (placedLength)
            *placedLength = moved;
        if (placed)
            *placed = result == 0;
    } else if (!why.IsEmpty()) {
        ShowErrorString(why);
    }
    target.db->EndTransaction();
    return result == 0 && scratch.uid != kInvalidUID ? 0 : 1;
}

int32 ImportConvertedTaggedText(ITextModel* model, const char* bytes, int32 byteCount, int32 start, int32 length,
                                int32* placedLength, int16 dataIsUTF8)
{
    if (!model)
        return 1;
    // Start 0 with length 0 means the whole story without its closing character. In an empty story
    // the length stays 0 and the text is simply inserted.
    if (start == 0 && length == 0)
        length = model->TotalLength() - 1;
    // All but the first character of the range is deleted, because the header is built from the
    // formatting at start and needs a character of the old text there. For start 10 and length 5,
    // positions 11 to 14 go now and position 10 is replaced by the import.
    if (length >= 2) {
        const int32 result = DeleteTextRange(model, start + 1, length - 1);
        if (result != 0)
            return result;
    }
    PMString text(bytes, byteCount);
    // Marks the string as data, so the host does not look it up as a key to translate.
    text.SetTranslatable(0);
    int16 placed = 0;
    int32 kindUsed = 0;
    return PlaceTextByKind(model, &start, length != 0 ? 1 : 0, text, dataIsUTF8, 1, &placed, placedLength, 1,
                           &kindUsed, 1);
}

// Kind 4 tries the registered filters, kind 3 converts the engine's markup, and the other kinds go
// straight to the tagged-text filter, with kind 1 normalised first. Placed is cleared at the start
// and set only when the whole route has succeeded.
int32 PlaceTextByKind(ITextModel* model, int32* start, int32 length, const PMString& text, int16 dataIsUTF8, int16,
                      int16* placed, int32* placedLength, int32 kind, int32* kindUsed, int32)
{
    if (placed)
        *placed = 0;
    if (kindUsed)
        *kindUsed = kind;
    if (!model || !start)
        return 1;
    if (kind == 4)
        return PlaceTextWithAnyFilter(model, start, length, text, placed, placedLength, kindUsed);

    if (kind == 3) {
        // The host string holds the data whole; its UTF-8 reaches the
        // converter, which writes what Mac Roman lacks as "<0xNNNN>".
        const std::string source = UpToZero(text).empty() ? std::string() : TextEncoding::UTF16ToUTF8(UpToZero(text));
        std::string target;
        // The conversion comes before any change to the story, so when it fails the old text is
        // still in place.
        if (ConvertEngineStyledText(source.data(), int32(source.size()), target, 1) != 0)
            return 1;
        // The overrides have to be read before the import replaces the characters that carry them.
        // Font, size, colour and alignment are left out because the converted text brings its own.
        const AttributeBossList chars =
            KeptOverrides(model, *start, kCharAttrStrandBoss,
                          {kTextAttrPositionModeBoss, kTextAttrAlignmentBoss, kTextAttrFontFamilyBoss,
                           kTextAttrFontStyleBoss, kTextAttrPointSizeBoss, kTextAttrColorBoss});
        const AttributeBossList paras =
            KeptOverrides(model, *start, kParaAttrStrandBoss,
                          {kTextAttrAlignmentBoss, kTextAttrFontFamilyBoss, kTextAttrFontStyleBoss,
                           kTextAttrPointSizeBoss, kTextAttrColorBoss});
        int32 newLength = 0;
        int32 result =
            ImportConvertedTaggedText(model, target.data(), int32(target.size()), *start, length, &newLength, dataIsUTF8);
        if (placedLength)
            *placedLength = newLength;
        // The kept overrides go over the new text only, and an empty list makes no command. The
        // character strand comes first, and a failure there leaves the paragraph strand alone.
        if (result == 0 && newLength > 0) {
            InterfacePtr<ITextModelCmds> cmds(QueryCmds(model));
            if (chars.CountBosses() > 0)
                result = cmds ? Process(cmds->ApplyCmd(*start, newLength, chars, kCharAttrStrandBoss)) : 1;
            if (result == 0 && paras.CountBosses() > 0)
                result = cmds ? Process(cmds->ApplyCmd(*start, newLength, paras, kParaAttrStrandBoss)) : 1;
        }
        if (placed)
            *placed = result == 0;
        return result;
    }

    // A copy, because normalising inserts a header and a line end while the caller's text is
    // const.
    PMString data = text;
    int32 appended = 0;
    if (kind == 1)
        NormalizeTaggedText(data, model, *start, &appended);
    IDataBase* db = ::GetDataBase(model);
    UIDRef scratch;
    std::string bytes = TaggedBytes(data);
    int16 imported = ImportTextThroughFilter(db, bytes.data(), int32(bytes.size()), 1, &scratch);
    // Only a refusal leads to the second try as plain text, after the user has been told. A failed
    // import ends below without one.
    if (imported == kFilterRefused) {
        ShowErrorKey(kTaggedTextFilterErrorKey);
        bytes = PlainBytes(data);
        imported = ImportTextThroughFilter(db, bytes.data(), int32(bytes.size()), 0, &scratch);
    }
    if (imported != kFilterImported)
        return 1;
    int32 moved = 0;
    int32 result = MoveScratchStoryText(&moved, *start, length, db, scratch.uid, model);
    // The scratch story is deleted even when the move failed, so it does not stay in the document.
    // The move's error takes precedence in the answer.
    const int32 deleted = DeleteScratchStory(db, scratch.uid);
    result = result != 0 ? result : deleted;
    // Removes the paragraph return that came from the appended line end. With 30 characters moved
    // and 1 appended, the placed length becomes 29 and the character at start + 29 is deleted.
    if (result == 0 && moved != 0 && appended > 0) {
        moved -= appended;
        result = DeleteTextRange(model, *start + moved, appended);
    }
    if (placedLength)
        *placedLength = moved;
    if (placed)
        *placed = result == 0;
    return result;
}

// ---- Formatting at a position ------------------------------------------------------

PMString GetParaStyleNameAt(ITextModel* model, int32 position)
{
    return model ? TextStyleUtils::GetStyleNameAt(RefOf(model), position, kParaAttrStrandBoss) : PMString();
}

PMString GetCharStyleNameAt(ITextModel* model, int32 position)
{
    return model ? TextStyleUtils::GetStyleNameAt(RefOf(model), position, kCharAttrStrandBoss) : PMString();
}

// Each result pointer may be null, and a value is written only when its attribute is found, so
// callers set their defaults beforehand. Unlike the others, fullName is appended to and not
// replaced.
void GetTextAttributesAt(ITextModel* model, int32 position, PMString* family, PMString* style, PMString* colour,
                         double* size, int32* alignment, PMString* fullName)
{
    if (!model || !Utils<ITextAttributeUtils>())
        return;
    const UIDRef story = RefOf(model);
    const AttributeBossList list = Utils<ITextAttributeUtils>()->GatherAttributes(story, position);
    // The font style is read before the family because the full name is put together in the family
    // branch, as family, blank and style.
    PMString styleName;
    if (InterfacePtr<ITextAttrString> s(
            static_cast<ITextAttrString*>(list.QueryByClassID(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING)));
        s) {
        styleName = s->GetString();
        if (style)
            *style = styleName;
    }
    if (InterfacePtr<ITextAttrUID> f(static_cast<ITextAttrUID*>(list.QueryByClassID(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)));
        f) {
        InterfacePtr<IFontFamily> fam(story.db, f->GetUIDData(), IID_IFONTFAMILY);
        if (fam) {
            if (family)
                *family = fam->GetFamilyName();
            if (fullName) {
                fullName->Append(fam->GetFamilyName());
                if (!styleName.IsEmpty()) {
                    fullName->Append(" ");
                    fullName->Append(styleName);
                }
            }
        }
    }
    if (InterfacePtr<ITextAttrRealNumber> s(
            static_cast<ITextAttrRealNumber*>(list.QueryByClassID(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
        s && size)
        *size = s->GetRealNumber();
    if (InterfacePtr<ITextAttrInt> a(static_cast<ITextAttrInt*>(list.QueryByClassID(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN)));
        a && alignment)
        *alignment = a->GetInt();
    if (InterfacePtr<ITextAttrUID> c(static_cast<ITextAttrUID*>(list.QueryByClassID(kTextAttrColorBoss, IID_ITEXTATTRUID)));
        c) {
        InterfacePtr<ISwatch> swatch(story.db, c->GetUIDData(), IID_ISWATCH);
        if (swatch && colour)
            *colour = swatch->GetName();
    }
}

// Answers the first provider that has a format of the given name. Otherwise it answers the last
// one offering the plain text format, or kNoImportFilter; a null name goes straight to that
// fallback.
int32 FindImportFilter(const char* name)
{
    InterfacePtr<IK2ServiceRegistry> registry(QueryRegistry());
    if (!registry)
        return kNoImportFilter;
    int32 fallback = kNoImportFilter;
    for (int32 i = 0; i < registry->GetServiceProviderCount(kImportProviderService); ++i) {
        InterfacePtr<IImportProvider> p(QueryProvider(registry, i));
        for (int32 f = 0; p && f < p->CountFormats(); ++f) {
            const PMString format = p->GetFormatName(f);
            if (name && format == PMString(name))
                return i;
            if (format == PMString(kTextImportFilterFormat))
                fallback = i;
        }
    }
    return fallback;
}

// ---- Article files ------------------------------------------------------------------

int16 ReadArticleFile(const PMString& name, IDataBase* db, int16, uint8 preflightActive, ddfRec* definition,
                      extractionRec* record, int16* promptFlag, assetStatusRec* resolved, uint32* assetIndex,
                      int16* stopFlag, PMString& text, void*)
{
    text.Clear();
    // The name as given: UTF-8 keeps every character the data had.
    std::string utf8 = name.GetUTF8String();
    if (utf8.size() > kMaxArticleNameBytes)
        utf8.resize(kMaxArticleNameBytes);
    char cName[kMaxArticleNameBytes + 1];
    // The size plus one copies the closing zero too; the name was cut to 1023 bytes, so it fits
    // the buffer of 1024.
    std::memcpy(cName, utf8.c_str(), utf8.size() + 1);
    char baseFolder[kAssetPathBufferSize] = {0};
    bool subfolders = false;
    if (definition && definition->pictureSearch.enable) {
        const char* folder = definition->pictureSearch.searchPath;
        // The length is bounded by both the source field and the target buffer, so a search path
        // without a closing zero is not read past its end and one byte stays free for the zero
        // added below.
        const size_t n = strnlen(folder, std::min(sizeof definition->pictureSearch.searchPath, sizeof baseFolder - 1));
        std::memcpy(baseFolder, folder, n);
        baseFolder[n] = 0;
        subfolders = definition->pictureSearch.subDirs != 0;
    }
    char path[kAssetPathBufferSize] = {0};
    bool found = false;
    int32 fileType = 0;
    const int16 located = LocateAssetFile(db, cName, kAssetNameUTF8, baseFolder, subfolders, false, true, false,
                                          preflightActive ? 0 : 1, path, &found, &fileType, resolved, assetIndex, 0);
    PMString fileName = PMString::FromUTF8(cName);
    if (located == 0 && found) {
        fileName = PMString::FromUTF8(path);
    } else {
        // The question appears only when the preference allows it, the caller's flag is not 0 and
        // alerts can be shown. A missing flag counts as permission.
        const bool mayPrompt = GetAppPrefs().GetByte(kPrefsPromptForMissingFiles) != 0 &&
                               (!promptFlag || *promptFlag != 0) && CanShowAlerts();
        if (!mayPrompt)
            return 1;
        PMString message(kMissingArticleKey);
        message.Translate();
        const int16 answer = AskMissingFileAction(message, fileName, record ? record->name : nullptr, nullptr, -1);
        if (answer == kPromptAbort) {
            if (stopFlag)
                *stopFlag = 1;
            return 1;
        }
        if (answer == kPromptNoPrompt) {
            if (promptFlag)
                *promptFlag = 0;
            return 1;
        }
        if (answer == kPromptChooseFile)
            fileName = GetChosenAssetFile();
    }
    // In preflight it is enough that a file was found or an answer given; nothing is read and the
    // text stays empty.
    if (preflightActive)
        return 0;
    ReadTextFile(text, IDFile(fileName.GetUTF8String()));
    return text.IsEmpty() ? 1 : 0;
}

// Lets the plain text filter import the file into a scratch story in db, copies the text out
// without the closing character, and deletes the story. The answer is that of the deletion.
int32 ReadTextFileThroughFilter(const IDFile& file, IDataBase* db, PMString& text)
{
    InterfacePtr<IPMStream> stream(StreamUtil::CreateFileStreamRead(file));
    if (!stream)
        return 1;
    InterfacePtr<IK2ServiceRegistry> registry(QueryRegistry());
    InterfacePtr<IImportProvider> provider(QueryProvider(registry, GetTextImportFilter()));
    UIDRef story;
    if (!provider || !db || provider->ImportThis(db, stream, &story) != kSuccess || story.uid == kInvalidUID)
        return 1;
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    if (model)
        text.SetFromUTF16(model->GetText(0, model->TotalLength() - 1));
    // The reference to the story is let go before the story itself is deleted.
    model.reset();
    return DeleteScratchStory(db, story.uid);
}

// ---- Attributes and styles -----------------------------------------------------------

int32 ApplyCharAttributes(ITextModel* model, int32 start, int32 length, const AttributeBossList& list)
{
    if (!model || !Utils<ITextAttributeUtils>())
        return 1;
    return Process(Utils<ITextAttributeUtils>()->QueryApplyCmd(RefOf(model), start, length, list, kCharAttrStrandBoss));
}

// Shortens a range that ends at the story's end by one, so with a total of 30, start 20 and length
// 10 cover 9 characters. The answer is 0 whatever the command reports.
int32 ApplyCharAttributesBeforeStoryEnd(ITextModel* model, int32 start, int32 length, const AttributeBossList& list)
{
    if (!model)
        return 0;
    ApplyCharAttributes(model, start, start + length == model->TotalLength() ? length - 1 : length, list);
    return 0;
}

// Clears one attribute class from the character strand in the range and leaves the other overrides
// there alone.
int32 ClearTextAttribute(ITextModel* model, int32 start, int32 length, const ClassID* cls)
{
    if (!model || !cls || !Utils<ITextAttributeUtils>())
        return 1;
    return Process(Utils<ITextAttributeUtils>()->QueryClearCmd(RefOf(model), start, length, {*cls}, kCharAttrStrandBoss));
}

int32 ApplyParagraphStyleByName(ITextModel* model, int32 start, int32 length, const PMString& name)
{
    return model ? ApplyStyleByName(model, start, length, name, kParaAttrStrandBoss) : 1;
}

int32 ApplyCharacterStyleByName(ITextModel* model, int32 start, int32 length, const PMString& name)
{
    return model ? ApplyStyleByName(model, start, length, name, kCharAttrStrandBoss) : 1;
}

// ---- Whole documents -----------------------------------------------------------------

int16 GetFrontDocumentTextLength(int32* out)
{
    if (!out)
        return 0;
    *out = 0;
    IDocument* doc = GetFrontDocument();
    IDataBase* db = doc ? doc->GetDocumentDataBase() : nullptr;
    InterfacePtr<IStoryList> stories(db, db ? db->GetRootUID() : kInvalidUID, IID_ISTORYLIST);
    for (int32 i = 0; stories && i < stories->GetStoryCount(); ++i) {
        InterfacePtr<ITextModel> m(db, stories->GetNthStoryUID(i), IID_ITEXTMODEL);
        if (m)
            *out += m->TotalLength();
    }
    return 0;
}

// Hands each story of the document to the visitor in list order and stops at the first nonzero
// result, which becomes the answer. Stories without a text model are skipped.
int32 WalkDocumentStories(IDocument* document, IStoryCallback* visitor)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<IStoryList> stories(db, db ? db->GetRootUID() : kInvalidUID, IID_ISTORYLIST);
    if (!stories || !visitor)
        return 0;
    for (int32 i = 0; i < stories->GetStoryCount(); ++i) {
        InterfacePtr<ITextModel> m(db, stories->GetNthStoryUID(i), IID_ITEXTMODEL);
        if (!m)
            continue;
        // Set anew for each story, so what the visitor writes into start and length does not carry
        // over to the next one.
        int32 start = 0, length = m->TotalLength();
        if (const int32 result = visitor->ProcessStory(m, &start, &length, nullptr, kInvalidUID, nullptr))
            return result;
    }
    return 0;
}
