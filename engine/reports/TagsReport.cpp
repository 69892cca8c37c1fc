// The tags report (request 612): a JSON text of how a document uses the
// current record definition. It names the definition's variable links with
// how often the document's frames and texts use each one, the rule sets of
// the rules module with their references, and every tagged item and rules
// tag of the document with its page and status. Scripts ask for it through
// the scripting plug-in; nothing in the system reads it.
//
// The text is built by hand, so the separators can carry line breaks on
// request. Strings are written as UTF-8 with '\', '"' and every character
// below U+0020 escaped, so that any JSON reader takes the text whatever the
// names and texts hold.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/pages/PageLocation.h"
#include "engine/reports/LinkStatusList.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/RecordPasses.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Caps both walks of BuildTagsReportModel. They normally end at the first index that has no entry,
// so the cap only matters for a source that never reports its end; entries from index 1500 on
// would be left out.
constexpr int32 kMaxModelEntries = 1500;
constexpr int16 kNoDefinition = -6002;
constexpr int16 kNoDocument = -6005;
constexpr int16 kNoRulesModule = -1040;
constexpr int16 kReferencesFailed = -6087;
// The one nonzero answer of RequestRuleSetReferences that counts as "no references".
// CountRuleSetReferences turns any other into kReferencesFailed, which ends the whole request.
constexpr int16 kPastLastRuleSet = -1014;

struct tagsReportRuleRef {
    std::string name;   // the rule set's
    int32 criteriaRefs = 0;
    int32 actionRefs = 0;
};

struct tagsReportLink {
    const extractionRec* extraction = nullptr;
    std::string name;
    int32 fieldNumber = -1;
    // The index is shared with typeTexts in CountTagsReportReferences and with counters in
    // AppendDefinitionMember. The three orders have to change together, or counts appear under the
    // wrong member.
    int32 uses[5] = {0, 0, 0, 0, 0};   // text, picture, article, group picture, box
    // Grows through RuleRefOf, and its caller raises a count at once, so a non-empty list means
    // that at least one reference exists. The used-only filter relies on this.
    std::vector<tagsReportRuleRef> ruleRefs;
};

struct tagsReportRuleSet {
    std::string name;
    int32 type = 0;   // 1 link, 2 frame, 3 page
    // Counts the places in the document that carry the set: link status items naming it plus rule
    // status entries. What the set itself refers to is counted on the links instead.
    int32 refCount = 0;
};

struct tagsReportModel {
    // Borrowed from GetCurrentDefinition and not freed here; AppendDefinitionMember reads the
    // definition's name through it when the text is built.
    ddfRec* definition = nullptr;
    std::vector<tagsReportLink> links;
    std::vector<tagsReportRuleSet> ruleSets;
};

