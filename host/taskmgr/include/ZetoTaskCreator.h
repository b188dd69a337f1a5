#pragma once
// Command registration: which task manager serves a command code, how its
// task, request and response objects are made and which handler runs. The
// framework routes an arriving command to that task manager, creates the task,
// creates the request object and decodes the body into it (no object for a
// null factory), creates the response object (null without a factory), runs
// the handler on a worker, then encodes the response, whatever it holds, and
// sends it as the answer (nothing without a response factory), and frees
// everything.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class AsnType;
class CmdMSG;
class ZetoGnlTask;
class ZetoTaskMgr;

typedef AsnType* (*ZetoAsnFactory)();
typedef ZetoGnlTask* (*ZetoGnlTaskFactoryFn)(ZetoTaskMgr*);
typedef void (*ZetoAsnCmdHandler)(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// A handler of byte bodies: fills the answer body; returns the error code of
// the answer (0 = success), or a negative value for no answer at all.
typedef int (*ZetoRawCmdHandler)(CmdMSG* req, std::string& answerBody, ZetoGnlTask* task);

// One registration record: seven 8-byte fields, in this order.
struct CmdTableEntry {
  uint64_t m_ulTaskMgrId;
  uint64_t m_ulCmdCode;
  ZetoGnlTaskFactoryFn m_pfnCreateTask;
  ZetoAsnFactory m_pfnCreateReq;
  ZetoAsnFactory m_pfnCreateRsp;
  uint64_t m_ulReserved;
  ZetoAsnCmdHandler m_pfnHandler;
};
typedef CmdTableEntry TETaskHandlerStru;
static_assert(sizeof(CmdTableEntry) == 56, "registration record layout");

// Encoding seam between the framework and the ASN.1 runtime.
struct ZetoAsnCodec {
  // 0 when the bytes decode into the object.
  int (*decode)(AsnType* obj, const uint8_t* data, size_t len);
  // 0 and the encoding.
  int (*encode)(AsnType* obj, std::string& out);
  void (*destroy)(AsnType* obj);
};
void ZetoSetAsnCodec(const ZetoAsnCodec* codec);
const ZetoAsnCodec* ZetoGetAsnCodec();

class ZetoTaskCreator {
 public:
  struct Record {
    CmdTableEntry entry{};
    ZetoRawCmdHandler raw = nullptr;
  };

  static ZetoTaskCreator* Instance();

  // Registers one record (a later one for the same code replaces it). 0 on
  // success, -1 for a record without code or handler.
  int RegisterCmd(const CmdTableEntry& entry);
  // Registers every record of a table ended by an all-zero record; the count.
  int RegisterCmdTable(const CmdTableEntry* table);
  int RegisterRawCmd(uint32_t cmdCode, uint8_t taskMgrId, ZetoGnlTaskFactoryFn taskFactory, ZetoRawCmdHandler fn);
  // Removes a code, only while it is registered with that handler when one is given.
  void UnregisterCmd(uint32_t cmdCode, ZetoAsnCmdHandler handler = nullptr);
  void UnregisterCmdTable(const CmdTableEntry* table);
  bool Find(uint32_t cmdCode, Record& out);
  // Every registered code with the handler that serves it (the record's
  // handler, or its byte handler), in code order: what this process serves.
  std::vector<std::pair<uint32_t, const void*>> Registered();
  // The module that serves a code in this process: <name> of the library
  // lib<name>.so that holds the code's handler; empty when the code is not
  // registered or its handler is in no such library.
  std::string ServingModule(uint32_t cmdCode);

 private:
  std::mutex m_mutex;
  std::unordered_map<uint32_t, Record> m_records;
};

// One static object per command code, made when its library loads.
class CRegisterAsnCmd_WhenLoadModule {
 public:
  CRegisterAsnCmd_WhenLoadModule(unsigned long cmdCode, ZetoAsnFactory reqFactory, ZetoAsnFactory rspFactory,
                                 unsigned char taskMgrId, ZetoGnlTaskFactoryFn taskFactory, ZetoAsnCmdHandler handler,
                                 bool flag);
  ~CRegisterAsnCmd_WhenLoadModule();

 private:
  uint32_t m_ulCmdCode;
  ZetoAsnCmdHandler m_pfnHandler;
};

// Registers a whole table of records (ended by an all-zero record) at load.
class TEAutoRegisterTask {
 public:
  explicit TEAutoRegisterTask(const TETaskHandlerStru* table);
  ~TEAutoRegisterTask();

 private:
  const TETaskHandlerStru* m_pTable;
};

// The generic task factory of registration tables.
ZetoGnlTask* CreateTETask(ZetoTaskMgr* mgr);
