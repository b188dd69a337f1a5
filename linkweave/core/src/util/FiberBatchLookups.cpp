// The per-batch table of NE owners, boards and virtual NE types.

#include "FiberBatchLookups.h"

#include "NEP.h"

namespace {

thread_local FiberBatchLookups* t_current = nullptr;

}  // namespace

FiberBatchLookups::FiberBatchLookups() {
  if (t_current != nullptr) return;
  t_current = this;
  m_active = true;
}

FiberBatchLookups::~FiberBatchLookups() {
  if (m_active) t_current = nullptr;
}

FiberBatchLookups* FiberBatchLookups::Current() { return t_current; }

int FiberBatchLookups::DevOwner(CProcID& owner, uint64_t neId) {
  FiberBatchLookups* table = t_current;
  if (table == nullptr) return NEP::GetDevOwner(owner, neId);
  auto it = table->m_owners.find(neId);
  if (it == table->m_owners.end()) {
    CProcID found;
    const int rc = NEP::GetDevOwner(found, neId);
    ++table->m_ownerQueries;
    it = table->m_owners.emplace(neId, std::make_pair(rc, found)).first;
  }
  owner = it->second.second;
  return it->second.first;
}

bool FiberBatchLookups::FindBoard(unsigned long neId, int shelf, unsigned int slot, unsigned int& rc,
                                  TNCPInfo& board) const {
  auto it = m_boards.find(std::make_tuple(neId, shelf, slot));
  if (it == m_boards.end()) return false;
  rc = it->second.rc;
  board = it->second.board;
  return true;
}

void FiberBatchLookups::KeepBoard(unsigned long neId, int shelf, unsigned int slot, unsigned int rc,
                                  const TNCPInfo& board) {
  ++m_boardQueries;
  Board& b = m_boards[std::make_tuple(neId, shelf, slot)];
  b.rc = rc;
  b.board = board;
}

bool FiberBatchLookups::FindVirtualNeTypes(uint32_t& rc, std::vector<int>& types) const {
  if (!m_haveVirtualTypes) return false;
  rc = m_virtualTypesRc;
  types = m_virtualTypes;
  return true;
}

void FiberBatchLookups::KeepVirtualNeTypes(uint32_t rc, const std::vector<int>& types) {
  m_haveVirtualTypes = true;
  m_virtualTypesRc = rc;
  m_virtualTypes = types;
}
