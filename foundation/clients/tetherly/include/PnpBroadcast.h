#pragma once
// Plug-and-play files read and broadcast to every client process.

#include <string>

#include "TetherlyPnp.h"

namespace NEC {

constexpr unsigned int PNP_ERR_TOO_LARGE = 0x4200004B;  // a file is larger than 1 MiB
constexpr unsigned int PNP_ERR_SIZE = 0x42000042;       // a file is empty or its size unreadable
constexpr unsigned int PNP_ERR_NO_MEMORY = 0x42000030;  // no memory for a file's content
constexpr unsigned int PNP_ERR_OPEN = 0x42000004;       // a file cannot be opened (logged only)
constexpr unsigned long PNP_BROADCAST_CMD = 4193191;
constexpr unsigned short PNP_CLIENT_PROC = 3003;
constexpr long PNP_MAX_FILE_SIZE = 1048576;

struct ResourceID {
  std::string strType;
  std::string strName;
  int iId = 0;
  std::string strNe;
  std::string strExtra;
  bool operator==(const ResourceID& o) const {
    return strType == o.strType && strName == o.strName && iId == o.iId && strNe == o.strNe && strExtra == o.strExtra;
  }
};

// 0 when the broadcast went out; a PNP_ERR_* code (nothing sent) when a file
// is too large, empty or cannot be held, or the transport's code when the
// broadcast could not be sent. The caller's list is left unchanged.
int BoardcastPnpData(const ResourceID& resource, AsnPnpFileList& files);

}  // namespace NEC
