// The views and commands of a story that plug-ins reach through the SDK: its
// strands (attribute, owned-item, composed-line), its command interface, the
// attribute and story-move utilities, the document's story list, and the
// new-story, delete-story, move-text and change-case commands.
//
// Strand objects are made on demand for one story and hold no state of their
// own: every answer is read from the story as it stands.
#include <algorithm>

#include <glib.h>

#include "ModelSupport.h"
#include "TextComposer.h"
#include "TextModelSupport.h"
#include "platform/host/Database.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/IStoryMoveUtils.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/TextEditUtils.h"

namespace {

// Only records the error and does not leave the caller, hence the "return Fail()" in the commands
// below.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, UID uid, ClassID change, void* by) { host::text::AnnounceTextChange(db, uid, change, by); }

// What every strand object knows: the story it views.
class StrandBinding {
public:
    virtual ~StrandBinding() = default;
    // Must come before any question to the strand, as until then there is no database or story to
    // read; QueryStrand does it straight after making the object. The strand class is passed too
    // because AttributeStrandImpl serves both the character and the paragraph strand.
    void Bind(IDataBase* db, UID story, ClassID strand)
    {
        fDB = db;
        fStory = story;
        fStrand = strand;
    }

protected:
    // Asked for anew in every call, so a strand object kept by a caller holds no reference to the
    // story's model in between.
    InterfacePtr<ITextModel> Model() const { return InterfacePtr<ITextModel>(fDB, fStory, IID_ITEXTMODEL); }
    IDataBase* fDB = nullptr;
    UID fStory = kInvalidUID;
    ClassID fStrand = kCharAttrStrandBoss;
};

// The objects made last from runs' overrides, by the bytes they were read
// from. A visit asks the same run's tag again and again (each record's
// pass, each item's link check, each page's drawing of it), and reading
// the bytes is most of the cost. An entry is handed out only while nobody else holds it, so no two
// callers share one object; callers read an override and never change it
// (a change goes through a command), so an object held alone is its bytes.
// Forgotten when the classes change, and at the host's stop, before the
// plug-ins whose code the objects run unload (ReleaseAttributeCache).
class MadeAttributeCache {
public:
    // The attribute's object, its first interface (CreateAttribute's answer).
    IPMUnknown* Query(const TextAttribute& attribute)
    {
        // Tested before the search, so that an object made under an earlier set of classes is
        // never handed out under a later one.
        if (fVersion != hostsdk::ClassesVersion()) {
            Clear();
            fVersion = hostsdk::ClassesVersion();
        }
        // A count of 1 is the cache's own reference. While a caller still holds the object the
        // count is higher, the entry is passed over and another object is made from the same
        // bytes, so several entries may have the same key.
        for (Entry& e : fEntries)
            if (e.boss && e.key.cls == attribute.cls && e.key.data == attribute.data && e.boss->RefCount() == 1)
                return e.boss->QueryInterface(e.boss->Members().front().iid);
        IPMUnknown* made = hostsdk::CreateAttribute(attribute);
        HostObject* boss = made ? hostsdk::BossOf(made) : nullptr;
        // Only a free-standing object is kept. A null answer, or an object that belongs to a
        // database, goes to the caller as it came and takes no slot.
        if (!boss || boss->GetDataBase())
            return made;
        // The slots are filled in turn, so the entry made longest ago gives way: after slot 15
        // comes slot 0. Releasing the old object drops only the cache's reference, and a caller
        // who still holds it can go on reading it.
        Entry& slot = fEntries[fNext];
        fNext = (fNext + 1) % kEntries;
        if (slot.boss)
            slot.boss->Release();
        // This reference is the cache's, besides the one in `made` that goes to the caller. Once
        // the caller lets go, the count is back to 1 and the object can be handed out again.
        boss->AddRef();
        slot.boss = boss;
        slot.key = attribute;
        return made;
    }
    // Gives up the cache's references only. Objects still held elsewhere live on until their
    // holders release them.
    void Clear()
    {
        for (Entry& e : fEntries) {
            if (e.boss)
                e.boss->Release();
            e = Entry{};
        }
        fNext = 0;
    }

private:
    static constexpr size_t kEntries = 16;
    struct Entry {
        TextAttribute key{};
        HostObject* boss = nullptr;
    };
    Entry fEntries[kEntries];
    size_t fNext = 0;
    uint64 fVersion = 0;
};
MadeAttributeCache gMadeAttributes;

class AttributeStrandImpl : public CPMUnknown<IAttributeStrand>, public StrandBinding {
public:
    explicit AttributeStrandImpl(IPMUnknown* boss) : CPMUnknown<IAttributeStrand>(boss) {}
    ClassID GetStrandClass() const override { return fStrand; }
    // Gives the run's own overrides, without anything its style brings. They are applied in the
    // run's order, and a position outside the text gives an empty list and a length of 0.
    AttributeBossList GetLocalOverrides(int32 position, int32* length) const override
    {
        AttributeBossList list;
        const TextRun* run = RunAt(position, length);
        for (const TextAttribute& a : run ? run->attributes : std::vector<TextAttribute>{})
            list.ApplyStreamed(a);
        return list;
    }
    IPMUnknown* QueryLocalOverride(int32 position, ClassID cls, PMIID iid, int32* length) const override
    {
        const TextRun* run = RunAt(position, length);
        if (!run)
            return nullptr;
        // The last of the class that can be made wins, as in the list.
        for (auto a = run->attributes.rbegin(); a != run->attributes.rend(); ++a) {
            if (a->cls != cls)
                continue;
            // The temporary reference in `made` ends with this statement, so what keeps the kept
            // object in use is the interface the caller receives. An object that was made ends the
            // search, whatever it answers for `iid`.
            if (InterfacePtr<IPMUnknown> made(gMadeAttributes.Query(*a)); made)
                return made->QueryInterface(iid);
        }
        return nullptr;
    }
    // A run that stores kInvalidUID has the root style, which is how ApplyStyleCmd writes it. A
    // position outside the text is also answered with the root style, but with a length of 0.
    UID GetStyleUID(int32 position, int32* length) const override
    {
        const TextRun* run = RunAt(position, length);
        if (run && run->style != kInvalidUID)
            return run->style;
        return host::text::RootStyle(fDB, fStrand);
    }
    // Looks at this strand alone: the run's overrides come first, and the style chain is gathered
    // only when none of them has the class. For paragraph and character attributes taken together
    // there is GatherAttributes. The object is newly made and not shared through the cache.
    IPMUnknown* QueryAttributeAt(int32 position, ClassID cls, PMIID iid) const override
    {
        const TextRun* run = RunAt(position, nullptr);
        if (!run)
            return nullptr;
        for (const TextAttribute& a : run->attributes)
            if (a.cls == cls)
                return hostsdk::CreateAttribute(a, iid);
        host::text::AttributeMap styled;
        host::text::AddStyleAttributes(fDB, run->style != kInvalidUID ? run->style : host::text::RootStyle(fDB, fStrand),
                                       &styled);
        auto it = styled.find(cls.v);
        return it == styled.end() ? nullptr : hostsdk::CreateAttribute(it->second, iid);
    }

private:
    // Finds the run that holds a position and how far it still reaches from there, not its full
    // length: in a run that starts at 10 and is 8 long, position 13 gives 10 + 8 - 13 = 5. The
    // length is set to 0 first, so that it has a value on every null answer. The pointer leads
    // into the story's own runs, so use it before the text or its attributes change.
    const TextRun* RunAt(int32 position, int32* length) const
    {
        if (length)
            *length = 0;
        InterfacePtr<ITextModel> m = Model();
        if (!m || position < 0 || position >= m->TotalLength())
            return nullptr;
        int32 start = 0, len = 0;
        m->GetStrandRunRange(fStrand, position, &start, &len);
        if (length)
            *length = start + len - position;
        return &m->GetStrandRun(fStrand, m->GetStrandRunIndexAt(fStrand, position));   // the story outlives the call
    }
};
CREATE_PMINTERFACE(AttributeStrandImpl, kAttributeStrandImpl);

class OwnedItemStrandImpl : public CPMUnknown<IOwnedItemStrand>, public StrandBinding {
public:
    explicit OwnedItemStrandImpl(IPMUnknown* boss) : CPMUnknown<IOwnedItemStrand>(boss) {}
    // Takes the items whose character lies in the range, with the end left out: start 5 and length
    // 3 take indexes 5, 6 and 7. A negative length means up to the end of the story.
    std::vector<OwnedItemEntry> CollectOwnedItems(int32 start, int32 length) const override
    {
        std::vector<OwnedItemEntry> out;
        InterfacePtr<ITextModel> m = Model();
        for (int32 i = 0; m && i < m->GetOwnedItemCount(); ++i) {
            const OwnedItem o = m->GetNthOwnedItem(i);
            if (o.index >= start && (length < 0 || o.index < start + length))
                out.push_back(OwnedItemEntry{o.index, o.holder, fDB->GetClass(o.holder)});
        }
        return out;
    }
    int32 CountOwnedItems(int32 start, int32 length) const override
    {
        return int32(CollectOwnedItems(start, length).size());
    }
};
CREATE_PMINTERFACE(OwnedItemStrandImpl, kOwnedItemStrandImpl);

class ComposedLineStrandImpl : public CPMUnknown<IComposedLineStrand>, public StrandBinding {
public:
    explicit ComposedLineStrandImpl(IPMUnknown* boss) : CPMUnknown<IComposedLineStrand>(boss) {}
    bool16 GetLineAt(int32 index, int32* start, int32* length) const override
    {
        const host::text::Composition* c = host::text::Compose(fDB, fStory);
        if (!c)
            return 0;
        // Relies on the lines being in order of textStart. The search finds the first line that
        // starts after the index, and the line before it is the only one that can hold the index.
        // With lines starting at 0, 12 and 30, index 15 finds the line at 30 and steps back to the
        // one at 12.
        auto it = std::upper_bound(c->lines.begin(), c->lines.end(), index,
                                   [](int32 t, const ComposedLine& l) { return t < l.textStart; });
        if (it == c->lines.begin())
            return 0;
        --it;
        // The line found may end before the index, as when the index lies past the last composed
        // line. If the line at 12 spans 18 characters it holds 12 to 29, and index 30 is not in
        // it.
        if (index >= it->textStart + it->textSpan)
            return 0;
        if (start)
            *start = it->textStart;
        if (length)
            *length = it->textSpan;
        return 1;
    }
};
CREATE_PMINTERFACE(ComposedLineStrandImpl, kComposedLineStrandImpl);

// --- The story's commands --------------------------------------------------------

class TextModelCmdsImpl : public CPMUnknown<ITextModelCmds> {
public:
    explicit TextModelCmdsImpl(IPMUnknown* boss) : CPMUnknown<ITextModelCmds>(boss) {}
    // Inserting is replacing a range of length 0, and deleting is replacing with empty text, so
    // all three go through one builder and follow the same rules. Nothing in the story changes
    // until the command is processed.
    ICommand* InsertCmd(int32 position, const WideString& text) const override { return ReplaceCmd(position, 0, text); }
    ICommand* DeleteCmd(int32 start, int32 length) const override { return ReplaceCmd(start, length, WideString()); }
    ICommand* ReplaceCmd(int32 start, int32 length, const WideString& text) const override
    {
        return TextEditUtils::BuildReplaceTextCmd(Story(), start, length, text);
    }
    ICommand* ApplyCmd(int32 start, int32 length, const AttributeBossList& list, ClassID strand) const override
    {
        return TextAttrUtils::BuildApplyTextAttrCmd(Story(), start, length, list, {}, strand);
    }
    // Passes an empty attribute list, so nothing new is applied. Naming no classes sets the last
    // argument, which sets this case apart from a clearing of the named classes alone.
    ICommand* ClearOverridesCmd(int32 start, int32 length, const std::vector<ClassID>& classes,
                                ClassID strand) const override
    {
        return TextAttrUtils::BuildApplyTextAttrCmd(Story(), start, length, AttributeBossList(), classes, strand,
                                                    classes.empty());
    }
    ICommand* ApplyStyleCmd(int32 start, int32 length, UID style, ClassID strand, bool16 clearOverrides) const override;
    ICommand* ChangeCaseCmd(int32 start, int32 length, TextCaseMode mode) const override;

private:
    // These commands sit on the story object itself, so its database and UID come from there and,
    // unlike a strand, no Bind is needed.
    UIDRef Story() const { return UIDRef(hostsdk::GetDataBase(this), hostsdk::GetUID(this)); }
};
CREATE_PMINTERFACE(TextModelCmdsImpl, kTextModelCmdsImpl);

// Applies a style of the story's document over a range of one strand.
class ApplyStyleCmd : public Command {
public:
    explicit ApplyStyleCmd(IPMUnknown* boss) : Command(boss) {}
    UIDRef story;
    int32 start = 0, length = 0;
    UID style = kInvalidUID;
    ClassID strand = kCharAttrStrandBoss;
    bool clear = false;

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        // The range may take in the story's closing character, unlike in ChangeCaseCmd: with a
        // total length of 10, start 0 and length 10 pass here. IsStyleOf keeps a style of one
        // strand's group from being put on the other strand.
        if (!m || start < 0 || length < 0 || start + length > m->TotalLength() ||
            !host::text::IsStyleOf(story.db, style, strand))
            return Fail();
        // The root style is no style of its own on a run.
        const UID stored = style == host::text::RootStyle(story.db, strand) ? kInvalidUID : style;
        m->SetStrandStyle(strand, start, length, stored, clear);
    }
    void DoNotify() override
    {
        // Told twice, once to those who watch this story and once to those who watch the
        // document's root. The commands below do the same.
        Announce(story.db, story.uid, kApplyStyleCmdBoss, this);
        Announce(story.db, story.db->GetRootUID(), kApplyStyleCmdBoss, this);
    }
    PMString* CreateName() override
    {
        return new PMString(strand == kParaAttrStrandBoss ? "Apply Paragraph Style" : "Apply Character Style");
    }
};
CREATE_PMINTERFACE(ApplyStyleCmd, kApplyStyleCmdImpl);

