#pragma once
// The alarm query by fibre ids (command 2158 of the fault service) and the
// reading of its answer records.

#include <ctime>
#include <string>
#include <vector>

class AsnOtherToSvrQryAlmEventReq;
class AsnSvrToOtherQryResp;
class AsnYkalDateTimeStrc;

constexpr int kAlarmQueryCommand = 2158;
// The single value sent for an empty set of fibre ids.
constexpr const char* kAlarmQueryNoFibreValue = "631152000";

// Fills a default request: type flag 1 and one extended condition on
// "FiberID" with field type 0 and not-flag 0. For fibre ids it compares with
// 6 and carries each distinct id once, in decimal, ascending; for none it
// compares with 4 and carries the single no-fibre value. Every other field
// keeps its default.
void BuildAlarmQueryByFiberIds(const std::vector<long long>& fiberIds, AsnOtherToSvrQryAlmEventReq& req);

// One alarm record of an answer, as the fibre module keeps it.
struct AlarmRecordSummary {
  std::string portFdn;  // the alarmed port's FDN (strFdn)
  long long serialNo = 0;
  long long devSerialNo = 0;
  long long devType = 0;
  long long faultId = 0;
  long long severity = 0;
  long long eventType = 0;
  long long faultFlag = 1;  // 1 when the record carries none
  time_t faultTime = 0;     // seconds since the epoch
  time_t ackTime = 0;       // 0 when absent
  time_t clearTime = 0;     // 0 when absent
  long long fiberId = -1;   // the "FiberID" column; -1 when missing or not a number
};

// The records of rsp.lstItem in order; a record without strFdn is skipped
// (and counted in *skipped when given).
std::vector<AlarmRecordSummary> ReadAlarmRecords(const AsnSvrToOtherQryResp& rsp, int* skipped = nullptr);

// A UTC date-time record as seconds since the epoch.
time_t AlarmTimeToEpoch(const AsnYkalDateTimeStrc& t);
