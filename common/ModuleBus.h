// The module bus: how the plug-ins of the suite call each other without
// linking. A receiver adds a module interface to the host's session; a sender
// fills a ModuleMessage and hands it to the receiver's HandleModuleMessage
// through a router that maps four-character module codes to interface IDs.
// This file fixes the message and its two areas for the whole system (their
// offsets are a wire format between separately built plug-ins), the module
// codes and their interface IDs, every plug-in's routing table, the router,
// and a sender helper.
//
// Invariants of one exchange:
//  - the message, the reply and the parameter area belong to the sender for
//    the length of the call; the sender zeroes them before it fills them;
//  - a receiver that takes the message sets the status to 0 before it works,
//    one that does not know the code sets -1018; a status still equal to the
//    sender's preset afterwards means no receiver took the message;
//  - the receiver writes only the status, the reply and the out-arguments,
//    and copies what it keeps; a buffer it hands back is the sender's.
// The call is synchronous; a receiver may send its own requests meanwhile.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/K2Types.h"

// ---- The message and its areas ----------------------------------------------

struct ModuleReply;
struct ModuleParams;

struct ModuleMessage {
    int32 status;        // sender's preset; 0 once taken, -1018 for an unknown code
    int32 requestCode;
    // A ModuleReply, or null. The rules, linear bar-code and copy-fitting
    // plug-ins take their own request record here instead.
    void* reply;
    ModuleParams* params;   // null for requests without arguments
};

// Byte-offset access to an area, for the request-specific fields that each
// request places at its own offsets.
struct ModuleAreaAccess {
    template <class T>
    T Get(size_t offset) const
    {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8*>(this) + offset, sizeof(T));
        return value;
    }
    template <class T>
    void Set(size_t offset, T value)
    {
        std::memcpy(reinterpret_cast<uint8*>(this) + offset, &value, sizeof(T));
    }
    uint8* Bytes(size_t offset) { return reinterpret_cast<uint8*>(this) + offset; }
    const uint8* Bytes(size_t offset) const { return reinterpret_cast<const uint8*>(this) + offset; }
};

struct ModuleReply : ModuleAreaAccess {
    int32 result;          // int16 result, sign-extended
    uint8 fields[356];     // request-specific, offsets 4 to 359
    uint32 senderCode;     // the sender's own module code, for answers sent later
    uint32 reserved;

    int16 Result() const { return int16(result); }
    void SetResult(int16 value) { result = value; }
};

constexpr int32 kModuleArgumentCount = 26;

struct ModuleParams : ModuleAreaAccess {
    uint8 inlineValues[584];            // flags, numbers, short records
    void* args[kModuleArgumentCount];   // in and out arguments, in the request's order
    uint8 inlineRecords[1648];          // longer inline texts and records

    void* Arg(int32 k) const { return args[k]; }
    template <class T>
    T* ArgAs(int32 k) const { return static_cast<T*>(args[k]); }
    void SetArg(int32 k, const void* p) { args[k] = const_cast<void*>(p); }
};

static_assert(sizeof(void*) == 8, "the module bus layout assumes 64-bit pointers");
static_assert(sizeof(ModuleMessage) == 24);
static_assert(offsetof(ModuleMessage, status) == 0);
static_assert(offsetof(ModuleMessage, requestCode) == 4);
static_assert(offsetof(ModuleMessage, reply) == 8);
static_assert(offsetof(ModuleMessage, params) == 16);
static_assert(sizeof(ModuleReply) == 368);
static_assert(offsetof(ModuleReply, result) == 0);
static_assert(offsetof(ModuleReply, fields) == 4);
static_assert(offsetof(ModuleReply, senderCode) == 360);
static_assert(offsetof(ModuleReply, reserved) == 364);
static_assert(sizeof(ModuleParams) == 2440);
static_assert(offsetof(ModuleParams, args) == 584);
static_assert(offsetof(ModuleParams, inlineRecords) == 792);

// Offset of argument pointer k in ModuleParams.
constexpr size_t ModuleArgOffset(int32 k) { return 584 + 8 * size_t(k); }

// Status presets and the answers built from them.
constexpr int32 kModuleStatusPreset = -1;          // ordinary requests
constexpr int32 kModuleProbeStatusPreset = -2;     // the version probe, request 401
constexpr int32 kModuleUnknownRequest = -1018;     // the code is unknown to the receiver, or refused
constexpr int16 kModuleNoAnswer = -1708;           // delivered, but the status was not 0
constexpr int32 kModuleNotRouted = -1;             // the router could not deliver

// ---- Module interfaces ---------------------------------------------------------

