#pragma once
// The errors one northbound query collects before it answers: recorded
// failures (code and object text) and a result code, filled into the
// answer's error information in one step.

#include <string>
#include <utility>
#include <vector>

#include "qcommon.h"

class QifErrorLog {
 public:
  void AddError(unsigned int code, const std::string& objName) { m_errors.emplace_back(code, objName); }
  void SetResult(unsigned int code) {
    m_result = code;
    m_hasResult = true;
  }
  // result: the code set, else the first recorded error's, else 0; one entry
  // per recorded error.
  void Fill(qcommon::QAsnErrInfoReturn& out) const {
    unsigned int result = m_hasResult ? m_result : (m_errors.empty() ? 0u : m_errors.front().first);
    out.result = static_cast<int>(result);
    if (m_errors.empty()) return;
    qcommon::QAsnErrInfoList* list = out.errList.GetOrCreate();
    for (const auto& [code, name] : m_errors) {
      qcommon::QAsnErrInfo* e = list->Append();
      e->errCode = static_cast<int>(code);
      if (!name.empty()) *e->objName.GetOrCreate() = name;
    }
  }

 private:
  std::vector<std::pair<unsigned int, std::string>> m_errors;
  unsigned int m_result = 0;
  bool m_hasResult = false;
};
