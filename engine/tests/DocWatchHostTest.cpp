// Document watching in the host: the engine and the model plug-in loaded
// together, and real documents made, saved, reverted, opened and closed. The
// job slug goes into a document before every save (with the definition text
// when the settings ask for it), comes back on revert and when the engine
// opens a document itself, is cleared when a document closes outside a merge
// run; the observer follows the document list; a waiting driver is answered.
#include <cstring>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/shell/EngineGlobals.h"
#include "tests/support/EngineHostFixture.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IDocument.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;

// The slug is a fixed block of 620 bytes, and kSlugName is an offset into it: byte 60 holds the
// length of the name and its characters start at byte 61.
constexpr size_t kSlugSize = 620;
constexpr size_t kSlugName = 60;
// These three are byte offsets into the block that GetAppPrefs returns; the tests switch a setting
// by writing 0 or 1 at prefs[offset].
constexpr size_t kUseDocumentDefinition = 3129;
constexpr size_t kReportMissingDefinition = 3128;
constexpr size_t kStoreDefinitionText = 3160;
constexpr PMIID kObserverIID = 0x1B9B04;
constexpr PMIID kObserverOwnIID = 0x1B9C00;

// Reads through uint8 because a plain char may be signed, and a byte such as 0x80 would then
// spread its sign over the higher bits. The caller makes sure that four bytes are there.
uint32 BE32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8*>(p);
    return (uint32(b[0]) << 24) | (uint32(b[1]) << 16) | (uint32(b[2]) << 8) | b[3];
}

