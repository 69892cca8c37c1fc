// A test plug-in whose module interfaces stand in for receivers of the suite
// that are not built yet, each answering the wire format of its plug-in:
//   'WZKw' rules:        2015 take a rule library, 2031 mode changed, 2001
//                        and 2002 rules tag of a frame or page (see there;
//                        the argument record in place of the reply, the
//                        action kinds in p3/p4), 2003 store a frame's tag
//                        (read back by 2001), 2005
//                        evaluate a link's rules (text: rule-set name,
//                        text2: the data; numbers: length, record number,
//                        text encoding; an answered text replaces the data
//                        by a new block; the deferred list is filled with
//                        what BusStubsSetDeferredActions set); 2006 apply a
//                        frame's rules (numbers: frame UID, record number,
//                        the preflight switch, then the first alert flag;
//                        extra[3] the second; an answered text
//                        "kind:text;kind:text" fills the match list); 2007 apply a page's
//                        rules (numbers: page number, document given,
//                        several page sets, alert flags as for 2006); 2022, 2023 and 2037 a
//                        deferred style or case action (numbers: start, end,
//                        record number, text model given; text: the action
//                        text, text2: the rule name); the argument record in
//                        place of the reply; answers in the status.
//                        2004 store a page's tag (read back by 2002), 2014
//                        answer the library stream (the answered text as a
//                        new block), 2017 rule-set info (the answered text
//                        "Name=type;Name=type": the name and type at the
//                        index, -1014 past the last, -1008 without a text),
//                        2035 a set's references (text "f,f|l,l": field and
//                        link names), 2036 the document's rule status (one
//                        entry per stored frame and page tag). While 2005,
//                        2006, 2007, 2012 or 2026 runs, requests other than
//                        2001, 2002, 2013, 2014, 2016, 2017, 2028-2030 and
//                        401 are refused with -1018; the request that
//                        BusStubsSetNestedRulesRequest named is sent from
//                        inside those (its status in extra[2]). 2007 also
//                        records the request's 560 and 572 in extra[0..1]
//                        and, with a non-zero result, writes it to 572.
//   'WZKK' copy fitting: 906 setting name, 907 use a setting (numbers:
//                        index), 909 copy-fit tag of a frame, 913 use a
//                        frame's setting, 900 fit a frame (numbers: frame
//                        UID, database given); its 360-byte record in place
//                        of the reply (result +0, index +4, name +32,
//                        database +344 and UID +352 of the frame). 909
//                        answers the answer's result for the frames of an
//                        answered text "uid,uid", -1 (no tag) for others.
//   'WZKS' scripting:    1201 run a script file (p0 name, p1 char** answer,
//                        p2 int32* length, p3 IDFile* folder); answers in
//                        the status; each run is also journalled with the
//                        script argument "mode" as the script would see it.
//                        1236 read an object-name record (p0 UIDRef*, p1
//                        Str255 name, p2 char** note, p3 uint8* flag, p4-p6
//                        int32* values C, A, B; numbers: UID, value A on
//                        entry; answers the answered text as the name, note
//                        "note", flag 1, C the answer's result, A 5, B 6);
//                        1259 write it (numbers: UID, flag, C, A; extra[0]
//                        B; text: name, text2: note).
//                        A 1201 run also keeps the script argument
//                        "ImpositionData" (BusStubsLastImpositionData).
//   'WzkH' job queue:    1282 post a status (p0 PMString* JSON, text2; p1
//                        PMString* reply := the answered text; p2 PMString*
//                        URL, text); answers in the status. With real
//                        transfers on, it posts the JSON to the URL with
//                        libcurl and the answer's body is the reply
//                        (status -1 and an empty reply when it fails).
//   'WZKl' URL service:  1319 fetch a URL into text (p0 std::string* URL,
//                        p1 std::string* text, the answer appended; p2 the
//                        int16 transfer code, the answer's result); answers
//                        in the status. With real transfers on
//                        (BusStubsSetRealURLTransfers), 1319 fetches the
//                        address with libcurl (status -6080 and nothing
//                        written when it fails or answers no 200) and 1322
//                        downloads as the URL service does: p0 address, p1
//                        local path, p2 int64 (0 body, -1 headers only),
//                        out p3 int32 transfer code, p4 std::string error
//                        text, p5 int64 HTTP status; redirects followed,
//                        to http and https addresses only; -6080 in the
//                        status when the transfer fails.
//   'WzkF' PDF driver:   402 job event (reply +0 result, +4 step, +8 extra).
//   'WZKE' group pictures: 56 place a file, 57 place a path (p0 document and
//                        p1 frame UIDRef*, p2 p3 PMReal* x and y or null,
//                        p4 IDFile* or Pascal path, p5 int16* frame action,
//                        p6 uint8* group with frame, p7 int16* arrangement,
//                        p8-p10 uint32* or null; text2 "document D point
//                        P inline I": P 1 with x and y, I 1 with p8); 58
//                        whether an item is a placed group picture (p0
//                        UIDRef*, p1 p2 the two flag bytes, both set for the
//                        UIDs of an answered text "uid,uid"); 59 delete a
//                        placed group picture (p0 UIDRef*) with the host's
//                        delete command (numbers: UID, the command's
//                        error); answers in the status.
//   'Wzk6' 2D bar codes: 1330 in its query and EPS forms (numbers: frame
//                        UID, the two flag bytes, the data length; text: the
//                        data; text2: the sender code). The answer's result
//                        is what the plug-in holds for any frame: bit 0
//                        settings (has-settings byte 1, version 7), bit 1
//                        the size-mode-5 byte; with settings and the
//                        make-EPS flag an answered text is the EPS file
//                        written; answers in the status. 1334
//                        puts data into a frame as a 2D bar code (p0
//                        UIDRef*, p1 data, p2 int32* length, p3 p4 the flag
//                        bytes; numbers: UID, the flags, the length; text:
//                        the data; text2: the sender code); the answer's
//                        result goes into the reply (extra[0]: the byte at
//                        p5 in the update form, extra[1]: p6 given). 1331
//                        delete the temporary files; 1338 the frame's
//                        settings text (p0 UIDRef*, p1 PMString* out := the
//                        answered text; numbers: UID). Every 'Wzk6' call
//                        records the sender code.
//   'WZKk' linear bar codes: its 2,440-byte record in place of the reply.
//                        1106 keyword text (+584 PMString* keyword, text;
//                        +592 PMString* out := the answered text); 1100
//                        encode (numbers: length +100, option +1, UTF-8
//                        flag +0, size +264 times 100; text: the data of
//                        the block at *+584, text2: the keyword at +904; an
//                        answered text replaces that block, int16 flag
//                        *+592 := 1, details *+600 := "details",
//                        length := its size, whatever the status).
// Any other code answers -1018. It also defines command classes that do
// nothing but count their runs (kBusStubsCountedCommands): the classes that
// interceptors stop, neighbours of theirs and kBusStubsOtherCmd. See
// BusStubs.h for what a test reads.
#include "tests/plugins/BusStubs.h"
#include "platform/sdk/K2Vector.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "common/ModuleBus.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/UIDRef.h"
#include "platform/mac/MacMemory.h"

