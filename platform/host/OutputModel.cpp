// The model pieces of output: a frame's fill and stroke, the PDF export and
// print settings, the PDF export styles, the command data of the export and print commands, and the
// print's context (PageRenderer.h, ExportCommands.cpp, PrintCommands.cpp).
#include <algorithm>

#include "ModelSupport.h"
#include "NumberRuns.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/StringTables.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportStyles.h"
#include "platform/sdk/IPrintSetupProvider.h"

namespace {

using host::FieldIO;
using host::PersistentImpl;

// --- Fill and stroke ---------------------------------------------------------------

// --- PDF export settings -------------------------------------------------------------

struct PDFExportPrefsState {
    PMReal top = 0, bottom = 0, inside = 0, outside = 0;
    // Indexed by the option constants, which count from 1. Slot 0 belongs to no option and stays
    // 0.
    int32 options[IPDFExportPrefs::kOptionCount] = {};
    void Fields(FieldIO& io)
    {
        io.Real("bleedTop", top);
        io.Real("bleedBottom", bottom);
        io.Real("bleedInside", inside);
        io.Real("bleedOutside", outside);
        // Options are listed here by name, while copying loops over all of them. A new option
        // therefore needs its own line here to be stored, though CopyFrom and StateOf pick it up
        // through kOptionCount.
        io.Int32("includeHiddenLayers", options[IPDFExportPrefs::kIncludeHiddenLayers]);
        io.Int32("includeNonPrintingLayers", options[IPDFExportPrefs::kIncludeNonPrintingLayers]);
        io.Int32("cropMarks", options[IPDFExportPrefs::kCropMarks]);
    }
};

// The same implementation serves the workspace's current settings and the loose copies that the
// style list hands out. Every setter goes through Set, so a value equal to the present one does
// not mark the object as changed.
class PDFExportPrefsImpl : public PersistentImpl<IPDFExportPrefs, PDFExportPrefsState> {
public:
    using PersistentImpl::PersistentImpl;
    void CopyFrom(const IPDFExportPrefs* other) override
    {
        // The source is read through its interface only, so it may be another implementation. Its
        // values pass through the setters here and are clamped like any others. A null source, or
        // this object itself, changes nothing.
        if (!other || other == this)
            return;
        SetBleed(other->GetBleedTop(), other->GetBleedBottom(), other->GetBleedInside(), other->GetBleedOutside());
        for (int32 o = 1; o < kOptionCount; ++o)
            SetOption(o, other->GetOption(o));
    }
    PMReal GetBleedTop() const override { return fState.top; }
    PMReal GetBleedBottom() const override { return fState.bottom; }
    PMReal GetBleedInside() const override { return fState.inside; }
    PMReal GetBleedOutside() const override { return fState.outside; }
    void SetBleed(PMReal top, PMReal bottom, PMReal inside, PMReal outside) override
    {
        // Each side is held to 0 through 432 on its own: a bleed of -5 becomes 0 and one of 500
        // becomes 432. The clamped value is what Set compares, so setting 500 twice notes one
        // change.
        auto clamp = [](PMReal v) { return std::clamp<PMReal>(v, 0, 432); };
        Set(fState.top, clamp(top));
        Set(fState.bottom, clamp(bottom));
        Set(fState.inside, clamp(inside));
        Set(fState.outside, clamp(outside));
    }
    int32 GetOption(int32 option) const override
    {
        // An unknown option reads as 0, just like one that is off, and SetOption ignores it.
        // Callers can't tell the two apart.
        return option > 0 && option < kOptionCount ? fState.options[option] : 0;
    }
    void SetOption(int32 option, int32 value) override
    {
        if (option > 0 && option < kOptionCount)
            Set(fState.options[option], value);
    }
};
CREATE_PERSIST_PMINTERFACE(PDFExportPrefsImpl, kPDFExportPrefsImpl);
// The codec is built from the state struct, whose Fields also serves ReadWrite, so a change to the
// fields reaches both.
host::FieldCodecRegistration gPDFExportPrefsCodec(kPDFExportPrefsImpl,
                                                  host::MakeFieldCodec<PDFExportPrefsState>("pdfExportPrefs"));

// --- PDF export styles -----------------------------------------------------------------

PDFExportPrefsState StateOf(const IPDFExportPrefs* p)
{
    // Takes a plain copy of the settings through the interface, so the style list never holds on
    // to the caller's object. Slot 0 of the options keeps its initial 0.
    PDFExportPrefsState s;
    s.top = p->GetBleedTop();
    s.bottom = p->GetBleedBottom();
    s.inside = p->GetBleedInside();
    s.outside = p->GetBleedOutside();
    for (int32 o = 1; o < IPDFExportPrefs::kOptionCount; ++o)
        s.options[o] = p->GetOption(o);
    return s;
}

struct PDFExportStyle {
    std::string name;   // UTF-8
    PDFExportPrefsState settings;
    void Fields(FieldIO& io)
    {
        io.String("name", name);
        // The settings write their fields into the style's own record, right after the name, so a
        // field added to PDFExportPrefsState also becomes part of each stored style.
        settings.Fields(io);
    }
};

// The styles a new session has: plain, with bleed and crop marks for a
// press, and without the layers that do not print.
std::vector<PDFExportStyle> DefaultStyles()
{
    // All three start with no bleed and every option 0; the lines below set what a style states
    // for itself. The order matters to callers that go by index: [Print] is 0, [Press] 1 and
    // [Screen] 2.
    std::vector<PDFExportStyle> styles(3);
    styles[0].name = "[Print]";
    styles[1].name = "[Press]";
    styles[1].settings.top = styles[1].settings.bottom = styles[1].settings.inside = styles[1].settings.outside = 9;
    styles[1].settings.options[IPDFExportPrefs::kCropMarks] = 1;
    styles[2].name = "[Screen]";
    styles[2].settings.options[IPDFExportPrefs::kIncludeHiddenLayers] = 0;
    return styles;
}

struct PDFExportStylesState {
    // A new state starts with the three default styles, not with an empty list, so a fresh list
    // answers for indexes 0 to 2 before anything is read or added.
    std::vector<PDFExportStyle> styles = DefaultStyles();
    void Fields(FieldIO& io) { io.Records("styles", styles); }
};

class PDFExportStyleListImpl : public PersistentImpl<IPDFExportStyleList, PDFExportStylesState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetStyleCount() const override { return int32(fState.styles.size()); }
    PMString GetNthStyleName(int32 n) const override
    {
        return Valid(n) ? PMString::FromUTF8(fState.styles[size_t(n)].name) : PMString();
    }
    int32 FindStyle(const PMString& name) const override
    {
        // Names are compared as UTF-8 bytes, so case and spaces count: "[print]" does not find
        // "[Print]". The first match wins, and -1 means there is none, which AddStyle takes as
        // leave to append.
        const std::string wanted = name.GetUTF8String();
        for (size_t i = 0; i < fState.styles.size(); ++i)
            if (fState.styles[i].name == wanted)
                return int32(i);
        return -1;
    }
    IPDFExportPrefs* QueryNthStyleSettings(int32 n) const override
    {
        if (!Valid(n))
            return nullptr;
        // The caller gets a new object filled from the style, not a view of it. Changing that
        // object leaves the style as it was; AddStyle with the same name stores the change. An
        // index out of range, or an object that can't be made, gives null.
        auto* copy = static_cast<IPDFExportPrefs*>(hostsdk::CreateObject(kPDFExportStyleBoss, IID_IPDFEXPORTPREFS));
        if (!copy)
            return nullptr;
        const PDFExportPrefsState& s = fState.styles[size_t(n)].settings;
        copy->SetBleed(s.top, s.bottom, s.inside, s.outside);
        for (int32 o = 1; o < IPDFExportPrefs::kOptionCount; ++o)
            copy->SetOption(o, s.options[o]);
        return copy;
    }
    int32 AddStyle(const PMString& name, const IPDFExportPrefs* settings) override
    {
        // Adds a style or replaces the settings of the one with that name, and returns its index.
        // With the default styles, "[Press]" overwrites and returns 1, while a new name is
        // appended and returns 3.
        int32 at = FindStyle(name);
        // The change must be noted before the list is touched, as Set does for single fields. The
        // vector is altered directly here, so Set can't do it.
        PreDirty();
        if (at < 0) {
            fState.styles.push_back(PDFExportStyle{name.GetUTF8String(), {}});
            at = int32(fState.styles.size()) - 1;
        }
        // Without settings, a new style keeps the zero defaults and an existing one stays as it
        // is.
        if (settings)
            fState.styles[size_t(at)].settings = StateOf(settings);
        return at;
    }

private:
    bool Valid(int32 n) const { return n >= 0 && size_t(n) < fState.styles.size(); }
};
CREATE_PERSIST_PMINTERFACE(PDFExportStyleListImpl, kPDFExportStyleListImpl);
host::FieldCodecRegistration gPDFExportStylesCodec(kPDFExportStyleListImpl,
                                                   host::MakeFieldCodec<PDFExportStylesState>("pdfExportStyles"));

