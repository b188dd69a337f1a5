// The host module "tn_clock": the clock topology nodes of virtual clock NEs,
// on the clock tables of tn_commondb.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "HostModule.h"
#include "TNClockTopoIF.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {
// Reads and creates the topology nodes of virtual clock NEs by running named statements, each call
// in a session of its own. A new NE passes through here first: its node is stored and the node id
// written into the record, which the clock database of tn_commondb requires before it accepts the
// NE. The tables are not made here but when tn_commondb initialises, so that has to happen before
// the first call.
ns_hostinv::HostModuleObject g_module("tn_clock", 4121, false);

// A fresh node id: 16 random bytes in hexadecimal.
std::string NewNodeID() {
  unsigned char b[16] = {0};
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  // A failed open or a short read yields an empty id, which the caller treats as an error, so a
  // partly random id is never used.
  bool ok = fd >= 0 && ::read(fd, b, sizeof(b)) == static_cast<ssize_t>(sizeof(b));
  if (fd >= 0) ::close(fd);
  if (!ok) return std::string();
  char text[40] = {0};
  // Each byte becomes two digits plus a terminator that the next round overwrites: 0x0a, 0xff
  // gives "0aff". All 16 bytes need 33 characters, which fit in the 40.
  for (size_t i = 0; i < sizeof(b); ++i) std::snprintf(text + 2 * i, 3, "%02x", b[i]);
  return std::string("vclk-") + text;
}
}  // namespace

TNClockTopoIF* TNClockTopoIF::Instance() {
  static TNClockTopoIF t;
  return &t;
}

int TNClockTopoIF::GetNodeInfoByNodeID(const std::list<std::string>& nodeIDs, std::list<TNClockNodeInfo>& infos,
                                       std::map<std::string, TNClockNodeInfo>& byID) {
  if (nodeIDs.empty()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HostClockDAO::GetNodes__ExecSql",
                                 std::map<std::string, std::vector<std::string>>{
                                     {"nodeIDs", std::vector<std::string>(nodeIDs.begin(), nodeIDs.end())}},
                                 r);
  if (st.GetErrCode() != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "tn_clock", "reading topology nodes failed: %s", st.GetErrMsg().c_str());
    return -1;
  }
  std::map<std::string, TNClockNodeInfo> found;
  while (r.FetchNextRow()) {
    TNClockNodeInfo n;
    // The order of extraction has to match the column order of the statement.
    r >> n.m_strNodeID >> n.m_strName >> n.m_position.m_iX >> n.m_position.m_iY >> n.m_position.m_strParentSubmapID;
    found[n.m_strNodeID] = n;
  }
  int count = 0;
  for (const std::string& id : nodeIDs) {
    auto it = found.find(id);
    // Walking the requested ids, not the rows, keeps the caller's order. Ids already in byID are
    // skipped, including those from an earlier call: asking for a, b, a with both stored and byID
    // empty returns 2.
    if (it == found.end() || byID.count(id) != 0) continue;
    infos.push_back(it->second);
    byID[id] = it->second;
    ++count;
  }
  return count;
}

int TNClockTopoIF::CreateVirtualClkNe(TNVirtualClkNe& ne, const TNClockPosition& position) {
  const std::string id = NewNodeID();
  if (id.empty()) return CLOCKDB_ERR_DB;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("nodeID", dao::CParamValue(dao::ToDbValue(id)));
  p.Set("name", dao::CParamValue(dao::ToDbValue(ne.m_strNeName)));
  p.Set("x", dao::CParamValue(dao::ToDbValue(position.m_iX)));
  p.Set("y", dao::CParamValue(dao::ToDbValue(position.m_iY)));
  p.Set("parentSubmapID", dao::CParamValue(dao::ToDbValue(position.m_strParentSubmapID)));
  dao::CExecStatus st = s.Insert("HostClockDAO::CreateNode__ExecSql", p);
  if (st.GetErrCode() != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "tn_clock", "making a topology node failed: %s", st.GetErrMsg().c_str());
    return CLOCKDB_ERR_DB;
  }
  // Set only once the node is stored, so a failed insert leaves the record as it was.
  ne.m_strNodeID = id;
  return 0;
}