namespace {

struct StubAnswer {
    int32_t status = 0;
    int32_t result = 0;
    std::string text;
    bool hasText = false;
};

std::map<uint32_t, BusStubCall> gCalls;
std::map<std::pair<uint32_t, int32_t>, StubAnswer> gAnswers;
std::string gScriptJournal;
std::string gImpositionData;
std::string gDeferredActions;   // "kind:text;kind:text" for the deferred list of 2005
// The rules tags that 2003 stored, by frame UID.
constexpr size_t kRulesTagBytes = 588;
std::map<int32_t, std::array<uint8_t, kRulesTagBytes>> gItemTags;
// The page tags that 2004 stored, by page number.
std::map<int32_t, std::array<uint8_t, kRulesTagBytes>> gPageTags;
// Rules requests being evaluated, and the request sent from inside them.
int32_t gRulesEvaluating = 0;
int32_t gNestedRulesRequest = 0;

StubAnswer AnswerFor(uint32_t module, int32_t code)
{
    auto it = gAnswers.find({module, code});
    return it == gAnswers.end() ? StubAnswer{} : it->second;
}

BusStubCall& Record(uint32_t module, const ModuleMessage* m)
{
    BusStubCall& call = gCalls[module];
    const int32_t count = call.count;
    std::memset(&call, 0, sizeof call);
    call.count = count + 1;
    call.requestCode = m->requestCode;
    call.statusOnEntry = m->status;
    call.hadReply = m->reply != nullptr;
    call.hadParams = m->params != nullptr;
    return call;
}

void CopyPascal(char* out, size_t room, const uint8_t* p)
{
    if (!p)
        return;
    const size_t n = p[0] < room - 1 ? p[0] : room - 1;
    std::memcpy(out, p + 1, n);
    out[n] = 0;
}

template <class T>
T At(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// A rule match list from "kind:text;kind:text": int16 count, then entries of
// 2,054 bytes (int16 kind, int16 status 0, the text), at most 33.
void FillMatchList(uint8_t* list, const std::string& spec)
{
    constexpr size_t kEntry = 2054, kRoom = 33, kTextRoom = 2050;
    int16_t count = 0;
    for (size_t at = 0; at < spec.size() && size_t(count) < kRoom;) {
        size_t end = spec.find(';', at);
        if (end == std::string::npos)
            end = spec.size();
        const std::string entry = spec.substr(at, end - at);
        at = end + 1;
        const size_t colon = entry.find(':');
        const int16_t kind = int16_t(std::atoi(entry.substr(0, colon).c_str()));
        const std::string text = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
        uint8_t* e = list + 2 + kEntry * size_t(count);
        std::memset(e, 0, kEntry);
        std::memcpy(e, &kind, sizeof kind);
        std::memcpy(e + 4, text.data(), text.size() < kTextRoom - 1 ? text.size() : kTextRoom - 1);
        ++count;
    }
    std::memcpy(list, &count, sizeof count);
}

// ---- 'WZKw' -------------------------------------------------------------------

bool IsEvaluation(int32_t code)
{
    return code == 2005 || code == 2006 || code == 2007 || code == 2012 || code == 2026;
}

// What the rules plug-in still takes while it evaluates.
bool TakenWhileEvaluating(int32_t code)
{
    return code == 2001 || code == 2002 || code == 2013 || code == 2014 || code == 2016 || code == 2017 ||
           (code >= 2028 && code <= 2030) || code == 401;
}

void HandleRulesRequest(ModuleMessage* m, BusStubCall& call);

void HandleRules(ModuleMessage* m)
{
    if (gRulesEvaluating > 0 && !TakenWhileEvaluating(m->requestCode)) {
        m->status = kModuleUnknownRequest;
        return;
    }
    BusStubCall& call = Record(kRulesModuleCode, m);
    if (!IsEvaluation(m->requestCode)) {
        HandleRulesRequest(m, call);
        return;
    }
    ++gRulesEvaluating;
    if (gNestedRulesRequest != 0) {
        uint8_t record[208] = {};
        ModuleRequest nested(gNestedRulesRequest, kModuleUnknownRequest);
        nested.UseRecord(record);
        static const uint32 kTable[] = {kRulesModuleCode};
        const BusStubCall outer = call;
        nested.Send(ModuleRoutingTable(kTable), kRulesModuleCode);
        // A nested request that was taken recorded itself: this one is the last.
        BusStubCall& again = gCalls[kRulesModuleCode];
        again = outer;
        again.extra[2] = nested.Status();
        HandleRulesRequest(m, again);
    } else {
        HandleRulesRequest(m, call);
    }
    --gRulesEvaluating;
}

void WritePascal(uint8_t* out, const std::string& text)
{
    const size_t n = text.size() < 255 ? text.size() : 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// A list of 32-byte Pascal names after an int16 count.
// What the rules plug-in answers its callers' name lists with: 32-byte
// Pascal names.
struct StubRulesName {
    uint8_t bytes[32];
};

void AppendNames(K2Vector<StubRulesName>* list, const std::vector<std::string>& names)
{
    if (!list)
        return;
    for (const std::string& name : names) {
        StubRulesName entry{};
        WritePascal(entry.bytes, name.substr(0, 31));
        list->push_back(entry);
    }
}

struct StubRuleStatus {
    uint8_t bytes[808];
};

// The two engine flag bytes that an evaluation points at (p0 and p1) go to
// numbers[3] and extra[3]; -1 for one not given.
void RecordAlertFlags(const ModuleMessage* m, BusStubCall& call)
{
    const auto flag = [m](int32_t k) {
        const uint8_t* p = m->params ? static_cast<const uint8_t*>(m->params->Arg(k)) : nullptr;
        return p ? int32_t(*p) : -1;
    };
    call.numbers[3] = flag(0);
    call.extra[3] = flag(1);
}

void HandleRulesRequest(ModuleMessage* m, BusStubCall& call)
{
    constexpr uint32_t kCode = kRulesModuleCode;
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    switch (m->requestCode) {
    case 2015: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        char** stream = At<char**>(m->reply, 0);
        const int32_t* length = At<const int32_t*>(m->reply, 8);
        CopyPascal(call.text, sizeof call.text, At<const uint8_t*>(m->reply, 48));
        call.numbers[0] = length ? *length : -1;
        call.numbers[1] = stream && *stream ? 1 : 0;
        if (stream && *stream && length && *length > 0) {
            const size_t n = size_t(*length) < sizeof call.text2 - 1 ? size_t(*length) : sizeof call.text2 - 1;
            std::memcpy(call.text2, *stream, n);
        }
        m->status = answer.status;
        return;
    }
    case 2005: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        char** data = At<char**>(m->reply, 0);
        int32_t* length = At<int32_t*>(m->reply, 8);
        const int16_t* encoding = At<const int16_t*>(m->reply, 16);
        const uint8_t* request = At<const uint8_t*>(m->reply, 136);
        if (request) {
            CopyPascal(call.text, sizeof call.text, request + 304);
            call.numbers[1] = At<int32_t>(request, 0);
        }
        call.numbers[0] = length ? *length : -1;
        call.numbers[2] = encoding ? *encoding : -1;
        if (data && *data && length && *length > 0) {
            const size_t n = size_t(*length) < sizeof call.text2 - 1 ? size_t(*length) : sizeof call.text2 - 1;
            std::memcpy(call.text2, *data, n);
        }
        if (answer.status == 0 && answer.hasText && data && length) {
            // The rules hand back a new block; the sender's stays the sender's.
            Ptr block = NewPtr(Size(answer.text.size()));
            if (block && !answer.text.empty())
                std::memcpy(block, answer.text.data(), answer.text.size());
            *data = block;
            *length = int32_t(answer.text.size());
        }
        if (uint8_t* deferred = At<uint8_t*>(m->reply, 152); deferred && answer.status == 0)
            FillMatchList(deferred, gDeferredActions);
        m->status = answer.status;
        return;
    }
    case 2006: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const uint8_t* request = At<const uint8_t*>(m->reply, 136);
        uint8_t* matches = At<uint8_t*>(m->reply, 144);
        const int16_t* preflight = At<const int16_t*>(m->reply, 160);
        RecordAlertFlags(m, call);
        call.numbers[0] = request ? At<int32_t>(request, 24) : -1;
        call.numbers[1] = request ? At<int32_t>(request, 0) : -1;
        call.numbers[2] = preflight ? *preflight : -1;
        m->status = answer.status;
        if (answer.status == 0 && answer.hasText && matches)
            FillMatchList(matches, answer.text);
        return;
    }
    case 2007: {
        // Page rules of one page (numbers: the page number, the document
        // given, the several-page-sets value; text: the rule-set name).
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const uint8_t* request = At<const uint8_t*>(m->reply, 136);
        RecordAlertFlags(m, call);
        call.numbers[0] = request ? At<int32_t>(request, 4) : -1;
        call.numbers[1] = At<const void*>(m->reply, 88) != nullptr;
        call.numbers[2] = At<int32_t>(m->reply, 176);
        if (request) {
            CopyPascal(call.text, sizeof call.text, request + 304);
            call.extra[0] = At<int32_t>(request, 560);
            call.extra[1] = request[572];
            if (answer.result != 0)
                const_cast<uint8_t*>(request)[572] = uint8_t(answer.result);
        }
        m->status = answer.status;
        return;
    }
    case 2004: {
        // Keeps the page's tag (numbers: page number, document given; text:
        // the set name) unless the answer is an error; 2002 reads it back.
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const int32_t page = At<int32_t>(m->reply, 32);
        const uint8_t* tag = At<const uint8_t*>(m->reply, 128);
        call.numbers[0] = page;
        call.numbers[1] = At<const void*>(m->reply, 88) != nullptr;
        if (tag)
            CopyPascal(call.text, sizeof call.text, tag + 5);
        m->status = answer.status;
        if (answer.status == 0 && tag) {
            std::array<uint8_t, kRulesTagBytes> copy{};
            std::memcpy(copy.data(), tag, copy.size());
            gPageTags[page] = copy;
        }
        return;
    }
    case 2014: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        char** stream = At<char**>(m->reply, 0);
        int32_t* length = At<int32_t*>(m->reply, 8);
        m->status = answer.status;
        if (answer.status != 0 || !stream || !length)
            return;
        Ptr block = NewPtr(Size(answer.text.size()));
        if (block && !answer.text.empty())
            std::memcpy(block, answer.text.data(), answer.text.size());
        *stream = block;
        *length = int32_t(answer.text.size());
        return;
    }
    case 2017: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const int32_t index = At<int32_t>(m->reply, 36);
        uint8_t* name = At<uint8_t*>(m->reply, 64);
        int16_t* type = At<int16_t*>(m->reply, 40);
        CopyPascal(call.text, sizeof call.text, At<const uint8_t*>(m->reply, 48));
        call.numbers[0] = index;
        if (name)
            name[0] = 0;
        if (answer.status != 0 || !answer.hasText) {
            m->status = answer.status != 0 ? answer.status : -1008;
            return;
        }
        const std::vector<std::string> sets = Split(answer.text, ';');
        if (index < 0 || size_t(index) >= sets.size()) {
            m->status = -1014;
            return;
        }
        const std::string& set = sets[size_t(index)];
        const size_t eq = set.find('=');
        if (name)
            WritePascal(name, set.substr(0, eq));
        if (type)
            *type = int16_t(eq == std::string::npos ? 1 : std::atoi(set.c_str() + eq + 1));
        m->status = 0;
        return;
    }
    case 2035: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        CopyPascal(call.text, sizeof call.text, At<const uint8_t*>(m->reply, 48));
        CopyPascal(call.text2, sizeof call.text2, At<const uint8_t*>(m->reply, 64));
        auto* fields = At<K2Vector<StubRulesName>*>(m->reply, 184);
        auto* links = At<K2Vector<StubRulesName>*>(m->reply, 192);
        m->status = answer.status;
        if (answer.status != 0)
            return;
        const size_t bar = answer.text.find('|');
        const std::string f = answer.text.substr(0, bar);
        const std::string l = bar == std::string::npos ? std::string() : answer.text.substr(bar + 1);
        AppendNames(fields, Split(f, ','));
        AppendNames(links, Split(l, ','));
        return;
    }
    case 2036: {
        // One 808-byte entry per stored tag, as the rules plug-in writes
        // them: the set name (+0), the page text (+256), "Ok" (+512), the
        // kind (+768: 2 frame, 3 page), the document's database (+776) and
        // the item UID or page number (+784).
        if (!m->reply) {
            m->status = -1;
            return;
        }
        auto* list = At<K2Vector<StubRuleStatus>*>(m->reply, 200);
        void* db = At<void*>(m->reply, 88);
        call.numbers[0] = db != nullptr;
        m->status = answer.status;
        if (answer.status != 0 || !list)
            return;
        auto add = [&](const std::array<uint8_t, kRulesTagBytes>& tag, int32_t kind, int32_t where) {
            StubRuleStatus e{};
            std::memcpy(e.bytes, tag.data() + 5, size_t(tag[5]) + 1);
            WritePascal(e.bytes + 256, std::to_string(where));
            WritePascal(e.bytes + 512, "Ok");
            std::memcpy(e.bytes + 768, &kind, sizeof kind);
            std::memcpy(e.bytes + 776, &db, sizeof db);
            const uint32_t uid = uint32_t(where);
            std::memcpy(e.bytes + 784, &uid, sizeof uid);
            list->push_back(e);
        };
        for (const auto& [uid, tag] : gItemTags)
            add(tag, 2, int32_t(uid));
        for (const auto& [page, tag] : gPageTags)
            add(tag, 3, int32_t(page));
        return;
    }
    case 2022:
    case 2023:
    case 2037: {
        if (!m->reply) {
            m->status = -1;
            return;
        }
        call.numbers[0] = At<int32_t>(m->reply, 120);
        call.numbers[1] = At<int32_t>(m->reply, 124);
        call.numbers[2] = At<int32_t>(m->reply, 36);
        call.numbers[3] = At<const void*>(m->reply, 112) != nullptr;
        if (const char* action = At<const char*>(m->reply, 80))
            std::strncpy(call.text, action, sizeof call.text - 1);
        CopyPascal(call.text2, sizeof call.text2, At<const uint8_t*>(m->reply, 64));
        m->status = answer.status;
        return;
    }
    case 2031:
        m->status = answer.status;
        return;
    case 2001:
    case 2002: {
        // The answered text lists the objects that have a rule and their
        // action kinds, "N=k,k;N=k" (N the page number for 2002, the frame
        // UID for 2001); an object not listed has no tag (-1 at the tag's
        // offset 584, status 0). Without a text every object has a rule
        // without kinds. A frame given a tag by 2003 has it, and it is
        // copied out. The kinds go to the int16 list at p0 (when given).
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const int32_t key = At<int32_t>(m->reply, m->requestCode == 2002 ? 32 : 104);
        uint8_t* tag = At<uint8_t*>(m->reply, 128);
        auto* kinds = m->params ? static_cast<K2Vector<int16>*>(m->params->args[0]) : nullptr;
        call.numbers[0] = key;
        call.numbers[1] = m->params && m->params->args[0] ? 1 : 0;
        m->status = answer.status;
        const auto noTag = [&] {
            if (tag) {
                const int32_t none = -1;
                std::memcpy(tag + 584, &none, sizeof none);
            }
        };
        if (answer.status == 0) {
            auto& stored_tags = m->requestCode == 2001 ? gItemTags : gPageTags;
            if (auto stored = stored_tags.find(key); stored != stored_tags.end()) {
                if (tag)
                    std::memcpy(tag, stored->second.data(), stored->second.size());
                return;
            }
        }
        if (answer.status != 0 || !answer.hasText)
            return;
        bool listed = false;
        for (const char* entry = answer.text.c_str(); *entry;) {
            char* rest = nullptr;
            const long n = std::strtol(entry, &rest, 10);
            const bool match = n == key;
            if (*rest == '=')
                ++rest;
            while (*rest && *rest != ';') {
                const long kind = std::strtol(rest, &rest, 10);
                if (match && kinds && kinds->size() < 64)
                    kinds->push_back(int16(kind));
                if (*rest == ',')
                    ++rest;
                else if (*rest && *rest != ';')
                    ++rest;
            }
            listed = listed || match;
            entry = *rest == ';' ? rest + 1 : rest;
        }
        if (!listed)
            noTag();
        return;
    }
    case 2003: {
        // Keeps the tag for the frame (numbers: UID, database given; text:
        // the set name) unless the answer is an error.
        if (!m->reply) {
            m->status = -1;
            return;
        }
        const int32_t uid = At<int32_t>(m->reply, 104);
        const uint8_t* tag = At<const uint8_t*>(m->reply, 128);
        call.numbers[0] = uid;
        call.numbers[1] = At<const void*>(m->reply, 96) != nullptr;
        if (tag)
            CopyPascal(call.text, sizeof call.text, tag + 5);
        m->status = answer.status;
        if (answer.status == 0 && tag) {
            std::array<uint8_t, kRulesTagBytes> copy{};
            std::memcpy(copy.data(), tag, copy.size());
            gItemTags[uid] = copy;
        }
        return;
    }
    default:
        m->status = kModuleUnknownRequest;
    }
}