// Makes a command and also gives its implementation, so that a builder can fill in the fields.
// `impl` holds no reference of its own and is good only while the returned pointer lives. If the
// object is of another class `impl` is null, and the callers test that rather than the command.
template <class C>
InterfacePtr<ICommand> Make(ClassID cls, C** impl)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    *impl = cmd ? dynamic_cast<C*>(cmd.get()) : nullptr;
    return cmd;
}

// Inside this class the plain name means the method, so the command class needs the leading "::".
// The arguments are stored as they are and tested only in DoExecute.
ICommand* TextModelCmdsImpl::ApplyStyleCmd(int32 start, int32 length, UID style, ClassID strand,
                                           bool16 clearOverrides) const
{
    ::ApplyStyleCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kApplyStyleCmdBoss, &c);
    if (!c)
        return nullptr;
    c->story = Story();
    c->start = start;
    c->length = length;
    c->style = style;
    c->strand = strand;
    c->clear = clearOverrides != 0;
    // Hands the reference to the caller. Returning cmd.get() would let the command be released at
    // the end of this method.
    return cmd.forget();
}

// The range's characters with their case changed, one for one, so that runs
// and owned items keep their places. A letter whose other case is not a
// single character of the basic plane stays as it is.
std::u16string ChangedCase(const std::u16string& text, TextCaseMode mode)
{
    const auto mapped = [](char16_t c, gunichar (*to)(gunichar)) {
        // A mapping is taken only if it fits in one char16_t and is no surrogate, as anything else
        // would be cut short or leave half a pair. The character then stays as it was, which keeps
        // the text's length.
        const gunichar m = to(gunichar(c));
        return m <= 0xFFFF && (m < 0xD800 || m > 0xDFFF) ? char16_t(m) : c;
    };
    const auto letter = [](char16_t c) { return g_unichar_isalpha(gunichar(c)) != 0; };
    std::u16string out = text;
    // The range counts as the start of a word and a sentence, whatever stands before it in the
    // story: title case over just "ello" of "hello" writes "Ello".
    bool start = true;
    for (char16_t& c : out) {
        // There is no default case: a mode outside the four leaves the text as it was.
        // ChangeCaseCmd refuses such a mode beforehand.
        switch (mode) {
        case TextCaseMode::kLowerCase: c = mapped(c, g_unichar_tolower); break;
        case TextCaseMode::kUpperCase: c = mapped(c, g_unichar_toupper); break;
        case TextCaseMode::kTitleCase:
            // Digits and apostrophes go on with a word ("1st", "don't").
            c = start && letter(c) ? mapped(c, g_unichar_totitle) : mapped(c, g_unichar_tolower);
            // Decides whether the next character begins a word. In "DON'T 1ST" the apostrophe
            // keeps the T small, the space starts a new word, and the digit ends that start before
            // the S is reached, which gives "Don't 1st".
            start = !letter(c) && !g_unichar_isdigit(gunichar(c)) && c != u'\'' && c != u'\u2019';
            break;
        case TextCaseMode::kSentenceCase:
            // Only a letter uses up the start of a sentence. Spaces, quotes and brackets leave it
            // waiting for the next letter, so "HI! (YES)" becomes "Hi! (Yes)".
            if (letter(c)) {
                c = start ? mapped(c, g_unichar_totitle) : mapped(c, g_unichar_tolower);
                start = false;
            } else if (c == u'.' || c == u'!' || c == u'?' || c == u'\r' || c == u'\n') {
                start = true;
            }
            break;
        }
    }
    return out;
}

