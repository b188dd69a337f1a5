#pragma once
// The clock topology of the host module "tn_clock": the map nodes of virtual
// clock NEs, with their names and positions.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "TNClockDataIF.h"

struct TNClockPosition {
  int32_t m_iX = 0;
  int32_t m_iY = 0;
  std::string m_strParentSubmapID;
};

struct TNClockNodeInfo {
  std::string m_strNodeID;
  std::string m_strName;
  TNClockPosition m_position;
};

class TNClockTopoIF {
 public:
  static TNClockTopoIF* Instance();
  // The nodes of the ids that exist, in id order given, also by id: the
  // number found, or -1 when the topology cannot be read.
  int GetNodeInfoByNodeID(const std::list<std::string>& nodeIDs, std::list<TNClockNodeInfo>& infos,
                          std::map<std::string, TNClockNodeInfo>& byID);
  // Makes the map node of a new virtual NE (named after it) and sets the
  // record's node id: 0 or CLOCKDB_ERR_DB.
  int CreateVirtualClkNe(TNVirtualClkNe& ne, const TNClockPosition& position);

 private:
  TNClockTopoIF() = default;
};
