#pragma once
// The clock database of the host module "tn_commondb": virtual clock NEs
// (NEs that exist only in the clock network). The module offers the
// interface "NMLDataBaseAccessIF" (version 0x02010101); the clock data
// interface itself is NMLDataBaseAccessIF::TNClockDataIF().
#include <cstdint>
#include <string>
#include <vector>

// A virtual clock NE.
class TNVirtualClkNe {
 public:
  // Clears the record.
  void Init() { *this = TNVirtualClkNe(); }

  int32_t m_iNeID = 0;
  std::string m_strNodeID;  // its node on the clock topology
  std::string m_strNeName;
  std::string m_strIP;
  char m_cPtpClockType = 0;
  int32_t m_iPtpClockDomain = 0;
};

// Codes of the clock stand-ins.
enum {
  CLOCKDB_ERR_DB = 0x410143E0,       // a statement failed
  CLOCKDB_ERR_NO_NODE = 0x410143E1,  // a virtual NE without topology node
};

class TNClockDataIF {
 public:
  virtual ~TNClockDataIF() = default;
  // Every virtual clock NE, by NE id (appended): 0 or CLOCKDB_ERR_DB.
  virtual int GetAllVirtualClkNe(std::vector<TNVirtualClkNe>& nes) = 0;
  // Stores a new virtual clock NE; its NE id is assigned and set.
  virtual int CreateVirtualClkNe(TNVirtualClkNe& ne) = 0;
};

namespace NMLDataBaseAccessIF {
// The clock data interface of the loaded module (null before it loads).
::TNClockDataIF* TNClockDataIF();
}  // namespace NMLDataBaseAccessIF
