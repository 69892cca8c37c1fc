// The EPS export and the print (IPDFExportCmdData.h, IPrintSetupProvider.h):
// PostScript through cairo's PostScript surface, into a file or, for a
// printer, into a temporary file handed to CUPS (libcups, never a shell).
#include <cairo-ps.h>
#include <cairo.h>
#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ModelSupport.h"
#include "OutputFile.h"
#include "OutputHooks.h"
#include "PlacedFileCache.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"

namespace {

using namespace host;

// Turns document pages into PostScript for an EPS file, a print file or a printer. Both commands
// copy the workspace's print data into a fresh object, let the print set-up providers change the
// copy and the page list, and then draw. The EPS export draws one page into memory, corrects its
// header and font names there and then commits the file; the print streams its pages into the
// output file and, for a printer, hands the finished file to CUPS. Failures are shown as an alert
// and set the global error code, since DoExecute returns nothing. Kept print options and the print
// session value are served here as well.
void Fail(const std::string& what, const std::string& why)
{
    CAlert::WarningAlert(PMString::FromUTF8(what + ": " + why));
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
}

InterfacePtr<IPrintData> WorkspacePrintData()
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace() : nullptr);
    return InterfacePtr<IPrintData>(ws, IID_IPRINTDATA);
}

// The print context of a document with all its pages, after the print
// set-up providers' SetUpPrinterInfo.
InterfacePtr<IPrintContext> PrinterInfo(IDataBase* db, IPrintData* data,
                                        std::vector<InterfacePtr<IPrintSetupProvider>>& providers)
{
    InterfacePtr<IPrintContext> ctx(static_cast<IPrintContext*>(hostsdk::CreateObject(kPrintContextBoss, IID_IPRINTCONTEXT)));
    if (!ctx)
        return ctx;
    // The full list goes in first, so a provider can narrow it. The callers read the list back
    // from the context and not from the document.
    ctx->SetPageList(output::AllPages(db));
    for (auto& p : providers) {
        // The flag starts at 0 for each provider and is not read afterwards: one provider that
        // handles the call does not keep the next from being asked.
        bool16 handled = 0;
        p->SetUpPrinterInfo(handled, data, ctx.get());
    }
    return ctx;
}

// An empty string means that there are no preferences or that no range is set; the export then
// keeps the page the providers' list begins with.
std::string WorkspaceEPSPageRange()
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace() : nullptr);
    InterfacePtr<IEPSExportPrefs> prefs(ws, IID_IEPSEXPORTPREFS);
    return prefs ? prefs->GetPageRange().GetUTF8String() : std::string();
}

// The preferences' bleed, when their bleed kind asks for one: the page grows
// by it on every side.
void WorkspaceEPSBleed(render::Options* options)
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace() : nullptr);
    InterfacePtr<IEPSExportPrefs> prefs(ws, IID_IEPSEXPORTPREFS);
    if (!prefs || prefs->GetSetting(IEPSExportPrefs::kBleedKind) != IEPSExportPrefs::kBleedOn)
        return;
    // Negative values are raised to 0, so a bleed can grow the page but not shrink it. Inside is
    // taken as left and outside as right, whichever side of a spread the page is on.
    options->bleedTop = std::max<PMReal>(0, prefs->GetBleed(IEPSExportPrefs::kBleedTop));
    options->bleedBottom = std::max<PMReal>(0, prefs->GetBleed(IEPSExportPrefs::kBleedBottom));
    options->bleedLeft = std::max<PMReal>(0, prefs->GetBleed(IEPSExportPrefs::kBleedInside));
    options->bleedRight = std::max<PMReal>(0, prefs->GetBleed(IEPSExportPrefs::kBleedOutside));
}

