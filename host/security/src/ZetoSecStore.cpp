/*
 * Gives the process its security store and each thread a short memory of user records. A store set
 * with ZetoSetSecStore takes precedence; otherwise the default one is opened on first need.
 * Records are remembered only while a ZetoSecUserReads object lives on the thread.
 */
#include "ZetoSecStore.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<ZetoSecStore*> g_override{nullptr};

ZetoSecStore& DefaultStore() {
  static std::unique_ptr<ZetoSecStore> store = ZetoOpenMcdbSecStore();
  return *store;
}

// The user records a thread read in its scope: a request asks for a few
// users at most (its caller, a named builder), so a short list serves.
constexpr size_t kUsersRecalled = 4;
// One per thread, so no lock is needed. depth counts nested scopes.
struct ThreadUserReads {
  int depth = 0;
  std::vector<ZetoSecUser> users;
};
thread_local ThreadUserReads t_reads;

template <class Same>
bool RecallWhere(ZetoSecUser& user, Same same) {
  if (t_reads.depth == 0) return false;
  for (const ZetoSecUser& u : t_reads.users)
    if (same(u)) {
      user = u;
      return true;
    }
  return false;
}

}  // namespace

ZetoSecUserReads::ZetoSecUserReads() { ++t_reads.depth; }

ZetoSecUserReads::~ZetoSecUserReads() {
  // An inner scope leaves the records to the outer one; the last to end drops them.
  if (--t_reads.depth == 0) t_reads.users.clear();
}

bool ZetoSecUserReads::Recall(uint32_t userId, ZetoSecUser& user) {
  return RecallWhere(user, [userId](const ZetoSecUser& u) { return u.userId == userId; });
}

bool ZetoSecUserReads::Recall(const std::string& name, ZetoSecUser& user) {
  return RecallWhere(user, [&name](const ZetoSecUser& u) { return u.name == name; });
}

void ZetoSecUserReads::Remember(const ZetoSecUser& user) {
  if (t_reads.depth == 0) return;
  for (ZetoSecUser& u : t_reads.users)
    if (u.userId == user.userId) {
      u = user;
      return;
    }
  // When full, the record added first makes room: 1, 2, 3, 4 and then 5 leaves 2, 3, 4, 5.
  if (t_reads.users.size() == kUsersRecalled) t_reads.users.erase(t_reads.users.begin());
  t_reads.users.push_back(user);
}

void ZetoSecUserReads::Forget() { t_reads.users.clear(); }

ZetoSecStore& ZetoGetSecStore() {
  if (ZetoSecStore* s = g_override.load()) return *s;
  return DefaultStore();
}

// The pointer is not owned and must stay valid while in use; null brings back the default store.
void ZetoSetSecStore(ZetoSecStore* store) { g_override.store(store); }
