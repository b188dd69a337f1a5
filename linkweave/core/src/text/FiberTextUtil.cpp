// Small text, number, date, list and message-member functions of the fibre
// commands.

#include <algorithm>
#include <locale>
#include <sstream>

#include "AsnFiberQuery.h"
#include "ErrcodeInfoLoader.h"
#include "FiberErrors.h"
#include "FiberTextConv.h"
#include "asnglobal.h"
#include "qcommon.h"

namespace {

template <class Seq>
std::string JoinNumbers(const Seq& numbers, const std::string& separator) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  for (uint64_t n : numbers) os << n << separator;
  std::string text = os.str();
  if (separator.empty()) return text;
  const size_t last = text.rfind(separator);
  if (last != std::string::npos) text.erase(last);
  return text;
}

template <class T>
std::string NumberText(T value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  if (os.fail()) return std::string();
  return os.str();
}

}  // namespace

std::string JoinULongList(const std::list<uint64_t>& numbers, const std::string& separator) {
  return JoinNumbers(numbers, separator);
}

std::string JoinULongVector(const std::vector<uint64_t>& numbers, const std::string& separator) {
  return JoinNumbers(numbers, separator);
}

std::string ULong2Str(uint64_t value) { return NumberText(value); }
std::string LongLong2Str(long long value) { return NumberText(value); }
std::string LongToString(long value) { return NumberText(value); }
std::string UIntToString(unsigned int value) { return NumberText(value); }
void ToString(int value, std::string& out) { out = NumberText(value); }

unsigned int Str2UInt(const std::string& text) {
  std::istringstream is(text);
  is.imbue(std::locale::classic());
  unsigned long long v = 0;
  // A sign would wrap around: no number.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (text[first] == '-' || text[first] == '+')) return 0;
  if (!(is >> v) || v > 0xFFFFFFFFull) return 0;
  return static_cast<unsigned int>(v);
}

void Tm2AsnDateTime(const tm& t, AsnDateTimeType& dt) {
  dt.year = t.tm_year + 1900;
  dt.month = t.tm_mon + 1;
  dt.day = t.tm_mday;
  dt.hour = t.tm_hour;
  dt.minute = t.tm_min;
  dt.second = t.tm_sec;
}

tm AsnDateTimeFields(const AsnDateTimeType& dt) {
  tm t{};
  t.tm_year = static_cast<int>(dt.year.Value()) - 1900;
  t.tm_mon = static_cast<int>(dt.month.Value()) - 1;
  t.tm_mday = static_cast<int>(dt.day.Value());
  t.tm_hour = static_cast<int>(dt.hour.Value());
  t.tm_min = static_cast<int>(dt.minute.Value());
  t.tm_sec = static_cast<int>(dt.second.Value());
  t.tm_isdst = -1;
  return t;
}

void AsnDateTimeUTC2Time(const AsnDateTimeType& dt, time_t& out) {
  // The fields are UTC: no zone and no daylight saving apply. timegm also
  // normalises fields out of their range.
  tm t = AsnDateTimeFields(dt);
  out = timegm(&t);
}

std::string TrimChar(const std::string& text, char c) {
  const size_t b = text.find_first_not_of(c);
  if (b == std::string::npos) return std::string();
  const size_t e = text.find_last_not_of(c);
  return text.substr(b, e - b + 1);
}