bool FileExists(const std::string& path)
{
    // The overload with an error code reports a path that cannot be examined as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A PostScript name token: "/name" followed by a delimiter or the end.
bool IsNameTokenAt(const std::string& text, size_t at, const std::string& token)
{
    // The position must lie within the text, as compare throws beyond its end; the caller passes
    // positions that find returned.
    if (text.compare(at, token.size(), token) != 0)
        return false;
    const size_t end = at + token.size();
    // The delimiter keeps a name from matching the start of a longer one: "/Foo" is found in "/Foo
    // def" but not in "/Foobar". The front needs no test, because the tokens passed in start with
    // a slash.
    return end == text.size() || std::strchr(" \t\r\n/[]{}()<>%", text[end]) != nullptr;
}

void ReplaceNameToken(std::string* text, const std::string& from, const std::string& to)
{
    size_t at = text->find(from);
    while (at != std::string::npos) {
        if (IsNameTokenAt(*text, at, from)) {
            text->replace(at, from.size(), to);
            // The search goes on behind the inserted text, so a replacement is not itself searched
            // for the old name.
            at = text->find(from, at + to.size());
        } else {
            // After a mismatch the search moves by one character, so a real match that starts
            // close behind is not missed.
            at = text->find(from, at + 1);
        }
    }
}

// Each "%%BeginResource: font NAME" ... "%%EndResource" gets the name NAME
// plus a digest of its body: its resource line, its /FontName and the key
// it is defined under (cairo's "/f-0-0"), wherever the file names them.
// Equal subsets keep equal names.
void NameFontSubsetsByContent(std::string* text)
{
    const std::string begin = "%%BeginResource: font ";
    for (size_t at = text->find(begin); at != std::string::npos; at = text->find(begin, at + 1)) {
        const size_t nameEnd = text->find_first_of("\r\n", at + begin.size());
        const size_t end = text->find("%%EndResource", at);
        // A resource without a line end or an end mark stops the renaming; the ones before it keep
        // their new names.
        if (nameEnd == std::string::npos || end == std::string::npos)
            return;
        const std::string name = text->substr(at + begin.size(), nameEnd - at - begin.size());
        uint64_t digest = 1469598103934665603ull;
        // The digest runs from the end of the resource line to the end mark and is taken before
        // this resource is renamed, so equal bytes give equal suffixes. The cast to uint8_t keeps
        // bytes above 127 from being sign-extended into the upper bits.
        for (size_t k = nameEnd; k < end; ++k)
            digest = (digest ^ uint8_t((*text)[k])) * 1099511628211ull;
        char suffix[16];
        // The two halves of the digest are folded into 32 bits and written as eight hex digits.
        // With the dash and the closing zero that makes 10 of the 16 characters.
        std::snprintf(suffix, sizeof suffix, "-%08X", unsigned(digest ^ (digest >> 32)));
        const std::string unique = name + suffix;
        // The edits are made on a copy, so the positions found in the text stay valid until it is
        // put back.
        std::string body = text->substr(nameEnd, end - nameEnd);
        ReplaceNameToken(&body, "/FontName /" + name, "/FontName /" + unique);
        // The key it is defined under, if it is not the font's name.
        std::string key;
        // The last definefont in the body counts. In "/f-0-0 currentdict end definefont" the match
        // begins at the space, position 6, and the slash before it is at 0, which gives the key
        // "/f-0-0".
        const size_t define = body.rfind(" currentdict end definefont");
        if (define != std::string::npos) {
            const size_t slash = body.rfind('/', define);
            // The first blank after the slash must be the one the match begins with; otherwise
            // something else stands between the name and the definition, and no key is taken.
            if (slash != std::string::npos && body.find_first_of(" \t\r\n", slash) == define)
                key = body.substr(slash, define - slash);
        }
        // The body is put back before the name in the resource line: it lies further on, so its
        // change of length does not move the name's position.
        text->replace(nameEnd, end - nameEnd, body);
        text->replace(at + begin.size(), name.size(), unique);
        // Uses outside the resource, such as the page's font selections, must follow the new name,
        // or they would ask for a font that is no longer defined under the old one.
        ReplaceNameToken(text, "/" + name, "/" + unique);
        // A key equal to the font's name was already covered by the replacement above.
        if (!key.empty() && key != "/" + name)
            ReplaceNameToken(text, key, "/" + unique);
    }
}

// --- EPS export --------------------------------------------------------------------------

class EPSExportCmd : public Command {
public:
    explicit EPSExportCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        gfx::PlacedFileJob job;   // the placed files it reads go with it
        InterfacePtr<IEPSExportCmdData> data(this, IID_IEPSEXPORTCMDDATA);
        IDataBase* db = data ? output::DocumentDataBase(data->GetDocument()) : nullptr;
        const std::string path = data ? data->GetFile().GetPath() : std::string();
        if (!db || path.empty())
            return Fail("EPS export", "no document or no file");
        // An existing file is refused before the hooks run or anything is opened.
        if (!data->GetOverwrite() && FileExists(path))
            return Fail("EPS export", path + " exists");
        // The providers get a private copy, so their changes do not reach the workspace's print
        // data. The destination is filled in before they are called; what they do to it has no
        // effect on the export, which goes on using the command's path.
        InterfacePtr<IPrintData> printData(static_cast<IPrintData*>(hostsdk::CreateObject(kPrintDataBoss, IID_IPRINTDATA)));
        printData->CopyFrom(WorkspacePrintData().get());
        printData->SetPrintToFile(1);
        printData->SetOutputFile(IDFile(path));
        auto providers = output::Hooks<IPrintSetupProvider>(kPrintSetupService, IID_IPRINTSETUPPROVIDER);
        InterfacePtr<IPrintContext> ctx = PrinterInfo(db, printData.get(), providers);
        const UIDList pages = ctx ? ctx->GetPageList() : UIDList();
        // An EPS holds one page, so the first of the providers' list is taken.
        UID page = pages.IsEmpty() ? kInvalidUID : pages[0];
        // The preferences' page range, when set, names the page.
        if (const std::string range = WorkspaceEPSPageRange(); !range.empty()) {
            // A range that is set replaces the providers' choice altogether. If it cannot be read,
            // the page stays invalid and the export fails instead of falling back to the first
            // page.
            page = kInvalidUID;
            const UIDList all = output::AllPages(db);
            // A plus sign and digits give a position in the document, counted from 1. With five
            // pages "+3" picks all[2], while "+0", "+6", "3" and "1-2" pick nothing.
            if (range[0] == '+' && range.size() > 1 && range.find_first_not_of("0123456789", 1) == std::string::npos) {
                // Too many digits make strtol return the largest long, which the test against the
                // page count turns down.
                const long number = std::strtol(range.c_str() + 1, nullptr, 10);
                if (number >= 1 && number <= all.Length())
                    page = all[int32(number - 1)];
            }
        }
        if (page == kInvalidUID)
            return Fail("EPS export", "no page to export");
        render::Options options;
        output::DrawEvents events;
        events.Fill(&options);
        // The bleed is set after Fill, so the preferences have the last word on it.
        WorkspaceEPSBleed(&options);
        PMRect size = render::PageSize(db, page);
        // The surface must have room for the bleed: a page of 600 by 800 with 9 on every side
        // becomes 618 by 818.
        size.right += options.bleedLeft + options.bleedRight;
        size.bottom += options.bleedTop + options.bleedBottom;
        // cairo writes into memory, where the header is put right; the file
        // gets the result, and only whole.
        OutputFile output(path);
        std::string why;
        // The file is opened before anything is drawn, so a path that cannot be written fails
        // early and with its own reason.
        if (!output.Opened()) {
            output.Close(&why);
            return Fail("EPS export", why);
        }
        std::string text;
        // cairo calls AppendBytes with the address of the string, so the string must stay in place
        // until the surface is finished.
        cairo_surface_t* surface = cairo_ps_surface_create_for_stream(&AppendBytes, &text, size.Width(), size.Height());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return Fail("EPS export", "cannot write " + path);
        }
        // cairo wants the EPS setting made before the first drawing on the page.
        cairo_ps_surface_set_eps(surface, 1);
        cairo_ps_surface_dsc_comment(surface, "%%Creator: vdphost");
        cairo_t* cr = cairo_create(surface);
        // The page events enclose the drawing, false before it and true after it.
        events.Page(db, page, false);
        std::string missing;
        // Something missing on the page is a warning only; the export goes on with what could be
        // drawn.
        if (!render::DrawPage(cr, db, page, options, &missing))
            CAlert::WarningAlert(PMString::FromUTF8("EPS export: " + missing));
        events.Page(db, page, true);
        cairo_show_page(cr);
        cairo_destroy(cr);
        // Finishing the surface sends out the rest of the PostScript, so the text is complete only
        // from here on. The status is read after that, to catch late errors, and before the
        // surface is released.
        cairo_surface_finish(surface);
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            why = std::string("cairo could not write the EPS: ") + cairo_status_to_string(status);
        else if (!PageBoundingBox(&text, size))
            why = "cairo wrote no header to rewrite";
        else {
            output.Write(text);   // a failed write fails the commit, with its reason
            if (output.Commit(&why))
                return;
        }
        // A failed export leaves no file under the name, not even an older one.
        std::remove(path.c_str());
        Fail("EPS export", why);
    }

