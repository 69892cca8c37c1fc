// The scripting plug-in's script provider and its publishing table (see
// ScriptingProvider.h). A method is one row of the table below, which names
// its handler, or its shape when it differs from others only by its request.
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
#include "scripting/methods/MethodShapes.h"

namespace {

using Handler = ErrorCode (*)(ScriptID, IScriptRequestData*, IScript*);

// One row ties the published name and ID of a method to the function that serves it. Publishing
// and dispatch both read these rows, so a method added here is announced and reachable in one
// step, and one removed here disappears from both.
struct MethodEntry {
    // Points at a string literal, either written in the row or made by the macros below, so the
    // row owns nothing and the pointer stays valid for the whole run.
    const char* name;
    // The key that dispatch searches by, and also the first argument the handler receives, which
    // lets one handler serve several rows.
    ScriptID id;
    // A plain function pointer, so a handler can carry no state of its own; what it needs comes in
    // through the request data and the target.
    Handler handler;
    // Used for publishing only. Dispatch does not compare a request with this list, so a parameter
    // that a handler reads but its row leaves out still compiles and runs, and is merely not
    // announced. Keep the row and the handler's reads in step by hand.
    std::vector<ScriptParameter> parameters;
    bool alwaysSucceeds = false;   // the host sees success whatever the handler answered
};

// Taking a reference to an array of five characters makes the compiler reject an ID that is not
// exactly four characters plus the terminator. The same four characters serve as the published
// name, so this form suits IDs without blanks.
ScriptParameter P(const char (&id)[5])
{
    return ScriptParameter{id, ScriptID(FourCC(id)), ScriptValueType::Any, true};
}
// For IDs padded with blanks: the ID keeps them while the published name drops them. P("to  ",
// "to") is called "to" by scripts, but the handler must still ask for FourCC("to  ") with both
// blanks.
ScriptParameter P(const char (&id)[5], const char* name)
{
    return ScriptParameter{name, ScriptID(FourCC(id)), ScriptValueType::Any, true};
}

// The name is used twice, as text and pasted onto HandleScript: M("ZPrs", RunScript, P("from"))
// publishes "RunScript" and calls HandleScriptRunScript. Renaming a handler therefore renames the
// method that scripts call. A row whose published name differs from its handler's, such as
// DisableAlertDisplay, has to be written out as a MethodEntry.
#define M(id, name, ...) MethodEntry{#name, ScriptID(FourCC(id)), &HandleScript##name, {__VA_ARGS__}}
// A method of one shape (MethodShapes.h) over the sender named after it.
#define S(id, name, shape, ...) \
    MethodEntry{#name, ScriptID(FourCC(id)), &HandleScriptShape<&method_shapes::shape, &Send##name>, {__VA_ARGS__}}

// The host sees success whatever the handler answered.
MethodEntry ALWAYS(MethodEntry m)
{
    // The row was taken by value, so the flag is set on a copy that then goes into the table; this
    // lets ALWAYS wrap a row in place.
    m.alwaysSucceeds = true;
    return m;
}

// The table that both publishing and dispatch work from. IDs are distinguished by case as well:
// "VXms" reads statistics while "VXMS" starts a session, and "Vxld" and "VXld" are two different
// link methods. Check a new ID against the whole table, because nothing here reports a duplicate.
const std::vector<MethodEntry>& Methods()
{
    // Built on the first call and kept from then on. Being local to the function, it exists
    // whenever another static object's initialization asks for it. Being const, it never moves its
    // rows, so the pointers FindMethod hands out stay valid.
    static const std::vector<MethodEntry> methods = {
        M("ZPSt", EchoTestValues, P("Btst"), P("Itst"), P("Stst")),

        S("ZPms", GetMergeStatistics, Statistics),
        M("ZPin", InitializeMerge, P("docu"), P("ZPsf"), P("ZPsm"), P("ZPcf"), P("ZPcm"), P("ZPsu"), P("ZPum")),
        S("ZPud", UpdateDocumentSetup, DocumentSetup, P("pnam"), P("ZPrf"), P("docu")),
        S("ZPsd", SetDataFile, DataFile, P("Mdpt")),
        M("ZPsr", SetRecordRange, P("p_SR"), P("p_ER"), P("pSFR")),
        MethodEntry{"DisableAlertDisplay", ScriptID(FourCC("ZPV0")), &HandleScriptSetAlertDisplay, {}},
        MethodEntry{"EnableAlertDisplay", ScriptID(FourCC("ZPV1")), &HandleScriptSetAlertDisplay, {}},
        M("ZPlf", SetLogFile, P("Mdpt")),
        M("ZPmp", SetMergeParams, P("p_SR"), P("p_ER"), P("pSFR"), P("p_Sp"), P("p_Md"), P("p_TX"), P("p_Wi"),
          P("p_Rn"), P("p_Ts"), P("p_Pg"), P("p_Ag"), P("p_Gm")),
        S("ZPgs", GetMergeSessionStatus, SessionStatus, P("ZPcs"), P("ZPfi")),
        S("CVMS", StartMergeSession, NoParameters),
        S("CVDS", StartBuildDocument, NoParameters),
        M("CVFS", StartPreflightSession, P("pfrp"), P("pfap"), P("pdha"), P("pva ", "pva"), P("pSPI")),
        M("ZPge", GetSessionError, P("ZPei"), P("ZPet")),
        M("STra", ClearDocumentRecompose, P("docu")),
        M("ZPid", CopyMergeSetup, P("Msrc"), P("Mdst"), P("Mrpl")),
        S("Msmc", SwitchToTarifexMode, NoParameters),
        S("Msmv", SwitchToCorvaneMode, NoParameters),
        M("srrl", SetRecordRangeList, P("p_RR"), P("pSFR")),
        M("scop", SetRecordCopies, P("shwd"), P("pcop"), P("ZPln")),

        S("VXms", GetTarifexMergeStatistics, Statistics),
        M("VXin", InitializeTarifexMerge, P("docu")),
        S("VXud", UpdateTarifexDocumentSetup, DocumentSetup, P("pnam"), P("ZPrf"), P("docu")),
        S("VXsd", SetTarifexDataFile, DataFile, P("Mdpt")),
        M("VXsr", SetTarifexPageRange, P("StPg"), P("EdPg")),
        M("VXmp", SetTarifexMergeParams, P("StPg"), P("EdPg"), P("p_TX"), P("p_Wi"), P("p_Pg"), P("p_Gm")),
        S("VXMS", StartTarifexMergeSession, NoParameters),
        S("VXgs", GetTarifexSessionStatus, SessionStatus, P("ZPcs"), P("ZPfi")),
        S("vxus", StartTarifexUpdateSession, NoParameters),
        M("agsk", GetTarifexSearchKeys, P("pdup"), P("psep")),

        M("ZPpp", SetPPMLPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("p_PW"), P("p_PH"), P("p_BA"), P("p_CB"),
          P("p_DF"), P("pZip"), P("p_PN"), P("p_FN"), P("p_IF"), P("p_SB"), P("p_IP"), P("p_OT"), P("p_OA"),
          P("p_DT"), P("p_OC"), P("p_TF"), P("p_PO"), P("p_VO")),
        M("ZPfp", SetPDFPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPVT"), P("pVDO"), P("pPEP"), P("pZip"),
          P("p_PN"), P("p_FN"), P("pMet"), P("pUld"), P("pUPC"), P("impt")),
        M("ZPop", SetOptPSPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPTD"), P("pPEP"), P("p_PN"), P("p_FN"),
          P("pCsh"), P("p_TF"), P("p_VO")),
        M("ZPrp", SetPSPrintParams, P("pBJN"), P("pPPJ"), P("pSSM"), P("pPTD"), P("pPEP"), P("p_PN"), P("p_FN")),
        S("CVPS", StartPPMLPrintSession, NoParameters),
        S("DPDS", StartPDFPrintSession, NoParameters),
        S("DPPS", StartPSPrintSession, NoParameters),
        S("DPOS", StartOptPSPrintSession, NoParameters),
        M("ZPga", GetAssetInfo, P("ZPai")),
        M("ZPgp", GetOutputListEntry, P("ZPpi")),

        // Preferences, links, data, definitions, assets, files, documents,
        // scripts and layout.
        M("Gdgp", PrefsGetGeneralParams),
        M("Gdeh", PrefsGetErrorParams),
        M("Gdfl", PrefsGetDefaultStrings),
        M("Gdop", PrefsGetOutputParams, P("p_ft")),
        M("Sdgp", PrefsSetGeneralParams, P("ppsm"), P("pudd"), P("pvds"), P("prpn"), P("pfmp"), P("plpp"), P("ppfd"),
          P("pdew"), P("ppsp"), P("ppit"), P("pdss"), P("pdst")),
        M("Sdeh", PrefsSetErrorParams, P("pmpe"), P("psjo"), P("psjm"), P("psbj"), P("pbjc"), P("pubj")),
        M("Sdfl", PrefsSetDefaultStrings, P("p_ef"), P("p_mp"), P("p_ma"), P("peof"), P("p_sp")),
        M("Sdop", PrefsSetOutputParams, P("p_ft"), P("p_fe"), P("prcs"), P("prct"), P("p_ws"), P("p_cw"), P("pcbp"),
          P("pcdf"), P("pbgp"), P("pddp")),
        M("CvCu", DeleteWorkFiles, P("p_if"), P("p_tf"), P("pddf"), P("p_pr")),
        M("VxCu", DeleteTarifexWorkFiles, P("p_if"), P("p_tf"), P("pddf"), P("p_pr")),

        M("AtPe", AddTarifexTextPriceElement, P("in  ", "in"), P("from"), P("to  ", "to"), P("SeKy"), P("VrLN"),
          P("SCrN"), P("PrSN"), P("RlNm"), P("Asoc"), P("pLck"), P("PlNt"), P("AuxK")),
        M("AtVl", AddTarifexTextVariableLink, P("in  ", "in"), P("from"), P("to  ", "to"), P("SeKy"), P("VrLN"),
          P("SCrN"), P("PrSN"), P("RlNm"), P("Asoc"), P("pLck"), P("PlNt"), P("AuxK")),
        M("DtVl", AddTextVariableLink, P("in  ", "in"), P("from"), P("to  ", "to"), P("SeKy"), P("VrLN"), P("PrSN"),
          P("RlNm"), P("pLck")),
        M("AgVi", GetTarifexVariableLinkInfo, P("VrLI"), P("VrLN"), P("VrLU"), P("docu")),
        M("AaOv", AddTarifexObjectVariableLink, P("ZqOb"), P("SeKy"), P("VrLN"), P("SCrN"), P("PrSN"), P("RlNm"),
          P("Asoc"), P("pLck"), P("PlNt"), P("AuxK")),
        M("DaOv", AddObjectVariableLink, P("ZqOb"), P("SeKy"), P("VrLN"), P("PrSN"), P("RlNm"), P("pLck")),
        M("AgOv", GetTarifexObjectVariableLink, P("ZqOb")),
        M("AgNv", GetNextTarifexTextVariableLink, P("ZqOb"), P("AgSp"), P("AgBd"), P("AgTp"), P("AgCo"), P("AgSs")),
        M("CvTt", ConvertTextTags, P("in  ", "in"), P("p_cp")),
        M("CvT1", ConvertTarifexTextTags, P("in  ", "in"), P("p_cp")),
        M("DgVi", GetVariableLinkInfo, P("VrLI"), P("VrLN"), P("VrLU"), P("docu")),
        M("DgNv", GetNextTextVariableLink, P("ZqOb"), P("AgSp"), P("AgBd"), P("AgTp"), P("AgCo"), P("AgSs")),
        M("DgOv", GetObjectVariableLink, P("ZqOb")),
        M("AgCi", GetTarifexSearchCriteriaInfo, P("SeCI"), P("SCrN"), P("SeCU"), P("docu")),

        M("ZPld", GetLinkData, P("ZPli"), P("ZPln"), P("ZPrl"), P("ZPfs"), P("docu")),
        M("Gldi", GetLinkDataItem, P("ZPli"), P("ZPln"), P("ZPrl"), P("ZPfs"), P("docu")),
        M("Vxld", GetTarifexLinkData, P("ZPli"), P("ZPln"), P("ZPrl"), P("ZPfs"), P("docu")),
        M("VXld", GetTarifexLinkDataByKey, P("VXsk"), P("ZPln"), P("VXsc"), P("ZPrl"), P("ZPfs"), P("docu")),
        M("Vxlg", LookupTarifexFieldValue, P("Vxsl"), P("Vxst"), P("Vxrl"), P("Vxcs"), P("pSFR"), P("Vxuo")),
        M("CVso", SetObjectRecordKey, P("ZqOb"), P("ZPsv")),
        M("VXcs", ChangeTarifexItemSearchKey, P("AObj"), P("SKey"), P("prln")),
        M("CVcs", ChangeItemSearchKey, P("AObj"), P("SKey"), P("prln")),
        M("Midf", GetItemFieldData, P("ZqOb")),
        M("FTad", AddItemTextField, P("FTob"), P("FTid"), P("FTft"), P("FTfn"), P("FTfs"), P("FTmn"), P("FTmf"),
          P("FTic")),
        M("Cvlg", LookupFieldValue, P("Vxsl"), P("Vxst"), P("Vxrl"), P("Vxcs"), P("pSFR"), P("Vxuo")),
        M("aaor", SetTarifexObjectRule, P("ZqOb"), P("SeKy"), P("ZPrl"), P("SCrN")),
        M("daor", SetObjectRule, P("ZqOb"), P("SeKy"), P("ZPrl")),
        M("agor", GetTarifexObjectRule, P("ZqOb")),
        M("dgor", GetObjectRule, P("ZqOb")),

        M("OdRp", RunSqlModuleRequest, P("pnam"), P("Xatv"), P("p_ds")),
        M("DgDi", GetRecordDefinitionInfo, P("DDFI"), P("DDFN")),
        M("DgFi", GetFieldInfo, P("DgFn"), P("DgFm")),
        M("DgRi", GetRuleInfo, P("DgRI"), P("RlNm")),
        M("AgRi", GetTarifexRuleInfo, P("DgRI"), P("RlNm")),
        M("AgDi", GetTarifexRecordDefinitionInfo, P("ADFI"), P("ADFN")),
        M("AgFi", GetTarifexFieldInfo, P("AgFn"), P("AgFm")),
        M("ExDS", ExportRecordDefinitionsFile, P("Mdpt")),
        M("ImDS", ImportRecordDefinitionsFile, P("Mdpt")),
        M("HtRp", RunHttpModuleRequest, P("pnam"), P("Xatv"), P("p_ds")),

        M("Dprc", PerformResourceCheck, P("on  ", "on"), P("UpLF")),
        M("Vxrc", PerformTarifexResourceCheck, P("on  ", "on"), P("UpLF")),
        M("Dcgs", ClearAssetFolders),
        M("Acgs", ClearTarifexAssetFolders),
        M("Dags", AddAssetFolder, P("Mdpt"), P("Afld"), P("Dflr"), P("DBfr"), P("SbFr")),
        M("Aags", AddTarifexAssetFolder, P("Mdpt"), P("Afld"), P("Dflr"), P("DBfr"), P("SbFr")),
        M("Dggs", GetAssetFolders),
        M("Aggs", GetTarifexAssetFolders),
        M("Dgsd", GetSessionDocumentPath),
        ALWAYS(M("Dgcf", GetConfigFolder)),
        ALWAYS(M("Dgpf", GetPluginFolder)),
        M("Dgdi", GetDocumentTagsReport, P("docu"), P("ilrd"), P("iuri"), P("itrp"), P("jbdy"), P("jlne")),
        ALWAYS(M("fntu", GetFontsUsed, P("docu"))),

        M("BNsm", PostQueueStatus, P("BNmj"), P("BNdu")),
        M("BNho", StartHotFolderWatcher, P("BNhp")),
        M("BNhf", StopHotFolderWatcher),
        M("BNgp", GetQueueLinkText),
        M("BNop", StopQueueLink),
        ALWAYS(M("Mgai", GetApplicationInfo)),
        M("ZipF", ZipFolder, P("FldP"), P("ZpFP"), P("zcon"), P("dito")),
        M("UnZF", UnzipFile, P("ZpFP"), P("FldP")),
        M("scgr", HttpGetText, P("pURL"), P("pREn")),
        M("sndm", SendMessageToModule, P("ZPxt"), P("msgs")),
        M("DelF", DeleteFolder, P("FldP")),
        M("VerF", VerifyFolderWritable, P("FldP")),
        M("scdr", HttpDownloadFile, P("pURL"), P("Mdpt"), P("pTim")),

        M("ZPSO", OpenDocument, P("Mdpt"), P("psiw")),
        ALWAYS(M("Mscd", SetCurrentDocument, P("to  ", "to"))),
        M("gwfr", GetWorkingDocument),
        M("Mfno", FindNamedObject, P("ZPnm"), P("in  ", "in"), P("onPg")),
        M("ZPan", AssignObjectName, P("to  ", "to"), P("ZPnn"), P("ZPdt"), P("ZPsa"), P("ZPic"), P("ZPts"), P("ZPos")),
        M("Mgon", GetObjectName, P("from")),
        M("OmPg", SetOmitPage, P("from"), P("Pgnb"), P("AjPN")),
        M("DlPg", DeletePage, P("from"), P("Pgnb")),
        M("ompi", OverrideMasterPageItems, P("docu"), P("Pgnb")),
        MethodEntry{"BlockInterceptedCommands", ScriptID(FourCC("MSw0")), &HandleScriptSetCommandBlocking, {}},
        MethodEntry{"AllowInterceptedCommands", ScriptID(FourCC("MSw1")), &HandleScriptSetCommandBlocking, {}},

        M("ZPrs", RunScript, P("from")),
        M("Gsiv", GetScriptInputValue),
        M("Ssiv", SetScriptInputValue, P("to  ", "to")),
        M("Gsrv", GetScriptResultValue),
        M("Ssrv", SetScriptResultValue, P("to  ", "to")),
        M("PrBr", ShowProgressBar, P("p_pc"), P("p_sm"), P("p_pt"), P("p_dp"), P("p_hc"), P("p_ct")),
        M("Alrt", ShowAlert, P("p_ms"), P("p_b1"), P("p_b2"), P("p_it")),
        M("BsDg", ShowBatchDialog, P("p_bt"), P("p_cl"), P("p_af"), P("p_fd"), P("p_ss")),
        M("spnv", SetPanelVisibility, P("panl"), P("pvis")),

        M("PlMT", PlaceMontage, P("on  ", "on"), P("pact"), P("addp"), P("ipos"), P("toff"), P("tsel"), P("page"),
          P("from")),
        M("TxDc", TextrimDocument, P("in  ", "in"), P("TgOy"), P("UsSt"), P("StPg"), P("EdPg"), P("IgWS"), P("PrfM")),
        M("slsp", SetLabelLayoutParams, P("docu"), P("shwd"), P("cols"), P("rows"), P("feed"), P("pend"), P("revo")),
        M("mpfe", StampPDFText, P("spdf"), P("chan"), P("pmsg"), P("ncmp"), P("dpdf")),
        M("gpfe", GetPDFPageInfo, P("spdf"), P("pnum")),
        M("spee", SetPDFEmbeddedFileData, P("spdf"), P("emfn"), P("emfd"), P("cefd"), P("dpdf")),
        M("sgee", GetPDFEmbeddedFileData, P("spdf"), P("emfn")),
        M("mitf", ManagePDFImpositionTemplateFile, P("tpdf"), P("simf"), P("sslf")),
        M("ipfe", ImposePDFFile, P("tpdf"), P("spdf"), P("dpdf"), P("styp"), P("dplx"), P("rows"), P("cols"),
          P("rsrt"), P("sequ"), P("padl"), P("idpt"), P("ncmp"), P("pcrp"), P("popt"), P("ppct"), P("crpv"),
          P("crpm"), P("pppp")),
    };
    // Returned by reference; the loops below bind to the rows directly and copy no parameter
    // lists.
    return methods;
}

#undef M
#undef S

// Turns each row into one element that the host can announce. The rows keep their table order, and
// each is published as a method of the application object, whatever document or object its
// parameters name.
ScriptPublishing BuildPublishing()
{
    // The element list starts empty and is tied to the provider boss, the object whose script
    // provider has to serve these methods.
    ScriptPublishing publishing{scripting_ids::kScriptProviderBoss, {}};
    // Handler and alwaysSucceeds are not passed on: the host learns names, IDs and parameters, and
    // which function answers stays private to the dispatch.
    for (const MethodEntry& m : Methods())
        publishing.elements.push_back(
            ScriptElement{ScriptObjectKind::Application, ScriptElementKind::Method, m.name, m.id, m.parameters});
    return publishing;
}

// Returns the row for an ID, or null when the table has none. The search runs from the top and the
// first match wins, so a second row with the same ID would be published but never reached.
const MethodEntry* FindMethod(ScriptID id)
{
    // The loop variable has to stay a reference: the function returns its address, and the address
    // of a copy would dangle after the loop.
    for (const MethodEntry& m : Methods())
        if (m.id == id)
            return &m;
    return nullptr;
}

// The one way from a host request to a handler: look up the row, call its function, then decide
// which code the host sees. The provider comes in as its base class because it is needed only for
// IDs that are not in the table.
ErrorCode DispatchScriptMethod(CScriptProvider& base, ScriptID id, IScriptRequestData* data, IScript* target)
{
    const MethodEntry* m = FindMethod(id);
    // The qualified name turns off virtual dispatch. A plain base.HandleMethod would land in
    // ZPXScriptProvider::HandleMethod, which calls this function again with the same ID, and the
    // two would recurse without end.
    if (!m)
        return base.CScriptProvider::HandleMethod(id, data, target);
    // The ID is passed along although the row is already known, because shared handlers decide by
    // it; SetAlertDisplay tells its two rows apart this way.
    const ErrorCode rc = m->handler(id, data, target);
    // The handler has run by now and its outputs stay in data; only its code is replaced. If
    // GetFontsUsed answers an error, the host still sees kSuccess, so a script has to judge by the
    // outputs.
    return m->alwaysSucceeds ? kSuccess : rc;
}

// The adapter between the host's virtual calls and the table. It holds no data, so a new method
// needs a new row and no change to this class.
class ZPXScriptProvider : public CScriptProvider {
public:
    // The boss is only handed to the base class; nothing here keeps a pointer to it.
    explicit ZPXScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode HandleMethod(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return DispatchScriptMethod(*this, id, data, target);
    }
    // The table publishes methods and no properties, so property requests go to the base class
    // unchanged. The qualified call matters here too, since an unqualified one would call this
    // override again.
    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return CScriptProvider::AccessProperty(id, data, target);
    }
};

// Registers the class under its implementation ID so that the host can create it. The macro stands
// inside the unnamed namespace because the class is visible only there and in this file.
CREATE_PMINTERFACE(ZPXScriptProvider, scripting_ids::kScriptProviderImpl);

}  // namespace

// Stands outside the unnamed namespace, as the entry point through which other code gets the
// publishing data.
const ScriptPublishing& GetScriptingPublishing()
{
    // Built once on first use, which in turn builds the method table if no request has done so
    // yet. Later calls return the same object, so callers may keep the reference.
    static const ScriptPublishing publishing = BuildPublishing();
    return publishing;
}
