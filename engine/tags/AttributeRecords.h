// The two attribute records that carry rules of criteria and actions: the
// variable-table record of a table (VarTableAttrRec, the blob of the
// table's tag attribute) and the action-frame record of a frame
// (ActionFrameAttrRec, item wzkP of its keyed blob). Both are stored as
// compact UTF-8 JSON through the data-tag manager, always under the
// Corvane-mode texts and store, whatever the product mode:
//
//   {"version":1,"varTableAttrRec":{"varTableCritList":[{"item":1,"arg":"","context":0}],
//                                   "varTableActionList":[...]}}
//
// Design notes.
//  - Every encode and decode sets the status to -1 first; only a record that
//    was stored or read whole ends with status 0.
//  - Decoding clears both lists before it fills them; a missing member
//    alerts, answers 0 and keeps what was read before it.
//  - A member of the wrong JSON type counts as missing (an entry's member of
//    the wrong type reads as 0 or ""), never as something else.
#pragma once

#include <vector>

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct attrRecEntry {
    int32 item = 0;
    PMString arg;
    int32 context = 0;
};

struct attrRuleRec {
    int16 status = -1;
    std::vector<attrRecEntry> criteria;
    std::vector<attrRecEntry> actions;
};

using VarTableAttrRec = attrRuleRec;
using ActionFrameAttrRec = attrRuleRec;

// The JSON text of a record; `table` chooses the member names.
std::string WriteAttrRecJson(const attrRuleRec& record, bool table);

// table: an object that answers ITableAttributes (a table model).
int16 EncodeVarTableAttrRec(IPMUnknown* table, VarTableAttrRec* record);
int16 DecodeVarTableAttrRec(IPMUnknown* table, VarTableAttrRec* record);
int16 ClearVarTableAttrRec(IPMUnknown* table);

int16 EncodeActionFrameAttrRec(IDataBase* db, UID uid, ActionFrameAttrRec* record);
int16 DecodeActionFrameAttrRec(IDataBase* db, UID uid, ActionFrameAttrRec* record);
int16 ClearActionFrameAttrRec(IDataBase* db, UID uid);

// The blank test of the criteria: empty, or white space only.
bool IsBlankText(const std::u16string& text);
