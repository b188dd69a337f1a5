#pragma once
// Rights of the caller of the current command to create and delete NEs,
// judged by the one caller check (WardenCaller.h): a server process, or a
// user holding the command's right (its row of the shipped command table,
// object type 201, subtype 332) who, to delete, manages the device. Results:
// 0 allowed, 0x42005079 refused (the refusal of a user is in the operation
// log).
#include <cstdint>

class ZetoGnlTask;

namespace Warden {

constexpr unsigned int kRightRefused = 0x42005079;

// The add-device commands (100, 91): the command's right.
unsigned int TopoCreatNECheckRight(ZetoGnlTask* task);
// The delete commands (103, 161): the command's right and the device managed.
unsigned int TopoDeleteNECheckRight(ZetoGnlTask* task, uint32_t devId);

}  // namespace Warden
