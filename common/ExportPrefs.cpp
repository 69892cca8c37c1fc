// The workspace's export preferences (see ExportPrefs.h).
#include "common/ExportPrefs.h"

#include <cmath>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Moves the EPS and PDF export settings between the session's workspace and one plain struct.
// Reads go straight to the preference interfaces on the workspace, while writes fill the data
// interface of a host command and then process it. A caller with settings of its own takes the
// snapshot first, sets its values, exports, and then hands the snapshot back. The object variant
// needs that snapshot too, because it starts from the kept settings.
InterfacePtr<IWorkspace> SessionWorkspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

}  // namespace

SavedExportPrefs ReadExportPrefs()
{
    InterfacePtr<IWorkspace> ws = SessionWorkspace();
    SavedExportPrefs out;
    if (InterfacePtr<IEPSExportPrefs> eps{ws, IID_IEPSEXPORTPREFS}) {
        for (int32 k = 0; k < IEPSExportPrefs::kAllSettingCount; ++k)
            out.eps[k] = eps->GetSetting(k);
        // The bound is inclusive because kBleedAmount is itself an index, the last one in the
        // array.
        for (int32 side = 0; side <= IEPSExportPrefs::kBleedAmount; ++side)
            out.epsBleeds[side] = eps->GetBleed(side);
        out.epsRange = eps->GetPageRange();
    }
    if (InterfacePtr<IPDFExportPrefs> pdf{ws, IID_IPDFEXPORTPREFS}) {
        // The order top, bottom, inside, outside is the one SetPDFExportPrefs hands on to
        // SetBleed; ObjectEPSPrefs orders its four bleeds differently.
        out.pdfBleeds[0] = pdf->GetBleedTop();
        out.pdfBleeds[1] = pdf->GetBleedBottom();
        out.pdfBleeds[2] = pdf->GetBleedInside();
        out.pdfBleeds[3] = pdf->GetBleedOutside();
        for (int32 o = 0; o < IPDFExportPrefs::kOptionCount; ++o)
            out.pdf[o] = pdf->GetOption(o);
    }
    out.saved = true;
    return out;
}

// Both arrays are read to their full length without a check: kAllSettingCount settings and
// kBleedAmount + 1 bleeds.
void SetEPSExportPrefs(const int32* settings, const PMReal* bleeds, const PMString& range)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetEPSExportPrefsCmdBoss));
    InterfacePtr<IEPSExportPrefs> data(cmd, IID_IEPSEXPORTPREFSCMDDATA);
    if (!data)
        return;
    for (int32 k = 0; k < IEPSExportPrefs::kAllSettingCount; ++k)
        data->SetSetting(k, settings[k]);
    for (int32 side = 0; side <= IEPSExportPrefs::kBleedAmount; ++side)
        data->SetBleed(side, bleeds[side]);
    data->SetPageRange(range);
    CmdUtils::ProcessCommand(cmd);
}

// Options are indexed by their own number, not from firstOption: with firstOption 2 the first
// entry read is options[2].
void SetPDFExportPrefs(const PMReal* bleeds, const int32* options, int32 firstOption)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPDFExportPrefsCmdBoss));
    InterfacePtr<IPDFExportPrefs> data(cmd, IID_IPDFEXPORTPREFS);
    InterfacePtr<IPDFExportPrefs> current(SessionWorkspace(), IID_IPDFEXPORTPREFS);
    if (!data)
        return;
    // Must come before the setters: it fills in the options below firstOption, and run later it
    // would undo the new values.
    if (current)
        data->CopyFrom(current.get());
    data->SetBleed(bleeds[0], bleeds[1], bleeds[2], bleeds[3]);
    for (int32 o = firstOption; o < IPDFExportPrefs::kOptionCount; ++o)
        data->SetOption(o, options[o]);
    CmdUtils::ProcessCommand(cmd);
}

void WriteExportPrefs(const SavedExportPrefs& prefs)
{
    if (!prefs.saved)
        return;
    SetEPSExportPrefs(prefs.eps, prefs.epsBleeds, prefs.epsRange);
    SetPDFExportPrefs(prefs.pdfBleeds, prefs.pdf);
}

void SetObjectEPSExportPrefs(const ObjectEPSPrefs& p, const SavedExportPrefs& kept)
{
    int32 s[IEPSExportPrefs::kAllSettingCount] = {};
    // Copied before the assignments below, so those win wherever the two overlap.
    for (int32 k = 0; k < IEPSExportPrefs::kSettingCount; ++k)
        s[k] = kept.eps[k];
    PMReal amount = 0;
    bool withBleed = false;
    // Visits top, bottom, left, right. Bleeds of {0, 5, 9, 0} give the amount 9, although 5 stands
    // earlier in the array.
    for (const int32 side : {0, 2, 1, 3})
        if (std::fabs(double(p.bleeds[side])) >= 1e-8) {
            amount = p.bleeds[side];
            withBleed = true;
            break;
        }
    s[IEPSExportPrefs::kPageOption] = 4;
    s[IEPSExportPrefs::kPostScriptLevel] = 16;
    s[IEPSExportPrefs::kColorMode] = p.colorMode;
    s[IEPSExportPrefs::kBleedKind] = withBleed ? IEPSExportPrefs::kBleedOn : IEPSExportPrefs::kBleedOff;
    s[IEPSExportPrefs::kOmitOption] = 45;
    // opi 1 gives 47, 49 and 26 for the three settings, 2 gives 47, 48 and 25, and 3 gives 46, 48
    // and 25.
    s[IEPSExportPrefs::kOPIEPS] = 46 + (p.opi < 3 ? 1 : 0);
    s[IEPSExportPrefs::kOPIPDF] = 48 + (p.opi < 2 ? 1 : 0);
    s[IEPSExportPrefs::kOPIBitmap] = 25 + (p.opi == 1 ? 1 : 0);
    s[IEPSExportPrefs::kPreview] = p.epsOption1 == 1 ? 20 : 19;
    s[IEPSExportPrefs::kDataEncoding] = p.epsOption2 == 1 ? 14 : p.epsOption2 == 2 ? 12 : 13;
    s[IEPSExportPrefs::kFlattenerStyle] = int32(p.flattenerStyle);
    PMReal bleeds[IEPSExportPrefs::kBleedAmount + 1] = {};
    bleeds[IEPSExportPrefs::kBleedTop] = p.bleeds[0];
    bleeds[IEPSExportPrefs::kBleedInside] = p.bleeds[1];
    bleeds[IEPSExportPrefs::kBleedBottom] = p.bleeds[2];
    bleeds[IEPSExportPrefs::kBleedOutside] = p.bleeds[3];
    bleeds[IEPSExportPrefs::kBleedAmount] = amount;
    // Page index 4 becomes the range "+5".
    SetEPSExportPrefs(s, bleeds, PMString::FromUTF8("+" + std::to_string(p.pageIndex + 1)));
}
