#include "CSyncrollImpl.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "PlinthTrace.h"
#include "securec.h"

namespace NESYNCSTATE {

namespace {

// The entry with each item code once, as the table keys its rows: a code
// given again keeps its first place and takes the later reason.
CUnSyncNE OneItemPerCode(const CUnSyncNE& given) {
  CUnSyncNE ne = given;
  ne.m_vecUnSyncItem.clear();
  for (const CUnSyncItem& item : given.m_vecUnSyncItem) {
    auto s = std::find(ne.m_vecUnSyncItem.begin(), ne.m_vecUnSyncItem.end(), item);
    if (s != ne.m_vecUnSyncItem.end())
      s->m_reasonCode = item.m_reasonCode;
    else
      ne.m_vecUnSyncItem.push_back(item);
  }
  return ne;
}

}  // namespace

std::string CSyncrollImpl::TimeText() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[24] = {0};
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", long(t.tm_year + 1900),
                 long(t.tm_mon + 1), long(t.tm_mday), long(t.tm_hour), long(t.tm_min), long(t.tm_sec)) < 0) {
    Plinth::Trace("snprintf_s failed at line 40");
    return std::string();
  }
  return buf;
}

void CSyncrollImpl::AddRows(const CUnSyncNE& ne, const std::string& time, std::vector<CTableNESyncState>& rows) {
  for (const CUnSyncItem& it : ne.m_vecUnSyncItem) {
    CTableNESyncState r;
    r.m_neID = static_cast<int32_t>(ne.m_neID);
    r.m_unsyncItem = it.m_itemCode;
    r.m_reason = it.m_reasonCode;
    r.m_time = time;
    rows.push_back(r);
  }
}

CSyncrollImpl::CSyncrollImpl() {
  m_dbi.CheckAndCreateTable();
  std::vector<CTableNESyncState> rows;
  int rc = m_dbi.Get(rows);
  if (rc != 0) {
    Plinth::Trace("CNESyncStateDBI::Get(unSyncNEs) failed! errCode = %d", rc);
    return;
  }
  for (const CTableNESyncState& r : rows) {
    auto it = m_unSyncNEs.find(Key(static_cast<uint32_t>(r.m_neID)));
    if (it == m_unSyncNEs.end()) {
      CUnSyncNE ne = Key(static_cast<uint32_t>(r.m_neID));
      ne.m_vecUnSyncItem.emplace_back(r.m_unsyncItem, r.m_reason);
      m_unSyncNEs.insert(ne);
      continue;
    }
    CUnSyncNE ne = *it;
    m_unSyncNEs.erase(it);
    auto item = std::find(ne.m_vecUnSyncItem.begin(), ne.m_vecUnSyncItem.end(), CUnSyncItem(r.m_unsyncItem, 0));
    if (item != ne.m_vecUnSyncItem.end())
      item->m_reasonCode = r.m_reason;
    else
      ne.m_vecUnSyncItem.emplace_back(r.m_unsyncItem, r.m_reason);
    m_unSyncNEs.insert(ne);
  }
  Plinth::Trace("Load unSyncNEs from DB secceed !");
}

void CSyncrollImpl::GetUnSyncNEs(std::set<CUnSyncNE>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out = m_unSyncNEs;
}

void CSyncrollImpl::GetUnSyncNeByNeId(uint32_t neID, CUnSyncNE& out) {
  out.m_neID = neID;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_unSyncNEs.find(Key(neID));
  if (it == m_unSyncNEs.end()) {
    Plinth::Trace("CSyncrollImpl-->GetUnSyncNeByNeId, neid:%d item not find", static_cast<int>(neID));
    return;
  }
  out.m_vecUnSyncItem = it->m_vecUnSyncItem;
  out.m_markSerial = it->m_markSerial;
}

void CSyncrollImpl::GetUnSyncNeByNeId(const std::vector<uint32_t>& neIDs, std::vector<CUnSyncNE>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (uint32_t id : neIDs) {
    auto it = m_unSyncNEs.find(Key(id));
    if (it == m_unSyncNEs.end()) {
      Plinth::Trace("CSyncrollImpl-->GetUnSyncNeByNeId vec, neid:%d item not find", static_cast<int>(id));
      continue;
    }
    out.push_back(*it);
  }
}

