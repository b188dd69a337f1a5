#include "DevOperLogGuard.h"

#include "PlinthOperLog.h"

namespace Warden {

DevOperLogGuard::DevOperLogGuard(CmdMSG* msg, const int* result, const std::string& desc) : m_result(result) {
  Plinth::FillLogInfo(m_info, msg, static_cast<unsigned long>(*result));
  m_info.SetOperateDesc(desc.substr(0, ZetoLogInfo::DESC_LEN - 1));
}

DevOperLogGuard::~DevOperLogGuard() {
  try {
    m_info.m_ucResult = *m_result != 0 ? 2 : 0;
    m_info.m_iErrorCode = *m_result;
    Plinth::WriteOperationLog(&m_info, 0);
  } catch (...) {
  }
}

}  // namespace Warden
