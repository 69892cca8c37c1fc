// A host that runs output jobs of the sample catalogue as a print shop's
// script does, in the host of this process: the tagged catalogue
// (samples/merge) copied into the test's folder with its record definitions
// where the engine reads them, a merge session on the first records of its
// data file, one driver's print parameters and print session, followed to
// its end; then what the script can read of the session: its error codes,
// the reasons of its output job (GetSessionError, kind 4) and its output
// list, beside the merge log the script asked for.
#pragma once

#include <utility>
#include <string>
#include <vector>

#include "tests/support/HostFixture.h"

namespace test_support {

struct SampleJob {
    std::string kind = "pdf";   // pdf | ops | ppml: the driver's print parameters and session
    std::string document = "catalog.vdoc";   // the catalogue under this name (a copy beside it)
    std::string jobName;        // pBJN (empty: none given)
    std::string folder;         // p_FN (empty: the fixture's output folder)
    int records = 3;            // records 1 to this
    int copies = 0;             // SetRecordCopies' pcop before the print (0: not called)
    int pageSets = 0;           // pPPJ, page sets a file (0: not given)
};

struct SampleJobOutcome {
    bool ran = false;                      // the script ran to its end
    std::string error;                     // the script's error when it did not
    std::vector<int> codes;                // the session's error codes
    std::vector<std::string> reasons;      // the output job's reasons (GetSessionError kind 4)
    std::vector<std::string> outputs;      // the paths of the output list
    std::vector<std::string> outputNames;  // the file names of the output list
    std::string log;                       // the merge log, CRs as line ends
};

class SampleJobHost : public HostFixture {
protected:
    using HostFixture::HostFixture;
    // A fixture whose every test starts with these plug-ins (StartWith).
    SampleJobHost(std::string prefix, std::vector<std::string> plugIns)
        : HostFixture(std::move(prefix)), fPlugIns(std::move(plugIns))
    {
    }
    void SetUp() override
    {
        HostFixture::SetUp();
        if (!fPlugIns.empty())
            StartWith(fPlugIns);
    }

    // The sample copied, the host started with these plug-ins (scriptlink
    // and vdpcore among them) and stepped until the drivers registered.
    void StartWith(const std::vector<std::string>& plugIns);
    SampleJobOutcome Run(const SampleJob& job);
    // Every file below root whose name ends with `extension`, but the sample's own.
    std::vector<fs::path> FilesEndingWith(const std::string& extension) const;

    fs::path out;   // root/out, made empty by every Run

private:
    std::vector<std::string> fPlugIns;
};

}  // namespace test_support