bool CSyncrollImpl::IsNEUnSync(uint32_t neID) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unSyncNEs.count(Key(neID)) != 0;
}

bool CSyncrollImpl::HasAnyNEUnSync(const std::vector<uint32_t>& neIDs) {
  if (neIDs.empty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (uint32_t id : neIDs) {
    if (m_unSyncNEs.count(Key(id)) != 0) {
      Plinth::Trace("CSyncrollImpl::HasAnyNEUnSync ne %ld  exist !", static_cast<long>(id));
      return true;
    }
  }
  return false;
}

int CSyncrollImpl::AddUnSyncNE(const std::vector<CUnSyncNE>& given) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The changed entries, applied only once the table writes succeeded.
  std::map<uint32_t, CUnSyncNE> changed;
  std::vector<CTableNESyncState> added, updated;
  for (const CUnSyncNE& g : given) {
    const std::string time = TimeText();
    auto c = changed.find(g.m_neID);
    const CUnSyncNE* stored = nullptr;
    if (c != changed.end()) {
      stored = &c->second;
    } else {
      auto it = m_unSyncNEs.find(g);
      if (it != m_unSyncNEs.end()) stored = &*it;
    }
    if (stored == nullptr) {
      if (g.m_vecUnSyncItem.empty()) continue;
      const CUnSyncNE ne = OneItemPerCode(g);
      changed[g.m_neID] = ne;
      AddRows(ne, time, added);
      continue;
    }
    CUnSyncNE ne = *stored;
    for (const CUnSyncItem& item : g.m_vecUnSyncItem) {
      CTableNESyncState row;
      row.m_neID = static_cast<int32_t>(ne.m_neID);
      row.m_unsyncItem = item.m_itemCode;
      row.m_reason = item.m_reasonCode;
      row.m_time = time;
      auto s = std::find(ne.m_vecUnSyncItem.begin(), ne.m_vecUnSyncItem.end(), item);
      if (s != ne.m_vecUnSyncItem.end()) {
        s->m_reasonCode = item.m_reasonCode;
        updated.push_back(row);
      } else {
        ne.m_vecUnSyncItem.push_back(item);
        added.push_back(row);
      }
    }
    ++ne.m_markSerial;
    changed[ne.m_neID] = ne;
  }
  // The inserts and updates are one transaction: on a failure the table
  // keeps matching the unchanged state in memory.
  int rc = m_dbi.InOneTransaction([&] {
    int r = m_dbi.Insert(added);
    if (r != 0) {
      Plinth::Trace("CNESyncStateDBI::Insert(addedNESyncState) failed! errCode = %d", r);
      return r;
    }
    r = m_dbi.Update(updated);
    if (r != 0) Plinth::Trace("CNESyncStateDBI::Update(updtNESyncState) failed! errCode = %d", r);
    return r;
  });
  if (rc != 0) return rc;
  for (auto& kv : changed) {
    m_unSyncNEs.erase(Key(kv.first));
    m_unSyncNEs.insert(kv.second);
  }
  return 0;
}

int CSyncrollImpl::SetUnSyncItem(const std::vector<CUnSyncNE>& given) {
  if (given.empty()) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string time = TimeText();
  // An NE named more than once: its last entry of the request wins, for the
  // table as for memory.
  std::map<uint32_t, CUnSyncNE> replaced;
  for (const CUnSyncNE& g : given) replaced[g.m_neID] = OneItemPerCode(g);
  std::vector<uint32_t> neIDs;
  std::vector<CTableNESyncState> rows;
  for (const auto& kv : replaced) {
    if (m_unSyncNEs.count(kv.second) != 0) neIDs.push_back(kv.first);
    AddRows(kv.second, time, rows);
  }
  // The delete of the old rows (only when an NE was present) and the inserts
  // (only when there are rows) are one transaction: on a failure the NEs keep
  // their rows, as they keep their entries in memory.
  if (!neIDs.empty() || !rows.empty()) {
    const int rc = m_dbi.InOneTransaction([&] {
      if (!neIDs.empty()) {
        const int r = m_dbi.Delete(neIDs);
        if (r != 0) {
          Plinth::Trace("CNESyncStateDBI::Delete(neIDs) failed! errCode = %d", r);
          return r;
        }
      }
      if (rows.empty()) return 0;
      const int r = m_dbi.Insert(rows);
      if (r != 0) Plinth::Trace("CNESyncStateDBI::Insert(addedUnSyncItems) failed! errCode = %d", r);
      return r;
    });
    if (rc != 0) return rc;
  }
  for (auto& kv : replaced) {
    m_unSyncNEs.erase(Key(kv.first));
    m_unSyncNEs.insert(kv.second);
  }
  return 0;
}

