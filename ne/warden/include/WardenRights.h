#pragma once
// Rights of the user behind the current command to create and delete NEs,
// asked of the access-check adapter ("TopoAPP" "Create_Ne" / "Delete_Ne",
// the managed right on the device's FDN) and, for a delete without the
// application right, of the device management right (31/2 on the device,
// command 103). A command of a server process (no user token) passes without
// asking the security services, as long as the access-check adapter exists;
// a token that is no valid user token of the command's client gets no
// verdict. Results:
// 0 allowed, 0x42005076 token read failed, 0x42005078 no verdict (no
// adapter, its exception or no answer), 0x42005079 refused.
#include <cstdint>
#include <string>

#include "AccessChkAdp.h"

namespace Warden {

constexpr unsigned int kRightTokenReadFailed = 0x42005076;
constexpr unsigned int kRightNoVerdict = 0x42005078;
constexpr unsigned int kRightRefused = 0x42005079;

void TokenToSecurityToken(const std::string& text, ZETOsm::SecurityToken& token);
unsigned int TopoNEOperCheckRight(AccessChkAdp* adp, const ZETOsm::SecurityToken& token,
                                  const ZETOsm::AccessInfoSeq& infos);
// The delete application right.
unsigned int CheckRightByApp(const ZETOsm::SecurityToken& token);
// The device management right (31/2, command 103) on the device.
unsigned int CheckRightByDev(const std::string& token, uint32_t devId);
unsigned int TopoCreatNECheckRight();
// The delete application right or the device management right, and then the
// managed right on the device's FDN.
unsigned int TopoDeleteNECheckRight(uint32_t devId);

}  // namespace Warden
