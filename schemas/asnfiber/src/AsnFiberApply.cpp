/*
 * Copies the changeable fields of one fibre record onto a stored one and derives a record's alarm
 * levels. ApplyFiberChange assigns the plain fields, then passes both ends to ApplyFiberEndChange.
 * Members that may be absent follow one of three rules: keep the stored value, clear it, or write
 * a default. The alarm functions work on a single record and take no part in the copy.
 */
#include "AsnFiberApply.h"

#include "AsnFiberRecord.h"

namespace asnfiber {

namespace {

// An empty source leaves the stored value alone; the pointer comparison avoids assigning an object
// to itself.
template <class T>
void CopyIfPresent(const refl::MayNullPointer<T>& from, refl::MayNullPointer<T>& to) {
  if (from.get() && from.get() != to.get()) *to = *from.get();
}

// Unlike CopyIfPresent, this carries absence over as well: an empty source empties the target.
template <class T>
void CopyAsIs(const refl::MayNullPointer<T>& from, refl::MayNullPointer<T>& to) {
  if (from.get() == to.get()) return;
  if (from.get())
    *to = *from.get();
  else
    to.reset();
}

void SetOrDefault(const refl::MayNullPointer<AsnInt>& from, refl::MayNullPointer<AsnInt>& to, long long dflt) {
  // Read before to-> is used, because that creates an empty member; if both are the same empty
  // member, the default is still what gets written.
  long long v = from.get() ? from.get()->Value() : dflt;
  to->Set(v);
}

}  // namespace

void ApplyFiberEndChange(const FAsnFiberAZInfo& change, FAsnFiberAZInfo& stored) {
  stored.neID = change.neID.Value();
  stored.oneID = change.oneID.Value();
  stored.boardID = change.boardID.Value();
  stored.portID = change.portID.Value();
  SetOrDefault(change.shelfID, stored.shelfID, kFiberNoShelfOrSubSlot);
  SetOrDefault(change.subSlotID, stored.subSlotID, kFiberNoShelfOrSubSlot);
}

void ApplyFiberChange(const AsnFiber& change, AsnFiber& stored) {
  // When one record is passed twice, the copy is skipped and the calls below just fill absent
  // members that have a default.
  if (&change != &stored) {
    stored.id = change.id.Value();
    stored.name = change.name;
    stored.stmLevel = change.stmLevel.Value();
    stored.length = change.length;
    stored.failureRate = change.failureRate;
    stored.mttr = change.mttr.Value();
    stored.wane = change.wane;
    *stored.buildTime = *change.buildTime;
    stored.buildPerson = change.buildPerson;
    stored.maintainPerson = change.maintainPerson;
    stored.memo = change.memo;
    stored.reserve = change.reserve.Value();
    stored.type = change.type.Value();
  }
  ApplyFiberEndChange(*change.src, *stored.src);
  ApplyFiberEndChange(*change.dst, *stored.dst);
  CopyIfPresent(change.mediumType, stored.mediumType);
  CopyIfPresent(change.delaytime, stored.delaytime);
  CopyAsIs(change.ratio, stored.ratio);
  SetOrDefault(change.weight, stored.weight, kFiberDefaultWeight);
  SetOrDefault(change.maintenState, stored.maintenState, 0);
}

// An absent state and a state of 0 give the same result.
long long FiberAlarmLevel(const AsnFiber& fiber) {
  const AsnInt* state = fiber.almState.get();
  return state && state->Value() != 0 ? state->Value() : kFiberNoAlarmLevel;
}

void FillFiberAlarmLevels(AsnFiber& fiber) {
  long long level = FiberAlarmLevel(fiber);
  fiber.almNotEnd = level;
  fiber.almNotAck = level;
}

}  // namespace asnfiber