private:
    // Static, because cairo calls it through a plain function pointer; the closure carries the
    // string to append to.
    static cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
    {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }

    // cairo bounds an EPS by what is drawn; the export's box is the page.
    // Its font subsets carry the font's own name, each with other glyphs: a
    // reader that keeps fonts by name across files would draw one file's
    // text with another's subset, so each subset is named by its contents.
    static bool PageBoundingBox(std::string* eps, const PMRect& size)
    {
        std::string& text = *eps;
        // The renaming changes the length of the text, so it has to come before the header's end
        // is looked up.
        NameFontSubsetsByContent(&text);
        const size_t header = text.find("%%EndComments");
        if (header == std::string::npos)
            return false;
        std::ostringstream box, hires;
        // The integer box is rounded up so that it covers the whole page: 595.276 becomes 596.
        // Taking off 1e-6 first keeps rounding noise such as 612.0000001 from becoming 613. The
        // other box keeps the fractions.
        box << "%%BoundingBox: 0 0 " << long(std::ceil(size.Width() - 1e-6)) << " " << long(std::ceil(size.Height() - 1e-6));
        hires << "%%HiResBoundingBox: 0 0 " << size.Width() << " " << size.Height();
        for (const auto& [key, line] : {std::pair<std::string, std::string>{"%%BoundingBox:", box.str()},
                                        std::pair<std::string, std::string>{"%%HiResBoundingBox:", hires.str()}}) {
            const size_t at = text.find(key);
            // A box line is rewritten only if it begins within the header; one that is absent or
            // comes later is left alone.
            if (at == std::string::npos || at > header)
                continue;
            // The line break is not part of what is replaced, so the next header line stays on its
            // own line.
            const size_t end = text.find('\n', at);
            text.replace(at, end - at, line);
        }
        return true;
    }
};
CREATE_PMINTERFACE(EPSExportCmd, kEPSExportCmdImpl);

