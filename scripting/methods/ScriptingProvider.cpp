// The scripting plug-in's script provider and its publishing table (see
// ScriptingProvider.h). A method is one element of the table below and one
// case of DispatchScriptMethod.
//
// Every parameter is published as optional and of any type: the handlers
// read and convert their parameters themselves, so that a script sees the
// handler's own missing-parameter and conversion errors. Parameters are
// named by their IDs without trailing blanks ({Mdpt: path}, {pva: true}).
#include "scripting/core/ScriptingProvider.h"

#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/ScriptPublishing.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/methods/MethodHandlers.h"

namespace {

using Handler = ErrorCode (*)(ScriptID, IScriptRequestData*, IScript*);

struct MethodEntry {
    const char* name;
    ScriptID id;
    Handler handler;
    std::vector<ScriptParameter> parameters;
    bool alwaysSucceeds = false;   // the host sees success whatever the handler answered
};

ScriptParameter P(const char (&id)[5])
{
    return ScriptParameter{id, ScriptID(FourCC(id)), ScriptValueType::Any, true};
}
ScriptParameter P(const char (&id)[5], const char* name)
{
    return ScriptParameter{name, ScriptID(FourCC(id)), ScriptValueType::Any, true};
}

#define M(id, name, ...) MethodEntry{#name, ScriptID(FourCC(id)), &HandleScript##name, {__VA_ARGS__}}

const std::vector<MethodEntry>& Methods()
{
    static const std::vector<MethodEntry> methods = {
        M("ZPSt", EchoTestValues, P("Btst"), P("Itst"), P("Stst")),

        M("ZPms", GetMergeStatistics),
        M("ZPin", InitializeMerge, P("docu"), P("ZPsf"), P("ZPsm"), P("ZPcf"), P("ZPcm"), P("ZPsu"), P("ZPum")),
        M("ZPud", UpdateDocumentSetup, P("pnam"), P("ZPrf"), P("docu")),
        M("ZPsd", SetDataFile, P("Mdpt")),
        M("ZPsr", SetRecordRange, P("p_SR"), P("p_ER"), P("pSFR")),
        MethodEntry{"DisableAlertDisplay", ScriptID(FourCC("ZPV0")), &HandleScriptSetAlertDisplay, {}},
        MethodEntry{"EnableAlertDisplay", ScriptID(FourCC("ZPV1")), &HandleScriptSetAlertDisplay, {}},
        M("ZPlf", SetLogFile, P("Mdpt")),
        M("ZPmp", SetMergeParams, P("p_SR"), P("p_ER"), P("pSFR"), P("p_Sp"), P("p_Md"), P("p_TX"), P("p_Wi"),
          P("p_Rn"), P("p_Ts"), P("p_Pg"), P("p_Ag"), P("p_Gm")),
        M("ZPgs", GetMergeSessionStatus, P("ZPcs"), P("ZPfi")),
        M("CVMS", StartMergeSession),
        M("CVDS", StartBuildDocument),
        M("CVFS", StartPreflightSession, P("pfrp"), P("pfap"), P("pdha"), P("pva ", "pva"), P("pSPI")),
        M("ZPge", GetSessionError, P("ZPei"), P("ZPet")),
        M("STra", ClearDocumentRecompose, P("docu")),
        M("ZPid", CopyMergeSetup, P("Msrc"), P("Mdst"), P("Mrpl")),
        M("Msmc", SwitchToTarifexMode),
        M("Msmv", SwitchToCorvaneMode),
        M("srrl", SetRecordRangeList, P("p_RR"), P("pSFR")),
        M("scop", SetRecordCopies, P("shwd"), P("pcop"), P("ZPln")),

        M("VXms", GetTarifexMergeStatistics),
        M("VXin", InitializeTarifexMerge, P("docu")),
        M("VXud", UpdateTarifexDocumentSetup, P("pnam"), P("ZPrf"), P("docu")),
        M("VXsd", SetTarifexDataFile, P("Mdpt")),
        M("VXsr", SetTarifexPageRange, P("StPg"), P("EdPg")),
        M("VXmp", SetTarifexMergeParams, P("StPg"), P("EdPg"), P("p_TX"), P("p_Wi"), P("p_Pg"), P("p_Gm")),
        M("VXMS", StartTarifexMergeSession),
        M("VXgs", GetTarifexSessionStatus, P("ZPcs"), P("ZPfi")),
        M("vxus", StartTarifexUpdateSession),
        M("agsk", GetTarifexSearchKeys, P("pdup"), P("psep")),

        M("ZPpp", SetPPMLPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("p_PW"), P("p_PH"), P("p_BA"), P("p_CB"),
          P("p_DF"), P("pZip"), P("p_PN"), P("p_FN"), P("p_IF"), P("p_SB"), P("p_IP"), P("p_OT"), P("p_OA"),
          P("p_DT"), P("p_OC"), P("p_TF"), P("p_PO"), P("p_VO")),
        M("ZPfp", SetPDFPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPVT"), P("pVDO"), P("pPEP"), P("pZip"),
          P("p_PN"), P("p_FN"), P("pMet"), P("pUld"), P("pUPC"), P("impt")),
        M("ZPop", SetOptPSPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPTD"), P("pPEP"), P("p_PN"), P("p_FN"),
          P("pCsh"), P("p_TF"), P("p_VO")),
        M("ZPrp", SetPSPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPTD"), P("pPEP"), P("p_PN"), P("p_FN")),
        M("CVPS", StartPPMLPrintSession),
        M("DPDS", StartPDFPrintSession),
        M("DPPS", StartPSPrintSession),
        M("DPOS", StartOptPSPrintSession),
        M("ZPga", GetAssetInfo, P("ZPai")),
        M("ZPgp", GetOutputListEntry, P("ZPpi")),

        M("mpfe", StampPDFText, P("spdf"), P("chan"), P("pmsg"), P("ncmp"), P("dpdf")),
        M("gpfe", GetPDFPageInfo, P("spdf"), P("pnum")),
        M("spee", SetPDFEmbeddedFileData, P("spdf"), P("emfn"), P("emfd"), P("cefd"), P("dpdf")),
        M("sgee", GetPDFEmbeddedFileData, P("spdf"), P("emfn")),
        M("mitf", ManagePDFImpositionTemplateFile, P("tpdf"), P("simf"), P("sslf")),
        M("ipfe", ImposePDFFile, P("tpdf"), P("spdf"), P("dpdf"), P("styp"), P("dplx"), P("rows"), P("cols"),
          P("rsrt"), P("sequ"), P("padl"), P("idpt"), P("ncmp"), P("pcrp"), P("popt"), P("ppct"), P("crpv"),
          P("crpm"), P("pppp")),
    };
    return methods;
}

#undef M

ScriptPublishing BuildPublishing()
{
    ScriptPublishing publishing{scripting_ids::kScriptProviderBoss, {}};
    for (const MethodEntry& m : Methods())
        publishing.elements.push_back(
            ScriptElement{ScriptObjectKind::Application, ScriptElementKind::Method, m.name, m.id, m.parameters});
    return publishing;
}

const MethodEntry* FindMethod(ScriptID id)
{
    for (const MethodEntry& m : Methods())
        if (m.id == id)
            return &m;
    return nullptr;
}

ErrorCode DispatchScriptMethod(CScriptProvider& base, ScriptID id, IScriptRequestData* data, IScript* target)
{
    const MethodEntry* m = FindMethod(id);
    if (!m)
        return base.CScriptProvider::HandleMethod(id, data, target);
    const ErrorCode rc = m->handler(id, data, target);
    return m->alwaysSucceeds ? kSuccess : rc;
}

class ZPXScriptProvider : public CScriptProvider {
public:
    explicit ZPXScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode HandleMethod(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return DispatchScriptMethod(*this, id, data, target);
    }
    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return CScriptProvider::AccessProperty(id, data, target);
    }
};

CREATE_PMINTERFACE(ZPXScriptProvider, scripting_ids::kScriptProviderImpl);

}  // namespace

const ScriptPublishing& GetScriptingPublishing()
{
    static const ScriptPublishing publishing = BuildPublishing();
    return publishing;
}
