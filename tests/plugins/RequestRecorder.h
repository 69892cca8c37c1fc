// The test plug-in requestrecorder: a recording receiver that stands in for
// the module codes named in VDP_RECORDER_CODES ("WzkL,WZKS"; default
// "WzkL"). Loaded from the test plug-ins' folder, after the product's, it
// answers in their place. Every message it takes is journalled as one line:
// the request code, the sender's code, then each argument slot as its
// request's layout reads it ("560 WZKS 3 1"; "doc NAME" for a document
// reference, "doc null" for the null one, "-" for a null slot). Out-values are filled with markers: an
// int32 out at slot k gets 100 + k, the ten error codes 201 to 210, a
// Pascal-string out "t<k>", a host-string out "out<k>". It answers status 0
// and the configured result (0 unless set); 1202 ('WZKS') gives a script
// name for an index below the configured count and refuses the others with
// status 1, as the scripting plug-in does. Standing in for the main plug-in
// ('WzkM'), 525 is journalled with its field name (reply +56) and record
// number (params +104) ("525 - 'City' 3") and, with result 0, answers the
// field name itself as the record text (a new block at params +584, its
// length at +100). RecorderSetNestedRequests makes every message of one code
// first send rules requests to 'WZKw' (with the 208-byte record given, or a
// zeroed one), journalled as "nested 2003 -1018" with the status they got.
#pragma once

#include <cstdint>

extern "C" {
void RecorderReset();                                 // journal, answers and count
void RecorderSetResult(int32_t code, int32_t result);
void RecorderSetScriptCount(int32_t count);
const char* RecorderJournal();
// rulesCodes "2001,2003" (null: none); record kept by the caller meanwhile.
void RecorderSetNestedRequests(int32_t during, const char* rulesCodes, void* record);
}

using RecorderResetFn = void (*)();
using RecorderSetResultFn = void (*)(int32_t, int32_t);
using RecorderSetScriptCountFn = void (*)(int32_t);
using RecorderJournalFn = const char* (*)();
using RecorderSetNestedRequestsFn = void (*)(int32_t, const char*, void*);