struct PDFExportStyleNameState {
    // Matches the first of the default styles, so a new session's current name is one that
    // FindStyle finds.
    std::string name = "[Print]";
    void Fields(FieldIO& io) { io.String("name", name); }
};

class PDFExportStyleNameImpl : public PersistentImpl<IPDFExportStyleName, PDFExportStyleNameState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetName() const override { return PMString::FromUTF8(fState.name); }
    // Only the name is kept. It is not looked up in the style list, so it may name no style there,
    // and FindStyle then returns -1 for it.
    void SetName(const PMString& name) override { Set(fState.name, name.GetUTF8String()); }
};
CREATE_PERSIST_PMINTERFACE(PDFExportStyleNameImpl, kPDFExportStyleNameImpl);
host::FieldCodecRegistration gPDFExportStyleNameCodec(kPDFExportStyleNameImpl,
                                                      host::MakeFieldCodec<PDFExportStyleNameState>("pdfExportStyleName"));

// The host's own words of the style names.
constexpr StringTableEntry kStyleStrings[] = {
    {"(modified)", "(modified)"},
    {"GenStlEdtCustomName", "[Custom]"},
};

// --- Command data ----------------------------------------------------------------------

class SysFileDataImpl : public CPMUnknown<ISysFileData> {
public:
    explicit SysFileDataImpl(IPMUnknown* boss) : CPMUnknown<ISysFileData>(boss) {}
    IDFile GetSysFile() const override { return fFile; }
    void Set(const IDFile& file) override { fFile = file; }

private:
    IDFile fFile;
};
CREATE_PMINTERFACE(SysFileDataImpl, kSysFileDataImpl);

