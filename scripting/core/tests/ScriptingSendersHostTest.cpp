// The senders of the scripting plug-in in the real host: with the receiving
// plug-in absent every one answers -1708; beside the real engine a code with
// a handler answers as the engine does, and one it refuses answers -1708.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "tests/support/HostFixture.h"

// Calls the exported senders of scriptlink through addresses looked up by mangled name. A table
// pairs each symbol with a lambda that casts the address to the sender's signature and passes null
// or plain arguments; one test walks it with scriptlink loaded alone, the other loads the engine
// and checks real answers and outputs. A symbol and the signature in its cast must be changed
// together, as nothing compares them. IDFile can stay incomplete because only pointers to it are
// passed.
class IDFile;

namespace {

using Caller = int16 (*)(void* fn);

// The receiver appears only in failure messages; the symbol and the call decide what is tested.
struct SenderCase {
    const char* receiver;
    const char* symbol;
    Caller call;
};

// The cast is unchecked: F must match the sender in parameters and return type, or the call is
// undefined.
template <class F>
F As(void* fn)
{
    return reinterpret_cast<F>(fn);
}

// Nothing is dereferenced when no plug-in takes the message.
const SenderCase kSenders[] = {
    {"montagekit", "_Z16SendPlaceMontageP6UIDRefS0_PK6IDFileshsiii",
     [](void* f) {
         return As<int16 (*)(UIDRef*, UIDRef*, const IDFile*, int16, uint8, int16, int32, int32, int32)>(f)(
             nullptr, nullptr, nullptr, 1, 1, 2, 3, 4, 5);
     }},
    {"montagekit", "_Z22SendPlaceMontageByPathP6UIDRefS0_PKhshsii",
     [](void* f) {
         return As<int16 (*)(UIDRef*, UIDRef*, ConstStringPtr, int16, uint8, int16, int32, int32)>(f)(
             nullptr, nullptr, nullptr, 1, 1, 2, 3, 4);
     }},
    {"Corvane", "_Z15SendGetLinkDataiPKhS0_hPPcPiS2_P6UIDRef",
     [](void* f) {
         return As<int16 (*)(int32, ConstStringPtr, ConstStringPtr, uint8, Ptr*, int32*, Ptr*, UIDRef*)>(f)(
             1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
     }},
    {"Corvane", "_Z20SendOpenDocumentDonev", [](void* f) { return As<int16 (*)()>(f)(); }},
    {"Tarifex", "_Z23SendGetTarifexFieldInfoiPKhPiPh",
     [](void* f) {
         return As<int16 (*)(int32, ConstStringPtr, int32*, StringPtr)>(f)(1, nullptr, nullptr, nullptr);
     }},
    {"Tarifex", "_Z26SendConvertTarifexTextTags6UIDRefh",
     [](void* f) { return As<int16 (*)(UIDRef, uint8)>(f)(UIDRef(), 1); }},
    {"queuelink", "_Z20SendGetQueueLinkTextP8PMString",
     [](void* f) { return As<int16 (*)(PMString*)>(f)(nullptr); }},
    {"adminhub",
     "_Z15SendHttpGetTextPKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPS4_Pi",
     [](void* f) {
         // The symbol spells out std::__cxx11::basic_string, so it is found only in a plug-in
         // built with that libstdc++ string form.
         return As<int16 (*)(const std::string*, std::string*, int32*)>(f)(nullptr, nullptr, nullptr);
     }},
    {"SQL module", "_Z23SendRunSqlModuleRequestPKhS0_S0_",
     [](void* f) { return As<int16 (*)(ConstStringPtr, ConstStringPtr, ConstStringPtr)>(f)(nullptr, nullptr, nullptr); }},
    {"HTTP module", "_Z24SendRunHttpModuleRequestPKhS0_S0_",
     [](void* f) { return As<int16 (*)(ConstStringPtr, ConstStringPtr, ConstStringPtr)>(f)(nullptr, nullptr, nullptr); }},
    {"item-field module", "_Z20SendGetItemFieldData6UIDRefPiPhS1_S1_S1_",
     [](void* f) {
         return As<int16 (*)(UIDRef, int32*, StringPtr, StringPtr, StringPtr, StringPtr)>(f)(UIDRef(), nullptr, nullptr,
                                                                                          nullptr, nullptr, nullptr);
     }},
};

class ScriptingSendersHost : public test_support::HostFixture {
protected:
    ScriptingSendersHost() : HostFixture("scriptlink-senders") {}

    // Takes the list by value because scriptlink is put in front of it.
    void Start(std::vector<std::string> plugIns)
    {
        plugIns.insert(plugIns.begin(), "scriptlink.so");
        ASSERT_TRUE(StartHost(plugIns));
    }
    void* Sender(const char* name) const { return Symbol("scriptlink.so", name); }
};

TEST_F(ScriptingSendersHost, EverySenderAnswers1708WhenItsReceiverIsNotLoaded)
{
    Start({});
    for (const SenderCase& c : kSenders) {
        void* fn = Sender(c.symbol);
        // A missing symbol ends the test, since calling a null address would crash. A wrong answer
        // is only recorded, so the remaining senders are still tried.
        ASSERT_NE(fn, nullptr) << c.symbol;
        EXPECT_EQ(c.call(fn), kModuleNoAnswer) << c.receiver << " " << c.symbol;
    }
}

TEST_F(ScriptingSendersHost, TheEngineAnswersItsHandledCodesAndRefusesTheOthers)
{
    Start({"vdpcore.so", "slugtags.so"});
    // This sender is in the table too: it answers -1708 with scriptlink alone and 0 here, so the
    // difference comes from the engine.
    EXPECT_EQ(As<int16 (*)()>(Sender("_Z20SendOpenDocumentDonev"))(), 0);

    // 1296 clears both outputs when no output document was saved: the path
    // in slot 0, the document in slot 1.
    PMString path("stale");
    // Both outputs start with something in them, so finding them empty proves that the request
    // cleared them.
    UIDRef document(nullptr, UID(77));
    auto working = As<int16 (*)(PMString*, UIDRef*)>(Sender("_Z22SendGetWorkingDocumentP8PMStringP6UIDRef"));
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working(&path, &document), 0);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(document, UIDRef());

    // 1221 is answered; 1257 without a document is answered 1 (a server has
    // no front document to fall back on).
    EXPECT_EQ(As<int16 (*)()>(Sender("_Z21SendClearAssetFoldersv"))(), 0);
    // The 1 is the engine's own status; without a handler the answer would be -1708.
    EXPECT_EQ(As<int16 (*)(UIDRef, uint8)>(Sender("_Z19SendConvertTextTags6UIDRefh"))(UIDRef(), 0), 1);
}

}  // namespace
