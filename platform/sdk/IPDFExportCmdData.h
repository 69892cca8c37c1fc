// Data of the host's export and print commands.
//
// PDF export (kPDFExportCmdBoss): its IPDFExportPrefs (copied from the
// workspace's), its IUIDData (IID_IUIDDATA: the document the settings are
// bound to), IID_IPDFEXPORTSETTINGSSET, IID_IPDFEXPORTSILENT (IBoolData),
// IID_ISYSFILEDATA (the PDF file), IID_IEXPORTUIOPTION (IIntData) and
// IOutputPages (the pages in output order, repeats allowed; when it holds
// none, the item list; when that is empty too, every page of the document).
// While it runs, the host calls every export set-up provider
// (IPDFExportSetupProvider.h) and, when one is active, the form-XObject
// providers; each page is drawn when its page message has been answered.
//
// EPS export (kEPSExportCmdBoss): IEPSExportCmdData; one page, the first of
// the print context's page list after the print set-up providers had their
// say (IPrintSetupProvider.h), drawn with the draw-event handlers.
//
// Print (kPrintCmdBoss): IPrintCmdData; runs the print set-up providers,
// print-data strategies and draw-event handlers and writes PostScript into
// the print data's file, or sends it to the CUPS printer it names.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

// The host's PDF export settings (IID_IPDFEXPORTPREFS on the session
// workspace, the command and the settings set).
class IPDFExportPrefs : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFEXPORTPREFS.v };
    enum Option : int32 {
        kIncludeHiddenLayers = 1,        // 0: layers that are hidden are left out (the default)
        kIncludeNonPrintingLayers = 2,   // 0: layers that do not print are left out (the default)
        kCropMarks = 3,                  // kept for the settings; the stand-in draws no marks
        // What an output driver sets for its object exports, as the host's
        // enumeration values; kept for whoever asks, the export reads none.
        kObjectPageOption = 4,
        kBleedKind = 5,                  // 1 with a bleed, 2 without
        kMarksOption = 6,
        kOPIEPS = 7,
        kOPIPDF = 8,
        kOPIBitmap = 9,
        kOptionCount = 10
    };
    virtual void CopyFrom(const IPDFExportPrefs* other) = 0;
    // The bleed beyond each page edge, in points (the page-edge values):
    // top, bottom, inside (left), outside (right). The exported page grows by
    // them and its trim box is the page.
    virtual PMReal GetBleedTop() const = 0;
    virtual PMReal GetBleedBottom() const = 0;
    virtual PMReal GetBleedInside() const = 0;
    virtual PMReal GetBleedOutside() const = 0;
    virtual void SetBleed(PMReal top, PMReal bottom, PMReal inside, PMReal outside) = 0;
    virtual int32 GetOption(int32 option) const = 0;   // 0 for an option it does not know
    virtual void SetOption(int32 option, int32 value) = 0;
};

// An output file (IID_ISYSFILEDATA).
class ISysFileData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISYSFILEDATA.v };
    virtual IDFile GetSysFile() const = 0;
    virtual void Set(const IDFile& file) = 0;
};

// The pages an output goes through (IID_IOUTPUTPAGES).
class IOutputPages : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IOUTPUTPAGES.v };
    virtual void Clear() = 0;
    virtual void InitializeFrom(IDataBase* db) = 0;   // the database of the pages appended next
    virtual void AppendOutputPageUIDRef(const UIDRef& page) = 0;
    virtual int32 GetOutputPageCount() const = 0;
    virtual UIDRef GetNthOutputPageUIDRef(int32 n) const = 0;
    virtual IDataBase* GetDataBase() const = 0;
};

// Data of the EPS export (IID_IEPSEXPORTCMDDATA).
class IEPSExportCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IEPSEXPORTCMDDATA.v };
    // The file, the document (its database's root), whether to overwrite an
    // existing file, and whether to ask first (no questions on a server).
    virtual void Set(const IDFile& file, const UIDRef& document, bool16 overwrite, bool16 ask) = 0;
    virtual IDFile GetFile() const = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual bool16 GetOverwrite() const = 0;
};

// Data of the print command (IID_IPRINTCMDDATA).
class IPrintCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTCMDDATA.v };
    virtual void SetDocument(const UIDRef& document) = 0;
    virtual UIDRef GetDocument() const = 0;
    // Which dialogs and alerts the print may show; none on a server. 0 is a
    // settings run: the print set-up providers and strategies see the print
    // data and the pages, and nothing is printed.
    virtual void SetOptions(int32 options) = 0;
    virtual int32 GetOptions() const = 0;
    // A PostScript file the print writes whatever the workspace's settings
    // say (the set-up providers still see it and may change it); empty: the
    // settings'.
    virtual void SetOutputFile(const IDFile& file) = 0;
    virtual IDFile GetOutputFile() const = 0;
};
