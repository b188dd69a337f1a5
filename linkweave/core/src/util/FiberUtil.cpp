#include "FiberUtil.h"

#include <cstdio>
#include <vector>

#include "FiberDebug.h"
#include "InvLogger.h"
#include "PlinthText.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"

int InvGetJsonValue(Json::Value& out, const Json::Value& object, const std::string& name) {
  if (!object.isObject() || !object.isMember(name)) {
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue]Json is not object or has no member: %s", name.c_str());
    return 3;
  }
  out = object[name];
  return 0;
}

void InvGetJsonValueLog(int kind, const char* text) {
  if (kind == 0)
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] Json is not object or has no member: %s", text);
  else if (kind == 1)
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] JsonUtils::ToObject error");
  else
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue]catch exception: %s", text);
}

namespace lwjson {

int ToObject(const Json::Value& v, std::string& out) {
  if (!v.isString()) return kWrongShape;
  out = v.asString();
  return 0;
}

int ToObject(const Json::Value& v, bool& out) {
  if (!v.isBool()) return kWrongShape;
  out = v.asBool();
  return 0;
}

int ToObject(const Json::Value& v, int& out) {
  if (!v.isInt() || v.isBool()) return kWrongShape;
  out = v.asInt();
  return 0;
}

int ToObject(const Json::Value& v, unsigned int& out) {
  if (!v.isUInt() || v.isBool()) return kWrongShape;
  out = v.asUInt();
  return 0;
}

int ToObject(const Json::Value& v, long long& out) {
  if (!v.isInt64() || v.isBool()) return kWrongShape;
  out = v.asInt64();
  return 0;
}

int ToObject(const Json::Value& v, unsigned long long& out) {
  if (!v.isUInt64() || v.isBool()) return kWrongShape;
  out = v.asUInt64();
  return 0;
}

int ToObject(const Json::Value& v, long& out) {
  long long wide = 0;
  if (const int rc = ToObject(v, wide)) return rc;
  out = static_cast<long>(wide);
  return 0;
}

int ToObject(const Json::Value& v, unsigned long& out) {
  unsigned long long wide = 0;
  if (const int rc = ToObject(v, wide)) return rc;
  out = static_cast<unsigned long>(wide);
  return 0;
}

int ToObject(const Json::Value& v, double& out) {
  if (!v.isNumeric() || v.isBool()) return kWrongShape;
  out = v.asDouble();
  return 0;
}

}  // namespace lwjson

bool IsValidUniqueID(const std::string& uniqueId) {
  if (uniqueId.empty() || uniqueId == "--" || uniqueId.find(':') != std::string::npos) return false;
  std::string text = uniqueId;
  VUDO_util::Trim(text);
  std::vector<std::string> pieces;
  Plinth::Split(pieces, text, "-");
  return pieces.size() == 4 && pieces[0].size() == 10;
}

void CollectTopoLinkFiber(std::list<ns_utilmib::TELinkweave>::const_iterator pos,
                          std::list<ns_utilmib::TELinkweave>& out) {
  const ns_utilmib::TELinkweave& f = *pos;
  const bool differentOne = f.m_llSrcOneID != f.m_llSnkOneID;
  const bool differentNe = f.m_llSrcOneID == 0 && f.m_llSnkOneID == 0 && f.m_llSrcNeID != f.m_llSnkNeID;
  if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && (differentOne || differentNe)) {
    out.push_back(f);
    return;
  }
  FiberTrace(3, "[ChangeFiberAndNotif]fiber no topo link,name=%s,id=%d", f.m_strName.c_str(), f.m_iFiberID);
}