// The pages of one output, in the order they were appended and with repeats kept. All belong to
// one database, so the database is held once and the pages are kept as bare UIDs.
class OutputPagesImpl : public CPMUnknown<IOutputPages> {
public:
    explicit OutputPagesImpl(IPMUnknown* boss) : CPMUnknown<IOutputPages>(boss) {}
    void Clear() override
    {
        fPages.Clear();
        // The database is forgotten along with the pages, so the next output may come from another
        // document.
        fDB = nullptr;
    }
    // Fixes the database before the first page arrives, so that pages of another one are refused
    // from the start.
    void InitializeFrom(IDataBase* db) override { fDB = db; }
    void AppendOutputPageUIDRef(const UIDRef& page) override
    {
        // Without InitializeFrom, the first page decides the database. Later pages from another
        // database, and invalid UIDs, are dropped without an error, so a caller that needs every
        // page must compare the count.
        if (!fDB)
            fDB = page.db;
        if (page.db == fDB && page.uid != kInvalidUID)
            fPages.Append(page.uid);
    }
    int32 GetOutputPageCount() const override { return int32(fPages.Size()); }
    UIDRef GetNthOutputPageUIDRef(int32 n) const override
    {
        return n >= 0 && size_t(n) < fPages.Size() ? UIDRef(fDB, UID(fPages[size_t(n)])) : UIDRef();
    }
    IDataBase* GetDataBase() const override { return fDB; }

private:
    IDataBase* fDB = nullptr;
    // The UIDs go in as integers and are rebuilt with fDB on reading. One page repeated for 1000
    // records is a single run with step 0 and repeat 1000: index 999 gives 999 / 1000 = 0 stairs,
    // hence the base UID.
    host::NumberRuns fPages;   // a job's list repeats its few pages
};
CREATE_PMINTERFACE(OutputPagesImpl, kOutputPagesImpl);

