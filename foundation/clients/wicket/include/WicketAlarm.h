#pragma once
// Alarm queries: to the alarm service process over the message transport,
// and to the fault service over REST (CSNs by filter, alarms by CSN).

#include <json/json.h>

#include <string>
#include <vector>

class AsnOtherToSvrQryAlmEventReq;
class AsnSvrToOtherQryResp;

namespace ns_wicket {

// Result codes of the REST queries.
constexpr int WICKET_ERR_JSON = 0x0B00001A;       // not JSON, or no CSN list
constexpr int WICKET_ERR_NOT_ARRAY = 0x41032196;  // an alarms-by-CSN answer that is no array

// Topology objects per request; a query with more is split.
constexpr size_t kAlarmQueryBatch = 2000;
// CSNs per alarms-by-CSN GET.
constexpr size_t kAlarmCsnBatch = 200;

// Sends the query to the alarm service (process 56) under `cmdCode` and
// appends the records of every answer package to rsp.lstItem; queries of more
// than 2000 topology objects go out in batches of 2000. 0, or the first
// failure (also left in rsp.ulErrorCode).
int QueryAlmFromAlmSvr(const AsnOtherToSvrQryAlmEventReq& req, int cmdCode, AsnSvrToOtherQryResp& rsp);

// {"name": "cleared", "field": "cleared", "operator": "=", "values": ["0"]}
Json::Value GetUnClearedFilter();
// The parsed answer of the filter query.
int GetAlarmCsnByFilter(const std::string& dataType, const Json::Value& query, const Json::Value& sort,
                        Json::Value& answer, int size);
// Appends the CSNs of the answer to `csns`.
int GetAlmCsnByFilter(const Json::Value& query, const Json::Value& sort, std::vector<int>& csns, std::string dataType,
                      int size);
// The alarm records of the CSNs, in GETs of at most 200.
int GetAlarmArrayByCsn(const std::vector<int>& csns, Json::Value& alarms);
// Appends the records of the CSNs (one GET).
int GetAlmArrayByCsn(const std::vector<int>& csns, Json::Value& alarms);
// CSN query followed by the alarm query.
int GetAlarmArrayByFilter(const std::string& dataType, const Json::Value& query, const Json::Value& sort,
                          Json::Value& alarms, int size);

}  // namespace ns_wicket