std::string FromPascal(ConstStringPtr p)
{
    // The model holds its names as UTF-8, so they can be compared with the status texts and
    // written to the report without another conversion.
    PMString s;
    s.SetPString(p);
    return s.GetUTF8String();
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first, so "Name" does not match "Names". Case folding works on single
    // bytes: in the C locale accented letters in UTF-8 match only when they are written in the
    // same case.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Translated(const char* key)
{
    PMString text(key);
    text.Translate();
    return text.GetUTF8String();
}

// ---- The model ------------------------------------------------------------------------

int16 BuildTagsReportModel(tagsReportModel& model)
{
    model.definition = GetCurrentDefinition();
    if (!model.definition)
        return kNoDefinition;
    for (int32 k = 0; k < kMaxModelEntries; ++k) {
        extractionRec* extraction = nullptr;
        // The first index without a record is the normal end of the list, not an error.
        if (GetExtractionRecord(model.definition, k, &extraction, 0) != 0 || !extraction)
            break;
        int16 number = -1;
        // A link whose field has no number in the definition also ends the list. It and the links
        // after it stay out of the model, while the rule sets are still read.
        if (FindFieldNumber(model.definition->fieldNames, extraction->field, &number, 0) != 0)
            break;
        tagsReportLink link;
        link.extraction = extraction;
        link.name = FromPascal(extraction->name);
        link.fieldNumber = number;
        model.links.push_back(std::move(link));
    }
    // Without the rules module the whole request fails with this status, even when the links were
    // read, because the counts need the references of the rule sets.
    if (!IsRulesModuleAvailable())
        return kNoRulesModule;
    for (int32 k = 0; k < kMaxModelEntries; ++k) {
        Str255 name = {0};
        int16 type = 0;
        // The name is cleared in each round, so a call that answers 0 but writes no name ends the
        // walk as well.
        if (RequestRuleSetInfo(GetCurrentDefinitionName(), name, &type, k) != 0 || name[0] == 0)
            break;
        model.ruleSets.push_back({FromPascal(name), type, 0});
    }
    return 0;
}

tagsReportRuleSet* FindRuleSet(tagsReportModel& model, const std::string& name)
{
    // The first set of that name wins. The pointer leads into the model's vector and holds because
    // no set is added once the model is built. Null is an ordinary answer, for instance for a link
    // without a rule, and the callers then count nothing.
    for (tagsReportRuleSet& set : model.ruleSets)
        if (SameNameIgnoringCase(set.name, name))
            return &set;
    return nullptr;
}

tagsReportRuleRef& RuleRefOf(tagsReportLink& link, const std::string& ruleSet)
{
    for (tagsReportRuleRef& ref : link.ruleRefs)
        if (SameNameIgnoringCase(ref.name, ruleSet))
            return ref;
    // The first reference creates the entry, in the spelling met first. Use the returned reference
    // at once: a later call for the same link can grow the vector and move its entries.
    link.ruleRefs.push_back({ruleSet, 0, 0});
    return link.ruleRefs.back();
}

// A rule set's references: each field its conditions use and each link its
// actions use counts once more on the variable links of that name.
int16 CountRuleSetReferences(tagsReportModel& model, const std::string& ruleSet)
{
    // A tagged link without a rule set has an empty rule name and adds no references.
    if (ruleSet.empty())
        return 0;
    Str255 setName;
    PMString::FromUTF8(ruleSet).GetPString(setName);
    K2Vector<rulesNameRec> fields, links;
    const int16 answered = RequestRuleSetReferences(GetCurrentDefinitionName(), setName, &fields, &links);
    if (answered == kPastLastRuleSet)
        return 0;
    if (answered != 0)
        return kReferencesFailed;
    // Fields of the conditions raise criteriaRefs and links of the actions raise actionRefs. The
    // caller comes here once per tagged place, so the counts multiply: a set listing the field
    // "Name" once and used by three tagged items gives the link "Name" a criteriaRefs of 3.
    for (auto [names, criteria] : {std::pair{&fields, true}, std::pair{&links, false}})
        for (const rulesNameRec& entry : *names) {
            const std::string name = FromPascal(entry.bytes);
            // The entry is compared with the link's name, for condition fields too, and not with
            // the name of the link's field. There is no break, so links sharing a name all count.
            for (tagsReportLink& link : model.links)
                if (SameNameIgnoringCase(link.name, name))
                    ++(criteria ? RuleRefOf(link, ruleSet).criteriaRefs : RuleRefOf(link, ruleSet).actionRefs);
        }
    return 0;
}

int16 CountTagsReportReferences(tagsReportModel& model, const K2Vector<ruleStatusRec>& ruleStatus)
{
    // The status list gives a link's type as text, so the five types are recognised by comparing
    // with translated strings. They stand in the order of tagsReportLink::uses.
    const std::string typeTexts[5] = {
        Translated("0x1B9B00kVXCVLinkTypeTextStringKey"), Translated("0x1B9B00kVXCVLinkTypePictureStringKey"),
        Translated("0x1B9B00kVXCVLinkTypeArticleStringKeyy"), Translated("0x1B9B00kVXCVLinkTypeMontageStringKeyy"),
        Translated("0x1B9B00kVXCVLinkTypeBoxStringKey")};
    for (int32 i = 0;; ++i) {
        PMString extraction, rule, type;
        // The walk needs the list that RunLinkReport has just filled; the first index without an
        // item ends it.
        if (!GetLinkStatusItem(i, &extraction, &rule, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr))
            break;
        const std::string name = extraction.GetUTF8String(), ruleName = rule.GetUTF8String();
        const std::string typeText = type.GetUTF8String();
        for (tagsReportLink& link : model.links) {
            if (!SameNameIgnoringCase(link.name, name))
                continue;
            int32 counter = -1;
            for (int32 t = 0; t < 5 && counter < 0; ++t)
                if (SameNameIgnoringCase(typeText, typeTexts[t]))
                    counter = t;
            // A frame link's type ends in the box text ("Text (Frame)"):
            // counted as a box link, not left uncounted.
            const std::string& box = typeTexts[4];
            // The size test keeps the subtraction from wrapping around when the type text is the
            // shorter one. With "(Frame)" as the box text, "Text (Frame)" has 12 characters
            // against 7, so the comparison starts at position 5.
            if (counter < 0 && typeText.size() > box.size() &&
                typeText.compare(typeText.size() - box.size(), box.size(), box) == 0)
                counter = 4;
            // A type that matches none of the texts raises no counter, but the item's rule set is
            // still counted below.
            if (counter >= 0)
                ++link.uses[counter];
            // The first link of that name takes the use. A second link with the same name keeps
            // its zeros, unlike in CountRuleSetReferences.
            break;
        }
        if (tagsReportRuleSet* set = FindRuleSet(model, ruleName))
            ++set->refCount;
        // One failed lookup ends the counting, and the handler then writes no text, so
        // half-counted numbers never reach the caller.
        if (const int16 failed = CountRuleSetReferences(model, ruleName); failed != 0)
            return failed;
    }
    for (const ruleStatusRec& entry : ruleStatus) {
        // Each record begins with the name of its rule set as a length-prefixed string. These are
        // the rules tags, counted the same way as the rule names of the links above.
        const std::string name = FromPascal(entry.bytes);
        if (tagsReportRuleSet* set = FindRuleSet(model, name))
            ++set->refCount;
        if (const int16 failed = CountRuleSetReferences(model, name); failed != 0)
            return failed;
    }
    return 0;
}

// ---- The text ---------------------------------------------------------------------------

class jsonText {
public:
    // The writer keeps no nesting state. Callers pair each open with its close and put Separator
    // between members, never after the last one, since JSON allows no trailing comma.
    explicit jsonText(bool lineBreaks) : fBreaks(lineBreaks) {}
    void OpenObject() { fText += fBreaks ? "{ \n" : "{ "; }
    void CloseObject() { fText += fBreaks ? " }\n" : " }"; }
    void OpenArray() { fText += fBreaks ? "[ \n" : "[ "; }
    void CloseArray() { fText += fBreaks ? " ]\n" : " ]"; }
    void Separator() { fText += fBreaks ? ", \n" : ", "; }
    void Line()
    {
        if (fBreaks)
            fText += "\n";
    }
    // "name" : then the line token, for a member that opens an object or array.
    void Name(const char* name)
    {
        fText += '"';
        fText += name;
        fText += "\" : ";
        Line();
    }
    // Only the value is escaped. The key goes out as it is, so pass plain literals that need no
    // escaping.
    void String(const char* key, const std::string& value)
    {
        fText += '"';
        fText += key;
        fText += "\" : \"";
        Escape(value);
        fText += '"';
    }
    void Number(const char* key, int32 value)
    {
        fText += '"';
        fText += key;
        fText += "\" : ";
        fText += std::to_string(value);
    }
    const std::string& Text() const { return fText; }

private:
    void Escape(const std::string& value)
    {
        for (const char c : value) {
            // Plain char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be
            // negative, fall below 0x20 and be escaped as a control character. Bytes of multi-byte
            // characters are 0x80 or more, so they pass through whole.
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '\\' || c == '"') {
                fText += '\\';
                fText += c;
            } else if (u < 0x20) {
                char escaped[8];
                // Six characters and the terminator fit the eight bytes: a tab, value 9, becomes a
                // backslash followed by u0009.
                std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(u));
                fText += escaped;
            } else {
                fText += c;
            }
        }
    }

    bool fBreaks;
    std::string fText;
};

