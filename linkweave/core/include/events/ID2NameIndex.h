#pragma once
// One row of the module's id-to-name table: the ids of a resource (ONE, NE,
// shelf, slot, sub-slot, port; -1 where the row does not concern that level),
// its CLI name and its name.

#include <cstdint>
#include <string>

#include "ReflClassInfor.h"

class ID2NameIndex {
 public:
  // The reflection description "ID2NameIndex": the eight fields in this
  // order. Its factory makes a record with every id 0 and both texts empty;
  // its destroyer deletes the record.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);

  int64_t m_oneID = -1;
  int64_t m_neID = -1;
  int64_t m_shelfID = -1;
  int64_t m_slotID = -1;
  int64_t m_subSlotID = -1;
  int64_t m_portID = -1;
  std::string m_cliName;
  std::string m_name;
};