// ---- 'WZKK' -------------------------------------------------------------------

void HandleTextrim(ModuleMessage* m)
{
    constexpr uint32_t kCode = kTextrimModuleCode;
    BusStubCall& call = Record(kCode, m);
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    const int32_t code = m->requestCode;
    if ((code != 906 && code != 907 && code != 909 && code != 913 && code != 900) || !m->reply) {
        m->status = kModuleUnknownRequest;
        return;
    }
    uint8_t* record = static_cast<uint8_t*>(m->reply);
    if (code == 913 || code == 900) {
        const void* db = At<const void*>(record, 344);
        call.numbers[0] = db ? At<int32_t>(record, 352) : -1;
        call.numbers[1] = db != nullptr;
        const int16_t result = int16_t(answer.result);
        std::memcpy(record, &result, sizeof result);
        m->status = answer.status;
        return;
    }
    if (m->requestCode == 909) {
        // The answered text lists the frame UIDs with a copy-fit tag,
        // "uid,uid"; a listed frame answers the answer's result (its tag's
        // setting index), any other -1.
        const void* db = At<const void*>(record, 344);
        const int32_t uid = At<int32_t>(record, 352);
        call.numbers[0] = db ? uid : -1;
        call.numbers[1] = db != nullptr;
        int16_t result = -1;
        for (const char* p = answer.text.c_str(); db && *p;) {
            char* rest = nullptr;
            if (std::strtol(p, &rest, 10) == long(uid))
                result = int16_t(answer.result);
            p = *rest ? rest + 1 : rest;
        }
        std::memcpy(record, &result, sizeof result);
        m->status = answer.status;
        return;
    }
    call.numbers[0] = At<int16_t>(record, 4);
    const int16_t result = int16_t(answer.result);
    std::memcpy(record, &result, sizeof result);
    if (answer.hasText) {
        const size_t n = answer.text.size() < 255 ? answer.text.size() : 255;
        record[32] = uint8_t(n);
        std::memcpy(record + 33, answer.text.data(), n);
    }
    m->status = answer.status;
}

