#pragma once
// The sending interface of the proxy: five handler singletons that resolve a
// destination (explicit, by device, by command code, by locate name) through
// the data manager and the host's NE proxy and send through MessageHelper.
// An unbound handler refuses every send with DFW_ERR_NO_DATAMGR.

#include <ace/RW_Thread_Mutex.h>

#include <cstdint>
#include <string>

#include "DFWDefs.h"
#include "IDataMgr.h"

class AsnType;
class CmdMSG;

class IBindToDataMgr {
 public:
  virtual ~IBindToDataMgr() = default;
  virtual void BindToDataMgr(IDataMgr* dataMgr) = 0;
};

// Turns a command code or a locate name into a target.
class DecisionCenter {
 public:
  enum { DC_PROCID = 1, DC_PROCHANDLE = 2, DC_TASKMGRID = 4, DC_TASKID = 8 };
  explicit DecisionCenter(IDataMgr* dataMgr = nullptr) : m_pDataMgr(dataMgr) {}
  void SetDataMgr(IDataMgr* dataMgr) { m_pDataMgr = dataMgr; }
  uint32_t getDecision(uint64_t cmdCode, int flags, DFWTarget& out);
  uint32_t getDecision(const std::string& locateName, int flags, DFWTarget& out);
  uint32_t getDecision(const std::string& locateName, uint64_t devId, int flags, DFWTarget& out);

 private:
  IDataMgr* m_pDataMgr;
};

// The answer and the sends by device, by device and command, by explicit
// address and to every process of a number: the static handler's interface
// and the first part of the facade's (`Iface` names the interface).
template <class Iface>
class DFWStaticSends {
 public:
  virtual uint32_t SendDFWResp(const CmdMSG* request, AsnType* response) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response,
                                 uint16_t procId, uint8_t taskMgrId, int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response,
                                 int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                                 AsnType* response, uint8_t taskMgrId, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, uint16_t procId,
                                  uint8_t taskMgrId) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                                  uint8_t taskMgrId) = 0;
  virtual uint32_t SendDFWBCMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) = 0;
  virtual uint32_t SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                          uint8_t taskMgrId) = 0;

 protected:
  ~DFWStaticSends() = default;
};

class IStaticMessageHandler : public DFWStaticSends<IStaticMessageHandler> {
 public:
  virtual ~IStaticMessageHandler() = default;
};

class IDyncMessageHandler {
 public:
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, uint16_t procId,
                                 uint8_t taskMgrId, int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) = 0;
  virtual ~IDyncMessageHandler() = default;
};

class ILocateNameMessageHandler {
 public:
  virtual uint32_t SendDFWResp(const CmdMSG* request, AsnType* response) = 0;
  virtual uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId, const AsnType& request,
                                 AsnType* response, const TaskDeskInfo& td, int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request, AsnType* response,
                                 uint16_t procHandle, const TaskDeskInfo& td, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId, const AsnType& request,
                                  const TaskDeskInfo& td) = 0;
  virtual uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request,
                                  uint16_t procHandle, const TaskDeskInfo& td) = 0;
  virtual uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request, AsnType* response,
                                 const TaskDeskInfo& td, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request,
                                  const TaskDeskInfo& td) = 0;
  virtual uint32_t SendDFWBCMsg(const std::string& name, uint64_t cmdCode, const AsnType& request) = 0;
  virtual uint32_t SendDFWBCMsgInLocalMDP(const std::string& name, uint64_t cmdCode, const AsnType& request) = 0;
  virtual ~ILocateNameMessageHandler() = default;
};

class IBufMessageHandler {
 public:
  virtual uint32_t SendDFWResp(const CmdMSG* request, const void* buf, uint32_t len) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len, void** rspBuf,
                                 uint32_t& rspLen, uint16_t procId, uint8_t taskMgrId, const TaskDeskInfo& td,
                                 int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf, uint32_t& rspLen,
                                 uint16_t procId, uint16_t procHandle, uint8_t taskMgrId, const TaskDeskInfo& td,
                                 int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len, uint16_t procId,
                                  uint8_t taskMgrId, const TaskDeskInfo& td) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId, uint16_t procHandle,
                                  uint8_t taskMgrId, const TaskDeskInfo& td) = 0;
  // Dynamic route.
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf, uint32_t& rspLen,
                                 uint16_t procId, uint8_t taskMgrId, const TaskDeskInfo& td, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId, uint8_t taskMgrId,
                                  const TaskDeskInfo& td) = 0;
  virtual uint32_t SendDFWBCMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                uint8_t taskMgrId) = 0;
  virtual uint32_t SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                          uint8_t taskMgrId) = 0;
  virtual ~IBufMessageHandler() = default;
};

class IMessageHandler : public DFWStaticSends<IMessageHandler> {
 public:
  using DFWStaticSends<IMessageHandler>::SendDFWSynMsg;
  using DFWStaticSends<IMessageHandler>::SendDFWAsynMsg;
  virtual ~IMessageHandler() = default;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, uint16_t procId,
                                 uint8_t taskMgrId, int timeout) = 0;
  virtual uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, int timeout) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request) = 0;
  virtual uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) = 0;
};

// Singleton plumbing shared by the five classes.
#define DFW_HANDLER_SINGLETON(Class) \
 public:                             \
  static Class* getInstance();       \
  static void finalize();            \
                                     \
 private:                            \
  static Class* m_pInstance;         \
  static ACE_RW_Thread_Mutex m_mtxInstance;

