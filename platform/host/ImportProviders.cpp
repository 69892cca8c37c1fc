// The host's text import providers (IImportProvider.h): tagged text through
// the one tagged-text reader (TaggedText.h) and plain text; the session's text-import settings and a
// document's text-editing preference with the command that sets it.
//
// Registration order is the providers' numbering (ServiceRegistry.cpp): the
// host's classes are defined first, so "Tagged Text" is 0 and "Text Import
// Filter" 1 whatever plug-ins load later.
#include <algorithm>
#include <string>

#include "ModelSupport.h"
#include "PersistFields.h"
#include "TaggedText.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/TextEditUtils.h"
#include "platform/sdk/TextEncoding.h"

namespace host::text {
UID NewStory(IDataBase* db, const std::u16string& text);   // TextStrands.cpp
}

namespace {

// Both provider classes below carry this same implementation, so a lookup by
// kImportProviderService finds them both. What sets the two apart is the IImportProvider
// implementation that sits beside it in the class definition.
class ImportProviderService : public CServiceProvider {
public:
    explicit ImportProviderService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kImportProviderService; }
};
CREATE_PMINTERFACE(ImportProviderService, kImportProviderServiceImpl);

// ---- Settings ------------------------------------------------------------------------

struct TextImportPrefsState {
    // Stored as int32 although the interface deals in int16. SetValue widens on the way in, so the
    // narrowing in GetValue loses nothing of a value that was set there. A workspace that has
    // never been changed starts with spacing adjustment on and typographer's quotes off.
    int32 adjustSpacing = 1;
    int32 typographersQuotes = 0;
    // Names each value for the codec registered below under "textImportPrefs". A new member has to
    // be added here as well, or the codec will not see it.
    void Fields(host::FieldIO& io)
    {
        io.Int32("adjustSpacing", adjustSpacing);
        io.Int32("typographersQuotes", typographersQuotes);
    }
};

class TextImportPrefsImpl : public host::PersistentImpl<ITextImportPrefs, TextImportPrefsState> {
public:
    using PersistentImpl::PersistentImpl;
    // An unknown setting reads as 0, the same as a known setting that is switched off, so a caller
    // cannot tell the two apart.
    int16 GetValue(int32 setting) const override
    {
        return int16(setting == kAdjustSpacing ? fState.adjustSpacing
                     : setting == kTypographersQuotes ? fState.typographersQuotes : 0);
    }
    // Unlike smart spacing below, the value is kept as given and not reduced to 0 or 1. A setting
    // that is neither of the two known ones is ignored without an error.
    void SetValue(int32 setting, int16 value) override
    {
        if (setting == kAdjustSpacing)
            Set(fState.adjustSpacing, int32(value));
        else if (setting == kTypographersQuotes)
            Set(fState.typographersQuotes, int32(value));
    }
};
CREATE_PERSIST_PMINTERFACE(TextImportPrefsImpl, kTextImportPrefsImpl);
host::FieldCodecRegistration gTextImportPrefsCodec(kTextImportPrefsImpl,
                                                   host::MakeFieldCodec<TextImportPrefsState>("textImportPrefs"));

struct TextEditPrefsState {
    int32 smartSpacing = 1;
    void Fields(host::FieldIO& io) { io.Int32("smartSpacing", smartSpacing); }
};

class TextEditPrefsImpl : public host::PersistentImpl<ITextEditPrefs, TextEditPrefsState> {
public:
    using PersistentImpl::PersistentImpl;
    int16 GetSmartSpacing() const override { return int16(fState.smartSpacing); }
    // Any nonzero value is stored as 1, so setting 5 reads back as 1 from GetSmartSpacing.
    void SetSmartSpacing(int16 value) override { Set(fState.smartSpacing, int32(value != 0)); }
};
CREATE_PERSIST_PMINTERFACE(TextEditPrefsImpl, kTextEditPrefsImpl);
host::FieldCodecRegistration gTextEditPrefsCodec(kTextEditPrefsImpl,
                                                 host::MakeFieldCodec<TextEditPrefsState>("textEditPrefs"));

// Item list: a document; data: the new value of its text-editing preference.
class SetTextEditPrefsCmd : public Command {
public:
    explicit SetTextEditPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // DoExecute returns nothing, so a failure is reported through the global error code. The
    // preference is written only once the data, the document and its workspace interface have been
    // found.
    void DoExecute() override
    {
        InterfacePtr<IIntData> data(this, IID_IINTDATA);
        IDataBase* db = fItemList.GetDataBase();
        // The items serve only to find the database; the document itself is taken from the
        // database's root UID. Any item of the same database would therefore lead to the same
        // preference.
        InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
        if (!data || !doc)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // The preference belongs to the document's workspace, not to the session workspace that
        // holds the import settings, so two open documents can differ.
        InterfacePtr<ITextEditPrefs> prefs(doc->GetDocWorkSpace(), IID_ITEXTEDITPREFS);
        if (!prefs)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        prefs->SetSmartSpacing(int16(data->GetInt()));
    }
    PMString* CreateName() override { return new PMString("Set Text Editing Preference"); }
};
CREATE_PMINTERFACE(SetTextEditPrefsCmd, kSetTextEditPrefsCmdImpl);

