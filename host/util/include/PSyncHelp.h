#pragma once
// The host's synchronous-answer helper: a task that waits for an answer
// another thread posts. The answer is kept until it is taken.
#include <condition_variable>
#include <mutex>

class PSyncHelp {
 public:
  PSyncHelp() = default;
  virtual ~PSyncHelp() = default;
  PSyncHelp(const PSyncHelp&) = delete;
  PSyncHelp& operator=(const PSyncHelp&) = delete;

  // Posts the answer and wakes the waiter.
  void PostAnswer(int answer);
  // Blocks until an answer was posted, then takes it.
  int WaitAnswer();
  // Takes a posted answer without waiting; false when there is none.
  bool TryTakeAnswer(int& answer);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bPosted = false;
  int m_nAnswer = 0;
};
