#pragma once
// Creating generic task managers from a table of (id, thread count) pairs.
#include <cstdint>

// One generic task manager to create; a table of them ends with {0, 0}.
struct ZetoGnlTaskMgrDesc {
  uint32_t m_ulTaskMgrId;
  uint32_t m_ulThreadNum;
};

// Creates, starts and inserts into the application manager one generic task
// manager per entry of the table. The whole table is checked first: an id of
// 0 or above 255, a thread count of 0, an id listed twice or one the
// application manager already holds gives -1 and creates nothing. A manager
// whose threads cannot start gives -2 (the managers created before it stay).
// 0 when every manager of the table exists.
int ZetoCreateGnlTaskmgrFromDesc(const ZetoGnlTaskMgrDesc* table);