std::string PutBE32(uint32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The data of a keyed-blob item, or "<absent>".
std::string ItemOf(const std::string& blob, const char* tag)
{
    // The layout read here is an eight-byte header, then items of a four-byte length, a four-byte
    // tag and the data. A document without a blob arrives as an empty string and so counts as
    // absent too.
    if (blob.size() < 8)
        return "<absent>";
    size_t at = 8;
    while (at + 8 <= blob.size()) {
        const uint32 length = BE32(blob.data() + at);
        // The first item with the tag wins, and the tag must have four characters. The length
        // covers the data alone, so the data starts eight bytes into the item and the next item
        // follows 8 + length bytes on.
        if (blob.compare(at + 4, 4, tag) == 0)
            return blob.substr(at + 8, length);
        at += 8 + length;
    }
    return "<absent>";
}

std::string SlugName(const std::string& slug)
{
    // The size test keeps a missing slug apart from one with an empty name: "<absent>" is not 620
    // bytes long and gives "<no slug>", while a zeroed slug gives "".
    return slug.size() == kSlugSize ? PText(slug, kSlugName) : "<no slug>";
}

std::string SlugWithName(const std::string& name)
{
    // Everything but the name stays zero. For "Gone", byte 60 becomes 4 and bytes 61 to 64 take
    // the letters; replacing as many bytes as are written keeps the size at 620. The length has
    // one byte, so a name may have at most 255 characters.
    std::string slug(kSlugSize, '\0');
    slug[kSlugName] = char(name.size());
    slug.replace(kSlugName + 1, name.size(), name);
    return slug;
}

// Drives real documents through the host and compares two copies of the slug: the one in the
// document's blob and the one in the engine's memory. engineSlug and prefs are addresses fetched
// once in SetUp, so writing through them changes the engine's own state, while currentName and
// runState are called again at each use.
class DocWatch : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "busstubs.so"});
        // A fatal failure here leaves SetUp before any symbol is looked up, and the test body is
        // then not run.
        ASSERT_EQ(host.PlugIns().size(), 3u) << "slugtags.so and busstubs.so are needed";
        // The symbols are looked up by their mangled names, which encode the parameter types;
        // changing a parameter of one of these functions means changing its string here as well.
        engineSlug = reinterpret_cast<uint8* (*)()>(Symbol("vdpcore.so", "_Z16GetEngineJobSlugv"))();
        currentName = reinterpret_cast<StringPtr (*)()>(Symbol("vdpcore.so", "_Z24GetCurrentDefinitionNamev"));
        runState = reinterpret_cast<engineRunState& (*)()>(Symbol("vdpcore.so", "_Z17GetEngineRunStatev"));
        prefs = reinterpret_cast<uint8* (*)()>(Symbol("vdpcore.so", "_Z11GetAppPrefsv"))();
        trackFile = reinterpret_cast<void (*)(const IDFile&)>(Symbol("vdpcore.so", "_Z22SetTrackedDocumentFileRK6IDFile"));
        recordStep = reinterpret_cast<void (*)(uint32, int32)>(Symbol("vdpcore.so", "_Z23RecordPendingDriverStepji"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        ASSERT_TRUE(engineSlug && currentName && runState && prefs && trackFile && recordStep && lastCall);
        // The tests below expect this name in new and saved documents, so a different starting
        // definition is reported here first.
        ASSERT_EQ(PText(std::string(reinterpret_cast<char*>(currentName()), 256), 0), "Default");
    }

    InterfacePtr<IVXCVDocPrefs> DocPrefs(const UIDRef& d)
    {
        InterfacePtr<IDocument> document(d.db, d.uid, IID_IDOCUMENT);
        return document ? InterfacePtr<IVXCVDocPrefs>(document->GetDocWorkSpace(), IID_IVXCVDOCPREFS)
                        : InterfacePtr<IVXCVDocPrefs>();
    }

    std::string DocumentBlob(const UIDRef& d)
    {
        // The block that GetDocBlob hands out is released here once its bytes are in the string;
        // no blob gives an empty string.
        Ptr p = DocPrefs(d)->GetDocBlob();
        if (!p)
            return "";
        std::string b(p, size_t(GetPtrSize(p)));
        DisposePtr(p);
        return b;
    }

    std::string DocumentSlug(const UIDRef& d) { return ItemOf(DocumentBlob(d), "WZKs"); }

    // Replaces the document's blob by one holding only this slug.
    void PutDocumentSlug(const UIDRef& d, const std::string& slug)
    {
        // With a 620-byte slug the first word is 628, which counts the item's length, its tag and
        // the slug but not the eight-byte header; the whole blob is 636 bytes.
        const std::string blob = PutBE32(uint32(8 + slug.size())) + PutBE32(1) + PutBE32(uint32(slug.size())) + "WZKs" + slug;
        Ptr p = NewPtr(Size(blob.size()));
        std::memcpy(p, blob.data(), blob.size());
        DocPrefs(d)->SetDocBlob(p);
        DisposePtr(p);
    }

    std::string EngineSlug() const { return std::string(reinterpret_cast<char*>(engineSlug), kSlugSize); }
    // Copies 620 bytes whatever the string's length, so the argument must be a full slug, as
    // SlugWithName makes it.
    void SetEngineSlug(const std::string& slug) { std::memcpy(engineSlug, slug.data(), kSlugSize); }

    IDFile FileIn(const char* name) const { return IDFile((root / name).string()); }

    UIDRef NewSavedDocument(const char* name)
    {
        UIDRef d;
        // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(host::NewDocument(&d), kSuccess);
        EXPECT_EQ(host::SaveDocumentAs(d, FileIn(name)), kSuccess);
        return d;
    }

    bool ObserverAttached() { return test_support::DocumentListObserverAttached(kObserverIID, kObserverOwnIID); }

    uint8* engineSlug = nullptr;
    StringPtr (*currentName)() = nullptr;
    engineRunState& (*runState)() = nullptr;
    uint8* prefs = nullptr;
    void (*trackFile)(const IDFile&) = nullptr;
    void (*recordStep)(uint32, int32) = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
};

TEST_F(DocWatch, NewAndSavedDocumentsCarryTheCurrentDefinition)
{
    UIDRef d;
    ASSERT_EQ(host::NewDocument(&d), kSuccess);
    EXPECT_EQ(SlugName(DocumentSlug(d)), "Default");
    EXPECT_EQ(SlugName(EngineSlug()), "Default");

    // Each kind of save writes the slug again before it writes the file.
    for (int kind = 0; kind < 3; ++kind) {
        // Blanking the name first makes each round prove its own save: a save that wrote nothing
        // would leave "" here, not "Default". SaveDocumentAs comes first so that the plain save
        // has a file to go to.
        PutDocumentSlug(d, SlugWithName(""));
        const IDFile file = FileIn(kind == 2 ? "copy.json" : "doc.json");
        ErrorCode err = kind == 0 ? host::SaveDocumentAs(d, file)
                        : kind == 1 ? host::SaveDocument(d)
                                    : host::SaveACopy(d, file);
        ASSERT_EQ(err, kSuccess);
        EXPECT_EQ(SlugName(DocumentSlug(d)), "Default") << kind;
    }
}

