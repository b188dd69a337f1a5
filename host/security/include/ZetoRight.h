#pragma once
// One operation right: a command on an object of a type and subtype.

#include <cstdint>

struct ZetoRight {
  int32_t OTID;   // object type id
  int32_t OSTID;  // object subtype id
  int32_t OID;    // object id (an NE id for NE commands, 0 for none)
  int32_t cmdID;  // command id
};

// A stored right field of -1 stands for every value of that field.
enum { ZETO_RIGHT_ANY = -1 };

// The object type of the security service's own objects (users, groups,
// rights).
enum { ZETO_RIGHT_OT_SECURITY = 52 };

// True when the stored right covers the asked one.
inline bool ZetoRightCovers(const ZetoRight& stored, const ZetoRight& asked) {
  auto f = [](int32_t s, int32_t a) { return s == ZETO_RIGHT_ANY || s == a; };
  return f(stored.OTID, asked.OTID) && f(stored.OSTID, asked.OSTID) && f(stored.OID, asked.OID) &&
         f(stored.cmdID, asked.cmdID);
}