// ---- 'WZKS' -------------------------------------------------------------------

void HandleObjectName(ModuleMessage* m, BusStubCall& call, const StubAnswer& answer)
{
    ModuleParams& params = *m->params;
    const UIDRef* item = params.ArgAs<const UIDRef>(0);
    call.numbers[0] = item ? int32_t(item->GetUID()) : -1;
    if (m->requestCode == 1259) {
        CopyPascal(call.text, sizeof call.text, params.ArgAs<const uint8_t>(1));
        if (const char* note = params.ArgAs<const char>(2))
            std::strncpy(call.text2, note, sizeof call.text2 - 1);
        const uint8_t* flag = params.ArgAs<const uint8_t>(3);
        const int32_t* values[3] = {params.ArgAs<const int32_t>(4), params.ArgAs<const int32_t>(5),
                                    params.ArgAs<const int32_t>(6)};
        call.numbers[1] = flag ? *flag : -1;
        call.numbers[2] = values[0] ? *values[0] : -1;
        call.numbers[3] = values[1] ? *values[1] : -1;
        call.extra[0] = values[2] ? *values[2] : -1;
        m->status = answer.status;
        return;
    }
    const int32_t* valueA = params.ArgAs<const int32_t>(5);
    call.numbers[1] = valueA ? *valueA : -1;
    m->status = answer.status;
    if (answer.status != 0)
        return;
    if (uint8_t* name = params.ArgAs<uint8_t>(1)) {
        const size_t n = std::min<size_t>(answer.text.size(), 255);
        name[0] = uint8_t(n);
        std::memcpy(name + 1, answer.text.data(), n);
    }
    if (char** note = params.ArgAs<char*>(2)) {
        *note = NewPtr(5);
        if (*note)
            std::memcpy(*note, "note", 5);
    }
    if (uint8_t* flag = params.ArgAs<uint8_t>(3))
        *flag = 1;
    const int32_t values[3] = {answer.result, 5, 6};
    for (int32_t k = 0; k < 3; ++k)
        if (int32_t* v = params.ArgAs<int32_t>(4 + k))
            *v = values[k];
}

