/*
 * Hands a number from one thread to another; a new post overwrites an answer not yet taken, and
 * one taker gets each answer.
 */
#include "PSyncHelp.h"

void PSyncHelp::PostAnswer(int answer) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nAnswer = answer;
    m_bPosted = true;
  }
  m_cv.notify_all();
}

int PSyncHelp::WaitAnswer() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_bPosted; });
  m_bPosted = false;
  return m_nAnswer;
}

bool PSyncHelp::TryTakeAnswer(int& answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bPosted) return false;
  m_bPosted = false;
  answer = m_nAnswer;
  return true;
}
