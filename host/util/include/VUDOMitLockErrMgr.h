#pragma once
// Texts that threads leave before taking locks in a long call chain, so
// that a hung thread can be told what it was doing.

#include <map>
#include <mutex>
#include <string>

namespace VUDO_util {

class TEMitLockErrMgr {
 public:
  static TEMitLockErrMgr* Instance();
  // Sets the calling thread's text (replacing an earlier one).
  void InsertThrIDandInfo(const std::string& info);
  void InsertThrIDandInfo(const char* info);
  // Removes the calling thread's text.
  void EraseThrIDandInfo();
  // The text of a thread; false when it has none.
  bool GetThrInfo(unsigned long threadId, std::string& info);
  // Every thread's text.
  std::map<unsigned long, std::string> GetAll();

 private:
  using Info = std::map<unsigned long, std::string>;
  // Sets the text into the calling thread's entry: the entry it had the
  // last time is reused, so a thread that sets and erases its text per
  // call allocates nothing once its text has fitted.
  template <typename Text>
  void Insert(const Text& info);

  std::mutex m_mutex;
  Info m_info;
};

}  // namespace VUDO_util