void HandleScripting(ModuleMessage* m)
{
    constexpr uint32_t kCode = kScriptingModuleCode;
    BusStubCall& call = Record(kCode, m);
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    if ((m->requestCode != 1201 && m->requestCode != 1236 && m->requestCode != 1259) || !m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    ModuleParams& params = *m->params;
    if (m->requestCode != 1201) {
        HandleObjectName(m, call, answer);
        return;
    }
    CopyPascal(call.text, sizeof call.text, params.ArgAs<const uint8_t>(0));
    char** out = params.ArgAs<char*>(1);
    int32_t* outLength = params.ArgAs<int32_t>(2);
    const IDFile* folder = params.ArgAs<const IDFile>(3);
    call.numbers[0] = out != nullptr;
    call.numbers[1] = outLength != nullptr;
    call.numbers[2] = out && *out == nullptr;   // the sender cleared its out pointer
    if (folder)
        std::strncpy(call.text2, folder->GetPath().c_str(), sizeof call.text2 - 1);
    Utils<IScriptArgs> args;
    const PMString mode("mode");
    gScriptJournal += std::string(call.text) + "\t" + call.text2 + "\t" +
                      (args && args->IsDefined(mode) ? args->Get(mode).GetUTF8String() : "-") + "\n";
    const PMString imposition("ImpositionData");
    gImpositionData = args && args->IsDefined(imposition) ? args->Get(imposition).GetUTF8String() : "";
    if (out && answer.hasText) {
        *out = static_cast<char*>(std::malloc(answer.text.size() + 1));
        std::memcpy(*out, answer.text.c_str(), answer.text.size() + 1);
        if (outLength)
            *outLength = int32_t(answer.text.size());
    }
    m->status = answer.status;
}

// ---- 'WzkH' -------------------------------------------------------------------

bool gRealURLTransfers = false;

size_t AppendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The job queue's post: the JSON to the URL, the answer's body as the reply.
bool PostJSON(const std::string& url, const std::string& json, std::string* reply)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(json.size()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return code == CURLE_OK;
}

void HandleQueue(ModuleMessage* m)
{
    constexpr uint32_t kCode = kQueueModuleCode;
    BusStubCall& call = Record(kCode, m);
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    if (m->requestCode != 1282 || !m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    ModuleParams& params = *m->params;
    if (const PMString* json = params.ArgAs<const PMString>(0))
        std::strncpy(call.text2, json->GetUTF8String().c_str(), sizeof call.text2 - 1);
    if (const PMString* url = params.ArgAs<const PMString>(2))
        std::strncpy(call.text, url->GetUTF8String().c_str(), sizeof call.text - 1);
    PMString* reply = params.ArgAs<PMString>(1);
    if (gRealURLTransfers) {
        const PMString* json = params.ArgAs<const PMString>(0);
        const PMString* url = params.ArgAs<const PMString>(2);
        std::string body;
        const bool posted = json && url && PostJSON(url->GetUTF8String(), json->GetUTF8String(), &body);
        if (reply)
            reply->SetUTF8String(posted ? body : std::string());
        m->status = posted ? 0 : -1;
        return;
    }
    if (reply && answer.hasText)
        reply->SetUTF8String(answer.text);
    m->status = answer.status;
}

// ---- 'WZKl' -------------------------------------------------------------------

size_t WriteBody(char* data, size_t size, size_t count, void* out)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(out)) * size;
}

// One libcurl transfer: the body into *text or the file (none for a header
// request). Answers the transfer code; *httpStatus and *error as curl gives.
CURLcode Transfer(const std::string& url, std::string* text, std::FILE* file, bool headersOnly, long* httpStatus,
                  std::string* error)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return CURLE_FAILED_INIT;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Web addresses only, for the first request and every redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (headersOnly) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (file) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, text);
    }
    const CURLcode code = curl_easy_perform(curl);
    *httpStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, httpStatus);
    if (error)
        *error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    curl_easy_cleanup(curl);
    return code;
}

constexpr int32_t kURLFetchFailed = -6080;

void RealFetchText(ModuleMessage* m)
{
    ModuleParams& params = *m->params;
    const std::string* url = params.ArgAs<const std::string>(0);
    std::string* text = params.ArgAs<std::string>(1);
    int16_t* code = params.ArgAs<int16_t>(2);
    if (!url || !text) {
        m->status = kURLFetchFailed;
        return;
    }
    std::string body;
    long httpStatus = 0;
    const CURLcode result = Transfer(*url, &body, nullptr, false, &httpStatus, nullptr);
    if (result != CURLE_OK || httpStatus != 200) {
        m->status = kURLFetchFailed;
        return;
    }
    text->append(body);
    if (code)
        *code = int16_t(result);   // the transfer's code, not the HTTP status
    m->status = 0;
}

