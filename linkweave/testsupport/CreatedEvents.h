#pragma once
// The fibre-created events (0x340007) a suite subscribes to: the number of
// fibres, their ids and the user each event names, in the order of delivery.

#include <mutex>
#include <vector>

#include "AsnCodec.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "qinventoryfiber.h"

namespace lwtest {

class CreatedEvents : public VUDO_util::ReliableEventHandler {
 public:
  int ProcessEvent(unsigned long id, unsigned long, VUDO_util::ReliableEventParam* p) override {
    if (id != 0x340007 || p == nullptr) return 0;
    qinventoryfiber::QAsnCreateFiberRpt rpt;
    if (AsnDecode(rpt, p->GetEventBody()) == 0) return 0;
    std::vector<int> ids;
    for (const auto& f : rpt.fiberInfoList) ids.push_back(static_cast<int>(f.fiberPhyID));
    std::lock_guard<std::mutex> l(m_mutex);
    m_sizes.push_back(static_cast<int>(rpt.fiberInfoList.size()));
    m_ids.push_back(ids);
    m_users.push_back(static_cast<long>(rpt.userID));
    return 0;
  }
  std::vector<int> Sizes() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_sizes;
  }
  // The fibre ids of each event, in the order of delivery.
  std::vector<std::vector<int>> Ids() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_ids;
  }
  // The user id each event names.
  std::vector<long> Users() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_users;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_sizes.clear();
    m_ids.clear();
    m_users.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_sizes;
  std::vector<std::vector<int>> m_ids;
  std::vector<long> m_users;
};

}  // namespace lwtest