namespace {

struct LevelText {
  long code;
  const char* text;
};

const LevelText kLevels[] = {
    {1, "1) 4E1,7MHZ,QPSK"},
    {2, "2) 4E1,3.5MHZ,16QAM"},
    {3, "3) 8E1,14MHZ,QPSK"},
    {4, "4) 8E1,7MHZ,16QAM"},
    {5, "5) 16E1,28MHZ,QPSK"},
    {6, "6) 16E1,14MHZ,16QAM"},
    {7, "7) STM-1,28MHZ,128QAM"},
    {8, "8) E3,28MHZ,QPSK"},
    {9, "9) E3,14MHZ,16QAM"},
    {10, "10) 35E1,28MHZ,16QAM"},
    {11, "11) 22E1,28MHZ,32QAM"},
    {12, "12) 44E1,28MHZ,32QAM"},
    {13, "13) 26E1,14MHZ,64QAM"},
    {14, "14) 53E1,28MHZ,64QAM"},
    {15, "15) 32E1,14MHZ,128QAM"},
    {16, "16) 5E1,7MHz,QPSK"},
    {17, "17) 10E1,14MHz,QPSK"},
    {18, "18) 2E1,3.5MHz,QPSK"},
    {4097, "E1"},
    {6401, "STM-1"},
    {6402, "STM-2"},
    {6404, "STM-4"},
    {6408, "STM-8"},
    {6416, "STM-16"},
    {6448, "STM-48"},
    {6464, "STM-64"},
    {6656, "STM-256"},
    {7424, "STM-1024"},
    {7425, "CSTM-1"},
    {8201, "T1"},
    {10753, "OC-1"},
    {10755, "OC-3"},
    {10764, "OC-12"},
    {10800, "OC-48"},
    {10944, "OC-192"},
    {11520, "OC-768"},
    {12289, "WDM"},
    {12295, "WDM-CORD"},
    {16387, "FE"},
    {16388, "GE"},
    {16389, "10GE"},
    {16390, "10GE_WAN"},
    {16391, "40GE"},
    {16392, "100GE"},
    {16393, "200GE"},
    {16394, "50GE"},
    {16395, "2.5GE"},
    {16396, "400GE"},
    {16397, "25GE"},
    {20481, "ATM STM-1"},
    {20482, "ATM STM-2"},
    {20483, "ATM STM-3"},
    {65535100, "FlexE-200GE"},
    {65535101, "FlexE-100GE"},
    {65535102, "FlexE-50GE"},
};

}  // namespace

int GetFiberLevelName(const ns_utilmib::TELinkweave& fiber, std::string& text) {
  const long level = fiber.m_iLevel;
  if (level > 61439 && (level < 65535100 || level > 65535102)) {
    text = level == 61440 ? "Hybrid" : "Hybrid(" + std::to_string(level - 61440) + " Mbps)";
    return 0;
  }
  text.clear();
  for (const LevelText& l : kLevels)
    if (l.code == level) text = l.text;
  return 0;
}

void FormatRuleSerialNo(std::string& text, int number, int maximum, int width) {
  char buf[255] = {0};
  const bool useNumber = number <= maximum;
  if (std::snprintf(buf, sizeof(buf), "%d", useNumber ? number : maximum) < 0)
    VUDO_util::TETrace("sprintf_s failed at line %d", useNumber ? 914 : 920);
  std::string s = buf;
  if (width < 0) width = 0;
  if (s.size() > static_cast<size_t>(width)) {
    s.resize(static_cast<size_t>(width));
  } else {
    s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  }
  text += s;
}

void PrependText(ZetoLogInfo& record, const std::string& text) {
  const std::string old = record.OperateDesc != nullptr ? record.OperateDesc : "";
  record.SetOperateDesc(text + old);
}

void AppendPowerText(std::string& text, int value, const std::string& firstSep, const std::string& suffix,
                     const std::string& secondSep, int divisor) {
  if (value == 65535) return;
  text += firstSep;
  text += secondSep;
  if (value == 0x7FFFFFFE) {
    text += "/";
  } else {
    char buf[64] = {0};
    if (std::snprintf(buf, sizeof(buf), "%.2f", static_cast<double>(value) / (divisor == 0 ? 10 : divisor)) < 0)
      VUDO_util::TETrace("snprintf_s failed at line 7228");
    text += buf;
  }
  text += suffix;
}