TEST_F(DocWatch, TheDefinitionTextGoesWithTheSlugWhenTheSettingsAskForIt)
{
    prefs[kStoreDefinitionText] = 0;
    const UIDRef d = NewSavedDocument("doc.json");
    EXPECT_EQ(ItemOf(DocumentBlob(d), "WZKg"), "<absent>");

    prefs[kStoreDefinitionText] = 1;
    ASSERT_EQ(host::SaveDocument(d), kSuccess);
    const std::string text = ItemOf(DocumentBlob(d), "WZKg");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("\"Default\" recordDefinition;", 0), 0u) << text;
    EXPECT_EQ(SlugName(DocumentSlug(d)), "Default");
}

TEST_F(DocWatch, ASlugNamingAnotherDefinitionIsNotOverwritten)
{
    const UIDRef d = NewSavedDocument("doc.json");
    SetEngineSlug(SlugWithName("Other"));
    PutDocumentSlug(d, SlugWithName("Kept"));
    ASSERT_EQ(host::SaveDocument(d), kSuccess);
    EXPECT_EQ(SlugName(DocumentSlug(d)), "Kept");
}

TEST_F(DocWatch, RevertLoadsTheDocumentsSlug)
{
    const UIDRef d = NewSavedDocument("doc.json");
    std::string stored = SlugWithName("Default");
    stored[0] = 0x12;   // reserved fields travel unchanged
    stored[619] = 0x34;
    PutDocumentSlug(d, stored);
    SetEngineSlug(SlugWithName("Other"));   // so the save leaves the document's slug alone
    ASSERT_EQ(host::SaveDocument(d), kSuccess);

    // Zeroed after the save, so whatever the engine holds below was brought in by the revert.
    SetEngineSlug(std::string(kSlugSize, '\0'));
    ASSERT_EQ(host::RevertDocument(d), kSuccess);
    // Integers come into memory in host order; the rest as it stands.
    const std::string slug = EngineSlug();
    int16 first = 0;
    std::memcpy(&first, slug.data(), 2);
    // Bytes 0x12 0x00 in the document form the big-endian number 0x1200. The engine holds that
    // number in host order, so its first two bytes may be swapped and are compared as an integer,
    // the other 618 as they stand.
    EXPECT_EQ(first, 0x1200);
    EXPECT_EQ(slug.substr(2), stored.substr(2));
}

TEST_F(DocWatch, ADocumentNamingAMissingDefinitionLeavesTheCurrentOneAndResetsTheRules)
{
    prefs[kUseDocumentDefinition] = 0;
    prefs[kReportMissingDefinition] = 1;
    const UIDRef d = NewSavedDocument("doc.json");
    PutDocumentSlug(d, SlugWithName("Gone"));
    SetEngineSlug(SlugWithName("Other"));
    ASSERT_EQ(host::SaveDocument(d), kSuccess);

    ASSERT_EQ(host::RevertDocument(d), kSuccess);
    // The slug is loaded even though its definition is missing; only the current definition stays
    // what it was.
    EXPECT_EQ(SlugName(EngineSlug()), "Gone");
    EXPECT_EQ(PText(std::string(reinterpret_cast<char*>(currentName()), 256), 0), "Default");
    EXPECT_EQ(*EngineStatus(), 64);
    const BusStubCall* rules = lastCall(kRulesModuleCode);
    EXPECT_EQ(rules->requestCode, 2015);
    EXPECT_STREQ(rules->text, "Gone");
    EXPECT_EQ(rules->numbers[1], 0);   // no library: the rules plug-in takes its default
    *EngineStatus() = 0;
}

TEST_F(DocWatch, OpeningLoadsTheSlugOnlyForTheFileTheEngineIsOpening)
{
    UIDRef d = NewSavedDocument("doc.json");
    ASSERT_EQ(host::CloseDocument(d), kSuccess);
    EXPECT_EQ(EngineSlug(), std::string(kSlugSize, '\0'));   // cleared on close

    // A name that no file holds: it would vanish if the opening either loaded or cleared the slug.
    SetEngineSlug(SlugWithName("Untouched"));
    ASSERT_EQ(host::OpenDocument(FileIn("doc.json"), &d), kSuccess);
    EXPECT_EQ(SlugName(EngineSlug()), "Untouched");
    EXPECT_EQ(runState().documentChange, 1);
    ASSERT_EQ(host::CloseDocument(d), kSuccess);

    // The same file and the same steps as above; only the tracking differs, and now the slug saved
    // in the file replaces the marker.
    trackFile(FileIn("doc.json"));
    SetEngineSlug(SlugWithName("Untouched"));
    ASSERT_EQ(host::OpenDocument(FileIn("doc.json"), &d), kSuccess);
    EXPECT_EQ(SlugName(EngineSlug()), "Default");
    ASSERT_EQ(host::CloseDocument(d), kSuccess);

    // The tracked file was forgotten after its opening.
    SetEngineSlug(SlugWithName("Untouched"));
    ASSERT_EQ(host::OpenDocument(FileIn("doc.json"), &d), kSuccess);
    EXPECT_EQ(SlugName(EngineSlug()), "Untouched");
}

