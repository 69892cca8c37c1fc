// A scripted data-source module for the unit tests of SQL and HTTP sources:
// installed as the data-source router, it reads the request records as a
// module would, journals every request and answers what the test set.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/datasources/SqlHttpSources.h"
#include "engine/datasources/tests/LookupTestSupport.h"
#include "engine/shell/TranslationTables.h"
#include "platform/sdk/CAlert.h"

namespace source_test {

using namespace lookup_test;

// One journal entry for each request the router answers. Just the fields of that kind of request
// are filled, and the others stay empty.
struct ModuleCall {
    int32 request;   // offset from the kind's first code
    std::string name, userId, password;   // connect
    std::string textA, textB;             // execute
    std::vector<std::pair<std::string, std::string>> placeholders;
};

// Holds both the script that a test sets beforehand and the journal it reads afterwards. Setting
// present to false makes the router turn down the call, as if no module were there.
struct FakeModule {
    const dataSourceKind* kind = &kSqlSourceKind;
    bool present = true;
    std::map<int32, int16> statuses;    // by request offset; 0 when absent
    // An entry is found by the exact text and replaces the status from the map above for that
    // execute. A nonempty second part is handed back as result text.
    std::map<std::string, std::pair<int16, std::string>> executeAnswers;   // by text A
    std::string errorText2;              // handed back in text 2 of every execute
    // Choose: texts handed back (none when empty) and the cancelled answer.
    std::string chosenName, chosenUser, chosenPassword;
    uint8 chooseCancels = 0;
    std::vector<std::string> offered;   // what the last choose offered
    std::vector<ModuleCall> calls;

    std::vector<int32> Requests() const
    {
        std::vector<int32> r;
        for (const ModuleCall& c : calls)
            r.push_back(c.request);
        return r;
    }
    // The texts in the order they were executed, so a test can check that a prologue ran before a
    // query and an epilogue after it.
    std::vector<std::string> Executed() const
    {
        std::vector<std::string> r;
        for (const ModuleCall& c : calls)
            if (c.request == kSourceExecute)
                r.push_back(c.textA);
        return r;
    }
};

// The router is a plain function without a context argument, so it finds the current test's module
// through this pointer. It is null outside a test, and the router then answers -1.
inline FakeModule*& Fake()
{
    static FakeModule* fake = nullptr;
    return fake;
}

// Reads slot k of a request record: 8-byte slots after an 8-byte header, so slot 3 starts at byte
// 32. Integers are cut down from the full 8 bytes, and a pointer type yields the address stored
// there.
template <class T>
T Slot(const uint8* record, int32 k)
{
    uint64 v = 0;
    std::memcpy(&v, record + 8 + 8 * k, 8);
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(v));
    else
        return T(v);
}

// A text takes two slots, the pointer in k and the length in k + 1. A null pointer or a length of
// zero or less reads as empty.
inline std::string Text(const uint8* record, int32 k)
{
    const char* p = Slot<const char*>(record, k);
    const int32 n = Slot<int32>(record, k + 1);
    return p && n > 0 ? std::string(p, size_t(n)) : std::string();
}

// A text handed back the way the modules do: a malloc block.
inline Ptr NewText(const std::string& s)
{
    // At least one byte is asked for because malloc(0) may return null, which would look like no
    // text at all.
    auto* p = static_cast<char*>(std::malloc(s.size() ? s.size() : 1));
    std::memcpy(p, s.data(), s.size());
    return p;
}