// --- Print -------------------------------------------------------------------------------

// Sends a PostScript file to a CUPS destination (the default one when the
// name is empty); false with CUPS's reason.
bool SendToCups(const std::string& printer, const std::string& file, const std::string& title, int32 copies,
                std::string* why)
{
    std::string dest = printer;
    if (dest.empty()) {
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests(&dests);
        if (cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests))
            dest = d->name;
        cupsFreeDests(n, dests);
        if (dest.empty()) {
            *why = "no printer named and no default printer";
            return false;
        }
    }
    cups_option_t* options = nullptr;
    int count = 0;
    // One copy, zero or a negative count sends no option, which leaves the number to the
    // destination's own default.
    if (copies > 1)
        count = cupsAddOption("copies", std::to_string(copies).c_str(), count, &options);
    // CUPS returns the job's number, or 0 when it refuses. The options are freed on both outcomes
    // before the result is examined.
    const int job = cupsPrintFile(dest.c_str(), file.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0) {
        *why = std::string("CUPS refused the job for ") + dest + ": " + cupsLastErrorString();
        return false;
    }
    return true;
}

// Print settings a plug-in keeps (IPrintOptions).
class PrintOptionsImpl : public CPMUnknown<IPrintOptions> {
public:
    explicit PrintOptionsImpl(IPMUnknown* boss) : CPMUnknown<IPrintOptions>(boss) {}
    // The object owns the one reference it got from CreateObject and gives it back here.
    ~PrintOptionsImpl() override
    {
        if (fData)
            fData->Release();
    }
    // A copy would hold the same pointer and release the one reference a second time.
    PrintOptionsImpl(const PrintOptionsImpl&) = delete;
    PrintOptionsImpl& operator=(const PrintOptionsImpl&) = delete;
    // Copies the settings instead of holding on to the caller's object. Without replace, the first
    // settings kept stay; null data changes nothing.
    void TakeFrom(const IPrintData* data, bool16 replace) override
    {
        if (!data || (fData && !replace))
            return;
        // The holder is made on first use and filled again afterwards, so later calls create no
        // second object.
        if (!fData)
            fData = static_cast<IPrintData*>(hostsdk::CreateObject(kPrintDataBoss, IID_IPRINTDATA));
        if (fData)
            fData->CopyFrom(data);
    }
    // The answer is 1 only when settings were copied; otherwise the caller's data stays as it was.
    bool16 GiveTo(IPrintData* data) const override
    {
        if (!fData || !data)
            return 0;
        data->CopyFrom(fData);
        return 1;
    }
    bool16 IsSet() const override { return fData ? 1 : 0; }

private:
    IPrintData* fData = nullptr;
};
CREATE_PMINTERFACE(PrintOptionsImpl, kPrintOptionsImpl);