TEST_F(DocWatch, ClosingDuringAMergeRunKeepsTheSlug)
{
    const UIDRef d = NewSavedDocument("doc.json");
    SetEngineSlug(SlugWithName("Run"));
    // runState returns a reference, so this sets the engine's own flag. It has to be up while the
    // document closes, as a close without it zeroes the slug.
    runState().mergeRunActive = 1;
    ASSERT_EQ(host::CloseDocument(d), kSuccess);
    runState().mergeRunActive = 0;
    EXPECT_EQ(SlugName(EngineSlug()), "Run");
}

TEST_F(DocWatch, TheObserverFollowsTheDocumentList)
{
    EXPECT_TRUE(ObserverAttached());
    UIDRef first, second;
    ASSERT_EQ(host::NewDocument(&first), kSuccess);
    ASSERT_EQ(host::NewDocument(&second), kSuccess);
    EXPECT_TRUE(ObserverAttached());
    ASSERT_EQ(host::CloseDocument(first), kSuccess);
    EXPECT_TRUE(ObserverAttached());   // a document is still open
    ASSERT_EQ(host::CloseDocument(second), kSuccess);
    EXPECT_FALSE(ObserverAttached());
    ASSERT_EQ(host::NewDocument(&first), kSuccess);
    EXPECT_TRUE(ObserverAttached());
}

// Request 1297 hands out the word that a finished open, save or close
// raised, and clears it; making or reverting a document raises none, and a
// request with no place for the word leaves it for the next one.
TEST_F(DocWatch, FinishedDocumentOperationsRaiseTheWordThat1297Takes)
{
    const auto take = [](bool withPlace = true) {
        // Starts at -1, which neither a raised nor a cleared word gives, so a request that wrote
        // nothing cannot pass for a 0.
        int16 word = -1;
        ModuleRequest request(1297);
        if (withPlace)
            request.SetArg(0, &word);
        EXPECT_EQ(request.Send(&test_support::SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        EXPECT_EQ(request.Reply().result, 0);
        return word;
    };
    UIDRef d;
    ASSERT_EQ(host::NewDocument(&d), kSuccess);
    EXPECT_EQ(take(), 0);
    ASSERT_EQ(host::SaveDocumentAs(d, FileIn("doc.json")), kSuccess);
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(take(), 0) << "taken once";
    ASSERT_EQ(host::SaveDocument(d), kSuccess);
    EXPECT_EQ(take(), 1);
    ASSERT_EQ(host::RevertDocument(d), kSuccess);
    EXPECT_EQ(take(), 0);
    ASSERT_EQ(host::CloseDocument(d), kSuccess);
    EXPECT_EQ(take(), 1);
    ASSERT_EQ(host::OpenDocument(FileIn("doc.json"), &d), kSuccess);
    // Its result is not used: with no place given, the word raised by the opening must survive for
    // the next call.
    take(false);
    EXPECT_EQ(take(), 1);
}

TEST_F(DocWatch, AWaitingDriverHearsTheEndOfASave)
{
    const UIDRef d = NewSavedDocument("doc.json");
    // Recorded after the helper's own save, so that the save below is the first one to find a
    // driver waiting.
    recordStep(kPDFDriverModuleCode, 532);
    ASSERT_EQ(host::SaveDocument(d), kSuccess);
    const BusStubCall* driver = lastCall(kPDFDriverModuleCode);
    EXPECT_EQ(driver->count, 1);
    EXPECT_EQ(driver->requestCode, 402);
    EXPECT_EQ(driver->numbers[0], 0);     // result
    EXPECT_EQ(driver->numbers[1], 532);   // the step answered
    // Answered once: the next save has no driver waiting.
    ASSERT_EQ(host::SaveDocument(d), kSuccess);
    // Reads the count again through the pointer taken before this save; a second answer would have
    // raised it to 2.
    EXPECT_EQ(driver->count, 1);
}

}  // namespace
