#pragma once
// Keeps the database writers of a process out of the way of a database
// backup. A writer holds a guard named after its operation while it runs and
// asks IsBlocked before it writes. Whether a backup is pending comes from the
// management centre's "/mc/v1/dbbackuptimediff" (the time difference, read at
// start, on the commands 4193195/4193196 and every 30 seconds):
// 0..2399 is blocked.

#include <memory>
#include <string>

namespace BAKKREL {

enum : int {
  DBBACKUP_BLOCK_MAX = 2399,  // highest time difference that blocks
  DBBACKUP_WAIT_LIMIT = 600,  // the clean-environment command stops waiting here
  DBBACKUP_ERR_APP_TIMEOUT = 0x47FEE94A,
};

class DBBackupGuard {
 public:
  // Registers "<name>_<thread id>" as a running operation.
  explicit DBBackupGuard(const std::string& name);
  ~DBBackupGuard();
  DBBackupGuard(const DBBackupGuard&) = delete;
  DBBackupGuard& operator=(const DBBackupGuard&) = delete;

  bool IsBlocked();
  // Marks the operation suspended until the block ends (polling every 3 s).
  void Suspend();
  // 600 minus the time difference.
  int TimeToStart();

 private:
  std::unique_ptr<std::string> m_pHandle;
};

}  // namespace BAKKREL
