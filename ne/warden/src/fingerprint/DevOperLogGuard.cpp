#include "DevOperLogGuard.h"

#include "PlinthOperLog.h"
#include "SatchelCaller.h"

namespace Warden {

DevOperLogGuard::DevOperLogGuard(CmdMSG* msg, const int* result, const std::string& desc) : m_result(result) {
  Plinth::FillLogInfo(m_info, msg, static_cast<unsigned long>(*result));
  // The user is the one the message's token names; a server process's
  // command is a system action (0).
  if (msg != nullptr) {
    const ns_satchel::Caller caller = ns_satchel::CallerOf(msg);
    m_info.m_uiUserID = caller.kind == ns_satchel::CallerKind::kUser ? caller.userId : 0;
  }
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