void SplitByAnyOf(const std::string& text, const std::string& delimiters, std::vector<std::string>& out) {
  size_t start = 0;
  for (size_t pos = text.find_first_of(delimiters); pos != std::string::npos;
       pos = text.find_first_of(delimiters, start)) {
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

bool IsBothInSet(const std::set<uint64_t>& set, uint64_t a, uint64_t b) {
  return !set.empty() && set.count(a) != 0 && set.count(b) != 0;
}

std::string RenameSeparatorChar(const std::string& code) {
  std::istringstream is(code);
  is.imbue(std::locale::classic());
  long n = -1;
  if (!(is >> n)) return std::string();
  switch (n) {
    case 0:
      return "-";
    case 1:
      return "(";
    case 2:
      return ")";
    case 3:
      return "/";
    default:
      return std::string();
  }
}

AsnTinyInt* EnsureOptAsnTinyInt(refl::MayNullPointer<AsnTinyInt>& slot) { return slot.GetOrCreate(); }
AsnInt* EnsureOptAsnInt(refl::MayNullPointer<AsnInt>& slot) { return slot.GetOrCreate(); }
AsnOcts* EnsureOptAsnOcts(refl::MayNullPointer<AsnOcts>& slot) { return slot.GetOrCreate(); }
void InitOptAsnInt(refl::MayNullPointer<AsnInt>& slot) { slot.GetOrCreate(); }

std::string GetOptAsnOcts(const refl::MayNullPointer<AsnOcts>& slot, const std::string& fallback) {
  return slot.get() != nullptr ? slot.get()->str() : fallback;
}

uint32_t QAsnErrInfoReturn2AsnErrInfoReturn(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& dst) {
  dst.result.GetOrCreate();
  if (src.errList.get() != nullptr) {
    for (AsnListNode* n = src.errList.get()->FirstNode(); n != nullptr; n = n->next) {
      auto* e = static_cast<const qcommon::QAsnErrInfo*>(n->data);
      if (e == nullptr) continue;
      AsnErrInfo* out = dst.errList.Append();
      if (e->objName.get() != nullptr) out->strObjName = e->objName.get()->str();
      out->errCode = e->errCode.Value();
      if (e->strOperDesc.get() != nullptr) out->strOperDesc = e->strOperDesc.get()->str();
    }
  }
  const long long result = dst.errList.Count() != 0 ? static_cast<long long>(FIBER_ERR_SOME_ITEMS) : src.result.Value();
  dst.result.get()->Set(result);
  return static_cast<uint32_t>(result);
}

void QAsnErrInfoReturn2AsnErrInfoReturnEx(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& dst,
                                          std::list<std::string>& names) {
  if (src.result.Value() == 0) {
    dst.result.GetOrCreate()->Set(0);
    return;
  }
  dst.result.GetOrCreate()->Set(src.result.Value());
  if (src.errList.get() == nullptr) return;
  for (AsnListNode* n = src.errList.get()->FirstNode(); n != nullptr; n = n->next) {
    auto* e = static_cast<const qcommon::QAsnErrInfo*>(n->data);
    if (e == nullptr) continue;
    AsnErrInfo* out = dst.errList.Append();
    out->errCode = e->errCode.Value();
    if (e->objName.get() != nullptr) {
      out->strObjName = e->objName.get()->str();
      // The object name up to its first NUL.
      names.push_back(std::string(e->objName.get()->c_str()));
    }
    if (e->strOperDesc.get() != nullptr) out->strOperDesc = e->strOperDesc.get()->str();
  }
}

asnfiber::AsnOneFiberInfo OneFiberInfoOf(const ns_utilmib::TELinkweave& f) {
  asnfiber::AsnOneFiberInfo info;
  info.srcNe = f.m_llSrcNeID;
  info.srcShelfID = f.m_iSrcShelfID;
  info.srcSlotID = f.m_llSrcSlotID;
  info.srcPortID = f.m_llSrcPortID;
  info.dstNe = f.m_llSnkNeID;
  info.dstShelfID = f.m_iSnkShelfID;
  info.dstSlotID = f.m_llSnkSlotID;
  info.dstPortID = f.m_llSnkPortID;
  return info;
}

void AddOneFiberInfo(std::map<std::pair<uint64_t, uint64_t>, std::list<asnfiber::AsnOneFiberInfo>>& map,
                     const ns_utilmib::TELinkweave& f, const std::pair<uint64_t, uint64_t>& key) {
  map[key].push_back(OneFiberInfoOf(f));
}

std::string GetErrDescByCode(int code, const std::string& detail) {
  CErrcodeInfoLoader* loader = CErrcodeInfoLoader::GetInstance();
  std::string text;
  if (loader != nullptr) loader->GetErrcodeInfo(code, text);
  if (text.empty()) return detail;
  if (detail.empty()) return text;
  return text + ": " + detail;
}

void CollectPortPairsWithEntry(const std::list<std::pair<std::string, std::string>>& pairs,
                               const std::map<std::string, std::string>& tested,
                               std::map<std::string, std::string>& pending, std::list<std::string>& out) {
  for (const auto& p : pairs) {
    if (tested.count(p.first) == 0 && tested.count(p.second) == 0) continue;
    out.push_back(p.first);
    out.push_back(p.second);
    pending.erase(p.first);
    pending.erase(p.second);
  }
}

int GetValidMediumType(int fiberType, int m) {
  switch (fiberType) {
    case ns_utilmib::FIBER_TYPE_FIBER:
      return (m >= 1 && m <= 4) || (m >= 10 && m <= 17) || (m >= 21 && m <= 25) || m == 99 ? m : 1;
    case ns_utilmib::FIBER_TYPE_VIRTUAL:
    case ns_utilmib::FIBER_TYPE_STATIC:
      return m;
    case ns_utilmib::FIBER_TYPE_CABLE:
      return m == 6 || m == 7 ? m : 6;
    case ns_utilmib::FIBER_TYPE_MICROWAVE:
      return 5;
    default:
      return -1;
  }
}
