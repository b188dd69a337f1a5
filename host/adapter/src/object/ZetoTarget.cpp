#include "ZetoTarget.h"

ZETO_ADAPTER_IMPLEMENT_DYNCREATE(ZetoTarget, ZetoAdapterObject)

void ZetoTarget::CopyFrom(const ZetoTarget& other) {
  m_ullId = other.m_ullId;
  m_ullSecond = other.m_ullSecond;
  m_strDevType = other.m_strDevType.c_str();
  m_strVersion = other.m_strVersion.c_str();
}

int ZetoTarget::Compare(const ZetoTarget& other) const {
  if (this == &other || m_ullId == other.m_ullId) return 0;
  return m_ullId < other.m_ullId ? -1 : 1;
}
