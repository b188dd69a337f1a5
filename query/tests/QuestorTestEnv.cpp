#include "QuestorTestEnv.h"

#include <algorithm>

#include "PlinthLog.h"

namespace qtest {

TraceTap::TraceTap() {
  Plinth::SetLogTap([this](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(text.compare(0, 7, "[Duruz]") == 0 ? text.substr(7) : text);
  });
}

TraceTap::~TraceTap() { Plinth::SetLogTap(nullptr); }

std::vector<std::string> TraceTap::Lines() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

bool TraceTap::Has(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

std::vector<std::string> TraceTap::Starting(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> out;
  for (const auto& l : m_lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

void TraceTap::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

}  // namespace qtest