class ChangeCaseCmd : public Command {
public:
    explicit ChangeCaseCmd(IPMUnknown* boss) : Command(boss) {}
    UIDRef story;
    int32 start = 0, length = 0;
    TextCaseMode mode = TextCaseMode::kLowerCase;

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        // The range must stop before the closing character, hence the - 1: with a total length of
        // 10, start 0 and length 9 is the longest allowed. The mode is tested as a number because
        // a caller can cast any value to the enum.
        if (!m || start < 0 || length < 0 || start + length > m->TotalLength() - 1 || int16(mode) < 0 ||
            int16(mode) > int16(TextCaseMode::kSentenceCase))
            return Fail();
        // The new text has exactly the length of the old, as ChangedCase works one for one, so it
        // can be written over the old characters without moving anything behind them.
        if (!host::text::OverwriteCharacters(story.db, story.uid, start, ChangedCase(m->GetText(start, length), mode)))
            Fail();
    }
    void DoNotify() override
    {
        Announce(story.db, story.uid, kChangeCaseCmdBoss, this);
        Announce(story.db, story.db->GetRootUID(), kChangeCaseCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("Change Case"); }
};
CREATE_PMINTERFACE(ChangeCaseCmd, kChangeCaseCmdImpl);

ICommand* TextModelCmdsImpl::ChangeCaseCmd(int32 start, int32 length, TextCaseMode mode) const
{
    ::ChangeCaseCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kChangeCaseCmdBoss, &c);
    if (!c)
        return nullptr;
    c->story = Story();
    c->start = start;
    c->length = length;
    c->mode = mode;
    return cmd.forget();
}

