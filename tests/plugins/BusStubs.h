// The test plug-in busstubs: module receivers that stand in for plug-ins of
// the suite that are not built yet (rules 'WZKw', copy fitting 'WZKK',
// scripting 'WZKS', the job queue 'WzkH', the URL service 'WZKl', the PDF driver 'WzkF', group
// pictures 'WZKE', 2D bar codes 'Wzk6', linear bar codes 'WZKk'). Any of
// them can be left out (kBusStubsWithoutVariable). Each records the last message it
// took and answers what the test configured. Tests reach these functions
// with dlsym on the loaded plug-in's handle (or link nothing and look them up
// by the names below).
#pragma once

#include <cstdint>

struct BusStubCall {
    int32_t count;            // messages taken since the last reset
    int32_t requestCode;      // of the last one
    int32_t statusOnEntry;    // the sender's preset
    int32_t hadReply;         // a reply (or request record) was given
    int32_t hadParams;
    int32_t numbers[4];       // request-specific (see busstubs.cpp)
    char text[256];           // request-specific text
    char text2[1024];
    int32_t extra[4];         // request-specific, where numbers are not enough
    uint32_t senderCode;      // the reply's sender field, for receivers given a ModuleReply
};

// The environment variable that names receivers to leave out when the
// plug-in loads, as module codes separated by commas ("WZKk,Wzk6"): the host
// then has no interface for them, as without their plug-in.
constexpr const char* kBusStubsWithoutVariable = "VDP_BUSSTUBS_WITHOUT";

// What a stub answers to one request code.
struct BusStubAnswer {
    int32_t status;           // written into the message status
    int32_t result;           // written as the request's own result where it has one
    const char* text;         // an answered text (copied), or null
};

// A command class of the stubs that no interceptor of the suite stops.
constexpr uint32_t kBusStubsOtherCmd = 0x7C0100;
// The command classes the stubs define, each counting its runs: those that
// interceptors of the suite stop (354, 44813, 132625), a neighbour of each,
// and kBusStubsOtherCmd.
constexpr uint32_t kBusStubsCountedCommands[] = {354, 355, 44813, 44814, 132625, 132624, kBusStubsOtherCmd};
constexpr int32_t kBusStubsCountedCommandCount = 7;

extern "C" {
// Forgets the calls and the answers (every request then answers status 0,
// result 0, no text).
void BusStubsReset();
void BusStubsSetAnswer(uint32_t moduleCode, int32_t requestCode, BusStubAnswer answer);
// The deferred actions that every rules evaluation (2005) then answers, as
// "kind:text;kind:text"; empty or null: none.
void BusStubsSetDeferredActions(const char* spec);
// On: the URL service answers 1319 and 1322, and the job queue 1282, with
// real libcurl transfers (off again after a reset). The last 1322 is recorded: text the address,
// text2 the local path, numbers[0] the time argument.
void BusStubsSetRealURLTransfers(int32_t on);
// The rules request that every evaluation (2005, 2006, 2007) then sends to
// the rules stub from inside itself (0: none); its status goes to extra[2].
void BusStubsSetNestedRulesRequest(int32_t code);
// The last call a stub took, or null for a code that is not a stub's.
const BusStubCall* BusStubsLastCall(uint32_t moduleCode);
// How often a command of one of kBusStubsCountedCommands ran; -1 for another class.
int32_t BusStubsCommandRuns(uint32_t commandClass);
// The scripts run since the last reset (request 1201), oldest first, one
// line each: name, folder and the script argument "mode" ("-" when not
// set), separated by tabs.
const char* BusStubsScriptJournal();
// The script argument "ImpositionData" of the last 1201 run ("" when not set).
const char* BusStubsLastImpositionData();
}

using BusStubsResetFn = void (*)();
using BusStubsSetAnswerFn = void (*)(uint32_t, int32_t, BusStubAnswer);
using BusStubsLastCallFn = const BusStubCall* (*)(uint32_t);
using BusStubsCommandRunsFn = int32_t (*)(uint32_t);
using BusStubsScriptJournalFn = const char* (*)();
using BusStubsSetDeferredActionsFn = void (*)(const char*);
using BusStubsSetRealURLTransfersFn = void (*)(int32_t);
using BusStubsSetNestedRulesRequestFn = void (*)(int32_t);
