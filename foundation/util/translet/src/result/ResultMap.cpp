/*
 * Reads batch error answers into a map from object id to name and code, strips codes a caller
 * wants to tolerate, and builds and splits the text key of an alarm. Both answer readers share one
 * helper and differ only in how they treat a failure that brings no error list. The stripping step
 * takes an overall code and a map, which are what those readers deliver. Apart from traces the
 * functions change only their arguments.
 */
#include <limits>
#include <sstream>
#include <string>

#include "AsnFaultReport.h"
#include "TransletResult.h"
#include "TransletStream.h"
#include "asnglobal.h"
#include "qcommon.h"

namespace ns_translet {

namespace {

// Two numbers joined by a hyphen. A negative group survives the way back: 5 and -3 give "5--3",
// which GetMapKeyValueByNewAlarmID splits at the first hyphen after the 5.
std::string AlarmKey(int faultId, int groupId) {
  return StreamConvert<std::string>(faultId) + "-" + StreamConvert<std::string>(groupId);
}

int MapInt(const std::map<std::string, int>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

int ErrInfoReturn(const qcommon::QAsnErrInfoReturn& ret, TERetMap& results, bool fillWithoutList) {
  const int r = ret.result.Value();
  if (r != 0) {
    TRANSLET_TRACE(3, "QAsnErrInfoReturn failed %d, error snapshot:", r);
    ns_utility::TEDbgHelper("translet", "ASN", "translet_unity", __LINE__).TraceAsn(ret);
    if (ret.errList) {
      (void)Convert2MapIDKey2RetCodeByQAsnErrInfoList(*ret.errList.get(), results);
    } else if (fillWithoutList) {
      // Only entries the caller put into the map beforehand can be marked; an empty map stays
      // empty.
      for (auto& e : results) {
        e.second.strName.clear();
        e.second.lRetCode = r;
      }
    }
  }
  return r;
}

}  // namespace

void Convert2AsnSingleReturn(uint64_t code, AsnSingleReturn* ret) {
  if (ret == nullptr) return;
  ret->retCode->Set(static_cast<int32_t>(code));
  ret->isSuccess = code == 0;
}

uint64_t Convert2MapIDKey2RetCodeByQAsnErrInfoList(const qcommon::QAsnErrInfoList& list, TERetMap& results) {
  uint64_t first = 0;
  uint64_t synthetic = kFirstSyntheticKey;
  for (AsnListNode* n = list.FirstNode(); n != nullptr && n->data != nullptr; n = n->next) {
    const auto* e = static_cast<const qcommon::QAsnErrInfo*>(n->data);
    const long code = e->errCode.Value();
    // Codes 0, 12, 7 give 12.
    if (first == 0) first = static_cast<uint64_t>(code);
    uint64_t key = 0;
    const qcommon::QAsnTinyIntList& ids = e->objID;
    if (ids.Count() > 0) {
      // Only the first id of an error is used. It is widened with its sign, so -1 becomes the
      // highest key.
      key = static_cast<uint64_t>(static_cast<long>(ids.First()->Value()));
      // Two errors for id 7 take keys 7 and 1000000, so neither overwrites the other.
      if (results.count(key) != 0) key = synthetic++;
    } else {
      key = synthetic++;
    }
    TERetInfo& info = results[key];
    info.lRetCode = code;
    info.strName = e->objName ? std::string(e->objName.get()->c_str(), e->objName.get()->Len()) : std::string();
  }
  return first;
}

int Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(const qcommon::QAsnErrInfoReturn& ret, TERetMap& results) {
  return ErrInfoReturn(ret, results, false);
}

int Convert2MapIDKey2RetCodeByQAsnErrInfoReturn2(const qcommon::QAsnErrInfoReturn& ret, TERetMap& results) {
  return ErrInfoReturn(ret, results, true);
}

uint64_t IgnoreMapRetCodeErrorCode(uint64_t overall, TERetMap& results, uint64_t code1, uint64_t code2,
                                   uint64_t code3) {
  bool removed = false;
  for (auto it = results.begin(); it != results.end();) {
    const uint64_t c = static_cast<uint64_t>(it->second.lRetCode);
    if (c == 0 || c == code1 || c == code2 || c == code3) {
      TRANSLET_TRACE(1, "IgnoreMapRetCodeErrorCode iRetCode1 %d, iRetCode2 %d, iRetCode3 %d", static_cast<int>(code1),
                     static_cast<int>(code2), static_cast<int>(code3));
      // erase() hands back the next entry, so the iterator advances here or in the else branch,
      // never in both.
      it = results.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  uint64_t out = overall;
  if (overall == code1 || overall == code2 || overall == code3) out = 0;
  // With codes 0 and 55 in the map, 55 ignorable and an overall 9, both entries go and the result
  // is 0. If an entry with 60 remains, 9 stays. A map that was empty from the start does not clear
  // the overall code.
  if (removed && results.empty()) out = 0;
  return out;
}

std::string GetCombineStrByMapKeyValueAsNewAlarmID(const std::map<std::string, int>& key) {
  return AlarmKey(MapInt(key, "sFaultID"), MapInt(key, "lAlarmGroupID"));
}

std::string GetCombineStrByAsnOtherFaultRptAtrcAsNewAlarmID(const AsnOtherToSvrFaultRptStrc* report) {
  if (report == nullptr) return std::string();
  return AlarmKey(static_cast<int>(report->sFaultID.Value()), static_cast<int>(report->lAlarmGroupID.Value()));
}

void GetMapKeyValueByNewAlarmID(const std::string& key, std::map<std::string, int>& values) {
  // emplace keeps a value already there, and the reference stays valid while the second name is
  // inserted.
  int& fault = values.emplace("sFaultID", 0).first->second;
  int& group = values.emplace("lAlarmGroupID", 0).first->second;
  std::istringstream in(key);
  in.imbue(std::locale::classic());
  int f = 0;
  if (!(in >> f)) {
    fault = 0;
    return;
  }
  fault = f;
  // Skips through the next hyphen, so "12abc-34" still gives 12 and 34.
  in.ignore(std::numeric_limits<int>::max(), '-');
  // "12" fails in the skip and "12-" has nothing behind the hyphen; both leave the group as it
  // was. "12-x" gets past this and sets it to 0.
  if (!in || in.peek() == std::char_traits<char>::eof()) return;
  int g = 0;
  if (!(in >> g)) {
    group = 0;
    return;
  }
  group = g;
}

}  // namespace ns_translet