// --- Utilities ----------------------------------------------------------------------

class TextAttributeUtilsImpl : public CPMUnknown<ITextAttributeUtils> {
public:
    explicit TextAttributeUtilsImpl(IPMUnknown* boss) : CPMUnknown<ITextAttributeUtils>(boss) {}
    // AttributesAt has already settled styles against overrides and holds one attribute for each
    // class, so the list takes them in class order and none replaces another.
    AttributeBossList GatherAttributes(const UIDRef& story, int32 position) const override
    {
        AttributeBossList list;
        for (const auto& [cls, a] : host::text::AttributesAt(story.db, story.uid, position))
            list.ApplyStreamed(a);
        return list;
    }
    IPMUnknown* QueryAttributeInForce(const UIDRef& story, int32 position, ClassID cls, PMIID iid) const override
    {
        // Makes the one object asked for, not one per class in force.
        const std::optional<TextAttribute> a = host::text::AttributeAt(story.db, story.uid, position, cls);
        return a ? hostsdk::CreateAttribute(*a, iid) : nullptr;
    }
    ICommand* QueryApplyCmd(const UIDRef& story, int32 start, int32 length, const AttributeBossList& list,
                            ClassID strand) const override
    {
        return TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, list, {}, strand);
    }
    ICommand* QueryClearCmd(const UIDRef& story, int32 start, int32 length, const std::vector<ClassID>& classes,
                            ClassID strand) const override
    {
        return TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, AttributeBossList(), classes, strand,
                                                    classes.empty());
    }
};
CREATE_PMINTERFACE(TextAttributeUtilsImpl, kTextAttributeUtilsImpl);