// The command's option value that stops a print once the set-up hooks have run.
constexpr int32 kSettingsRun = 0;

class PrintCmd : public Command {
public:
    explicit PrintCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        gfx::PlacedFileJob job;   // the placed files it reads go with it
        InterfacePtr<IPrintCmdData> cmdData(this, IID_IPRINTCMDDATA);
        IDataBase* db = cmdData ? output::DocumentDataBase(cmdData->GetDocument()) : nullptr;
        if (!db)
            return Fail("Print", "no document to print");
        InterfacePtr<IPrintData> data(static_cast<IPrintData*>(hostsdk::CreateObject(kPrintDataBoss, IID_IPRINTDATA)));
        data->CopyFrom(WorkspacePrintData().get());
        // A file named by the command overrides the workspace's settings. It is put in before the
        // hooks, so they see it and can still change it.
        if (const IDFile file = cmdData->GetOutputFile(); !file.IsEmpty()) {
            data->SetPrintToFile(1);
            data->SetDeviceKind(IPrintData::kPostScriptFile);
            data->SetOutputFile(file);
        }
        auto providers = output::Hooks<IPrintSetupProvider>(kPrintSetupService, IID_IPRINTSETUPPROVIDER);
        // The set-up runs in two full rounds: by the time a provider is asked about the output
        // file, all of them have had their say on printing to a file.
        for (auto& p : providers) {
            bool16 handled = 0;
            p->SetUpPrintToFile(handled, data.get());
        }
        for (auto& p : providers) {
            bool16 handled = 0;
            p->SetUpPrintOutputFile(handled, data.get());
        }
        // The enabled strategies are asked about each of these items in turn; their answers are
        // not used here.
        for (auto& s : output::Hooks<IPrintDataHelperStrategy>(kPrintDataHelperStrategyService,
                                                               IID_IPRINTDATAHELPERSTRATEGY)) {
            if (!s->IsEnabled())
                continue;
            for (int32 item : {IPrintData::kItemPrintToFile, IPrintData::kItemOutputFile, IPrintData::kItemPrinterName,
                               IPrintData::kItemDeviceKind, IPrintData::kItemCopies, IPrintData::kItemUseDocumentSetup,
                               IPrintData::kItemPaper})
                s->IsHandledPrintData(item);
        }
        InterfacePtr<IPrintContext> ctx = PrinterInfo(db, data.get(), providers);
        InterfacePtr<IPrintObject> printObject(ctx, IID_IPRINTOBJECT);
        if (!ctx || !printObject)
            return Fail("Print", "no print context");
        // A settings run: the hooks have seen the settings; nothing prints.
        if (cmdData->GetOptions() == kSettingsRun)
            return;
        // Destination and path are read only now, from the copy the hooks have worked on, and not
        // from the command.
        const bool toFile = data->GetPrintToFile() != 0;
        std::string path = toFile ? data->GetOutputFile().GetPath() : std::string();
        if (toFile && path.empty())
            return Fail("Print", "printing to a file, but no file is named");
        if (!toFile) {
            char name[] = "/vdp-print-XXXXXX";
            // mkstemp writes the final name over the six X characters, so it needs a buffer it can
            // change. It also creates the file, which keeps the name from being taken by another
            // process.
            std::string pattern = HostFolders::Temp() + name;
            const int fd = mkstemp(pattern.data());
            if (fd < 0)
                return Fail("Print", "cannot make a temporary file in " + HostFolders::Temp());
            // Only the name is needed from here on; the output file is opened by its path.
            close(fd);
            path = pattern;
        }
        // The spool file of a printer goes with the process too.
        const UnfinishedFile spool(toFile ? std::string() : path, "");
        // Each provider told of the beginning is later told either of an abort or of the end, not
        // both.
        for (auto& p : providers)
            p->BeginPrintPages(printObject.get(), {});
        std::string why;
        // A negative result is a failure with its reason in why; zero means that all pages were
        // skipped, which is no error.
        const int32 printed = Print(db, ctx->GetPageList(), data.get(), providers, printObject.get(), path, &why);
        if (printed < 0) {
            for (auto& p : providers)
                p->AbortPrintPages();
            // After a failed print the path is removed, whether it was a spool file or a file the
            // user named.
            std::remove(path.c_str());
            return Fail("Print", why);
        }
        // The end is announced before the job goes to CUPS, so it tells the providers that the
        // pages were written, not that a printer took them.
        for (auto& p : providers)
            p->EndPrintPages();
        if (!toFile) {
            InterfacePtr<IDocument> doc(db, db->GetRootUID(), IID_IDOCUMENT);
            // With no page printed nothing is sent, and that counts as success.
            const bool sent = printed == 0 || SendToCups(data->GetPrinterName().GetUTF8String(), path,
                                                         doc ? doc->GetName().GetUTF8String() : "vdphost",
                                                         data->GetCopies(), &why);
            // cupsPrintFile has passed the file's contents on by the time it returns, so the spool
            // file can go whether or not the job was accepted.
            std::remove(path.c_str());
            if (!sent)
                Fail("Print", why);
        }
    }

