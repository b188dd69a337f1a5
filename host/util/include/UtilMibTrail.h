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

  // "<id>,<name>,<type>,<role>,<owner>".
  std::string toString() const;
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

// A service's registration of the database view in which other modules
// look up what it uses: the number of the service's process, a name shown
// in traces, the service's application name, two lookup texts and two
// integers (the second above the first) handed to the view lookup.
class DBViewRegInfo {
 public:
  void Init(int procID, const std::string& name, const std::string& appName, const std::string& lookup1,
            const std::string& lookup2, int lookup3, int upper);
  // The seven fields joined by ",".
  std::string toString() const;
  bool operator<(const DBViewRegInfo& o) const;
  bool operator==(const DBViewRegInfo& o) const;

  int m_iProcID = 0;
  std::string m_strName;
  std::string m_strAppName;
  std::string m_strLookup1;
  std::string m_strLookup2;
  int m_iLookup3 = 0;
  int m_iUpper = 0;
};

}  // namespace ns_utilmib