class MoveStoryTextCmd : public Command {
public:
    explicit MoveStoryTextCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID source = kInvalidUID, target = kInvalidUID;
    int32 sourceStart = 0, sourceLength = 0, targetStart = 0, targetLength = 0;

protected:
    void DoExecute() override
    {
        // The ranges are tested inside MoveStoryText, which changes nothing when it answers false,
        // so nothing has to be undone here.
        if (!host::text::MoveStoryText(db, source, sourceStart, sourceLength, target, targetStart, targetLength))
            return Fail();
    }
    void DoNotify() override
    {
        // Both stories change, one losing text and the other taking it, so the observers of each
        // are told before those of the document.
        Announce(db, source, kMoveStoryTextCmdBoss, this);
        Announce(db, target, kMoveStoryTextCmdBoss, this);
        Announce(db, db->GetRootUID(), kMoveStoryTextCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("Move Text"); }
};
CREATE_PMINTERFACE(MoveStoryTextCmd, kMoveStoryTextCmdImpl);

class StoryMoveUtilsImpl : public CPMUnknown<IStoryMoveUtils> {
public:
    explicit StoryMoveUtilsImpl(IPMUnknown* boss) : CPMUnknown<IStoryMoveUtils>(boss) {}
    ICommand* QueryMoveTextCmd(const UIDRef& source, int32 sourceStart, int32 sourceLength, const UIDRef& target,
                               int32 targetStart, int32 targetLength) const override
    {
        // The command has a single database for both ends, so a move between documents is refused
        // at once with null. Ranges that do not fit show up only when the command is processed.
        if (!source.db || source.db != target.db)
            return nullptr;
        MoveStoryTextCmd* c = nullptr;
        InterfacePtr<ICommand> cmd = Make(kMoveStoryTextCmdBoss, &c);
        if (!c)
            return nullptr;
        c->db = source.db;
        c->source = source.uid;
        c->target = target.uid;
        c->sourceStart = sourceStart;
        c->sourceLength = sourceLength;
        c->targetStart = targetStart;
        c->targetLength = targetLength;
        return cmd.forget();
    }
};
CREATE_PMINTERFACE(StoryMoveUtilsImpl, kStoryMoveUtilsImpl);

// --- The story list and the story commands ---------------------------------------

class StoryListImpl : public CPMUnknown<IStoryList> {
public:
    explicit StoryListImpl(IPMUnknown* boss) : CPMUnknown<IStoryList>(boss) {}
    int32 GetStoryCount() const override { return int32(Stories().size()); }
    // The index is good only until the database changes. After that the list is gathered again,
    // and the same index may name another story or none.
    UID GetNthStoryUID(int32 i) const override
    {
        const std::vector<UID>& s = Stories();
        return i >= 0 && size_t(i) < s.size() ? s[size_t(i)] : kInvalidUID;
    }

private:
    // Callers walk the list by index: it is worked out again only when the
    // database has changed since.
    const std::vector<UID>& Stories() const
    {
        // ChangeCount and UIDs are asked of the host's own database class, hence the cast. With
        // any other database the list is empty and is not marked as valid.
        auto* db = dynamic_cast<host::Database*>(hostsdk::GetDataBase(this));
        if (!db) {
            fStories.clear();
            fValid = false;
            return fStories;
        }
        // The count alone would not do: fChanges starts at 0, and a database whose count is also 0
        // would pass for one already gathered. fValid tells the two apart.
        if (fValid && fChanges == db->ChangeCount())
            return fStories;
        fStories.clear();
        for (UID uid : db->UIDs())
            if (db->GetClass(uid) == kTextStoryBoss)
                fStories.push_back(uid);
        fChanges = db->ChangeCount();
        fValid = true;
        return fStories;
    }
    mutable std::vector<UID> fStories;
    mutable uint64 fChanges = 0;
    mutable bool fValid = false;
};
CREATE_PMINTERFACE(StoryListImpl, kStoryListImpl);

// Item list: the document; afterwards {document, new story}.
class NewStoryCmd : public Command {
public:
    explicit NewStoryCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (!db || fItemList.IsEmpty())
            return Fail();
        const UID story = db->NewUID(kTextStoryBoss);
        if (story == kInvalidUID)
            return Fail();
        // With the document as the only item given, the new story lands at index 1, which is where
        // NewStory reads it.
        fItemList.Append(story);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kNewStoryCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("New Story"); }
};
CREATE_PMINTERFACE(NewStoryCmd, kNewStoryCmdImpl);

