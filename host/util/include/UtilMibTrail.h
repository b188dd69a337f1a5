#pragma once
// Trails carried by fibres, boards of ONEs, and the registration of inventory
// views.

#include <string>

namespace ns_utilmib {

// One trail (service path) that uses a fibre, with its protection role.
class TETrailPrgp {
 public:
  bool operator<(const TETrailPrgp& o) const { return m_ulTrailID < o.m_ulTrailID; }
  bool operator==(const TETrailPrgp& o) const { return m_ulTrailID == o.m_ulTrailID; }

  unsigned long m_ulTrailID = 0;
  std::string m_strTrailName;
  int m_iTrailType = 0;
  int m_iProtectRole = 0;  // 0 work, 1 protection
  std::string m_strOwner;
};

// A board of a ONE: the ONE, the shelf's NE, shelf, combined slot and sub-slot.
class TNOneCPKey {
 public:
  bool operator<(const TNOneCPKey& o) const;
  bool operator==(const TNOneCPKey& o) const;

  unsigned long m_ulOneID = 0;
  unsigned long m_ulNeID = 0;
  int m_iShelfID = -1;
  unsigned long m_ulBigSlotID = 0;
  int m_iSubSlotID = -1;
};

// A view of the inventory database registered for other modules.
class DBViewRegInfo {
 public:
  std::string m_strViewName;
  std::string m_strTableName;
  int m_iType = 0;
  std::string m_strCondition;
};

}  // namespace ns_utilmib
