#pragma once
// The boards of ONEs as the inventory service lists them, answered from the
// host inventory tables a test loads, for tests that run without the service:
// installed as the board source of NeDBaccess::GetTNCPIndexLst.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "FiberDBAccess.h"
#include "HostInvStore.h"
#include "UtilMibIds.h"

namespace lwtest {

// Every ONE of the tables for an empty list (in the order of their shelves),
// else the ONEs asked for; a ONE without shelves is not answered. The boards
// for which leaveOut is true are not listed.
inline uint32_t HostOneBoards(const std::list<uint64_t>& asked, std::vector<FiberOneBoardIndex>& out,
                              const std::function<bool(const FiberOneBoardIndex&)>& leaveOut = nullptr) {
  std::list<unsigned long> ones;
  if (asked.empty()) {
    std::list<ns_hostinv::HostNE> nes;
    if (int rc = ns_hostinv::GetAllNEs(nes); rc != 0) return static_cast<uint32_t>(rc);
    for (const ns_hostinv::HostNE& n : nes)
      if (n.info.m_ulOneID != 0 && std::find(ones.begin(), ones.end(), n.info.m_ulOneID) == ones.end())
        ones.push_back(n.info.m_ulOneID);
  } else {
    for (uint64_t id : asked) ones.push_back(static_cast<unsigned long>(id));
  }
  for (unsigned long one : ones) {
    std::list<unsigned long> shelves;
    if (int rc = ns_hostinv::GetShelvesOfONE(one, shelves); rc != 0) return static_cast<uint32_t>(rc);
    std::list<ns_hostinv::HostBoard> boards;
    if (int rc = ns_hostinv::GetBoards(shelves, boards); rc != 0) return static_cast<uint32_t>(rc);
    for (const ns_hostinv::HostBoard& b : boards) {
      FiberOneBoardIndex k;
      k.oneID = one;
      k.neID = b.info.m_ulNeID;
      k.shelf = b.info.m_iShelfID;
      k.bigSlot = ns_utilmib::GetBigSlotByShelfSlot(b.info.m_iShelfID, b.info.m_ulSlotID);
      k.subSlot = b.info.m_iSubSlotID;
      if (!leaveOut || !leaveOut(k)) out.push_back(k);
    }
  }
  return 0;
}

// Installs HostOneBoards as the board source while it lives.
class HostOneBoardSource {
 public:
  explicit HostOneBoardSource(std::function<bool(const FiberOneBoardIndex&)> leaveOut = nullptr) {
    NeDBaccess::SetOneBoardSource([leaveOut](const std::list<uint64_t>& ones, std::vector<FiberOneBoardIndex>& out) {
      return HostOneBoards(ones, out, leaveOut);
    });
  }
  ~HostOneBoardSource() { NeDBaccess::SetOneBoardSource(FiberOneBoardSource()); }
  HostOneBoardSource(const HostOneBoardSource&) = delete;
  HostOneBoardSource& operator=(const HostOneBoardSource&) = delete;
};

}  // namespace lwtest
