#pragma once
// Free functions of the proxy: answer requests, send to the process that
// serves a locate name, broadcast, look locate names up, send to clients
// (process 3003). The data manager and handlers are prepared on first use
// (a failure gives DFW_ERR_API_INIT and is tried again by the next call).
// Functions that take a request buffer own it (it must come from new[]) and
// free it before returning, whatever the outcome.

#include <cstdint>
#include <string>

class AsnType;
class CmdMSG;
class ZetoTask;

namespace RELAYER {

class CKLDMsgAddr {
 public:
  CKLDMsgAddr(const std::string& locateName, const unsigned& taskId, const unsigned& deskId);
  CKLDMsgAddr(const CKLDMsgAddr& other);
  CKLDMsgAddr& operator=(const CKLDMsgAddr& other);
  virtual ~CKLDMsgAddr();

  std::string m_strLocateName;
  unsigned m_uiTaskID;
  unsigned m_uiDeskID;
};

uint32_t KLDRespMsg(CmdMSG* request, AsnType* response, ZetoTask* task);
uint32_t KLDRespMsg(CmdMSG* request, void* buf, unsigned len);
uint32_t KLDSynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, AsnType& request, AsnType* response, unsigned devId,
                       int timeout);
uint32_t KLDAsynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, AsnType& request, unsigned devId);
uint32_t KLDgetProcIDByLocateName(unsigned short& procId, const std::string& locateName);
uint32_t KLDgetTaskMgrIDByLocateName(unsigned char& taskMgrId, const std::string& locateName);
uint32_t KLDSendBCMsg(const CKLDMsgAddr& addr, unsigned cmdCode, const AsnType& msg);
uint32_t KLDSendBCMsgInLocalMDP(CKLDMsgAddr& addr, unsigned cmdCode, const AsnType& msg);
uint32_t KLDSynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len, void*& rspBuf,
                       unsigned& rspLen, unsigned devId, int timeout);
uint32_t KLDAsynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len, unsigned devId);
uint32_t KLDSendBCMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len);
uint32_t KLDSendMsg2Client(unsigned short procHandle, unsigned cmdCode, AsnType& msg);
uint32_t KLDSendMsg2Client(unsigned short procHandle, unsigned cmdCode, void* buf, unsigned len);

}  // namespace RELAYER