int CSyncrollImpl::RemoveUnSyncItem(const CUnSyncNE& given) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_unSyncNEs.find(given);
  if (it == m_unSyncNEs.end()) return 0;
  CUnSyncNE ne = *it;
  std::vector<CTableNESyncState> deleted;
  for (const CUnSyncItem& item : given.m_vecUnSyncItem) {
    auto s = std::find(ne.m_vecUnSyncItem.begin(), ne.m_vecUnSyncItem.end(), item);
    if (s == ne.m_vecUnSyncItem.end()) continue;
    CTableNESyncState row;
    row.m_neID = static_cast<int32_t>(ne.m_neID);
    row.m_unsyncItem = s->m_itemCode;
    deleted.push_back(row);
    ne.m_vecUnSyncItem.erase(s);
  }
  if (ne.m_vecUnSyncItem.empty()) {
    int rc = m_dbi.Delete(ne.m_neID);
    if (rc != 0) {
      Plinth::Trace("CNESyncStateDBI::Delete(orgUnSyncNE.m_neID) failed! neID = %d, errCode = %d",
                    static_cast<int>(ne.m_neID), rc);
      return rc;
    }
    m_unSyncNEs.erase(it);
    return 0;
  }
  if (!deleted.empty()) {
    int rc = m_dbi.Delete(deleted);
    if (rc != 0) {
      Plinth::Trace("CNESyncStateDBI::Delete(deletedUnSyncItems) failed! errCode = %d", rc);
      return rc;
    }
  }
  m_unSyncNEs.erase(it);
  m_unSyncNEs.insert(ne);
  return 0;
}

void CSyncrollImpl::AquireMarkSerial(int32_t& serial, uint32_t neID) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_unSyncNEs.find(Key(neID));
  serial = it == m_unSyncNEs.end() ? 0 : it->m_markSerial;
}

void CSyncrollImpl::AquireMarkSerial(std::map<uint32_t, int32_t>& serials) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& kv : serials) {
    auto it = m_unSyncNEs.find(Key(kv.first));
    kv.second = it == m_unSyncNEs.end() ? 0 : it->m_markSerial;
  }
}

int CSyncrollImpl::RemoveUnSyncNE(const std::map<uint32_t, int32_t>& serials) {
  if (serials.empty()) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> noted;
  int first = 0;
  for (const auto& kv : serials) {
    auto it = m_unSyncNEs.find(Key(kv.first));
    if (it == m_unSyncNEs.end()) {
      noted.push_back(kv.first);
      continue;
    }
    if (it->m_markSerial != kv.second) {
      Plinth::Trace("Other operation has modified the unSyncItem of ne %d", static_cast<int>(kv.first));
      continue;
    }
    int rc = m_dbi.Delete(kv.first);
    if (rc != 0) {
      Plinth::Trace("CNESyncStateDBI::Delete(neID) failed! neID = %d, errCode = %d", static_cast<int>(kv.first), rc);
      if (first == 0) first = rc;
      continue;
    }
    m_unSyncNEs.erase(it);
    noted.push_back(kv.first);
  }
  if (!noted.empty()) {
    int rc = m_dbi.Delete(noted);
    if (rc != 0) {
      Plinth::Trace("CNESyncStateDBI::Delete(neIDs) failed! errCode = %d", rc);
      if (first == 0) first = rc;
    }
  }
  return first;
}

}  // namespace NESYNCSTATE