// Slot 3 of every plug-in's module interface. Each receiver's own interface
// (IVXCVCorvaneModule, the rules module ...) derives from this one, so the
// router can call any of them.
class IModuleInterface : public IPMUnknown {
public:
    virtual void HandleModuleMessage(ModuleMessage* message) = 0;
};

// ---- Module codes and their interface IDs -------------------------------------

// Four-character codes: the first character is the most significant byte.
constexpr uint32 ModuleCode(const char (&s)[5])
{
    return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) |
           uint32(uint8(s[3]));
}

constexpr uint32 kScriptingModuleCode = ModuleCode("WZKS");       // scriptlink
constexpr uint32 kPDFDriverModuleCode = ModuleCode("WzkF");       // pdfwriter
constexpr uint32 kPPMLDriverModuleCode = ModuleCode("WZKf");      // ppmlwriter
constexpr uint32 kVPSDriverModuleCode = ModuleCode("WZKh");       // vpswriter
constexpr uint32 kOPSDriverModuleCode = ModuleCode("WzkD");       // opswriter
constexpr uint32 kTarifexModuleCode = ModuleCode("WzkL");         // vdpcore, Tarifex mode interface
constexpr uint32 kCorvaneModuleCode = ModuleCode("WzkM");         // vdpcore, Corvane mode interface
constexpr uint32 kRulesModuleCode = ModuleCode("WZKw");           // rulebook
constexpr uint32 kBarcode2DModuleCode = ModuleCode("Wzk6");       // symbol2d
constexpr uint32 kBarcode1DModuleCode = ModuleCode("WZKk");       // symbol1d
constexpr uint32 kMontageModuleCode = ModuleCode("WZKE");         // montagekit
constexpr uint32 kTextrimModuleCode = ModuleCode("WZKK");         // textrimkit
constexpr uint32 kOptimizerModuleCode = ModuleCode("WzkE");       // leanjob
constexpr uint32 kQueueModuleCode = ModuleCode("WzkH");           // queuelink
constexpr uint32 kURLServiceModuleCode = ModuleCode("WZKl");      // adminhub
constexpr uint32 kSQLSourceModuleCode = ModuleCode("WZKj");       // outside the suite
constexpr uint32 kHTTPSourceModuleCode = ModuleCode("WZKL");      // outside the suite
constexpr uint32 kLinkDataModuleCode = ModuleCode("WZKp");        // outside: request 1320
constexpr uint32 kLabelModuleCode = ModuleCode("WzkG");           // outside: requests 1352-1354
// Not a receiver: the code the main plug-in puts in the reply's sender field
// of its 2D bar-code and URL-service requests.
constexpr uint32 kEngineSenderCode = ModuleCode("WZK8");

struct ModuleRoute {
    uint32 code;
    PMIID interfaceID;
};

// Every module code of the system with the ID of its session interface.
inline constexpr ModuleRoute kModuleRoutes[] = {
    {kScriptingModuleCode, 0x12D800},  {kPDFDriverModuleCode, 0x178C06}, {kPPMLDriverModuleCode, 0x101E06},
    {kVPSDriverModuleCode, 0x10FD06},  {kOPSDriverModuleCode, 0x183706}, {kTarifexModuleCode, 0x1B9B07},
    {kCorvaneModuleCode, 0x1B9B08},    {kRulesModuleCode, 0xE6306},      {kBarcode2DModuleCode, 0x169B00},
    {kBarcode1DModuleCode, 0x122100},  {kMontageModuleCode, 0x129A00},   {kTextrimModuleCode, 0xF4B06},
    {kOptimizerModuleCode, 0x11B806},  {kQueueModuleCode, 0x1A7300},     {kURLServiceModuleCode, 0xFA406},
    {kSQLSourceModuleCode, 0x126B00},  {kHTTPSourceModuleCode, 0x1DB100}, {kLinkDataModuleCode, 0x14D100},
    {kLabelModuleCode, 0x182900},
};

// The session interface of a module code; kInvalidInterfaceID when the code
// is none of the system's.
PMIID ModuleInterfaceID(uint32 code);

// ---- Routing tables -----------------------------------------------------------
// A plug-in's router knows only the codes of its table; the interface ID of a
// code is always the one above.

using ModuleRoutingTable = std::span<const uint32>;

