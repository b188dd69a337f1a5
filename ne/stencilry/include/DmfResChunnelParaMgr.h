#pragma once
// Deletion of NEs' parameter rows in batches of 50 and the event 69850
// (UM_TELNET_PARA_DELETE) that lists the NEs afterwards.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "ReflPointer.h"

class AsnInt;
class AsnErrInfoList;

enum : uint32_t { UM_TELNET_PARA_DELETE = 69850 };

class DmfResChunnelParaMgr {
 public:
  static DmfResChunnelParaMgr* Instance();
  static void Destroy();
  // 0, or the code of the first failed batch (no event then).
  int DeleteTelnetParaByNeID(const std::list<uint64_t>& nes);
  int PostTelnetParaDeleteEvent(const std::list<uint64_t>& nes);
  void SetRetCode(int32_t code, refl::MayNullPointer<AsnInt>& member);
  void AddErrInfo(int32_t code, const std::string& objName, AsnErrInfoList& list);

  // The condition texts of the deletions running now; each is dropped once
  // its statement has run or failed, so this is 0 between deletions.
  static size_t RunningConditions();
  // Tests: while recording is on, TakeConditions hands out the condition
  // texts of the batches, in order, of the calls since its last call; off
  // (the default) nothing is kept.
  static void RecordConditions(bool on);
  static std::list<std::string> TakeConditions();
};
