#pragma once
// A plain record described in a header, so that several modules of one
// process carry its description code.

#include <string>

#include "ReflClassInfor.h"

struct SharedRecord {
  int cID = 0;
  std::string cName;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "SharedRecord", sizeof(SharedRecord),
                                             refl::ReflCreateOf<SharedRecord>, refl::ReflDestroyOf<SharedRecord>,
                                             &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, SharedRecord, cID);
    REFL_FIELD(ci, a, SharedRecord, cName);
  }
};
