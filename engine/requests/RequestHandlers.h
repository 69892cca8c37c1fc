// The handlers that the request dispatcher's table names, one declaration
// each, grouped by the file that defines them. Each takes the request as the
// dispatcher hands it over and answers its int16 result for R+0, or nothing
// when it did nothing (see RequestDispatcher.h).
#pragma once

#include "engine/requests/RequestDispatcher.h"

// ---- AlertRequests.cpp: the log file and the alert display -----------------
std::optional<int16> HandleSetLogFile(EngineRequest& request);        // 1204
std::optional<int16> HandleSetAlertDisplay(EngineRequest& request);   // 1213
std::optional<int16> HandleAppendErrorLog(EngineRequest& request);    // 1214

// ---- LinkQueries.cpp: links on page items -----------------------------------
std::optional<int16> HandleHasDataLinks(EngineRequest& request);          // 548
std::optional<int16> HandleGetControlFrameKind(EngineRequest& request);   // 1406
// ---- MergeRequests.cpp: page items of the merge --------------------------------
std::optional<int16> HandleTagItemsRequest(EngineRequest& request);             // 582
std::optional<int16> HandleClearItemTagsRequest(EngineRequest& request);        // 583
std::optional<int16> HandleHasLinkList(EngineRequest& request);                 // 587
std::optional<int16> HandleFilterItemsByRangeRequest(EngineRequest& request);   // 589
std::optional<int16> HandleSetPDFPageNumbers(EngineRequest& request);           // 1279
