#pragma once
// One alarm of the fault service's JSON answer as a fibre alarm record.

#include <json/json.h>

#include "TNFiberAdapter.h"

class TEFiberIF;

// Reads "csn", "alarmId", "severity", "category", "subCsn", "ackUtc",
// "changeFlag", "clearTime", "occurTime", "nativeMoDn" (a port FDN) and
// "extParams"/"fiberuuid" (mapped to a fibre id through the resource service
// and the fibre interface, when one is given). A missing or malformed member
// keeps its default (change flag 1) and a malformed one is logged.
void GetAlarmFromJson(TEFiberIF* fiberIf, const Json::Value& alarm, SSAlarmInfo& out);
