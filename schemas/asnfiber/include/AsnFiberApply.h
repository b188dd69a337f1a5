#pragma once
// How a fibre record sent by a client changes a stored fibre, and the alarm
// levels a record carries.

namespace asnfiber {

class AsnFiber;
class FAsnFiberAZInfo;

// The alarm level meaning "no alarm" in almNotEnd and almNotAck.
const int kFiberNoAlarmLevel = 7;
// The weight of a changed fibre whose record brings none.
const int kFiberDefaultWeight = 10;
// The value a stored end keeps for an absent shelf or sub-slot.
const int kFiberNoShelfOrSubSlot = -1;

// Applies a changed record to a stored fibre. Taken: id, name, the ids of
// both ends (see ApplyFiberEndChange), stmLevel, length, failureRate, mttr,
// wane, buildTime, buildPerson, maintainPerson, memo, reserve, type and ratio
// as they are; mediumType and delaytime when present (absent keeps the
// stored value); weight (absent: 10) and maintenState (absent: 0). Not
// taken: dir, cUniqueID, cSpeed, isNameLinkage, the alarm fields and the
// names of the ends. change and stored may be the same record.
void ApplyFiberChange(const AsnFiber& change, AsnFiber& stored);

// Applies the ids of a changed end (NE, ONE, board, port, shelf and
// sub-slot) to a stored end; an absent shelf or sub-slot is stored as -1.
void ApplyFiberEndChange(const FAsnFiberAZInfo& change, FAsnFiberAZInfo& stored);

// The level almNotEnd and almNotAck carry: almState when present and not 0,
// else 7.
long long FiberAlarmLevel(const AsnFiber& fiber);
// Sets almNotEnd and almNotAck to FiberAlarmLevel.
void FillFiberAlarmLevels(AsnFiber& fiber);

}  // namespace asnfiber
