#include "TEAsnEventParam.h"

#include <cstring>
#include <mutex>

#include "AsnCodec.h"
#include "ZetoEmgrTrace.h"
#include "securec.h"

class TECountedLockEx {
 public:
  void Add(int n) {
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    m_count += n;
  }
  bool Sub(int n) {
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    m_count -= n;
    return m_count <= 0;
  }

 private:
  std::recursive_mutex m_mutex;
  int m_count = 0;
};

TEAsnEventParam::TEAsnEventParam(AsnType& value) : m_pLock(new TECountedLockEx) {
  char* buf = nullptr;
  long len = 0;
  if (Encode(value, &buf, len) != 0) {
    ZetoEmgrTrace(1, "TEAsnEventParam::TEAsnEventParam Encode event return fail.");
    return;
  }
  m_pBuf = buf;
  m_Length = len;
}

TEAsnEventParam::TEAsnEventParam(const char* buf, long len) : m_pLock(new TECountedLockEx) {
  if (buf == nullptr || len <= 0) {
    ZetoEmgrTrace(3, "TEAsnEventParam::TEAsnEventParam input pBuf is null, the Length is %d.", static_cast<int>(len));
    return;
  }
  m_pBuf = new char[static_cast<size_t>(len)];
  if (memcpy_s(m_pBuf, static_cast<size_t>(len), buf, static_cast<size_t>(len)) != 0) {
    ZetoEmgrTrace(1, "TEAsnEventParam::TEAsnEventParam memcpy_s failed!");
    delete[] m_pBuf;
    m_pBuf = nullptr;
    return;
  }
  m_Length = len;
}

TEAsnEventParam::~TEAsnEventParam() {
  delete[] m_pBuf;
  delete m_pLock;
}

int TEAsnEventParam::Encode(AsnType& value, char** buf, long& len) const {
  *buf = nullptr;
  len = 0;
  if (AsnEncode(value, buf, len, 100000) == 0 || *buf == nullptr || len <= 0) {
    delete[] * buf;
    *buf = nullptr;
    len = 0;
    ZetoEmgrTrace(1, "TEAsnEventParam::Encode AsnEncode fail.");
    return -1;
  }
  return 0;
}

int TEAsnEventParam::GetBinStream(char** buf, long& len) {
  if (m_pBuf == nullptr) {
    ZetoEmgrTrace(1, "TEAsnEventParam::GetBinStream m_pBuf is null.");
    return -1;
  }
  if (m_Length <= 0) {
    ZetoEmgrTrace(1, "TEAsnEventParam::GetBinStream m_Length <= 0.");
    return -1;
  }
  *buf = m_pBuf;
  len = static_cast<long>(m_Length);
  return 0;
}

int TEAsnEventParam::Decode(AsnType& value) {
  if (m_pBuf == nullptr) {
    ZetoEmgrTrace(1, "TEAsnEventParam::Decode m_pBuf is null.");
    return -1;
  }
  if (m_Length <= 0) {
    ZetoEmgrTrace(1, "TEAsnEventParam::Decode m_Length <= 0.");
    return -1;
  }
  if (AsnDecode(value, m_pBuf, static_cast<long>(m_Length)) == 0) {
    ZetoEmgrTrace(1, "TEAsnEventParam::Decode AsnDecode fail.");
    return -1;
  }
  return 0;
}

void TEAsnEventParam::AddRef(int n) { m_pLock->Add(n); }

bool TEAsnEventParam::Release(int n) {
  bool none = m_pLock->Sub(n);
  if (none && m_bAutoDelete) delete this;
  return none;
}
