#pragma once
// Result maps of batch answers, the single-result record and the text key of
// an alarm ("<fault id>-<alarm group id>").

#include <cstdint>
#include <map>
#include <string>

class AsnSingleReturn;
class AsnOtherToSvrFaultRptStrc;
namespace qcommon {
class QAsnErrInfoList;
class QAsnErrInfoReturn;
}  // namespace qcommon

namespace ns_translet {

// The result of one object of a batch: its name and its code.
struct TERetInfo {
  std::string strName;
  long lRetCode = 0;
};
using TERetMap = std::map<uint64_t, TERetInfo>;

// Keys given to errors without an object id, or whose id is already in the
// map; they count up from here in each call.
constexpr uint64_t kFirstSyntheticKey = 1000000;

// retCode := code (created when absent); isSuccess := code == 0. A null
// pointer does nothing.
void Convert2AsnSingleReturn(uint64_t code, AsnSingleReturn* ret);

// One entry per error; the first non-zero error code of the list.
uint64_t Convert2MapIDKey2RetCodeByQAsnErrInfoList(const qcommon::QAsnErrInfoList& list, TERetMap& results);
// The overall result; on failure it is traced and the error list read into
// the map (nothing is read when the result is 0).
int Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(const qcommon::QAsnErrInfoReturn& ret, TERetMap& results);
// As above; a failure without an error list gives every entry already in the
// map that result and an empty name.
int Convert2MapIDKey2RetCodeByQAsnErrInfoReturn2(const qcommon::QAsnErrInfoReturn& ret, TERetMap& results);

// Removes entries with code 0 or one of the three ignorable codes; the
// overall code that remains (0 when it is ignorable, or when removals left
// the map empty).
uint64_t IgnoreMapRetCodeErrorCode(uint64_t overall, TERetMap& results, uint64_t code1, uint64_t code2, uint64_t code3);

std::string GetCombineStrByMapKeyValueAsNewAlarmID(const std::map<std::string, int>& key);
// Empty for a null record.
std::string GetCombineStrByAsnOtherFaultRptAtrcAsNewAlarmID(const AsnOtherToSvrFaultRptStrc* report);
// Splits a key into "sFaultID" and "lAlarmGroupID" (created with 0 when
// missing); a part that cannot be read is set to 0 or left as it was.
void GetMapKeyValueByNewAlarmID(const std::string& key, std::map<std::string, int>& values);

}  // namespace ns_translet
