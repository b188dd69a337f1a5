#include "tl1data.h"

#include <ace/Guard_T.h>

#include <cstdlib>
#include <cstring>

#include "tl1nameparamblock.h"
#include "tl1tool.h"

ZetoTL1Data::ZetoTL1Data() { std::memset(&m_dateTime, 0, sizeof(m_dateTime)); }

ZetoTL1Data::~ZetoTL1Data() { releaseContent(); }

void ZetoTL1Data::freeAll(std::vector<char*>& v) {
  for (char* s : v) std::free(s);
  v.clear();
}

void ZetoTL1Data::releaseContent() {
  m_data.clear();
  freeAll(m_errs);
  freeAll(m_comments);
  freeAll(m_atags);
  if (m_bOwnParams) {
    clearParams();
    delete m_pRawText;
  }
  m_paramLines.clear();
  m_pRawText = nullptr;
}

bool ZetoTL1Data::getData(unsigned short key, std::string& out) const {
  auto it = m_data.find(key);
  if (it == m_data.end()) {
    ZetoTool::ZetoTl1Print("Can't get tl1 data by the key %d\n", key);
    return false;
  }
  out = it->second;
  return true;
}

void ZetoTL1Data::addData(unsigned short key, const std::string& value) { m_data[key] = value; }

void ZetoTL1Data::resetKeepTime() {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  m_keepTime = kKeepTime;
}

int ZetoTL1Data::decKeepTime() {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  m_keepTime -= 900;
  return m_keepTime;
}

int ZetoTL1Data::keepTime() const {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  return m_keepTime;
}

void ZetoTL1Data::clearParams() {
  for (ZetoTL1ParamBlockVct* line : m_paramLines) {
    if (line == nullptr) continue;
    for (ZetoTL1ParamBlock* b : *line) delete b;
    delete line;
  }
  m_paramLines.clear();
}

void ZetoTL1Data::copyCharVct(const std::vector<char*>& from, std::vector<char*>& to) {
  for (const char* s : from) to.push_back(strdup(s));
}

ZetoTL1Data& ZetoTL1Data::operator=(const ZetoTL1Data& other) {
  if (this == &other) return *this;
  // A merged part renews the record's keep time: a message ages from its
  // last part.
  const int keep = other.keepTime();
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
    m_keepTime = keep;
  }
  m_completeCode = other.m_completeCode;
  m_paramLines.insert(m_paramLines.end(), other.m_paramLines.begin(), other.m_paramLines.end());
  copyCharVct(other.m_atags, m_atags);
  copyCharVct(other.m_errs, m_errs);
  copyCharVct(other.m_comments, m_comments);
  if (other.m_pRawText != nullptr) {
    if (m_pRawText == nullptr) m_pRawText = new std::string();
    m_pRawText->append(*other.m_pRawText);
  }
  return *this;
}
