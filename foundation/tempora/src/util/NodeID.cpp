/*
 * Converts between numeric element ids and their text forms, generates UUIDs and answers two
 * feature switches. The id functions keep no state. A switch asks the management centre until a
 * read succeeds and then answers from memory; the asking goes through GetBoolIntEnvVarFromMC,
 * which retries and sleeps between tries.
 */
#include <ace/UUID.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "NstnNodeID.h"
#include "PlinthProcess.h"
#include "TemporaInternal.h"
#include "TemporaModule.h"
#include "UserCfg.h"
#include "VUDOText.h"
#include "VUDOTrace.h"

namespace NSTN_util {
namespace {

constexpr int kVirtualMax = 0xFFFFF;

int ReadDecimal(const std::string& text) {
  int value = 0;
  return VUDO_util::StrToInt(text, value, 10) ? value : 0;
}

void ClockTrace(const char* text) {
  if (VUDO_util::TEDebugInterface* dbg = GetClockDebugInterface()) dbg->Trace(1, "%s", text);
}

// Signs and blanks are refused as well, so "-1" and " 1" do not pass as switch values.
bool PlainDecimal(const std::string& text) {
  if (text.empty() || text == " ") return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A feature switch read from the management centre until a read succeeds.
// The fetch runs under the write lock, so fetches of one switch follow one
// another; readers of a known switch share the read lock.
struct Switch {
  const char* item;
  const char* failText;
  std::shared_mutex lock;
  bool known = false;
  int value = 0;
  bool firstFetch = true;
  // Only the value 1 means on: a read 2 is remembered but answers false, and a failed read gives
  // -1, which is also false. The sleeps between tries happen with the write lock held, so other
  // callers of an unknown switch wait for them.
  bool Get() {
    {
      std::shared_lock<std::shared_mutex> r(lock);
      if (known) return value == 1;
    }
    std::unique_lock<std::shared_mutex> w(lock);
    // Only the first fetch of the process tries four times.
    value = GetBoolIntEnvVarFromMC("Nml_common", item, firstFetch, known);
    if (!known) ClockTrace(failText);
    firstFetch = false;
    return value == 1;
  }
};
Switch g_ipl2{"bSupportIPL2LinkTrail", "IsSupportIPL2LinkTrail GetBoolIntEnvVarFromMC Failed!", {}};
Switch g_copyNe{"DialpaneSupportCopyNE", "IsSupportCopyNE GetBoolIntEnvVarFromMC Failed!", {}};

}  // namespace

// Ids up to 1048575 are split at 10000: 30012 becomes "NE=3,VNO=12". Larger ids keep their whole
// number, and isOpticNE picks the prefix.
std::string GetVirtaulNodeIDByNeID(int neId) {
  if (neId <= kVirtualMax) {
    return "NE=" + VUDO_util::Num2Str(neId / 10000) + "," + "VNO=" + VUDO_util::Num2Str(neId % 10000);
  }
  const unsigned long id = static_cast<unsigned long>(neId);
  if (Plinth::isOpticNE(id)) return "ONE=" + VUDO_util::Num2Str(neId);
  return "NE=" + VUDO_util::Num2Str(neId);
}

// The reverse of GetVirtaulNodeIDByNeID. For "NE=3,VNO=12" the rest is "3,VNO=12"; the number
// after the comma starts 5 characters on, behind ",VNO=", and 3 * 10000 + 12 gives 30012. A part
// that is no number counts as 0.
int GetNeIDByVirtaulNodeID(const std::string nodeId) {
  const size_t ne = nodeId.find("NE=");
  if (ne == std::string::npos) return 0;
  if (IsVirtualNodeID(nodeId)) {
    const std::string rest = nodeId.substr(ne + 3);
    std::string nePart = "00", nodePart = "00";
    const size_t comma = rest.find(',');
    if (comma != std::string::npos) {
      nePart = rest.substr(0, comma);
      nodePart = comma + 5 <= rest.size() ? rest.substr(comma + 5) : std::string();
    }
    return static_cast<int>(static_cast<unsigned int>(ReadDecimal(nePart)) * 10000u +
                            static_cast<unsigned int>(ReadDecimal(nodePart)));
  }
  // "ONE=" contains "NE=", so optical ids pass the first search too and are told apart here.
  const size_t start = nodeId.find("ONE=") != std::string::npos ? 4 : 3;
  return start <= nodeId.size() ? ReadDecimal(nodeId.substr(start)) : 0;
}

bool IsVirtualNodeID(const std::string nodeId) { return nodeId.find("VNO=") != std::string::npos; }

// Accepts a number with or without one leading 'S': "S12" and "12" both give 12, while "S", "1S2"
// and "SS1" give -1.
int ConvertSubmapIDToObjID(const std::string submapId) {
  const size_t s = submapId.find('S');
  std::string number = submapId;
  if (s != std::string::npos) {
    if (s != 0 || submapId.find('S', 1) != std::string::npos) return -1;
    if (submapId.size() < 2) return -1;
    number = submapId.substr(1);
  }
  int value = 0;
  return VUDO_util::StrToInt(number, value, 10) ? value : -1;
}

std::string GenerateUUID() {
  ACE_Utils::UUID_Generator generator;
  generator.init();
  ACE_Utils::UUID uuid;
  generator.generate_UUID(uuid, 0x0001, 0x80);
  const ACE_CString* text = uuid.to_string();
  if (text == nullptr) {
    ClockTrace("GenerateUUID get a null pointer!");
    return std::string();
  }
  // The text belongs to uuid, so it is copied before uuid goes out of scope.
  return std::string(text->c_str());
}

int GetBoolIntEnvVarFromMC(const std::string subSystem, const std::string item, const bool& retryThrice, bool& ok) {
  std::string value;
  int rc = Plinth::GetUserCfgInfo(subSystem, item, value);
  // These come on top of the first read: four tries with retryThrice, otherwise two.
  const int retries = retryThrice ? 3 : 1;
  for (int i = 0; rc != 0 && i < retries; ++i) {
    tempora_detail::ClockSleep(3);
    rc = Plinth::GetUserCfgInfo(subSystem, item, value);
  }
  // A read that succeeds but brings no plain number counts as a failure: ok is false and the
  // result -1.
  if (rc == 0 && !subSystem.empty() && PlainDecimal(value)) {
    ok = true;
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  }
  ClockTrace("GetUserCfgInfo Error, please check db info");
  ok = false;
  return -1;
}

bool IsSupportIPL2LinkTrail() { return g_ipl2.Get(); }
bool IsSupportCopyNE() { return g_copyNe.Get(); }

}  // namespace NSTN_util
