// Power-port messages, the older fibre filter request, a port-setting trace
// line and the rename text functions.

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "AsnFiberPower.h"
#include "AsnFiberQuery.h"
#include "FiberDebug.h"
#include "FiberTextConv.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryport.h"

namespace {

// UTF-8 text as code points and back (bytes that are no UTF-8 are kept as
// themselves).
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out += static_cast<char32_t>(c);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n >> 6) != 2) ok = false;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!ok) {
      out += static_cast<char32_t>(c);
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

template <class T>
long long OptInt(const refl::MayNullPointer<T>& m, long long fallback) {
  return m.get() != nullptr ? m.get()->Value() : fallback;
}

int64_t LocalSeconds(const refl::MayNullPointer<AsnDateTimeType>& m) {
  if (m.get() == nullptr) return 0;
  tm t{};
  t.tm_year = static_cast<int>(m.get()->year.Value()) - 1900;
  t.tm_mon = static_cast<int>(m.get()->month.Value()) - 1;
  t.tm_mday = static_cast<int>(m.get()->day.Value());
  t.tm_hour = static_cast<int>(m.get()->hour.Value());
  t.tm_min = static_cast<int>(m.get()->minute.Value());
  t.tm_sec = static_cast<int>(m.get()->second.Value());
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

}  // namespace

void AppendNVSInt(qcommon::QAsnNVSList& list, const std::string& name, long long value) {
  qcommon::QAsnNameAndValueString* item = list.Append();
  item->name = name;
  item->value = std::to_string(value);
}

void AsnStdPowNew2QAsnPowerPort(const asnfiber::AsnPowerPortIndexNew& in, qinventoryport::QAsnPowerPort& out,
                                int direction) {
  constexpr long long kNoValue = 2147483646;  // 0x7FFFFFFE
  long long stdIn = in.stdInPow.Value(), stdOut = in.stdOutPow.Value(), maxWork = in.maxWorkPow.Value(),
            minWork = in.minWorkPow.Value(), maxIn = in.maxInPow.Value(), minIn = in.minInPow.Value(),
            maxCFP = in.maxCFPInPow.Value(), minCFP = in.minCFPInPow.Value(), maxOut = in.maxOutPow.Value(),
            minOut = in.minOutPow.Value(), maxRef = in.maxRefOutPow.Value(), minRef = in.minRefOutPow.Value();
  long long shown = stdIn;
  out.portDirection = 0;
  if (direction == 1) {
    stdOut = maxOut = minOut = maxRef = minRef = kNoValue;
  } else if (direction == 2) {
    stdIn = maxWork = minWork = maxCFP = minCFP = kNoValue;
    maxIn = minIn = 65535;
    out.portDirection = 1;
    shown = stdOut;
  }
  if (out.stdPortPow.get() == nullptr) *out.stdPortPow.GetOrCreate() = std::to_string(shown);
  qcommon::QAsnNVSList& list = *out.poExAttrList.GetOrCreate();
  const std::pair<const char*, long long> values[] = {
      {"stdInPow", stdIn},   {"stdOutPow", stdOut}, {"maxWorkPow", maxWork},  {"minWorkPow", minWork},
      {"maxInPow", maxIn},   {"minInPow", minIn},   {"maxCFPInPow", maxCFP},  {"minCFPInPow", minCFP},
      {"maxOutPow", maxOut}, {"minOutPow", minOut}, {"maxRefOutPow", maxRef}, {"minRefOutPow", minRef}};
  for (const auto& v : values) AppendNVSInt(list, v.first, v.second);
}

void AsnFilterFiberReq2FilterPara(const asnfiber::AsnFilterFiberReq& req, TEFilterFiberPara& p) {
  p.m_iUserID = static_cast<int>(req.userID.Value());
  p.m_strFiberName = req.fiberName.get() != nullptr ? req.fiberName.get()->str() : std::string();
  p.m_ulSrcNe = static_cast<uint64_t>(OptInt(req.srcNe, 0));
  p.m_ulSrcBoard = static_cast<uint64_t>(OptInt(req.srcBid, 0));
  p.m_ulSrcPort = static_cast<uint64_t>(OptInt(req.srcPid, 0));
  p.m_ulSnkNe = static_cast<uint64_t>(OptInt(req.dstNe, 0));
  p.m_ulSnkBoard = static_cast<uint64_t>(OptInt(req.dstBid, 0));
  p.m_ulSnkPort = static_cast<uint64_t>(OptInt(req.dstPid, 0));
  p.m_iLevel = static_cast<int>(OptInt(req.stmLevel, 0));
  auto number = [](const refl::MayNullPointer<AsnOcts>& m) {
    return m.get() != nullptr ? std::strtod(m.get()->str().c_str(), nullptr) : 0.0;
  };
  auto reversed = [](double a, double b) { return std::fabs(a) >= 0.0001 && std::fabs(b) >= 0.0001 && a > b; };
  const double l1 = number(req.fiberLength1), l2 = number(req.fiberLength2);
  p.m_fLengthFrom = static_cast<float>(l1);
  p.m_fLengthTo = static_cast<float>(l2);
  if (reversed(l1, l2)) return;
  const double w1 = number(req.fiberWane1), w2 = number(req.fiberWane2);
  p.m_fWaneFrom = static_cast<float>(w1);
  p.m_fWaneTo = static_cast<float>(w2);
  if (reversed(w1, w2)) return;
  p.m_llBuildTimeFrom = LocalSeconds(req.buildTime1);
  p.m_llBuildTimeTo = LocalSeconds(req.buildTime2);
  if (p.m_llBuildTimeFrom != 0 && p.m_llBuildTimeTo != 0 && p.m_llBuildTimeFrom != p.m_llBuildTimeTo &&
      p.m_llBuildTimeFrom > p.m_llBuildTimeTo)
    return;
  p.m_strBuildPerson = req.buildPerson.get() != nullptr ? req.buildPerson.get()->str() : std::string();
  p.m_strMaintainPerson = req.maintainPerson.get() != nullptr ? req.maintainPerson.get()->str() : std::string();
  p.m_strJumperName = req.jumperName.get() != nullptr ? req.jumperName.get()->str() : std::string();
  p.m_iReserve = static_cast<int>(OptInt(req.reserve, 0));
}

void TraceSetPortInfoReq(std::ostringstream& work, const qinventoryport::QAsnSetPortInfoReq& req, int level) {
  work.str("");
  work << "QAsnSetPortInfoReq:\n";
  for (AsnListNode* n = req.portInfoList.FirstNode(); n != nullptr; n = n->next) {
    auto* port = static_cast<const qinventoryport::QAsnPortInfo*>(n->data);
    if (port == nullptr) continue;
    const qcommon::QAsnPortIndex& i = *port->portIndex;
    work << " ONE=" << i.oneID.Value() << ",NE=" << i.neID.Value() << ",FR=" << OptInt(i.shelfID, -1)
         << ",S=" << i.slotID.Value() << ",SS=" << OptInt(i.subSlotID, -1) << ",PP=" << i.portID.Value()
         << ",cli=" << (i.cliname.get() != nullptr ? i.cliname.get()->str() : std::string())
         << ",PN=" << port->name.str();
  }
  FiberTrace(level, "%s", work.str().c_str());
  work.str("");
}

void FiberRenameService::ReplaceNameSpecialChars(std::string& text) {
  static const std::u32string kSpecial = U"~!#$%*}{?><|&^,`\"'";
  std::u32string w = Decode(text);
  for (char32_t& c : w)
    if (kSpecial.find(c) != std::u32string::npos) c = U'-';
  text = Encode(w);
}

int FiberRenameService::CutNameText(unsigned int maximum, std::string& text, const std::string& startMark,
                                    const std::string& endMark) {
  std::u32string w = Decode(text);
  const std::u32string start = Decode(startMark);
  const std::u32string end = Decode(endMark);
  if (!start.empty()) {
    const size_t p = w.find(start);
    if (p != std::u32string::npos) w = w.substr(p + start.size());
  }
  if (!end.empty()) {
    const size_t p = w.rfind(end);
    if (p != std::u32string::npos) w = w.substr(0, p);
  }
  if (w.size() > maximum) w = w.substr(0, maximum);
  text = Encode(w);
  return 0;
}