void RealDownload(ModuleMessage* m)
{
    ModuleParams& params = *m->params;
    const std::string* url = params.ArgAs<const std::string>(0);
    const std::string* path = params.ArgAs<const std::string>(1);
    int64_t* time = params.ArgAs<int64_t>(2);
    int32_t* transferCode = params.ArgAs<int32_t>(3);
    std::string* error = params.ArgAs<std::string>(4);
    int64_t* httpStatus = params.ArgAs<int64_t>(5);
    if (!url || !path) {
        m->status = kURLFetchFailed;
        return;
    }
    const bool headersOnly = time && *time == -1;
    std::FILE* file = headersOnly ? nullptr : std::fopen(path->c_str(), "wb");
    long status = 0;
    std::string text;
    const CURLcode result = !headersOnly && !file ? CURLE_WRITE_ERROR
                                                  : Transfer(*url, nullptr, file, headersOnly, &status, &text);
    if (file)
        std::fclose(file);
    if (transferCode)
        *transferCode = int32_t(result);
    if (error)
        *error = result == CURLE_OK ? std::string() : text;
    if (httpStatus)
        *httpStatus = status;
    m->status = result == CURLE_OK ? 0 : kURLFetchFailed;
}

void HandleURLService(ModuleMessage* m)
{
    constexpr uint32_t kCode = kURLServiceModuleCode;
    BusStubCall& call = Record(kCode, m);
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    if (gRealURLTransfers && m->params && (m->requestCode == 1319 || m->requestCode == 1322)) {
        if (const std::string* url = m->params->ArgAs<const std::string>(0))
            std::strncpy(call.text, url->c_str(), sizeof call.text - 1);
        if (m->requestCode == 1322) {
            if (const std::string* path = m->params->ArgAs<const std::string>(1))
                std::strncpy(call.text2, path->c_str(), sizeof call.text2 - 1);
            if (const int64_t* time = m->params->ArgAs<const int64_t>(2))
                call.numbers[0] = int32_t(*time);
            call.senderCode = m->reply ? static_cast<ModuleReply*>(m->reply)->senderCode : 0;
            RealDownload(m);
        } else {
            RealFetchText(m);
        }
        return;
    }
    if (m->requestCode != 1319 || !m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    ModuleParams& params = *m->params;
    const std::string* url = params.ArgAs<const std::string>(0);
    std::string* text = params.ArgAs<std::string>(1);
    int16_t* code = params.ArgAs<int16_t>(2);
    if (url)
        std::strncpy(call.text, url->c_str(), sizeof call.text - 1);
    call.numbers[0] = text != nullptr;
    call.numbers[1] = code != nullptr;
    call.numbers[2] = m->reply ? int32_t(static_cast<ModuleReply*>(m->reply)->senderCode) : 0;
    if (text && answer.hasText)
        text->append(answer.text);
    if (code)
        *code = int16_t(answer.result);
    m->status = answer.status;
}

// ---- 'WzkF' -------------------------------------------------------------------

void HandleDriver(ModuleMessage* m)
{
    constexpr uint32_t kCode = kPDFDriverModuleCode;
    BusStubCall& call = Record(kCode, m);
    if (m->requestCode != 402 || !m->reply) {
        m->status = kModuleUnknownRequest;
        return;
    }
    call.numbers[0] = At<int32_t>(m->reply, 0);
    call.numbers[1] = At<int32_t>(m->reply, 4);
    call.numbers[2] = At<uint8_t>(m->reply, 8);
    m->status = AnswerFor(kCode, m->requestCode).status;
}

// ---- 'WZKE' -------------------------------------------------------------------

void HandleMontage(ModuleMessage* m)
{
    constexpr uint32_t kCode = kMontageModuleCode;
    BusStubCall& call = Record(kCode, m);
    const int32_t code = m->requestCode;
    if ((code != 56 && code != 57 && code != 58 && code != 59) || !m->params) {
        m->status = kModuleUnknownRequest;
        return;
    }
    ModuleParams& params = *m->params;
    const StubAnswer answer = AnswerFor(kCode, code);
    if (code == 58 || code == 59) {
        const UIDRef* item = params.ArgAs<const UIDRef>(0);
        call.numbers[0] = item ? int32_t(item->GetUID()) : -1;
        m->status = answer.status;
        if (code == 58) {
            bool listed = false;
            for (const char* p = answer.text.c_str(); item && *p;) {
                char* rest = nullptr;
                if (std::strtol(p, &rest, 10) == long(item->GetUID()))
                    listed = true;
                p = *rest ? rest + 1 : rest;
            }
            for (int32_t k = 1; k <= 2; ++k)
                if (uint8_t* flag = params.ArgAs<uint8_t>(k))
                    *flag = listed ? 1 : 0;
            return;
        }
        if (answer.status != 0 || !item || !item->GetDataBase())
            return;
        InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteCmdBoss));
        if (!del) {
            m->status = -1;
            return;
        }
        del->SetItemList(UIDList(*item));
        call.numbers[1] = CmdUtils::ProcessCommand(del);
        m->status = call.numbers[1];
        return;
    }
    const UIDRef* document = params.ArgAs<const UIDRef>(0);
    const UIDRef* frame = params.ArgAs<const UIDRef>(1);
    if (m->requestCode == 56) {
        if (const IDFile* file = params.ArgAs<const IDFile>(4))
            std::strncpy(call.text, file->GetPath().c_str(), sizeof call.text - 1);
    } else {
        CopyPascal(call.text, sizeof call.text, params.ArgAs<const uint8_t>(4));
    }
    call.numbers[0] = frame ? int32_t(frame->GetUID()) : -1;
    const int16_t* frameAction = params.ArgAs<const int16_t>(5);
    const uint8_t* groupWithFrame = params.ArgAs<const uint8_t>(6);
    const int16_t* arrangement = params.ArgAs<const int16_t>(7);
    call.numbers[1] = frameAction ? *frameAction : -1;
    call.numbers[2] = groupWithFrame ? *groupWithFrame : -1;
    call.numbers[3] = arrangement ? *arrangement : -1;
    std::snprintf(call.text2, sizeof call.text2, "document %d point %d inline %d",
                  document && document->GetDataBase() ? 1 : 0, params.Arg(2) && params.Arg(3) ? 1 : 0,
                  params.Arg(8) ? 1 : 0);
    m->status = answer.status;
}

