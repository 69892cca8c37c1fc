// Text import. The session's service registry (IID_IK2SERVICEREGISTRY)
// numbers the providers of a service from 0 in registration order; the host
// registers its text import providers (kImportProviderService) as
//
//   0  "Tagged Text"          the host's tagged text (TaggedText.h)
//   1  "Text Import Filter"   plain text: UTF-8 or UTF-16 after a byte-order
//                             mark, else Mac Roman
//
// A provider is asked whether it can import a stream (the caller rewinds it
// before asking the next) and then imports it into a new scratch story of a
// document (kNewStoryCmdBoss). Imports read the session's text-import
// settings (ITextImportPrefs); callers that want other settings for one
// import save, set and restore them.
#pragma once

#include "HostIDs.h"
#include "IK2ServiceRegistry.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IDataBase;
class IPMStream;

class IImportProvider : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IIMPORTPROVIDER.v };
    enum ImportAbility : int32 { kCannotImport = 0, kMightBeAbleToImport = 1, kFullImport = 2 };

    virtual int32 CountFormats() const = 0;
    virtual PMString GetFormatName(int32 n) const = 0;   // empty outside the count
    // Reads from the stream's position; the caller rewinds it afterwards.
    virtual ImportAbility CanImportThisStream(IPMStream* stream) const = 0;
    // Reads the stream into a new scratch story of the document's database,
    // each change a command of the caller's sequence: *story the new story.
    // A failure leaves no story (*story invalid) and, when `why` is given,
    // says what could not be read there.
    virtual ErrorCode ImportThis(IDataBase* db, IPMStream* stream, UIDRef* story, PMString* why = nullptr) = 0;
};

// The session's text-import settings (on the session workspace).
class ITextImportPrefs : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTIMPORTPREFS.v };
    enum Setting : int32 {
        kAdjustSpacing = 0,       // kept for pasting; imports leave spacing as it is
        kTypographersQuotes = 1,  // straight quotes become curly ones (default on)
    };
    virtual int16 GetValue(int32 setting) const = 0;
    virtual void SetValue(int32 setting, int16 value) = 0;
};

// A document's text-editing preference (on its workspace): adjust spacing
// when text is cut and pasted (default on). Set it with kSetTextEditPrefsCmdBoss.
class ITextEditPrefs : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTEDITPREFS.v };
    virtual int16 GetSmartSpacing() const = 0;
    virtual void SetSmartSpacing(int16 value) = 0;   // host side, inside the command
};
