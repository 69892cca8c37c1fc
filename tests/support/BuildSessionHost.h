// A document build and merge in the host with the real engine, driven by
// the engine's own build and merge passes: a record definition over a
// comma-separated data file in the test's folder, made current and opened,
// the engine's job set up for a merge session of `recordCount` records, and
// the passes (scan, reset, build, merge) looked up in the engine.
#pragma once

#include <string>
#include <vector>

#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IDataBase.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"

namespace engine_host_test {

class BuildSessionHost : public DataSourceHost {
protected:
    using BuildFn = int16 (*)(IDataBase*, UID, bool, bool, bool, bool, bool, int16);
    using MergeFn = int16 (*)(IDataBase*, UID, int16, bool, bool, int16*, int16);
    using ScanFn = int32 (*)(IDataBase*, UID);
    using ResetFn = int16 (*)(IDataBase*, UID, int16);
    using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
    using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);

    // The host with the engine and the plug-ins, the definition `name` from
    // `definitions` current over `rows` (written to job/rows.csv).
    void StartBuildSession(const std::string& definitions, const std::string& name, const std::string& rows,
                           const std::vector<std::string>& plugIns, int32 recordCount)
    {
        folder = root / "job";
        WriteFile(folder / "rows.csv", rows);
        definition = StartWithDefinition(definitions, name, plugIns);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition(name), 0);
        const OpenedSource opened = OpenSource(definition, false, folder / "rows.csv");
        ASSERT_EQ(opened.status, 0);
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(update);
        ASSERT_EQ(update(test_support::P(name), opened.database, &definition, 0), 0);
        build = Engine<BuildFn>("_Z13BuildDocumentP9IDataBasejbbbbbs");
        merge = Engine<MergeFn>("_Z24MergeRecordsIntoDocumentP9IDataBasejsbbPss");
        scan = Engine<ScanFn>("_Z17ScanDocumentLinksP9IDataBasej");
        reset = Engine<ResetFn>("_Z13ResetJobListsP9IDataBasejs");
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        flags = &Engine<mergeRunState& (*)()>("_Z16GetMergeRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        ASSERT_TRUE(build && merge && scan && reset && setFrameLink && clearLists && job && run && flags && range &&
                    prefs);
        run->mergeSessionOpen = 1;
        flags->sessionKind = kSessionKindMerge;
        range->ruleContext = 2;
        job->recordDefinition = definition;
        job->database = opened.database;
        job->dataEncoding = opened.encoding;
        job->recordCount = recordCount;
        job->rangeStart = 0;
        job->rangeEnd = recordCount;
        job->sequencing = 1;
        job->currentRecord = 1;
        job->runState = 2;
        prefs[kConvertSmartTags] = 0;
    }

    void TearDown() override
    {
        if (run)
            *run = engineRunState();
        if (flags)
            *flags = mergeRunState();
        if (job) {
            job->runState = 0;
            job->recordDefinition = nullptr;
            job->database = nullptr;
        }
        if (clearLists)
            clearLists();
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // The template's frames, saved beside the data, scanned and built into
    // `sets` page sets of one record each.
    void BuildPageSets(int32 sets)
    {
        ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((folder / "template.vdoc").string())), kSuccess);
        run->jobDocument = doc;
        ASSERT_EQ(scan(doc.db, doc.uid), 0);
        job->recordsPerPass = 1;
        job->recordsToProcess = sets;
        job->recordsProcessed = 0;
        ASSERT_EQ(reset(doc.db, doc.uid, 0), 0);
        job->passCount = sets;
        ASSERT_EQ(build(doc.db, doc.uid, false, false, false, false, false, 0), 0);
        ASSERT_EQ(host::PageCount(doc), sets);
    }

    static constexpr size_t kConvertSmartTags = 3133;

    fs::path folder;
    UIDRef doc;
    ddfRec* definition = nullptr;
    BuildFn build = nullptr;
    MergeFn merge = nullptr;
    ScanFn scan = nullptr;
    ResetFn reset = nullptr;
    SetFrameLinkFn setFrameLink = nullptr;
    void (*clearLists)() = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    mergeRunState* flags = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
};

}  // namespace engine_host_test