// ---- 'Wzk6' -------------------------------------------------------------------

void Handle2DBarcode(ModuleMessage* m)
{
    constexpr uint32_t kCode = kBarcode2DModuleCode;
    BusStubCall& call = Record(kCode, m);
    const int32_t code = m->requestCode;
    if (code != 1330 && code != 1331 && code != 1334 && code != 1338) {
        m->status = kModuleUnknownRequest;
        return;
    }
    const StubAnswer answer = AnswerFor(kCode, m->requestCode);
    ModuleParams* params = m->params;
    auto arg = [params](int32_t k) { return params ? params->Arg(k) : nullptr; };
    auto* reply = static_cast<ModuleReply*>(m->reply);
    std::snprintf(call.text2, sizeof call.text2, "sender %08x", reply ? reply->senderCode : 0u);
    call.senderCode = reply ? reply->senderCode : 0u;
    if (code == 1331 || code == 1338) {
        if (code == 1338) {
            const UIDRef* frame = static_cast<const UIDRef*>(arg(0));
            call.numbers[0] = frame ? int32_t(frame->GetUID()) : -1;
            if (PMString* text = static_cast<PMString*>(arg(1)); text && answer.hasText)
                text->SetUTF8String(answer.text);
        }
        if (reply)
            reply->SetResult(int16_t(answer.result));
        m->status = answer.status;
        return;
    }
    if (m->requestCode == 1334) {
        const uint8_t* fifth = static_cast<const uint8_t*>(arg(5));
        call.extra[0] = fifth ? *fifth : -1;
        call.extra[1] = arg(6) != nullptr;
        const UIDRef* frame = static_cast<const UIDRef*>(arg(0));
        const char* data = static_cast<const char*>(arg(1));
        const int32_t* length = static_cast<const int32_t*>(arg(2));
        const uint8_t* flag1 = static_cast<const uint8_t*>(arg(3));
        const uint8_t* flag2 = static_cast<const uint8_t*>(arg(4));
        call.numbers[0] = frame ? int32_t(frame->GetUID()) : -1;
        call.numbers[1] = flag1 ? *flag1 : -1;
        call.numbers[2] = flag2 ? *flag2 : -1;
        call.numbers[3] = length ? *length : -1;
        if (data && length && *length > 0)
            std::memcpy(call.text, data, std::min(size_t(*length), sizeof call.text - 1));
        if (reply)
            reply->SetResult(int16_t(answer.result));
        m->status = answer.status;
        return;
    }
    const UIDRef* frame = static_cast<const UIDRef*>(arg(0));
    const uint8_t* makeEPS = static_cast<const uint8_t*>(arg(1));
    const uint8_t* writeBack = static_cast<const uint8_t*>(arg(2));
    const char* data = static_cast<const char*>(arg(3));
    const int32_t* length = static_cast<const int32_t*>(arg(4));
    call.numbers[0] = frame ? int32_t(frame->GetUID()) : -1;
    call.numbers[1] = makeEPS ? *makeEPS : -1;
    call.numbers[2] = writeBack ? *writeBack : -1;
    call.numbers[3] = data && length ? *length : -1;
    if (data && length && *length > 0)
        std::memcpy(call.text, data, size_t(*length) < sizeof call.text - 1 ? size_t(*length) : sizeof call.text - 1);
    uint8_t* hasSettings = static_cast<uint8_t*>(arg(5));
    int32_t* version = static_cast<int32_t*>(arg(7));
    uint8_t* sizeMode5 = static_cast<uint8_t*>(arg(8));
    if (hasSettings)
        *hasSettings = 0;
    if (sizeMode5)
        *sizeMode5 = 0;
    if (answer.result & 1) {
        if (hasSettings)
            *hasSettings = 1;
        if (version)
            *version = 7;
        if (sizeMode5)
            *sizeMode5 = (answer.result & 2) ? 1 : 0;
        if (IDFile* eps = static_cast<IDFile*>(arg(6)); eps && makeEPS && *makeEPS && answer.hasText)
            *eps = IDFile(answer.text);
    }
    m->status = answer.status;
}

// ---- 'WZKk' -------------------------------------------------------------------

void HandleBarcode1D(ModuleMessage* m)
{
    constexpr uint32_t kCode = kBarcode1DModuleCode;
    BusStubCall& call = Record(kCode, m);
    const int32_t code = m->requestCode;
    if ((code != 1100 && code != 1106) || !m->reply) {
        m->status = kModuleUnknownRequest;
        return;
    }
    const StubAnswer answer = AnswerFor(kCode, code);
    uint8_t* record = static_cast<uint8_t*>(m->reply);
    if (code == 1106) {
        if (const PMString* keyword = At<const PMString*>(record, 584))
            std::strncpy(call.text, keyword->GetUTF8String().c_str(), sizeof call.text - 1);
        if (PMString* text = At<PMString*>(record, 592); text && answer.hasText)
            text->SetUTF8String(answer.text);
        m->status = answer.status;
        return;
    }
    call.numbers[0] = At<int32_t>(record, 100);
    call.numbers[1] = record[1];
    call.numbers[2] = record[0];
    call.numbers[3] = int32_t(At<double>(record, 264) * 100 + 0.5);
    Ptr* block = At<Ptr*>(record, 584);
    if (block && *block && call.numbers[0] > 0) {
        const size_t n = std::min(size_t(call.numbers[0]), sizeof call.text - 1);
        std::memcpy(call.text, *block, n);
        call.text[n] = 0;
    }
    CopyPascal(call.text2, sizeof call.text2, record + 904);
    if (answer.hasText) {
        // The receiver replaces the data block by its result.
        if (block) {
            if (*block)
                DisposePtr(*block);
            *block = NewPtr(Size(answer.text.size()));
            if (*block && !answer.text.empty())
                std::memcpy(*block, answer.text.data(), answer.text.size());
        }
        if (int16_t* isBarCode = At<int16_t*>(record, 592))
            *isBarCode = 1;
        if (PMString* details = At<PMString*>(record, 600))
            details->SetUTF8String("details");
        const int32_t length = int32_t(answer.text.size());
        std::memcpy(record + 100, &length, sizeof length);
    }
    m->status = answer.status;
}

