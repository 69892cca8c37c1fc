// The recording receiver (see RequestRecorder.h).
#include "tests/plugins/RequestRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDocument.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

namespace {

// Slot kinds: r document reference in, p Pascal string in, b byte in, h int16
// in, i int32 in, c C string in, s host string in, F file in (its path), o
// int32 out, a ten int32 outs, t Pascal-string out, u reference out, P host
// string out.
const std::map<int32_t, const char*> kLayouts = {
    {508, "rFiFioosi"}, {550, "r"},          {558, "rpb"},           {559, "co"},  {560, "ii"}, {561, "iiiibb"}, {562, ""},
    {566, "oootooouotttt"}, {567, "bbooooooooaooooo"}, {568, "Psh"}, {1202, "i"}, {1407, "ib"},
};

struct RecorderState {
    std::string journal;
    std::map<int32_t, int32_t> results;
    int32_t scripts = 0;
    int32_t nestedDuring = 0;
    std::vector<int32_t> nested;
    void* nestedRecord = nullptr;
};
RecorderState gState;

std::string CodeText(uint32_t code)
{
    const char c[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return c;
}

std::string Pascal(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void SetPascal(uint8_t* p, const std::string& text)
{
    p[0] = uint8_t(text.size());
    std::memcpy(p + 1, text.data(), text.size());
}

std::string Slot(char kind, void* arg, int32_t k)
{
    if (!arg)
        return "-";
    switch (kind) {
    case 'r': {
        const UIDRef* ref = static_cast<const UIDRef*>(arg);
        InterfacePtr<IDocument> doc(ref->db ? InterfacePtr<IDocument>(ref->db, ref->uid, IID_IDOCUMENT)
                                            : InterfacePtr<IDocument>());
        return doc ? "doc " + doc->GetName().GetUTF8String() : ref->db ? "doc ?" : "doc null";
    }
    case 'p': return "'" + Pascal(static_cast<const uint8_t*>(arg)) + "'";
    case 'b': return std::to_string(*static_cast<const uint8_t*>(arg));
    case 'h': return std::to_string(*static_cast<const int16_t*>(arg));
    case 'i': return std::to_string(*static_cast<const int32_t*>(arg));
    case 'c': return "'" + std::string(static_cast<const char*>(arg)) + "'";
    case 's': return "'" + static_cast<const PMString*>(arg)->GetUTF8String() + "'";
    case 'F': return "'" + static_cast<const IDFile*>(arg)->GetPath() + "'";
    case 'o': *static_cast<int32_t*>(arg) = 100 + k; return "out";
    case 'a':
        for (int32_t e = 0; e < 10; ++e)
            static_cast<int32_t*>(arg)[e] = 201 + e;
        return "out";
    case 't': SetPascal(static_cast<uint8_t*>(arg), "t" + std::to_string(k)); return "out";
    case 'u': return "out";
    case 'P': static_cast<PMString*>(arg)->SetUTF8String("out" + std::to_string(k)); return "out";
    }
    return "?";
}

void Record(ModuleMessage* m)
{
    const ModuleReply* reply = static_cast<const ModuleReply*>(m->reply);
    std::string line = std::to_string(m->requestCode) + " " + (reply ? CodeText(reply->senderCode) : "-");
    auto layout = kLayouts.find(m->requestCode);
    if (layout != kLayouts.end() && m->params)
        for (int32_t k = 0; layout->second[k]; ++k)
            line += " " + Slot(layout->second[k], m->params->Arg(k), k);
    if (m->requestCode == 525 && reply && m->params)
        line += " '" + Pascal(reply->Bytes(56)) + "' " + std::to_string(m->params->Get<int32_t>(104));
    gState.journal += line + "\n";
}

void SendNested(int32_t code)
{
    if (code != gState.nestedDuring)
        return;
    static const uint32 kTable[] = {kRulesModuleCode};
    for (int32_t nested : gState.nested) {
        uint8_t zeroed[208] = {};
        ModuleRequest request(nested, kModuleUnknownRequest);
        request.UseRecord(gState.nestedRecord ? gState.nestedRecord : zeroed);
        request.Send(ModuleRoutingTable(kTable), kRulesModuleCode);
        gState.journal += "nested " + std::to_string(nested) + " " + std::to_string(request.Status()) + "\n";
    }
}

// The field name as the record's text, a block the sender disposes of.
void AnswerRecordText(ModuleMessage* m)
{
    const auto* reply = static_cast<const ModuleReply*>(m->reply);
    const std::string text = Pascal(reply->Bytes(56));
    Ptr block = NewPtr(Size(text.size()));
    if (!block)
        return;
    std::memcpy(block, text.data(), text.size());
    m->params->SetArg(0, block);
    m->params->Set<int32_t>(100, int32_t(text.size()));
}

void Handle(ModuleMessage* m)
{
    Record(m);
    SendNested(m->requestCode);
    auto* reply = static_cast<ModuleReply*>(m->reply);
    if (m->requestCode == 1202 && m->params) {
        const int32_t* index = m->params->ArgAs<const int32_t>(0);
        char** name = m->params->ArgAs<char*>(1);
        int32_t* length = m->params->ArgAs<int32_t>(2);
        if (!index || *index < 0 || *index >= gState.scripts) {
            m->status = 1;
            return;
        }
        const std::string text = "script-" + std::to_string(*index) + ".jsx";
        if (name)
            *name = strdup(text.c_str());
        if (length)
            *length = int32_t(text.size());
        m->status = 0;
        return;
    }
    auto result = gState.results.find(m->requestCode);
    const int16 answer = int16(result != gState.results.end() ? result->second : 0);
    if (reply)
        reply->SetResult(answer);
    if (m->requestCode == 525 && answer == 0 && reply && m->params)
        AnswerRecordText(m);
    m->status = 0;
}

class RecorderModule : public CPMUnknown<IModuleInterface> {
public:
    explicit RecorderModule(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override { Handle(message); }
};
constexpr ImplementationID kRecorderModuleImpl = 0x7E0001;
CREATE_PMINTERFACE(RecorderModule, kRecorderModuleImpl);

class RecorderPlugIn : public IPlugIn {
public:
    // Built at each load: the codes are read from the environment then.
    void Build()
    {
        fInfo = PlugInInfo();
        fInfo.name = "requestrecorder";
        fInfo.prefix = 0x7E0000;
        const char* env = std::getenv("VDP_RECORDER_CODES");
        const std::string codes = env && *env ? env : "WzkL";
        std::vector<InterfaceRow> addIns;
        for (size_t at = 0; at + 4 <= codes.size(); at += 5) {
            const uint32_t code = (uint32_t(uint8_t(codes[at])) << 24) | (uint32_t(uint8_t(codes[at + 1])) << 16) |
                                  (uint32_t(uint8_t(codes[at + 2])) << 8) | uint32_t(uint8_t(codes[at + 3]));
            if (const PMIID iid = ModuleInterfaceID(code); iid != kInvalidInterfaceID)
                addIns.push_back({iid, kRecorderModuleImpl});
        }
        fInfo.AddIn(kSessionBoss, addIns);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" void RecorderReset() { gState = RecorderState(); }
extern "C" void RecorderSetResult(int32_t code, int32_t result) { gState.results[code] = result; }
extern "C" void RecorderSetScriptCount(int32_t count) { gState.scripts = count; }
extern "C" const char* RecorderJournal() { return gState.journal.c_str(); }
extern "C" void RecorderSetNestedRequests(int32_t during, const char* rulesCodes, void* record)
{
    gState.nestedDuring = during;
    gState.nestedRecord = record;
    gState.nested.clear();
    std::string codes = rulesCodes ? rulesCodes : "";
    for (size_t at = 0; at < codes.size();) {
        const size_t comma = std::min(codes.find(',', at), codes.size());
        gState.nested.push_back(int32_t(std::atoi(codes.substr(at, comma - at).c_str())));
        at = comma + 1;
    }
}

extern "C" IPlugIn* GetPlugIn()
{
    static RecorderPlugIn plugIn;
    plugIn.Build();
    return &plugIn;
}
