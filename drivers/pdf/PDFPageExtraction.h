// Page extraction and omitted-page removal with the PDF kit, on the file
// the PDF export wrote: page-set mode 5 gives every record a file of its own
// (ExtractPDFPages), the keep-all-pages option removes the omitted pages from
// a copy (RemoveOmittedPages). Every file written carries the producer
// "Corvane Pro" and the exported file's document-level objects (embedded
// files among them), and is imposed when the job has a template. Each call
// uses one kit instance and deletes it on every path.
#pragma once

#include <string>
#include <vector>

#include "drivers/pdf/OutputFileJob.h"

constexpr const char* kProducerText = "Corvane Pro";

// 0 when every file was written and imposed; -1 on a kit error or without
// pages; otherwise the imposition's result. *written receives the paths of
// the files written, in order, for their delivery.
int16 ExtractPDFPages(OutputFileJob& job, const char* exportPath, const ExportPageList& pages,
                      std::vector<std::string>* written);
// Writes the export file without its omitted pages into its own folder under
// name (Pascal); 0, -1 or the imposition's result. The imposition may replace
// the job's output path.
int16 RemoveOmittedPages(OutputFileJob& job, const char* exportPath, const ExportPageList& pages,
                         ConstStringPtr name);
// The path of one extracted file: the output folder (writeDirectly) or
// TempFiles, then the record's name when it has a usable one, else the
// generated name of request 538.
std::string BuildExtractFilePath(const OutputFileJob& job, int32 firstNumber, int32 secondNumber,
                                 const std::string& recordName);
