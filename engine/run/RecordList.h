// The job's selected-record list: the zero-based record numbers that the
// current merge processes, in job order (-2 marks a pad record filled with
// the stack-pad text). ParseRecordRange fills it; the record fetch maps job
// positions through it.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/K2Vector.h"

using recordNumberList = K2Vector<int32>;

// A list entry that stands for a pad record.
constexpr int32 kPadRecord = -2;

// The current job's list (empty when the job processes a plain range).
recordNumberList& GetJobRecordNumberList();