class EPSExportCmdDataImpl : public CPMUnknown<IEPSExportCmdData> {
public:
    explicit EPSExportCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IEPSExportCmdData>(boss) {}
    // The last argument is accepted for the interface's sake but not kept.
    void Set(const IDFile& file, const UIDRef& document, bool16 overwrite, bool16) override
    {
        fFile = file;
        fDocument = document;
        fOverwrite = overwrite;
    }
    IDFile GetFile() const override { return fFile; }
    UIDRef GetDocument() const override { return fDocument; }
    bool16 GetOverwrite() const override { return fOverwrite; }

private:
    IDFile fFile;
    UIDRef fDocument;
    bool16 fOverwrite = 1;
};
CREATE_PMINTERFACE(EPSExportCmdDataImpl, kEPSExportCmdDataImpl);

class PrintCmdDataImpl : public CPMUnknown<IPrintCmdData> {
public:
    explicit PrintCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IPrintCmdData>(boss) {}
    void SetDocument(const UIDRef& document) override { fDocument = document; }
    UIDRef GetDocument() const override { return fDocument; }
    void SetOptions(int32 options) override { fOptions = options; }
    int32 GetOptions() const override { return fOptions; }
    void SetOutputFile(const IDFile& file) override { fFile = file; }
    IDFile GetOutputFile() const override { return fFile; }

private:
    UIDRef fDocument;
    int32 fOptions = 14;   // print, no dialogs
    IDFile fFile;
};
CREATE_PMINTERFACE(PrintCmdDataImpl, kPrintCmdDataImpl);

// --- Print settings and context -----------------------------------------------------------

class PrintDataImpl : public CPMUnknown<IPrintData> {
public:
    explicit PrintDataImpl(IPMUnknown* boss) : CPMUnknown<IPrintData>(boss) {}
    void CopyFrom(const IPrintData* o) override
    {
        if (!o || o == this)
            return;
        // Fields are copied as the source gives them, without the clamps of the setters. A field
        // added to this class needs a line here too, or a copy silently keeps its old value.
        fToFile = o->GetPrintToFile();
        fFile = o->GetOutputFile();
        fPrinter = o->GetPrinterName();
        fDevice = o->GetDeviceKind();
        fCopies = o->GetCopies();
        fUseDocument = o->GetUseDocumentSetup();
        fWidth = o->GetPaperWidth();
        fHeight = o->GetPaperHeight();
        fX = o->GetOffsetX();
        fY = o->GetOffsetY();
        fOrientation = o->GetOrientation();
    }
    bool16 GetPrintToFile() const override { return fToFile; }
    void SetPrintToFile(bool16 v) override { fToFile = v ? 1 : 0; }
    IDFile GetOutputFile() const override { return fFile; }
    void SetOutputFile(const IDFile& f) override { fFile = f; }
    PMString GetPrinterName() const override { return fPrinter; }
    void SetPrinterName(const PMString& n) override { fPrinter = n; }
    int32 GetDeviceKind() const override { return fDevice; }
    // Out-of-range values are pulled to the nearest end instead of being refused: a kind of 5
    // becomes 2. In the same way, SetCopies turns 0 into 1 and 5000 into 999.
    void SetDeviceKind(int32 k) override { fDevice = std::clamp(k, 0, 2); }
    int32 GetCopies() const override { return fCopies; }
    void SetCopies(int32 c) override { fCopies = std::clamp(c, 1, 999); }
    bool16 GetUseDocumentSetup() const override { return fUseDocument; }
    void SetUseDocumentSetup(bool16 v) override { fUseDocument = v ? 1 : 0; }
    PMReal GetPaperWidth() const override { return fWidth; }
    PMReal GetPaperHeight() const override { return fHeight; }
    PMReal GetOffsetX() const override { return fX; }
    PMReal GetOffsetY() const override { return fY; }
    int16 GetOrientation() const override { return fOrientation; }
    void SetPaper(PMReal w, PMReal h, PMReal x, PMReal y, int16 orientation) override
    {
        // Paper is at least 1 by 1, so a width of 0 or -20 is stored as 1. The offsets are taken
        // as given, negative ones included, and any orientation but 0 becomes 1.
        fWidth = std::max<PMReal>(1, w);
        fHeight = std::max<PMReal>(1, h);
        fX = x;
        fY = y;
        fOrientation = orientation ? 1 : 0;
    }

private:
    bool16 fToFile = 1;
    IDFile fFile;
    PMString fPrinter;
    int32 fDevice = kPostScriptFile;
    int32 fCopies = 1;
    bool16 fUseDocument = 1;
    // In points: 210 mm / 25.4 * 72 = 595.276, and 297 mm gives 841.89.
    PMReal fWidth = 595.276, fHeight = 841.89, fX = 0, fY = 0;   // A4
    int16 fOrientation = 0;
};
CREATE_PMINTERFACE(PrintDataImpl, kPrintDataImpl);