class DeleteStoryCmd : public Command {
public:
    explicit DeleteStoryCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (!db || fItemList.IsEmpty())
            return Fail();
        for (UID story : fItemList) {
            InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
            if (!m || m->GetColumnCount() > 0)
                return Fail();   // a shown story goes with its frames
            // Lets go of the model before its story is deleted, so that no interface of the story
            // is held across the deletion.
            m.reset();
            host::model::DeleteStory(db, story);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // The stories no longer exist by now, so only the document's observers are told.
        Announce(db, db->GetRootUID(), kDeleteStoryCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("Delete Story"); }
};
CREATE_PMINTERFACE(DeleteStoryCmd, kDeleteStoryCmdImpl);

}  // namespace

namespace host::text {

// The local reference ends here and the caller's interface keeps the object in use. Release it
// soon, as the cache passes over the entry until then and makes another object for the same bytes.
IPMUnknown* QueryRunAttribute(const TextAttribute& attribute, PMIID iid)
{
    InterfacePtr<IPMUnknown> made(gMadeAttributes.Query(attribute));
    return made ? made->QueryInterface(iid) : nullptr;
}

// The cache stays usable afterwards: the next query starts to fill it again from the first slot.
void ReleaseAttributeCache() { gMadeAttributes.Clear(); }

IPMUnknown* QueryStrand(IDataBase* db, UID story, ClassID strand, PMIID iid)
{
    // Other objects than stories, and classes other than the four strands, are answered with null
    // before anything is made.
    if (!db || db->GetClass(story) != kTextStoryBoss)
        return nullptr;
    if (strand != kCharAttrStrandBoss && strand != kParaAttrStrandBoss && strand != kOwnedItemStrandBoss &&
        strand != kComposedLineStrandBoss)
        return nullptr;
    IPMUnknown* strandObject = hostsdk::CreateObject(strand, iid);
    // The binding is a second base beside the interface, so it is reached by a cast across the
    // object. If no object was made the cast gives null as well, and the null is returned unbound.
    if (auto* b = dynamic_cast<StrandBinding*>(strandObject))
        b->Bind(db, story, strand);
    return strandObject;
}

// Works through commands, not on the database directly: one makes the story, and a second puts in
// the text if there is any. kInvalidUID is the answer when either of them fails.
UID NewStory(IDataBase* db, const std::u16string& text)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewStoryCmdBoss));
    if (!cmd || !db)
        return kInvalidUID;
    cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
    // The command must have added the story behind the document, so fewer than two items means
    // there is nothing to read at index 1.
    if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->Length() < 2)
        return kInvalidUID;
    const UID story = cmd->GetItemList()->At(1);
    if (!text.empty()) {
        InterfacePtr<ICommand> insert(TextEditUtils::BuildReplaceTextCmd(UIDRef(db, story), 0, 0, WideString(text)));
        if (!insert || CmdUtils::ProcessCommand(insert) != kSuccess)
            return kInvalidUID;
    }
    return story;
}

}  // namespace host::text

