/*
 * Gives small trail and view registration records their ordering, equality and comma-separated
 * text. Orderings tie the fields and compare them left to right, so a later field matters only
 * when the earlier ones are equal.
 */
#include "UtilMibTrail.h"

#include <tuple>

namespace ns_utilmib {

bool TNOneCPKey::operator<(const TNOneCPKey& o) const {
  return std::tie(m_ulOneID, m_ulNeID, m_iShelfID, m_ulBigSlotID, m_iSubSlotID) <
         std::tie(o.m_ulOneID, o.m_ulNeID, o.m_iShelfID, o.m_ulBigSlotID, o.m_iSubSlotID);
}

bool TNOneCPKey::operator==(const TNOneCPKey& o) const {
  return m_ulOneID == o.m_ulOneID && m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID &&
         m_ulBigSlotID == o.m_ulBigSlotID && m_iSubSlotID == o.m_iSubSlotID;
}

std::string TETrailPrgp::toString() const {
  return std::to_string(m_ulTrailID) + "," + m_strTrailName + "," + std::to_string(m_iTrailType) + "," +
         std::to_string(m_iProtectRole) + "," + m_strOwner;
}

// Overwrites all seven fields that the ordering and the text use, so nothing of an earlier
// registration remains in a reused object.
void DBViewRegInfo::Init(int procID, const std::string& name, const std::string& appName, const std::string& lookup1,
                         const std::string& lookup2, int lookup3, int upper) {
  m_iProcID = procID;
  m_strName = name;
  m_strAppName = appName;
  m_strLookup1 = lookup1;
  m_strLookup2 = lookup2;
  m_iLookup3 = lookup3;
  m_iUpper = upper;
}

std::string DBViewRegInfo::toString() const {
  return std::to_string(m_iProcID) + "," + m_strName + "," + m_strAppName + "," + m_strLookup1 + "," + m_strLookup2 +
         "," + std::to_string(m_iLookup3) + "," + std::to_string(m_iUpper);
}

bool DBViewRegInfo::operator<(const DBViewRegInfo& o) const {
  return std::tie(m_iProcID, m_strName, m_strAppName, m_strLookup1, m_strLookup2, m_iLookup3, m_iUpper) <
         std::tie(o.m_iProcID, o.m_strName, o.m_strAppName, o.m_strLookup1, o.m_strLookup2, o.m_iLookup3, o.m_iUpper);
}

// Equal when neither sorts before the other. As operator< covers all seven fields, this means that
// each one matches, and a field added to the ordering counts here as well.
bool DBViewRegInfo::operator==(const DBViewRegInfo& o) const { return !(*this < o) && !(o < *this); }

}  // namespace ns_utilmib