// Null stands for a kind outside 1 to 3. Both callers then leave out the "type" member together
// with its separator, which keeps the object well formed.
const char* RuleTypeName(int32 type)
{
    switch (type) {
    case 1: return "Link";
    case 2: return "Frame";
    case 3: return "Page";
    default: return nullptr;
    }
}

// The page that holds the item (or the page itself) and whether it is a
// master page.
void PageOf(const UIDRef& item, std::string* name, bool* master)
{
    // These starting values are also the answer for an item without a database or with a UID that
    // is no longer valid: an empty page name and no master page.
    Str255 page = {0};
    int16 masterFlag = 0;
    InterfacePtr<IPageList> pages(item.db, item.db ? item.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    // The UID is checked before its class is read. A tag may sit on a page itself, which is asked
    // for directly; other items are looked up through the page that holds them.
    if (item.db && item.db->IsValidUID(item.uid) && item.db->GetClass(item.uid) == kPageBoss)
        GetPageInfo(item.db, item.uid, nullptr, nullptr, page, nullptr, 0, 0, 0, &masterFlag);
    else if (item.db && item.db->IsValidUID(item.uid))
        GetItemPageInfo(item.db, item.uid, nullptr, nullptr, page, nullptr, 0, 0, 0, &masterFlag);
    *name = FromPascal(page);
    *master = masterFlag != 0;
}

std::string DocumentFileName(const UIDRef& document)
{
    const IDFile* file = document.db ? document.db->GetSysFile() : nullptr;
    const std::string path = file ? file->GetPath() : std::string();
    // A document without a file has no path and gets a fixed name, so the "name" member is never
    // empty for that reason.
    if (path.empty())
        return "Untitled";
    // The folders stay out of the report: "/Jobs/x/card.indd" gives "card.indd".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The handler sets each field again from its argument. The defaults here and the values it passes
// to Flag for absent arguments have to agree.
struct reportOptions {
    bool usedOnly = false;
    bool outerObject = true;
    bool definition = true;
    bool tagsReport = true;
    bool lineBreaks = false;
};

void AppendRuleRefs(jsonText& j, const tagsReportLink& link)
{
    j.Name("ruleRefs");
    j.OpenArray();
    for (size_t k = 0; k < link.ruleRefs.size(); ++k) {
        // The index can decide about the separator because no entry is skipped.
        // AppendDefinitionMember filters its entries and needs a separate flag.
        if (k > 0)
            j.Separator();
        j.OpenObject();
        j.String("name", link.ruleRefs[k].name);
        j.Separator();
        j.Number("criteriaRefCount", link.ruleRefs[k].criteriaRefs);
        j.Separator();
        j.Number("actionRefCount", link.ruleRefs[k].actionRefs);
        j.Line();
        j.CloseObject();
    }
    j.CloseArray();
}

void AppendDefinitionMember(jsonText& j, const tagsReportModel& model, const reportOptions& options)
{
    j.Name("ddf");
    j.OpenObject();
    j.String("name", FromPascal(model.definition->name));
    j.Separator();
    j.Name("variableLinks");
    j.OpenArray();
    bool first = true;
    for (const tagsReportLink& link : model.links) {
        // A link counts as used when a tagged item uses it or when a rule set that is in use
        // refers to it.
        bool used = !link.ruleRefs.empty();
        for (const int32 n : link.uses)
            used = used || n != 0;
        if (options.usedOnly && !used)
            continue;
        if (!first)
            j.Separator();
        // Set only after the filter. If the first link is skipped and the second written, a test
        // on the index would put a comma before the first object of the array.
        first = false;
        j.OpenObject();
        j.String("name", link.name);
        j.Separator();
        j.Number("fieldNumber", link.fieldNumber);
        j.Separator();
        j.String("sqlFragment", "");
        j.Separator();
        j.String("httpFragment", "");
        const char* counters[5] = {"textLinkRefCount", "pictureLinkRefCount", "articleLinkRefCount",
                                   "montageLinkRefCount", "boxLinkRefCount"};
        for (int32 t = 0; t < 5; ++t) {
            j.Separator();
            j.Number(counters[t], link.uses[t]);
        }
        j.Separator();
        AppendRuleRefs(j, link);
        j.CloseObject();
    }
    j.CloseArray();
    j.Separator();
    j.Name("rules");
    j.OpenArray();
    first = true;
    for (const tagsReportRuleSet& set : model.ruleSets) {
        // A set that exists in the rules module but is tagged nowhere in the document has refCount
        // 0 and is dropped here.
        if (options.usedOnly && set.refCount == 0)
            continue;
        if (!first)
            j.Separator();
        first = false;
        j.OpenObject();
        j.String("name", set.name);
        if (const char* type = RuleTypeName(set.type)) {
            j.Separator();
            j.String("type", type);
        }
        j.Separator();
        j.Number("refCount", set.refCount);
        j.Line();
        j.CloseObject();
    }
    j.CloseArray();
    j.CloseObject();
}

void AppendTaggedLinks(jsonText& j)
{
    // Walks the status list a second time, after the counting, so the list must not be freed
    // before the text is built. The used-only option has no effect on this part.
    j.Name("variableLinks");
    j.OpenArray();
    for (int32 i = 0;; ++i) {
        PMString extraction, rule, key, type, status;
        UIDRef item;
        if (!GetLinkStatusItem(i, &extraction, &rule, &key, &type, nullptr, &status, nullptr, &item, nullptr,
                               nullptr))
            break;
        if (i > 0)
            j.Separator();
        std::string page;
        bool master = false;
        PageOf(item, &page, &master);
        j.OpenObject();
        j.String("name", extraction.GetUTF8String());
        j.Separator();
        j.String("ruleName", rule.GetUTF8String());
        j.Separator();
        j.String("sequence", key.GetUTF8String());
        j.Separator();
        j.String("type", type.GetUTF8String());
        j.Separator();
        j.String("page", page);
        j.Separator();
        j.String("pageType", master ? "Master" : "Document");
        j.Separator();
        j.String("status", status.GetUTF8String());
        j.Line();
        j.CloseObject();
    }
    j.CloseArray();
}

void AppendTaggedRules(jsonText& j, const K2Vector<ruleStatusRec>& ruleStatus)
{
    j.Name("rules");
    j.OpenArray();
    for (size_t k = 0; k < ruleStatus.size(); ++k) {
        const uint8* e = ruleStatus[k].bytes;
        if (k > 0)
            j.Separator();
        int32 kind = 0;
        // The record is a block of bytes with its fields at fixed offsets. They are copied out
        // because a cast pointer could be misaligned for the type.
        std::memcpy(&kind, e + kRuleStatusKind, sizeof kind);
        IDataBase* db = nullptr;
        // The record carries the database pointer itself, so the entries are usable only while
        // that document stays open.
        std::memcpy(&db, e + kRuleStatusDatabase, sizeof db);
        uint32 uid = 0;
        std::memcpy(&uid, e + kRuleStatusUID, sizeof uid);
        std::string page;
        bool master = false;
        PageOf(UIDRef(db, UID(uid)), &page, &master);
        j.OpenObject();
        j.String("name", FromPascal(e));
        if (const char* type = RuleTypeName(kind)) {
            j.Separator();
            j.String("type", type);
        }
        j.Separator();
        j.String("page", page);
        j.Separator();
        j.String("pageType", master ? "Master" : "Document");
        j.Separator();
        j.String("status", FromPascal(e + kRuleStatusText));
        j.Line();
        j.CloseObject();
    }
    j.CloseArray();
}

std::string BuildTagsReportJSON(const UIDRef& document, const tagsReportModel& model,
                                const K2Vector<ruleStatusRec>& ruleStatus, const reportOptions& options)
{
    jsonText j(options.lineBreaks);
    // Without the outer object the text is a bare "documentInfo" member, meant to be placed inside
    // an object of the caller's; it is not a complete JSON text alone.
    if (options.outerObject)
        j.OpenObject();
    j.Line();
    j.Name("documentInfo");
    j.OpenObject();
    j.String("name", DocumentFileName(document));
    // "name" is always written first, so each optional member can begin with its own separator and
    // any choice of the two gives valid text.
    if (options.definition) {
        j.Separator();
        AppendDefinitionMember(j, model, options);
    }
    if (options.tagsReport) {
        j.Separator();
        j.Name("tagsReport");
        j.OpenObject();
        AppendTaggedLinks(j);
        j.Separator();
        AppendTaggedRules(j, ruleStatus);
        j.CloseObject();
    }
    j.CloseObject();
    if (options.outerObject)
        j.CloseObject();
    return j.Text();
}

template <class T>
bool Flag(const EngineRequest& request, int32 k, bool absent)
{
    // T has to match the width the caller stored, which is why p2 is read as uint16 and the others
    // as int16. Any nonzero value is true.
    const T* value = request.ArgAs<const T>(k);
    return value ? *value != 0 : absent;
}

}  // namespace

// p0 the document (UIDRef*), p1 the text out (PMString*), both required;
// p2 used-only (uint16*), p3 outer object, p4 the definition member, p5 the
// tags member, p6 line breaks (int16* each). Written only when the answer
// is 0.
std::optional<int16> HandleGetDocumentTagsReport(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    PMString* out = request.ArgAs<PMString>(1);
    if (!document || !out)
        return std::nullopt;
    reportOptions options;
    options.usedOnly = Flag<uint16>(request, 2, false);
    options.outerObject = Flag<int16>(request, 3, true);
    options.definition = Flag<int16>(request, 4, true);
    options.tagsReport = Flag<int16>(request, 5, true);
    options.lineBreaks = Flag<int16>(request, 6, false);

    tagsReportModel model;
    K2Vector<ruleStatusRec> ruleStatus;
    // The model comes first, so a missing definition or rules module is answered before the
    // document passes run. The later steps each test result, and the first failure is the one
    // returned.
    int16 result = BuildTagsReportModel(model);
    InterfacePtr<IDocument> doc(document->db, document->db ? document->db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (result == 0 && !doc)
        result = kNoDocument;
    const UIDRef root = doc ? UIDRef(document->db, document->db->GetRootUID()) : UIDRef();
    // Both passes (order 0). A link report that fails (a definition
    // lookup) writes nothing and still answers 0.
    bool write = false;
    if (result == 0) {
        // Items left by an earlier report would be counted and listed with this document's.
        FreeLinkStatusList();
        int16 cancel = 0;
        const int16 before = VXCVEngineStatus;
        // The engine status is global. The pass starts from 0, so an old error cannot affect it,
        // and the former value is put back so that the caller's state is unchanged.
        VXCVEngineStatus = 0;
        write = RunLinkReport(root.db, root.uid, 0, &cancel, 0) == 0;
        VXCVEngineStatus = before;
        if (write)
            result = RequestDocumentRuleStatus(root, &ruleStatus);
    }
    if (result == 0 && write)
        result = CountTagsReportReferences(model, ruleStatus);
    // The text is assigned in one step after everything has succeeded, so on a failure the
    // caller's string keeps its old content.
    if (result == 0 && write)
        *out = PMString::FromUTF8(BuildTagsReportJSON(root, model, ruleStatus, options));
    // The list is shared state and is emptied on each path that gets this far, failures included.
    // It must follow the building of the text, which still reads it.
    FreeLinkStatusList();
    return result;
}