// The return value says whether a module took the call, and -1 means none did. The module's own
// result travels separately, in the record.
inline int32 FakeRouter(uint32 code, int32, ModuleMessage* m)
{
    FakeModule* fake = Fake();
    if (!fake || !fake->present || code != fake->kind->moduleCode)
        return -1;
    auto* record = static_cast<uint8*>(m->reply);
    ModuleCall call;
    // Taking the offset from the kind's first code lets one switch serve SQL and HTTP sources.
    call.request = m->requestCode - fake->kind->firstRequest;
    m->status = 0;
    // The count comes first because indexing the map with an absent key would add an entry to the
    // test's script.
    int16 status = fake->statuses.count(call.request) ? fake->statuses[call.request] : 0;
    switch (call.request) {
    case kSourceOpen:
        *Slot<uint64*>(record, 0) = 11;
        *Slot<uint64*>(record, 1) = 22;
        break;
    case kSourceConnect:
        call.name = Text(record, 2);
        call.userId = Text(record, 4);
        call.password = Text(record, 6);
        break;
    case kSourceChoose: {
        fake->offered.clear();
        const std::string* answers[3] = {&fake->chosenName, &fake->chosenUser, &fake->chosenPassword};
        for (int k = 0; k < 3; ++k) {
            // These slots hold addresses of the caller's text and length, for name, user and
            // password at 2/3, 4/5 and 6/7. What is offered has to be copied before the answer
            // overwrites it, and an empty answer leaves the caller's text in place.
            auto** text = Slot<const uint8**>(record, 2 + 2 * k);
            auto* length = Slot<int32*>(record, 3 + 2 * k);
            fake->offered.push_back(*text ? std::string(reinterpret_cast<const char*>(*text), size_t(*length)) : "");
            if (!answers[k]->empty()) {
                *text = reinterpret_cast<const uint8*>(NewText(*answers[k]));
                *length = int32(answers[k]->size());
            }
        }
        // The cancelled flag is optional, so a null slot is skipped.
        if (uint8* cancelled = Slot<uint8*>(record, 8))
            *cancelled = fake->chooseCancels;
        break;
    }
    case kSourceClose:
        *Slot<uint64*>(record, 0) = 0;
        *Slot<uint64*>(record, 1) = 0;
        break;
    case kSourceExecute: {
        call.textA = Text(record, 4);
        call.textB = Text(record, 6);
        const auto* table = Slot<const placeholderEntry*>(record, 8);
        const int32 count = Slot<int32>(record, 9);
        for (int32 k = 0; table && k < count; ++k)
            call.placeholders.emplace_back(std::string(table[k].name, size_t(table[k].nameLength)),
                                           std::string(reinterpret_cast<const char*>(table[k].value),
                                                       size_t(table[k].valueLength)));
        auto answer = fake->executeAnswers.find(call.textA);
        if (answer != fake->executeAnswers.end()) {
            status = answer->second.first;
            if (!answer->second.second.empty()) {
                *Slot<Ptr*>(record, 10) = NewText(answer->second.second);
                *Slot<int32*>(record, 11) = int32(answer->second.second.size());
            }
        }
        if (!fake->errorText2.empty()) {
            const int32 tail = fake->kind->recordSize - kRequestErrorTailSize;
            // The error texts sit in a tail at the end of the record, whose size depends on the
            // kind. Slot adds 8 for a header the tail lacks, so 8 is taken off first: slot 4 is
            // then byte 32 of the tail.
            Ptr* text2 = Slot<Ptr*>(record + tail - 8, 4);
            int32* length2 = Slot<int32*>(record + tail - 8, 5);
            *text2 = NewText(fake->errorText2);
            *length2 = int32(fake->errorText2.size());
        }
        break;
    }
    default:
        break;
    }
    // The status is a 2-byte field at offset 2 of the header, written after the switch so that an
    // execute answer can still change it.
    std::memcpy(record + 2, &status, sizeof status);
    // Requests answered with a failing status are journaled too. Calls turned down with -1 above
    // are not.
    fake->calls.push_back(call);
    return 0;
}

// The engine folder with the fake module routed in; the module's journal
// is cleared after set-up.
class SourceTest : public EngineFolder {
protected:
    void SetUp() override
    {
        // The module and router are installed before the base set-up, so any request made during
        // that set-up already reaches the fake.
        Fake() = &module;
        SetDataSourceRouter(&FakeRouter);
        EngineFolder::SetUp();
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
    }
    void TearDown() override
    {
        // The base class goes first while router and module are still in place. Unhooking them
        // earlier would leave its closing requests without an answer.
        EngineFolder::TearDown();   // closes the databases through the fake
        SetDataSourceRouter(nullptr);
        Fake() = nullptr;
        AlertLog::SetQuestionAnswer(1);
        AlertLog::Clear();
    }

    // A definition of the kind with a named source.
    void UseKind(const dataSourceKind& kind)
    {
        // Call this before SetPrologue, SetEpilogue or Extraction: they look at module.kind to
        // choose between the SQL and HTTP fields. Without it the kind stays SQL.
        module.kind = &kind;
        definition->dataAccessMode = kind.http ? kHttpAccessMode : kSqlAccessMode;
        SetP(kind.http ? definition->httpDataSourceName : definition->odbcDataSourceName, "people-source");
        SetP(kind.http ? definition->httpUserId : definition->odbcUserId, "reader");
        SetP(kind.http ? definition->httpPassword : definition->odbcPassword, "s3cret-pw");
    }
    void SetPrologue(const std::string& text)
    {
        const bool http = module.kind->http;
        (http ? definition->useReqPrologue : definition->useSqlPrologue) = 1;
        SetP(http ? definition->reqPrologue : definition->sqlPrologue, text);
    }
    void SetEpilogue(const std::string& text)
    {
        const bool http = module.kind->http;
        (http ? definition->useReqEpilogue : definition->useSqlEpilogue) = 1;
        SetP(http ? definition->reqEpilogue : definition->sqlEpilogue, text);
    }
    databaseRec* Open(int16* outcome, int16* status = nullptr, bool force = false, StringPtr message = nullptr)
    {
        databaseRec* database = nullptr;
        const int16 s = OpenDatabase(definition.get(), false, false, force, &database, outcome, nullptr, message, 0,
                                     nullptr);
        // A test that expects a failure passes status and checks it itself. Without it, a nonzero
        // result fails the test here.
        if (status)
            *status = s;
        else
            EXPECT_EQ(s, 0);
        return database;
    }
    std::unique_ptr<extractionRec> Extraction(const std::string& fragment)
    {
        // The fragment goes into the field for the current kind together with its use flag, so the
        // extraction fits the definition that UseKind set up.
        auto e = MakeExtraction("Name");
        if (module.kind->http) {
            e->useReqFragment = 1;
            SetP(e->reqFragment, fragment);
        } else {
            e->useSqlFragment = 1;
            SetP(e->sqlFragment, fragment);
        }
        return e;
    }

    FakeModule module;
    Definition definition;
};

}  // namespace source_test