private:
    // The pages printed, -1 on failure.
    int32 Print(IDataBase* db, const UIDList& pages, IPrintData* data,
                std::vector<InterfacePtr<IPrintSetupProvider>>& providers, IPrintObject* printObject,
                const std::string& path, std::string* why)
    {
        const bool paper = !data->GetUseDocumentSetup();
        // The surface needs a size when it is created, before any page is reached. In document
        // set-up the first page lends its size, raised to at least 1 by 1, and each printed page
        // then sets its own.
        const PMRect first = render::PageSize(db, pages.IsEmpty() ? kInvalidUID : pages[0]);
        OutputFile output(path);
        if (!output.Opened()) {
            output.Close(why);
            return -1;
        }
        cairo_surface_t* surface = cairo_ps_surface_create_for_stream(
            &OutputFile::Write, &output, paper ? data->GetPaperWidth() : std::max<PMReal>(1, first.Width()),
            paper ? data->GetPaperHeight() : std::max<PMReal>(1, first.Height()));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            *why = "cannot write " + path;
            return -1;
        }
        cairo_ps_surface_dsc_comment(surface, "%%Creator: vdphost");
        cairo_t* cr = cairo_create(surface);
        render::Options options;
        output::DrawEvents events;
        events.Fill(&options);
        int32 printed = 0;
        bool ok = true;
        // The index is a position in the page list, not a page number; the skip list and the hooks
        // use the same positions.
        for (int32 i = 0; i < pages.Length(); ++i) {
            // A page's records are merged while it is prepared and drawn
            // after: their placed files are checked once for both.
            gfx::NewPlacedFileRound();
            const std::vector<int32> skip = printObject->GetSkipPages();
            bool print = std::find(skip.begin(), skip.end(), i) == skip.end();
            // The call stands before the &&, so each provider prepares the page even when it is
            // already to be skipped. The other way round, the first refusal would keep the later
            // providers from being called.
            for (auto& p : providers)
                print = p->PreparePrintPage(printObject, i) && print;
            // The hooks may have skipped more pages, this one among them.
            const std::vector<int32> after = printObject->GetSkipPages();
            if (!print || std::find(after.begin(), after.end(), i) != after.end())
                continue;
            const UID page = pages[i];
            // The hooks have just run and may have changed the document, so the page is checked
            // after them and before its size is read.
            if (!db->IsValidUID(page) || db->GetClass(page) != kPageBoss) {
                *why = "a page of the print was deleted while printing";
                ok = false;
                break;
            }
            const PMRect size = render::PageSize(db, page);
            // cairo applies a new size only if it is set before anything is drawn on the page.
            // Fixed paper keeps the size the surface was made with.
            if (!paper)
                cairo_ps_surface_set_size(surface, std::max<PMReal>(1, size.Width()), std::max<PMReal>(1, size.Height()));
            // Saving and restoring undoes the offset after each page. Without it the shifts would
            // add up: an offset of 10 would put the third page at 30.
            cairo_save(cr);
            if (paper)
                cairo_translate(cr, data->GetOffsetX(), data->GetOffsetY());
            events.Page(db, page, false);
            std::string missing;
            if (!render::DrawPage(cr, db, page, options, &missing))
                CAlert::WarningAlert(PMString::FromUTF8("Print: " + missing));
            events.Page(db, page, true);
            cairo_restore(cr);
            cairo_show_page(cr);
            // Skipped pages do not reach this line, so the count tells the caller whether there is
            // anything to send.
            ++printed;
        }
        // The drawing objects are let go before any return below. Finishing the surface still
        // writes through the output file, so it must come before the file is closed.
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (!ok)
            return -1;
        // A write error is the file's reason; cairo's status only says it failed.
        if (!output.Close(why))
            return -1;
        if (status != CAIRO_STATUS_SUCCESS) {
            *why = std::string("cairo could not write the PostScript: ") + cairo_status_to_string(status);
            return -1;
        }
        // The commit comes last, once both the file and cairo have reported no error; if it fails,
        // the pages count as not printed.
        return output.Commit(why) ? printed : -1;
    }
};
CREATE_PMINTERFACE(PrintCmd, kPrintCmdImpl);