// ---- Providers -------------------------------------------------------------------------

std::string ReadRest(IPMStream* stream)
{
    std::string bytes;
    if (!stream)
        return bytes;
    // The length is the distance from the current position to the end, so a header the caller has
    // already read is not returned again. With the stream at 10 and its end at 110, 100 bytes are
    // read.
    const int64 here = stream->Tell();
    const int64 end = stream->Seek(0, kSeekFromEnd);
    // A negative position, or an end before the position, would give a meaningless length once
    // cast to size_t, so such a stream yields no bytes.
    if (here < 0 || end < here)
        return bytes;
    // Measuring the length moved the stream to its end; without going back, the read would start
    // there. The starting position is not restored after the read, so a caller that probes a
    // stream and then imports it must seek back in between.
    stream->Seek(here, kSeekFromStart);
    bytes.resize(size_t(end - here));
    if (!bytes.empty())
        stream->XferByte(reinterpret_cast<uchar*>(bytes.data()), int32(bytes.size()));
    return bytes;
}

// Reads a setting from the session's workspace. When the session, the workspace or the interface
// is missing the answer is 0, so an import then runs with the option off.
int16 ImportSetting(int32 setting)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
    InterfacePtr<ITextImportPrefs> prefs(ws, IID_ITEXTIMPORTPREFS);
    return prefs ? prefs->GetValue(setting) : 0;
}

// A new scratch story; invalid when none could be made.
UIDRef NewScratchStory(IDataBase* db)
{
    const UID story = db ? host::text::NewStory(db, std::u16string()) : kInvalidUID;
    return story == kInvalidUID ? UIDRef() : UIDRef(db, story);
}

class TaggedTextImportProvider : public CPMUnknown<IImportProvider> {
public:
    explicit TaggedTextImportProvider(IPMUnknown* boss) : CPMUnknown<IImportProvider>(boss) {}
    int32 CountFormats() const override { return 1; }
    PMString GetFormatName(int32 n) const override { return n == 0 ? PMString("Tagged Text") : PMString(); }
    // Claims the stream on its header alone. The rest is not parsed here, so a full-import answer
    // can still be followed by an error from ImportThis.
    ImportAbility CanImportThisStream(IPMStream* stream) const override
    {
        return host::tagged::HasHeader(ReadRest(stream)) ? kFullImport : kCannotImport;
    }
    ErrorCode ImportThis(IDataBase* db, IPMStream* stream, UIDRef* story, PMString* why) override
    {
        // Cleared before anything can fail, so a caller never finds an old reference in it after
        // an error. Both story and why may be null.
        if (story)
            *story = UIDRef();
        const std::string bytes = ReadRest(stream);
        std::string reason;
        // The header is tested again because ImportThis does not rely on CanImportThisStream
        // having been called. This happens before a story is made, so a wrong file leaves nothing
        // to delete.
        if (!host::tagged::HasHeader(bytes)) {
            if (why)
                why->SetUTF8String("not a tagged-text file");
            return kFailure;
        }
        const UIDRef made = NewScratchStory(db);
        // ReadInto fills the new story and may put its complaint in reason. When no story was
        // made, ReadInto is not called and reason stays empty, which selects the general message
        // further down.
        ErrorCode err = made.uid == kInvalidUID ? kFailure : host::tagged::ReadInto(made, bytes, &reason);
        if (err != kSuccess) {
            // A failed read may have left part of the text in the scratch story, so the story is
            // deleted instead of being handed out. The caller still gets the error of the read,
            // not the result of the deletion.
            if (made.uid != kInvalidUID) {
                InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteStoryCmdBoss));
                if (del) {
                    del->SetItemList(UIDList(made));
                    CmdUtils::ProcessCommand(del);
                }
            }
            if (why)
                why->SetUTF8String(reason.empty() ? "the story could not be made" : reason);
            return err;
        }
        if (story)
            *story = made;
        return kSuccess;
    }
};
CREATE_PMINTERFACE(TaggedTextImportProvider, kTaggedTextImportProviderImpl);

// Straight quotes become curly: opening at the start and after a blank or
// an opening bracket, closing elsewhere.
void TypographersQuotes(std::u16string& text)
{
    // Each quote is replaced by a single character, so the length and the index stay valid while
    // the text is changed in place. In say "it's" the first quote follows a blank and becomes
    // 0x201C, the apostrophe follows a letter and becomes 0x2019, and the last quote follows a
    // letter and becomes 0x201D.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'"' && text[i] != u'\'')
            continue;
        // The start of the text is treated as if a blank came before it, which makes a leading
        // quote an opening one and avoids reading before the first character. An em dash, 0x2014,
        // also leads to an opening quote.
        const char16_t before = i == 0 ? u' ' : text[i - 1];
        const bool opening = before == u' ' || before == u'\t' || before == u'\r' || before == u'\n' ||
                             before == u'(' || before == u'[' || before == u'{' || before == 0x2014;
        if (text[i] == u'"')
            text[i] = opening ? 0x201C : 0x201D;
        else
            text[i] = opening ? 0x2018 : 0x2019;
    }
}