class BasicStaticMessageHandler : public IStaticMessageHandler, public IBindToDataMgr {
  DFW_HANDLER_SINGLETON(BasicStaticMessageHandler)
 public:
  uint32_t SendDFWResp(const CmdMSG* request, AsnType* response) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response, uint16_t procId,
                         uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response,
                         int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                         AsnType* response, uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, uint16_t procId,
                          uint8_t taskMgrId) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                          uint8_t taskMgrId) override;
  uint32_t SendDFWBCMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) override;
  uint32_t SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                  uint8_t taskMgrId) override;
  void BindToDataMgr(IDataMgr* dataMgr) override;
  ~BasicStaticMessageHandler() override;

 private:
  BasicStaticMessageHandler();
  IDataMgr* m_pDataMgr = nullptr;
  DecisionCenter* m_pDecision;
};

class BasicDyncMessageHandler : public IDyncMessageHandler, public IBindToDataMgr {
  DFW_HANDLER_SINGLETON(BasicDyncMessageHandler)
 public:
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, uint16_t procId,
                         uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) override;
  void BindToDataMgr(IDataMgr* dataMgr) override;
  ~BasicDyncMessageHandler() override;

 private:
  BasicDyncMessageHandler();
  IDataMgr* m_pDataMgr = nullptr;
  DecisionCenter* m_pDecision;
};

class BasicLocateNameMessageHandler : public ILocateNameMessageHandler, public IBindToDataMgr {
  DFW_HANDLER_SINGLETON(BasicLocateNameMessageHandler)
 public:
  uint32_t SendDFWResp(const CmdMSG* request, AsnType* response) override;
  uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId, const AsnType& request,
                         AsnType* response, const TaskDeskInfo& td, int timeout) override;
  uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request, AsnType* response,
                         uint16_t procHandle, const TaskDeskInfo& td, int timeout) override;
  uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId, const AsnType& request,
                          const TaskDeskInfo& td) override;
  uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request, uint16_t procHandle,
                          const TaskDeskInfo& td) override;
  uint32_t SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request, AsnType* response,
                         const TaskDeskInfo& td, int timeout) override;
  uint32_t SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request,
                          const TaskDeskInfo& td) override;
  uint32_t SendDFWBCMsg(const std::string& name, uint64_t cmdCode, const AsnType& request) override;
  uint32_t SendDFWBCMsgInLocalMDP(const std::string& name, uint64_t cmdCode, const AsnType& request) override;
  void BindToDataMgr(IDataMgr* dataMgr) override;
  ~BasicLocateNameMessageHandler() override;

 private:
  BasicLocateNameMessageHandler();
  IDataMgr* m_pDataMgr = nullptr;
  DecisionCenter* m_pDecision;
};

class BasicBufMessageHandler : public IBufMessageHandler, public IBindToDataMgr {
  DFW_HANDLER_SINGLETON(BasicBufMessageHandler)
 public:
  uint32_t SendDFWResp(const CmdMSG* request, const void* buf, uint32_t len) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len, void** rspBuf,
                         uint32_t& rspLen, uint16_t procId, uint8_t taskMgrId, const TaskDeskInfo& td,
                         int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf, uint32_t& rspLen,
                         uint16_t procId, uint16_t procHandle, uint8_t taskMgrId, const TaskDeskInfo& td,
                         int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len, uint16_t procId,
                          uint8_t taskMgrId, const TaskDeskInfo& td) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId, uint16_t procHandle,
                          uint8_t taskMgrId, const TaskDeskInfo& td) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf, uint32_t& rspLen,
                         uint16_t procId, uint8_t taskMgrId, const TaskDeskInfo& td, int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId, uint8_t taskMgrId,
                          const TaskDeskInfo& td) override;
  uint32_t SendDFWBCMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId, uint8_t taskMgrId) override;
  uint32_t SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                  uint8_t taskMgrId) override;
  void BindToDataMgr(IDataMgr* dataMgr) override;
  ~BasicBufMessageHandler() override;

 private:
  BasicBufMessageHandler();
  IDataMgr* m_pDataMgr = nullptr;
  DecisionCenter* m_pDecision;
};

// The facade the query engine holds: static and dynamic handlers in one.
class BasicMessageHandler : public IMessageHandler, public IBindToDataMgr {
  DFW_HANDLER_SINGLETON(BasicMessageHandler)
 public:
  uint32_t SendDFWResp(const CmdMSG* request, AsnType* response) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response, uint16_t procId,
                         uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, AsnType* response,
                         int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                         AsnType* response, uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request, uint16_t procId,
                          uint8_t taskMgrId) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle, const AsnType& request,
                          uint8_t taskMgrId) override;
  uint32_t SendDFWBCMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) override;
  uint32_t SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                  uint8_t taskMgrId) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, uint16_t procId,
                         uint8_t taskMgrId, int timeout) override;
  uint32_t SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response, int timeout) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request) override;
  uint32_t SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId, uint8_t taskMgrId) override;
  void BindToDataMgr(IDataMgr* dataMgr) override;
  ~BasicMessageHandler() override;

 private:
  BasicMessageHandler();
  BasicStaticMessageHandler* m_pStatic;
  BasicDyncMessageHandler* m_pDync;
};