template <void (*Handler)(ModuleMessage*)>
class StubModule : public CPMUnknown<IModuleInterface> {
public:
    explicit StubModule(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override { Handler(message); }
};

using RulesStub = StubModule<&HandleRules>;
using TextrimStub = StubModule<&HandleTextrim>;
using ScriptingStub = StubModule<&HandleScripting>;
using DriverStub = StubModule<&HandleDriver>;
using MontageStub = StubModule<&HandleMontage>;
using URLServiceStub = StubModule<&HandleURLService>;
using QueueStub = StubModule<&HandleQueue>;
using Barcode2DStub = StubModule<&Handle2DBarcode>;
using Barcode1DStub = StubModule<&HandleBarcode1D>;

int32_t gCommandRuns[kBusStubsCountedCommandCount] = {};

template <int Slot>
class CountingCmd : public Command {
public:
    explicit CountingCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override { ++gCommandRuns[Slot]; }
};
static_assert(kBusStubsCountedCommandCount == 7, "one CountingCmd per counted class");

constexpr ImplementationID kRulesStubImpl = 0x7C0001;
constexpr ImplementationID kTextrimStubImpl = 0x7C0002;
constexpr ImplementationID kScriptingStubImpl = 0x7C0003;
constexpr ImplementationID kDriverStubImpl = 0x7C0004;
CREATE_PMINTERFACE(RulesStub, kRulesStubImpl);
CREATE_PMINTERFACE(TextrimStub, kTextrimStubImpl);
CREATE_PMINTERFACE(ScriptingStub, kScriptingStubImpl);
CREATE_PMINTERFACE(DriverStub, kDriverStubImpl);
constexpr ImplementationID kURLServiceStubImpl = 0x7C0007;
CREATE_PMINTERFACE(URLServiceStub, kURLServiceStubImpl);
constexpr ImplementationID kMontageStubImpl = 0x7C0008;
CREATE_PMINTERFACE(MontageStub, kMontageStubImpl);
constexpr ImplementationID kBarcode2DStubImpl = 0x7C0009;
CREATE_PMINTERFACE(Barcode2DStub, kBarcode2DStubImpl);
constexpr ImplementationID kBarcode1DStubImpl = 0x7C000A;
CREATE_PMINTERFACE(Barcode1DStub, kBarcode1DStubImpl);
constexpr ImplementationID kQueueStubImpl = 0x7C000B;
CREATE_PMINTERFACE(QueueStub, kQueueStubImpl);
// The counting commands' implementations: kCountingCmdImpl + slot.
constexpr uint32_t kCountingCmdImpl = 0x7C0010;
CREATE_PMINTERFACE(CountingCmd<0>, kCountingCmdImpl + 0);
CREATE_PMINTERFACE(CountingCmd<1>, kCountingCmdImpl + 1);
CREATE_PMINTERFACE(CountingCmd<2>, kCountingCmdImpl + 2);
CREATE_PMINTERFACE(CountingCmd<3>, kCountingCmdImpl + 3);
CREATE_PMINTERFACE(CountingCmd<4>, kCountingCmdImpl + 4);
CREATE_PMINTERFACE(CountingCmd<5>, kCountingCmdImpl + 5);
CREATE_PMINTERFACE(CountingCmd<6>, kCountingCmdImpl + 6);

class BusStubsPlugIn : public IPlugIn {
public:
    // Built at each load: the receivers to leave out are read from the
    // environment then.
    void Build()
    {
        fInfo = PlugInInfo();
        fInfo.name = "busstubs";
        fInfo.prefix = 0x7C0000;
        const char* without = std::getenv(kBusStubsWithoutVariable);
        const std::string leftOut = without ? without : "";
        const std::pair<uint32_t, ImplementationID> receivers[] = {
            {kRulesModuleCode, kRulesStubImpl},           {kTextrimModuleCode, kTextrimStubImpl},
            {kScriptingModuleCode, kScriptingStubImpl},   {kPDFDriverModuleCode, kDriverStubImpl},
            {kURLServiceModuleCode, kURLServiceStubImpl}, {kMontageModuleCode, kMontageStubImpl},
            {kBarcode2DModuleCode, kBarcode2DStubImpl},   {kBarcode1DModuleCode, kBarcode1DStubImpl},
            {kQueueModuleCode, kQueueStubImpl},
        };
        std::vector<InterfaceRow> addIns;
        for (const auto& [code, impl] : receivers) {
            const char name[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
            if (leftOut.find(name) == std::string::npos)
                addIns.push_back({ModuleInterfaceID(code), impl});
        }
        fInfo.AddIn(kSessionBoss, addIns);
        for (int32_t slot = 0; slot < kBusStubsCountedCommandCount; ++slot)
            fInfo.DefineClass(ClassID(kBusStubsCountedCommands[slot]), kInvalidClass,
                              {{IID_ICOMMAND, ImplementationID(kCountingCmdImpl + uint32_t(slot))}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static BusStubsPlugIn plugIn;
    plugIn.Build();
    return &plugIn;
}

extern "C" void BusStubsReset()
{
    gCalls.clear();
    gAnswers.clear();
    gScriptJournal.clear();
    gImpositionData.clear();
    gDeferredActions.clear();
    gItemTags.clear();
    gPageTags.clear();
    gNestedRulesRequest = 0;
    std::fill(std::begin(gCommandRuns), std::end(gCommandRuns), 0);
    gRealURLTransfers = false;
}

extern "C" void BusStubsSetRealURLTransfers(int32_t on) { gRealURLTransfers = on != 0; }

extern "C" void BusStubsSetDeferredActions(const char* spec) { gDeferredActions = spec ? spec : ""; }

extern "C" void BusStubsSetNestedRulesRequest(int32_t code) { gNestedRulesRequest = code; }

extern "C" int32_t BusStubsCommandRuns(uint32_t commandClass)
{
    for (int32_t slot = 0; slot < kBusStubsCountedCommandCount; ++slot)
        if (kBusStubsCountedCommands[slot] == commandClass)
            return gCommandRuns[slot];
    return -1;
}

extern "C" void BusStubsSetAnswer(uint32_t moduleCode, int32_t requestCode, BusStubAnswer answer)
{
    StubAnswer& a = gAnswers[{moduleCode, requestCode}];
    a.status = answer.status;
    a.result = answer.result;
    a.hasText = answer.text != nullptr;
    a.text = answer.text ? answer.text : "";
}

extern "C" const BusStubCall* BusStubsLastCall(uint32_t moduleCode)
{
    switch (moduleCode) {
    case kRulesModuleCode:
    case kTextrimModuleCode:
    case kScriptingModuleCode:
    case kPDFDriverModuleCode:
    case kURLServiceModuleCode:
    case kMontageModuleCode:
    case kBarcode2DModuleCode:
    case kBarcode1DModuleCode:
    case kQueueModuleCode:
        return &gCalls[moduleCode];
    default:
        return nullptr;
    }
}

extern "C" const char* BusStubsScriptJournal() { return gScriptJournal.c_str(); }

extern "C" const char* BusStubsLastImpositionData() { return gImpositionData.c_str(); }
