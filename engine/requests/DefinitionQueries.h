// Read-only requests on the record definitions that scripts use to build
// their own user interface or to check a job before it runs: a variable link
// (extraction record) of the current definition with its merge settings and
// its use count in a document.
//
// Outputs are optional and cleared first (numbers 0, texts empty); Pascal
// outputs need 256 bytes.
#pragma once

#include "engine/requests/RequestDispatcher.h"

// 590 and 594: in P0 the document (UIDRef*), P1 the int32 index, P2 the
// name, P3 a text that asks for the use count when not empty; out P4 to P24.
// Without an index or a name, P8 receives the number of extraction records.
// 0, or 1 when there is no current definition or no such record.
std::optional<int16> HandleGetVariableLink(EngineRequest& request);