namespace host {

void DefineTextModelClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kCharAttrStrandBoss, kInvalidClass, {{IID_IATTRIBUTESTRAND, kAttributeStrandImpl}}});
    DefineClass({kParaAttrStrandBoss, kInvalidClass, {{IID_IATTRIBUTESTRAND, kAttributeStrandImpl}}});
    DefineClass({kOwnedItemStrandBoss, kInvalidClass, {{IID_IOWNEDITEMSTRAND, kOwnedItemStrandImpl}}});
    DefineClass({kComposedLineStrandBoss, kInvalidClass, {{IID_ICOMPOSEDLINESTRAND, kComposedLineStrandImpl}}});
    DefineClass({kTextStoryBoss, kInvalidClass, {{IID_ITEXTMODELCMDS, kTextModelCmdsImpl}}, true});
    DefineClass({kDocBoss, kInvalidClass, {{IID_ISTORYLIST, kStoryListImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass,
                 {{IID_ITEXTATTRIBUTEUTILS, kTextAttributeUtilsImpl}, {IID_ISTORYMOVEUTILS, kStoryMoveUtilsImpl}},
                 true});
    // Each command class offers just ICommand. The fields are reached by casting to the
    // implementation, as Make does, and are not open to plug-ins through an interface.
    DefineClass({kApplyStyleCmdBoss, kInvalidClass, {{IID_ICOMMAND, kApplyStyleCmdImpl}}});
    DefineClass({kChangeCaseCmdBoss, kInvalidClass, {{IID_ICOMMAND, kChangeCaseCmdImpl}}});
    DefineClass({kMoveStoryTextCmdBoss, kInvalidClass, {{IID_ICOMMAND, kMoveStoryTextCmdImpl}}});
    DefineClass({kNewStoryCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewStoryCmdImpl}}});
    DefineClass({kDeleteStoryCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeleteStoryCmdImpl}}});
    DefineStyleClasses();
    DefineOwnedItemClasses();
    DefineTextOnPathClasses();
}

}  // namespace host

// Does nothing without a database or when the object has no subject, so callers need not test for
// either. The notice names IID_ITEXTMODEL even when it goes to the document's root, so observers
// there must listen under that interface too.
void host::text::AnnounceTextChange(IDataBase* db, UID story, ClassID change, void* by)
{
    if (!db)
        return;
    InterfacePtr<ISubject> s(db, story, IID_ISUBJECT);
    if (s)
        s->Change(change, IID_ITEXTMODEL, by);
}
