// Name indexes of the script import.
#include "StoreUtil.h"
#include "StringUtils.h"
#include "TNCustomerMgr.h"

using namespace orvane_store;

// The index holds pointers into the list, so the list must outlive it. Of two customers with one
// name, the later wins.
void IndexCustomersByName(TNCustomerNameIndex& index, std::list<TNCustomerInfo>& customers) {
  for (TNCustomerInfo& c : customers) index[c.m_name] = &c;
}

void IndexGroupsByName(TNGroupNameIndex& index, std::list<TNCustomerGroupInfo>& groups) {
  for (TNCustomerGroupInfo& g : groups) index[g.m_strGroupName] = &g;
}

// Name and user together form the key: "shop" with user 7 gives "shop|||7".
void IndexAuthorisationsByKey(TNAuthorisationIndex& index, std::list<strCustomAndUser>& rows) {
  for (strCustomAndUser& r : rows) index[format("%s|||%d", r.strCustomName.c_str(), r.iuserID)] = &r;
}

// On failure both containers are left empty.
int loadCustomData(TNGroupNameIndex& index, std::list<TNCustomerGroupInfo>& groups) {
  index.clear();
  groups.clear();
  int rc = TNCustomerMgr::GetAllGroupInfo(groups);
  if (rc != 0) {
    Trace("[loadCustomData]error=%d", rc);
    return rc;
  }
  IndexGroupsByName(index, groups);
  return 0;
}