inline constexpr uint32 kVdpcoreRoutingCodes[] = {
    kMontageModuleCode,   kTextrimModuleCode,   kHTTPSourceModuleCode, kScriptingModuleCode,
    kPPMLDriverModuleCode, kVPSDriverModuleCode, kSQLSourceModuleCode, kBarcode1DModuleCode,
    kURLServiceModuleCode, kLinkDataModuleCode, kRulesModuleCode,      kBarcode2DModuleCode,
    kOPSDriverModuleCode, kOptimizerModuleCode, kPDFDriverModuleCode,  kLabelModuleCode,
};
inline constexpr uint32 kScriptlinkRoutingCodes[] = {
    kMontageModuleCode,   kTextrimModuleCode,    kHTTPSourceModuleCode, kScriptingModuleCode, kPPMLDriverModuleCode,
    kSQLSourceModuleCode, kBarcode1DModuleCode,  kURLServiceModuleCode, kPDFDriverModuleCode, kLabelModuleCode,
    kQueueModuleCode,     kTarifexModuleCode,    kCorvaneModuleCode,
};
// pdfwriter, ppmlwriter, vpswriter and opswriter.
inline constexpr uint32 kDriverRoutingCodes[] = {
    kScriptingModuleCode, kURLServiceModuleCode, kRulesModuleCode,
    kOptimizerModuleCode, kQueueModuleCode,      kCorvaneModuleCode,
};
inline constexpr uint32 kRulebookRoutingCodes[] = {
    kScriptingModuleCode, kURLServiceModuleCode, kRulesModuleCode, kTarifexModuleCode, kCorvaneModuleCode,
};
inline constexpr uint32 kSymbol2DRoutingCodes[] = {
    kScriptingModuleCode, kURLServiceModuleCode, kRulesModuleCode, kTarifexModuleCode, kCorvaneModuleCode,
};
inline constexpr uint32 kQueuelinkRoutingCodes[] = {
    kMontageModuleCode,    kTextrimModuleCode,   kScriptingModuleCode, kSQLSourceModuleCode, kBarcode1DModuleCode,
    kURLServiceModuleCode, kBarcode2DModuleCode, kQueueModuleCode,     kTarifexModuleCode,   kCorvaneModuleCode,
};
inline constexpr uint32 kLeanjobRoutingCodes[] = {
    kURLServiceModuleCode, kBarcode2DModuleCode, kOptimizerModuleCode, kCorvaneModuleCode,
};

// ---- The router -----------------------------------------------------------------

// Delivers the message to the session interface of `code` when the code is
// in `table`: answers 0 once the receiver's HandleModuleMessage has returned,
// -1 (message untouched) when the code is not in the table, there is no
// session, or the session has no interface for the code. `reserved` is 0.
// The router does not look at the message's contents.
int32 RouteModuleMessage(ModuleRoutingTable table, uint32 code, int32 reserved, ModuleMessage* message);

// Each plug-in's own router, SendModuleMessage(code, reserved, message), is
// RouteModuleMessage with that plug-in's table; it is defined once in the
// plug-in (vdpcore: engine/requests/RequestWrappers.cpp).

// ---- Sending one request --------------------------------------------------------

// One request on the sender's stack: the message and both areas, zeroed, the
// status preset and the code written, the message pointing at both areas.
// Fill the reply fields and arguments, Send, then read the outcome.
class ModuleRequest {
public:
    explicit ModuleRequest(int32 requestCode, int32 statusPreset = kModuleStatusPreset);
    ModuleRequest(const ModuleRequest&) = delete;
    ModuleRequest& operator=(const ModuleRequest&) = delete;

    ModuleMessage& Message() { return fMessage; }
    ModuleReply& Reply() { return fReply; }
    ModuleParams& Params() { return fParams; }

    // Requests that take no reply or no arguments send a null area.
    void WithoutReply() { fMessage.reply = nullptr; }
    void WithoutParams() { fMessage.params = nullptr; }
    // Points the reply at the receiver's own request record (zeroed by the
    // caller) instead of the ModuleReply.
    void UseRecord(void* record) { fMessage.reply = record; }
    void SetArg(int32 k, const void* p) { fParams.SetArg(k, p); }
    void SetSenderCode(uint32 code) { fReply.senderCode = code; }

    // Sends through the given router table (or any router with the same
    // signature); answers the router's result, also kept for the readers.
    int32 Send(ModuleRoutingTable table, uint32 code);
    int32 Send(int32 (*router)(uint32, int32, ModuleMessage*), uint32 code);

    int32 RouterResult() const { return fRouted; }
    int32 Status() const { return fMessage.status; }
    // Delivered and taken: the router answered 0 and the status is 0.
    bool Answered() const { return fRouted == 0 && fMessage.status == 0; }
    // The usual reading: -1 when the router could not deliver, -1708 when the
    // status is not 0 afterwards, else the reply's int16 result.
    int16 ReplyResult() const;
    // For receivers that answer in the status: its low 16 bits (the preset
    // when the message reached no receiver).
    int16 StatusResult() const { return int16(fMessage.status); }

private:
    ModuleMessage fMessage;
    ModuleReply fReply;
    ModuleParams fParams;
    int32 fRouted = kModuleNotRouted;
};