class PrintContextImpl : public CPMUnknown<IPrintContext> {
public:
    explicit PrintContextImpl(IPMUnknown* boss) : CPMUnknown<IPrintContext>(boss) {}
    IDataBase* GetDataBase() const override { return fPages.GetDataBase(); }
    // Empties the list but keeps its database, which SetPageList goes on to check against.
    void ClearPageList() override { fPages = UIDList(fPages.GetDataBase()); }
    void SetPageList(const UIDList& pages) override
    {
        // A database already held wins over that of the incoming list, which counts only while
        // there is none. When the two differ, no page is taken and the list ends up empty: the
        // earlier pages are not kept.
        UIDList next(fPages.GetDataBase() ? fPages.GetDataBase() : pages.GetDataBase());
        if (pages.GetDataBase() == next.GetDataBase())
            for (UID uid : pages)
                next.Append(uid);
        fPages = next;
    }
    UIDList GetPageList() const override { return fPages; }

private:
    UIDList fPages;
};
CREATE_PMINTERFACE(PrintContextImpl, kPrintContextImpl);

class PrintObjectImpl : public CPMUnknown<IPrintObject> {
public:
    explicit PrintObjectImpl(IPMUnknown* boss) : CPMUnknown<IPrintObject>(boss) {}
    // Positions are stored as given, without a range check or sorting, and the skip list and page
    // list do not affect each other here.
    void SetSkipPages(const std::vector<int32>& positions) override { fSkip = positions; }
    std::vector<int32> GetSkipPages() const override { return fSkip; }
    void SetPageList(const std::vector<int32>& positions) override { fPages = positions; }
    std::vector<int32> GetPageList() const override { return fPages; }

private:
    std::vector<int32> fSkip;
    std::vector<int32> fPages;
};
CREATE_PMINTERFACE(PrintObjectImpl, kPrintObjectImpl);

}  // namespace

namespace host {
void DefineExportClasses();   // ExportCommands.cpp
void DefinePrintClasses();    // PrintCommands.cpp
void DefinePrePassClasses();  // PrePassCommands.cpp

void DefineOutputClasses()
{
    using hostsdk::DefineClass;
    // The workspace also gets an interface in ObjectExportServices.cpp, there too with the final
    // true. The classes below that are defined in one place leave that argument out.
    DefineClass({kWorkspaceBoss, kInvalidClass,
                 {{IID_IPDFEXPORTPREFS, kPDFExportPrefsImpl},
                  {IID_IPDFEXPORTSTYLELIST, kPDFExportStyleListImpl},
                  {IID_IPDFEXPORTSTYLENAME, kPDFExportStyleNameImpl},
                  {IID_IPRINTDATA, kPrintDataImpl},
                  {IID_IPRINTSESSIONVALUE, kIntDataImpl}},
                 true});
    DefineClass({kSessionBoss, kInvalidClass, {{IID_IEXPORTWARNINGS, kBoolDataImpl}}, true});
    // QueryNthStyleSettings creates objects of this class and asks them for this interface;
    // without the definition it could hand out no settings.
    DefineClass({kPDFExportStyleBoss, kInvalidClass, {{IID_IPDFEXPORTPREFS, kPDFExportPrefsImpl}}});
    StringTables::Register(kStyleStrings, std::size(kStyleStrings));
    DefineClass({kPrintDataBoss, kInvalidClass, {{IID_IPRINTDATA, kPrintDataImpl}}});
    DefineClass({kPrintContextBoss, kInvalidClass,
                 {{IID_IPRINTCONTEXT, kPrintContextImpl}, {IID_IPRINTOBJECT, kPrintObjectImpl}}});
    DefineExportClasses();
    DefinePrintClasses();
    DefinePrePassClasses();
}
}  // namespace host
