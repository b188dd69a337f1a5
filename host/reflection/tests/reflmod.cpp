// A module that takes the description of a record another module also uses.
#include "SharedRecord.h"

extern "C" const void* ReflModSharedRecordInfor() { return &refl::CClassInfor::GetClassInforImpl<SharedRecord>(); }