class TextImportProvider : public CPMUnknown<IImportProvider> {
public:
    explicit TextImportProvider(IPMUnknown* boss) : CPMUnknown<IImportProvider>(boss) {}
    int32 CountFormats() const override { return 1; }
    PMString GetFormatName(int32 n) const override { return n == 0 ? PMString("Text Import Filter") : PMString(); }
    // Any bytes are text; it never claims a full import, so a provider that
    // knows the format better is taken first.
    ImportAbility CanImportThisStream(IPMStream* stream) const override
    {
        return stream ? kMightBeAbleToImport : kCannotImport;
    }
    ErrorCode ImportThis(IDataBase* db, IPMStream* stream, UIDRef* story, PMString* why) override
    {
        if (story)
            *story = UIDRef();
        std::u16string text = Decode(ReadRest(stream));
        // Line ends end paragraphs.
        std::u16string out;
        // CR LF, a lone LF and a lone CR each become one CR. At a CR LF pair the index steps onto
        // the LF, which is then written as CR, so "a\r\nb\nc" gives "a\rb\rc". Without that step
        // the pair would make an extra empty paragraph.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.push_back(text[i] == u'\n' ? u'\r' : text[i]);
        }
        // Done on the text before it is inserted, so the story receives the curly quotes in one
        // step and no second edit is needed.
        if (ImportSetting(ITextImportPrefs::kTypographersQuotes))
            TypographersQuotes(out);
        const UIDRef made = NewScratchStory(db);
        ErrorCode err = made.uid == kInvalidUID ? kFailure : kSuccess;
        // An empty file is no error: the insertion is skipped and the new empty story is the
        // result. Otherwise the text goes in at position 0 and replaces nothing.
        if (err == kSuccess && !out.empty()) {
            InterfacePtr<ICommand> insert(TextEditUtils::BuildReplaceTextCmd(made, 0, 0, WideString(out)));
            err = insert ? CmdUtils::ProcessCommand(insert) : kFailure;
        }
        if (err != kSuccess) {
            if (why)
                why->SetUTF8String("the story could not be made");
            return err;
        }
        if (story)
            *story = made;
        return kSuccess;
    }

private:
    // UTF-8 or UTF-16 after their byte-order mark, else Mac Roman.
    static std::u16string Decode(const std::string& b)
    {
        // Plain char may be signed, in which case a byte such as 0xEF would be negative and never
        // equal the constants below. The cast makes the comparisons and the shifts work on 0 to
        // 255.
        auto at = [&](size_t i) { return uchar(b[i]); };
        if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
            return TextEncoding::UTF8ToUTF16(b.data() + 3, b.size() - 3);
        if (b.size() >= 2 && ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE))) {
            // The mark also gives the byte order. FE FF 00 41 and FF FE 41 00 both decode to
            // 0x0041, the letter A.
            const bool big = at(0) == 0xFE;
            std::u16string out;
            // Starts after the two-byte mark and takes whole pairs. A single byte left at the end
            // is dropped: with 5 bytes, the pair at 2 and 3 is read and byte 4 is not.
            for (size_t i = 2; i + 1 < b.size(); i += 2)
                out.push_back(char16_t(big ? (at(i) << 8 | at(i + 1)) : (at(i + 1) << 8 | at(i))));
            return out;
        }
        // Without a mark there is no guess at the encoding, so UTF-8 text that lacks one is read
        // as Mac Roman and its non-ASCII characters come out as several others.
        return TextEncoding::MacRomanToUTF16(b.data(), b.size());
    }
};
CREATE_PMINTERFACE(TextImportProvider, kTextImportProviderImpl);

}  // namespace

namespace host {

// The order of the first two definitions matters, since it gives the providers their numbers;
// swapping them would change which provider an index means.
void DefineImportClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kTaggedTextImportProviderBoss, kInvalidClass,
                 {{IID_IK2SERVICEPROVIDER, kImportProviderServiceImpl}, {IID_IIMPORTPROVIDER, kTaggedTextImportProviderImpl}}});
    DefineClass({kTextImportProviderBoss, kInvalidClass,
                 {{IID_IK2SERVICEPROVIDER, kImportProviderServiceImpl}, {IID_IIMPORTPROVIDER, kTextImportProviderImpl}}});
    DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_ITEXTIMPORTPREFS, kTextImportPrefsImpl}}, true});
    DefineClass({kDocWorkspaceBoss, kInvalidClass, {{IID_ITEXTEDITPREFS, kTextEditPrefsImpl}}, true});
    // The command needs the integer data interface next to its own, because DoExecute reads the
    // new value from it and fails when it is absent.
    DefineClass({kSetTextEditPrefsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetTextEditPrefsCmdImpl}, {IID_IINTDATA, kIntDataImpl}}});
}

}  // namespace host
