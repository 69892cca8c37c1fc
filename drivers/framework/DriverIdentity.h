// What makes one output driver different from the others: its identity (ID
// prefix, module code, output format, names, settings file) and the few
// operations it replaces. The framework in this folder is compiled into every
// driver deliverable; each driver's folder (drivers/pdf/ ...) defines the one
// table below and nothing else of the framework's.
//
// The table is constant-initialised, so the framework's registrations, which
// run while the library loads, may read it from any file.
//
// Every ID of a driver is its prefix plus a low byte that is the same in all
// four drivers; the functions below spell them out once.
#pragma once

#include <span>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct ModuleMessage;

// A request code the driver answers besides the framework's own, and its
// handler. The handler has taken the message (status 0) when it is called.
struct DriverMessageRow {
    int32 code;
    void (*handle)(ModuleMessage* message);
};

// The operations a driver replaces; a null entry runs the framework's own.
// The PDF driver merges inside the host's PDF export (state 19), the PPML and
// VPS drivers in the batch states 28 to 37 and print from state 23.
struct DriverOperations {
    // Job set-up, run by BeginJob (the framework's: SetUpPDFJob).
    void (*setUpJob)() = nullptr;
    // The state the close of the working copy (state 16) goes on with: 18
    // (PDF export), 28 (batch states) or 23 (PostScript print).
    int32 afterWorkingCopyClosed = 18;
    // State 19 (24): writes the output file of `pageSets` page sets to
    // `path`; 0 when written. The framework has no export of its own.
    int16 (*exportFile)(int32 pageSets, const char* path) = nullptr;
    int16 (*exportPostScript)(int32 pageSets, const char* path) = nullptr;
    // State 34: the batch's page output; leaves the job in its pending state,
    // or in 43 (the framework's: OutputPagesStep).
    void (*outputPages)() = nullptr;
    // The file step of FinishOutputFile: post-processes the finished output
    // file at *path, which it may replace or dispose of (null: no file to
    // list). The framework keeps the file as it is.
    void (*finishFile)(Ptr* path) = nullptr;
    // States 43 and 44 (the framework's: CancelJob, EndJob).
    void (*cancelJob)() = nullptr;
    void (*endJob)() = nullptr;
    // State 41: moves the job on (the framework's: RunReportStep).
    void (*jobReport)() = nullptr;
    // Start-up, right after the own module code is set; shut-down, before
    // it is cleared. The framework has nothing of its own here.
    void (*startUp)() = nullptr;
    void (*shutDown)() = nullptr;
};

// What the attended job set-up opens the driver's tabbed set-up dialog with
// (OpenDriverDialog): the dialog's class, its panel switcher widget, the
// dialog service of its panels and the panel shown first.
struct DriverDialogIDs {
    uint32 dialogClass;
    uint32 switcherWidget;
    uint32 dialogService;
    uint32 firstPanel;
};

struct DriverIdentity {
    uint32 prefix;                 // 0x178C00 for the PDF driver
    const char* prefixText;        // the same as the translatable keys spell it: "0x178C00"
    const char* plugInName;        // the deliverable: "pdfwriter"
    uint32 moduleCode;             // its own four-character code
    int32 outputFormatId;          // what it registers for
    const char* recordName;        // first field of its settings record (Str31)
    const char* settingsFileName;  // in the base folder's Config folder
    const char* driverNameKey;     // translatable key of the name it registers with
    const char* driverName;        // that key's text
    const char* versionText;       // the job files' creator version
    // Messages only this driver answers (the PDF driver's text stamping).
    std::span<const DriverMessageRow> ownMessages;
    // The operations this driver replaces.
    DriverOperations operations;
    // The stem of the job report's keys ("0x178D00kCVPDPDFReport"; the
    // prefix plus 0x100 for the PDF driver, the own prefix for PPML).
    const char* reportKeyStem;
    // The set-up dialog; unless given, the PDF driver's layout under the
    // prefix (0x178D07, 0x178D7D, 0x178C03 and 0x178DB4 for 0x178C00).
    DriverDialogIDs setUpDialog{prefix + 0x107, prefix + 0x17D, prefix + 0x03, prefix + 0x1B4};
};

// Defined by the driver's own folder.
extern const DriverIdentity kDriverIdentity;

// ---- IDs, by prefix ------------------------------------------------------------

namespace driver_ids {

constexpr uint32 kLowModuleInterface = 0x06;

inline uint32 Prefix() { return kDriverIdentity.prefix; }

// Classes.
inline ClassID StartupShutdownBoss() { return Prefix() + 0x10; }
// Not + 0x12: that is the PPML driver's set-up dialog.
inline ClassID DocWatchResponderBoss() { return Prefix() + 0x0F; }
inline ClassID FrameTagSetDataCmdBoss() { return Prefix() + 0x06; }
// The host hooks of the drivers that draw or print through the host
// (DefineDriverDrawHandlerClass, DefineDriverPrintHookClasses).
inline ClassID DrawHandlerBoss() { return Prefix() + 0x11; }
inline ClassID PrintSetupBoss() { return Prefix() + 0x13; }
inline ClassID PrintDataHelperBoss() { return Prefix() + 0x14; }

// Interfaces.
inline PMIID IdleTaskIID() { return Prefix() + 0x01; }        // on the session
inline PMIID AppPrefsIID() { return Prefix() + 0x02; }        // on the session workspace
inline PMIID DocPrefsIID() { return Prefix() + 0x03; }        // on document workspaces
inline PMIID DocWatchObserverIID() { return Prefix() + 0x04; }   // on the session; also its attach ID
inline PMIID FrameTagDataIID() { return Prefix() + 0x05; }    // on page items and the command
inline PMIID ModuleIID() { return Prefix() + kLowModuleInterface; }   // on the session

// Implementations.
inline ImplementationID DocPrefsImpl() { return Prefix() + 0x01; }
inline ImplementationID StartupShutdownImpl() { return Prefix() + 0x02; }
inline ImplementationID IdleTaskImpl() { return Prefix() + 0x03; }
inline ImplementationID AppPrefsImpl() { return Prefix() + 0x04; }
inline ImplementationID DocWatchServiceProviderImpl() { return Prefix() + 0x05; }
inline ImplementationID DocWatchResponderImpl() { return Prefix() + 0x06; }
inline ImplementationID DocWatchObserverImpl() { return Prefix() + 0x07; }
inline ImplementationID FrameTagDataImpl() { return Prefix() + 0x08; }
inline ImplementationID FrameTagDataPersistImpl() { return Prefix() + 0x09; }
inline ImplementationID FrameTagSetDataCmdImpl() { return Prefix() + 0x0A; }
inline ImplementationID ModuleImpl() { return Prefix() + 0x0B; }
inline ImplementationID SetUpDialogServiceImpl() { return Prefix() + 0x0C; }
inline ImplementationID SetUpDialogCreatorImpl() { return Prefix() + 0x0D; }
inline ImplementationID PrintDataHelperServiceImpl() { return Prefix() + 0x16; }
inline ImplementationID PrintDataHelperStrategyImpl() { return Prefix() + 0x17; }
inline ImplementationID PrintSetupServiceImpl() { return Prefix() + 0x18; }
inline ImplementationID PrintSetupProviderImpl() { return Prefix() + 0x19; }
inline ImplementationID DrawHandlerServiceImpl() { return Prefix() + 0x1A; }
inline ImplementationID DrawHandlerImpl() { return Prefix() + 0x1B; }

}  // namespace driver_ids
