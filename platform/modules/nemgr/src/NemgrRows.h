#pragma once
// Parameter sets of the module's table rows, shared by the commands and the
// network file import.
#include "NemgrModule.h"
#include "udao.h"

namespace nemgr {

// An integer parameter: 32 bits unless wide.
inline dao::CParamValue RowInt(int64_t v, bool wide = false) {
  return wide ? dao::CParamValue(dao::ToDbValue(v)) : dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(v)));
}

// The columns of a GNE row.
inline dao::CParamSet GneRow(const NemgrGne& g) {
  dao::CParamSet p;
  p.Set("groupID", RowInt(g.groupId));
  p.Set("gneID", RowInt(g.gneId));
  p.Set("address", dao::CParamValue(dao::ToDbValue(g.address)));
  p.Set("port", RowInt(g.port));
  p.Set("commuProtType", RowInt(g.commuProtType));
  p.Set("linkTest", RowInt(g.linkTest));
  p.Set("recycleTest", RowInt(g.recycleTest));
  return p;
}

// The columns of an NE row.
inline dao::CParamSet NeRow(const NemgrNe& n) {
  dao::CParamSet p;
  p.Set("neID", RowInt(n.neId));
  p.Set("tid", dao::CParamValue(dao::ToDbValue(n.tid)));
  p.Set("logicID", RowInt(n.logicId));
  p.Set("devType", RowInt(n.devType));
  p.Set("protocolType", RowInt(n.protocolType));
  p.Set("version", RowInt(static_cast<int64_t>(n.version), true));
  p.Set("preconfig", RowInt(n.preconfig));
  p.Set("gneID", RowInt(n.gneId));
  p.Set("login", RowInt(n.login));
  p.Set("compress", RowInt(n.compress));
  p.Set("groupID", RowInt(n.groupId));
  return p;
}

}  // namespace nemgr
