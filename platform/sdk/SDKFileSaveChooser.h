// The SDK's save-file chooser helper: a title, a default file name and type
// filters, then ShowDialog. A server has nobody to choose, so the chooser
// answers the file a test or the host's set-up configured for every chooser
// (hostsdk::SetChooserFile, IOpenFileDialog.h), or cancelled when none is.
// Each use is counted with the other choosers'.
#pragma once

#include <vector>

#include "IDFile.h"
#include "PMString.h"

class SDKFileSaveChooser {
public:
    SDKFileSaveChooser() = default;

    void SetTitle(const PMString& title) { fTitle = title; }
    void SetFilename(const PMString& name) { fFilename = name; }
    // The folder the chooser opens in (empty: the host's choice).
    void SetFolder(const IDFile& folder) { fFolder = folder; }
    // A filter: Mac type and creator, an extension without its dot and the
    // filter's name.
    void AddFilter(uint32 macType, uint32 creator, const PMString& extension, const PMString& name)
    {
        fFilters.push_back({macType, creator, extension, name});
    }
    void ShowDialog();
    bool16 IsChosen() const { return !fChosen.IsEmpty(); }
    IDFile GetIDFile() const { return fChosen; }
    PMString GetPath() const { return fChosen.GetPathString(); }

    const PMString& GetTitle() const { return fTitle; }
    const PMString& GetFilename() const { return fFilename; }
    const IDFile& GetFolder() const { return fFolder; }

private:
    struct Filter {
        uint32 macType;
        uint32 creator;
        PMString extension;
        PMString name;
    };
    PMString fTitle;
    PMString fFilename;
    IDFile fFolder;
    std::vector<Filter> fFilters;
    IDFile fChosen;
};