// Sets the workspace's print session value to the command's.
class SetPrintSessionValueCmd : public Command {
public:
    explicit SetPrintSessionValueCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        // The command and the workspace carry the value under the same interface ID; the first is
        // the source and the second the target.
        InterfacePtr<IIntData> value(this, IID_IPRINTSESSIONVALUE);
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace() : nullptr);
        InterfacePtr<IIntData> target(ws, IID_IPRINTSESSIONVALUE);
        if (!value || !target)
            return Fail("Print", "no print session value");
        target->Set(value->GetInt());
    }
};
CREATE_PMINTERFACE(SetPrintSessionValueCmd, kSetPrintSessionValueCmdImpl);

}  // namespace

namespace host {

// Each command shares its boss with its data, which is how DoExecute finds the data by querying
// itself. The export option and the session value both use the general integer implementation.
void DefinePrintClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kEPSExportCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kEPSExportCmdImpl},
                  {IID_IEPSEXPORTCMDDATA, kEPSExportCmdDataImpl},
                  {IID_IEPSEXPORTOPTION, kIntDataImpl}}});
    DefineClass({kPrintCmdBoss, kInvalidClass, {{IID_ICOMMAND, kPrintCmdImpl}, {IID_IPRINTCMDDATA, kPrintCmdDataImpl}}});
    DefineClass({kPrintOptionsBoss, kInvalidClass, {{IID_IPRINTOPTIONS, kPrintOptionsImpl}}});
    DefineClass({kSetPrintSessionValueCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetPrintSessionValueCmdImpl}, {IID_IPRINTSESSIONVALUE, kIntDataImpl}}});
}

}  // namespace host
