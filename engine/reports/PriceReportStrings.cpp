// The texts of the price job, the batch processor and the merge report.
#include "engine/reports/PriceReportStrings.h"

#include <iterator>

namespace {

// Holds the fixed key and text pairs for the batch progress messages, the price merge and the
// merge report, and hands the table out through one accessor. The accessor returns the array with
// a count taken from the array itself, so a new row needs no other change here and there is no
// terminating row to look for. The first five texts end in a space that belongs to the text.
const StringTableEntry kPriceReportStrings[] = {
    {"0x1B9D00kKRLBatProcProgressDialogOpeningItemKey", "Opening "},
    {"0x1B9D00kKRLBatProcProgressDialogProcessingItemKey", "Processing "},
    {"0x1B9D00kKRLBatProcProgressDialogClosingItemKey", "Closing "},
    {"0x1B9D00kKRLBatProcProgressDialogCompletedItemKey", "Completed "},
    {"0x1B9D00kKRLBatProcProgressDialogSkippedItemKey", "Skipped "},
    {"0x1B9B00kVXCVPriceDocumentStringKey", "Price Document"},
    {"0x1B9B00kVXCVProcessingDocumentTextMessageStringKey", "Merging the document's text"},
    {"0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey", "Merging the document's frames"},
    {"0x1B9B00kVXCVErrorMergeSequenceFailed", "The merge could not begin its command sequence."},
    {"0x1B9E00kVXCVPriceCopyNeedsSuffixKey",
     "The priced document was not saved as a copy: the copy-name suffix is empty and the copy would replace the "
     "original."},
    {"0x1B9E00kVXCVRepoertStatusWritingPlaceholderList", "Writing the placeholder list"},
    {"0x1B9E00kVXCVReportStatusExportingData", "Exporting data"},
    {"0x1B9E00kVXCVReportStatusWritingExceptionList", "Writing the exception list"},
    {"0x1B9E00kVXCVReportTitleUnassignedKeys", "Unassigned keys"},
    {"0x1B9E00kVXReportSaveFileDialogTitleKey", "Save the merge report as"},
    {"0x1B9E00kVXReportDefaultFilenameKey", "Merge Report.txt"},
    {"0x1B9E00kVXCVReportIncludesTextItemsOnly", "The report includes text items only."},
    {"0x1B9E00kVXCVReportContainsPicturesOnly", "The report contains pictures only."},
    {"0x1B9E00kVXCVReportContainsTextAndPictures", "The report contains text and pictures."},
    {"0x1B9E00kVXCVPictureReportString", "Pictures"},
    {"0x1B9E00kVXCVReportStatusDeleted", "Deleted"},
};

}  // namespace

// The returned table is static and constant: the caller neither frees nor changes it, and it stays
// valid for as long as this module is loaded.
const StringTableEntry* GetPriceReportStringTable(size_t* count)
{
    // A caller that wants only the table may pass a null count.
    if (count)
        *count = std::size(kPriceReportStrings);
    return kPriceReportStrings;
}
