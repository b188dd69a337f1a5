// The request facade: finds the configured operation of a table, builds its
// parameter lists, provides the session and forwards the caller's calls.
#include <arpa/inet.h>

#include <new>

#include "CSnmpObjPool.h"
#include "CUfSnmp.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "SnmpOperations.h"
#include "SnmpPortPool.h"
#include "UfSnmpConfigurationMgr.h"

namespace UFSNMP {

namespace {

bool IsIpv6Text(const std::string& ip) {
  in6_addr a;
  return inet_pton(AF_INET6, ip.c_str(), &a) == 1;
}

InPutPara EntryOfNode(const std::string& name, const MibNode* node) {
  InPutPara e;
  e.strName = name;
  const int type = node->GetNodeType();
  if (type == NODE_LEAF) {
    const MibLeaf* leaf = static_cast<const MibLeaf*>(node);
    e.strOid = leaf->GetOid();
    e.strSyntaxTypeName = leaf->GetSyntaxTypeName();
    e.bIsCode = leaf->IsCode();
  } else if (type == NODE_ROWSTATUS) {
    e.strOid = node->GetOid();
    e.bIsCode = node->IsCode();
  }
  e.iSyntax = node->GetSyntaxType();
  e.iNodeType = type;
  e.value = TEValue("?");
  e.iOidLength = 0;
  e.iValueClass = VC_NONE;
  return e;
}

}  // namespace

CUfSnmpImpl::CUfSnmpImpl() {
  m_para.devPara = stDevSNMPPara();
  m_para.strCodeSet = LString("utf-8");
  set_require_log(false);
}

CUfSnmpImpl::~CUfSnmpImpl() {
  delete m_pAbstractSnmpOper;
  m_pAbstractSnmpOper = nullptr;
  if (m_pSetSnmp != nullptr) CSnmpObjPool::Instance(30)->releaseSnmpObj(m_pSetSnmp);
  delete m_pSnmp;
  ClearDevSnmpParaSecrets(m_para.devPara);
  m_para.devPara.strReadCommunity = "aaa";
  m_para.devPara.strWriteCommunity = "bbb";
  m_para.devPara.strAuthPassPhrase = "ccc";
  m_para.devPara.strPrivPassPhrase = "ddd";
}

void CUfSnmpImpl::CopyPara(const std::string& devIP, const stDevSNMPPara& para, const LString& codeSet) {
  if (codeSet.empty()) {
    Plinth::TraceWarn("[CUfSnmpImpl::Init] devIP %s input strCodeset empty", devIP.c_str());
  }
  m_para.strDevIP = devIP;
  ClearDevSnmpParaSecrets(m_para.devPara);
  m_para.devPara = para;
  m_para.strCodeSet = codeSet;
}

int CUfSnmpImpl::Init(const std::string& devIP, const stDevSNMPPara& para, int operId, const std::string& devType,
                      const std::string& devVersion, LString codeSet, bool bulkAllowed) {
  CopyPara(devIP, para, codeSet);
  const std::string cs(m_para.strCodeSet.data(), m_para.strCodeSet.size());
  Plinth::Trace("[CUfSnmpImpl::Init] EmfGetDevIDByDevIP success, devip = %s, devid = %d, codeset=%s", devIP.c_str(),
                para.iDevID, cs.c_str());
  MibOperation* operation = nullptr;
  MibTable* table = nullptr;
  if (!PrepareInitOPeration(devType, devVersion, operId, operation, table)) {
    Plinth::TraceError(static_cast<uint64_t>(-1), "[CUfSnmpImpl::Init] PrepareInitOPeration ret false");
    return 0;
  }
  return InitOperation(operation, table, bulkAllowed) ? 1 : 0;
}

int CUfSnmpImpl::Init(const std::string& devIP, const stDevSNMPPara& para, const std::string& tableName, int operType,
                      const std::string& devType, const std::string& devVersion, LString codeSet, bool bulkAllowed) {
  CopyPara(devIP, para, codeSet);
  const std::string cs(m_para.strCodeSet.data(), m_para.strCodeSet.size());
  Plinth::Trace("[CUfSnmpImpl::Init] EmfGetDevIDByDevIP success, devip = %s, devid=%d, codeset=%s", devIP.c_str(),
                para.iDevID, cs.c_str());
  MibTableID id(LString(tableName.c_str()), LString(devType.c_str()), LString(devVersion.c_str()));
  MibOperation* operation = nullptr;
  MibTable* table = nullptr;
  if (!PrepareInitOPeration(id, operType, operation, table)) {
    Plinth::TraceError(static_cast<uint64_t>(-1), "[CUfSnmpImpl::Init] PrepareInitOPeration ret false");
    return 0;
  }
  return InitOperation(operation, table, bulkAllowed) ? 1 : 0;
}

bool CUfSnmpImpl::PrepareInitOPeration(const std::string& devType, const std::string& devVersion, int operId,
                                       MibOperation*& operation, MibTable*& table) {
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::PrepareInitOPeration] pUfSnmpConfigurationMgr is NULL");
    return false;
  }
  operation = mgr->GetMibOperation(operId, devType, devVersion);
  if (operation == nullptr) {
    Plinth::Trace(
        "[CUfSnmpImpl::PrepareInitOPeration] GetMibOperation failure, operID = %d, devType = %s, devVersion = %s",
        operId, devType.c_str(), devVersion.c_str());
    return false;
  }
  const std::string name = operation->GetMibTblName();
  if (name.empty()) {
    Plinth::Trace("[CUfSnmpImpl::PrepareInitOPeration] The length of tableName is zero");
    return false;
  }
  table = mgr->GetMibTable(LString(name.c_str()));
  if (table == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::PrepareInitOPeration] mibTable is null, tableName = %s", name.c_str());
    return false;
  }
  m_strTableName = name;
  return true;
}

bool CUfSnmpImpl::PrepareInitOPeration(const MibTableID& id, int operType, MibOperation*& operation, MibTable*& table) {
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("UfSnmpConfigurationMgr::Instance failed.");
    return false;
  }
  table = mgr->GetMibTable(id);
  if (table == nullptr) {
    Plinth::Trace("GetMibTable failed. stMibTableID: %s", id.MakeMibTableKey().c_str());
    Plinth::Trace(
        "[CUfSnmpImpl::PrepareInitOPeration] *pMibTable is null, tableName = %s, devType = %s, devVersion = %s",
        std::string(id.m_tableName.data(), id.m_tableName.size()).c_str(),
        std::string(id.m_devType.data(), id.m_devType.size()).c_str(),
        std::string(id.m_devVersion.data(), id.m_devVersion.size()).c_str());
    return false;
  }
  operation = table->GetMibOperation(operType);
  if (operation == nullptr) {
    Plinth::Trace("GetMibOperation failed. iOperType: %d", operType);
    Plinth::Trace("[CUfSnmpImpl::PrepareInitOPeration] GetMibOperation failure, operType = %d", operType);
    return false;
  }
  // The operation is that of this table: its name, not the one of an
  // operation prepared before on the same facade.
  m_strTableName = table->GetTableName();
  return true;
}

bool CUfSnmpImpl::InitOperation(MibOperation* operation, MibTable* table, bool bulkAllowed) {
  if (m_pAbstractSnmpOper != nullptr) {
    delete m_pAbstractSnmpOper;
    m_pAbstractSnmpOper = nullptr;
    m_inputList.clear();
    m_allInputList.clear();
    m_outputList.clear();
    m_indexList.clear();
  }
  int& version = m_para.devPara.iSnmpVersion;
  if (version < 1) version = 0;
  if (version > 2) version = 3;

  const int type = operation->GetOperType();
  MibRowStatus* rowStatus = nullptr;
  if (type == OPER_CREATEANDGO || type == OPER_CREATE || type == OPER_DESTROY) {
    rowStatus = table->GetRowStatusByOperType(static_cast<SnmpOperType>(type));
    if (rowStatus == nullptr) {
      Plinth::Trace("GetRowStatusByOperType failed. enumSnmpOperType: %d", type);
      Plinth::Trace("[CUfSnmpImpl::InitOperation] pRowStatus is null.");
      return false;
    }
  }
  // Walks use GETBULK when the device parameters carry the bulk flag and
  // bulk requests are allowed; on SNMPv1 the whole-table walk does not.
  m_para.bBulkWalk = m_para.devPara.ucBulkFlag != 0;
  if (!bulkAllowed) {
    if (type == OPER_GETBULK) {
      Plinth::Trace("SnmpGetBulk version error");
      return false;
    }
    m_para.bBulkWalk = false;
  } else if (version == 0) {
    if (type == OPER_GETBULK) {
      Plinth::Trace("SnmpGetBulk version error: %d", version);
      return false;
    }
    if (type == OPER_GETALL) m_para.bBulkWalk = false;
  }

  std::vector<MibIndex*> indexes;
  table->GetAllIndex(indexes);
  for (MibIndex* idx : indexes) {
    InPutPara e;
    e.strName = idx->GetIdentifier();
    e.strOid = idx->GetOid();
    e.value = TEValue("?");
    e.iOidLength = idx->GetOidLength();
    e.iSyntax = idx->GetSyntaxType();
    e.iNodeType = 255;
    e.iValueClass = VC_NONE;
    e.bIsCode = false;
    m_indexList.push_back(e);
  }

  Snmp* session = nullptr;
  if (type == OPER_SET) {
    if (m_pSetSnmp == nullptr) {
      m_pSetSnmp = CSnmpObjPool::Instance(30)->getSnmpObj(IsIpv6Text(m_para.strDevIP) ? 2 : 1);
      if (m_pSetSnmp == nullptr) {
        Plinth::Trace("[CUfSnmpImpl::InitOperation] It is failed to create m_pSetSnmp point!");
        return false;
      }
    }
    session = m_pSetSnmp;
  } else {
    if (m_pSnmp == nullptr) {
      m_pSnmp = Plinth::CreateSnmpObj(m_iSessionStatus, IsIpv6Text(m_para.strDevIP));
      if (m_pSnmp == nullptr || m_iSessionStatus != 0) {
        delete m_pSnmp;
        m_pSnmp = nullptr;
        Plinth::Trace("[CUfSnmpImpl::InitOperation] It is failed to create snmp point!");
        return false;
      }
    }
    session = m_pSnmp;
  }
  if (m_strTableName.empty()) m_strTableName = table->GetTableName();
  Plinth::TraceInfo("enumSnmpOperType: %d, %s", type, m_strTableName.c_str());

  CAbstractSnmpOper* op = nullptr;
  switch (type) {
    case OPER_GET:
      op = new (std::nothrow) CGet(type, m_para, session);
      break;
    case OPER_GETNEXT:
      op = new (std::nothrow) CGetNext(type, m_para, session);
      break;
    case OPER_SET:
      op = new (std::nothrow) CSet(type, m_para, session);
      break;
    case OPER_GETBULK:
      op = new (std::nothrow) CGetBulk(type, m_para, session);
      break;
    case OPER_CREATEANDGO:
      op = new (std::nothrow) CCreateAndGo(type, m_para, session);
      break;
    case OPER_CREATE:
      op = new (std::nothrow) CCreate(type, m_para, session);
      break;
    case OPER_DESTROY:
      op = new (std::nothrow) CDestroy(type, m_para, session);
      break;
    case OPER_GETALL:
      op = new (std::nothrow) CGetAll(type, m_para, session);
      break;
    case OPER_GETCOUNT:
      op = new (std::nothrow) CGetCount(type, m_para, session);
      break;
    case OPER_GETTOINDEX:
      op = new (std::nothrow) CGetToIndex(type, m_para, session);
      break;
    case OPER_GETFROMTOINDEX:
      op = new (std::nothrow) CGetFromToIndex(type, m_para, session);
      break;
    default:
      Plinth::Trace("[CUfSnmpImpl::InitOperation] operation is not supported, enumSnmpOperType: %d", type);
      return false;
  }
  if (op == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::InitOperation] m_pAbstractSnmpOper is null.");
    return false;
  }
  op->SetReqIDMode(m_bReqIDMode);
  if (!op->Init(m_strTableName)) {
    // An operation without its target or PDU must not be used: none is kept.
    Plinth::Trace("InitOperation failed. m_strTableName: %s", m_strTableName.c_str());
    delete op;
    m_indexList.clear();
    return false;
  }
  m_pAbstractSnmpOper = op;

  for (const MibOperParam& p : operation->GetInList()) {
    const std::string name(p.name.data(), p.name.size());
    MibNode* node = table->GetNodeByName(name);
    if (node == nullptr) continue;
    InPutPara e = EntryOfNode(name, node);
    m_inputList.push_back(e);
    m_allInputList.push_back(e);
  }
  bool leafOut = false;
  for (const MibOperParam& p : operation->GetOutList()) {
    const std::string name(p.name.data(), p.name.size());
    MibNode* node = table->GetNodeByName(name);
    if (node == nullptr) continue;
    InPutPara e = EntryOfNode(node->GetIdentifier(), node);
    if (node->GetNodeType() == NODE_LEAF) leafOut = true;
    m_outputList.push_back(e);
  }
  if (!leafOut && (type == OPER_GET || type == OPER_GETNEXT || type == OPER_GETBULK || type == OPER_GETALL ||
                   type == OPER_GETTOINDEX || type == OPER_GETFROMTOINDEX)) {
    std::list<MibLeaf*> leaves;
    table->GetAllLeaf(leaves);
    if (!leaves.empty()) {
      MibLeaf* leaf = leaves.front();
      InPutPara e;
      e.strName = leaf->GetIdentifier();
      e.strOid = leaf->GetOid();
      e.iSyntax = leaf->GetSyntaxType();
      e.iNodeType = leaf->GetNodeType();
      m_outputList.push_back(e);
    }
  }
  op->SetOutParaList(m_outputList);
  op->SetRowStatus(rowStatus);
  op->SetIndexParaList(m_indexList);
  op->SetInputParaList(m_inputList);
  op->SetAllInputParaList(m_allInputList);
  ClearDevSnmpParaSecrets(m_para.devPara);
  return true;
}

void CUfSnmpImpl::AddInputPara(const char* name, const TEValue& value) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::AddInputPara] m_pAbstractSnmpOper is null.");
    return;
  }
  m_pAbstractSnmpOper->AddInputPara(name, TEValue(value));
}

void CUfSnmpImpl::AddEndIndexPara(const char* name, const TEValue& value) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::AddEndIndexPara] m_pAbstractSnmpOper is null.");
    return;
  }
  m_pAbstractSnmpOper->AddEndIndexPara(name, TEValue(value));
}

int CUfSnmpImpl::SendSnmpRequest(int mode) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::SendSnmpRequest] m_pAbstractSnmpOper is null.");
    return 105;
  }
  return m_pAbstractSnmpOper->SendSnmpRequest(mode);
}

int CUfSnmpImpl::GetRowCount() {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetRowCount] m_pAbstractSnmpOper is null.");
    return -1;
  }
  return m_pAbstractSnmpOper->GetRowCount();
}

int CUfSnmpImpl::SetRowCount(int count) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::SetRowCount] m_pAbstractSnmpOper is null.");
    return -1;
  }
  return m_pAbstractSnmpOper->SetRowCount(count);
}

int CUfSnmpImpl::GetResult() {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetResult] m_pAbstractSnmpOper is null.");
    return 105;
  }
  return m_pAbstractSnmpOper->GetResult();
}

bool CUfSnmpImpl::GetCellValue(const char* column, TEValue& value, int& status, long row) {
  if (column == nullptr) return false;
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetCellValue] m_pAbstractSnmpOper is null.");
    return false;
  }
  return m_pAbstractSnmpOper->GetCellValue(column, value, status, row);
}

bool CUfSnmpImpl::GetRow(ZetoParaList& row, long rowIndex) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetRow] m_pAbstractSnmpOper is null.");
    return false;
  }
  return m_pAbstractSnmpOper->GetRow(row, rowIndex);
}

bool CUfSnmpImpl::GetColInfo(std::vector<ColName>& cols) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetColInfo] m_pAbstractSnmpOper is null.");
    return false;
  }
  return m_pAbstractSnmpOper->GetColInfo(cols);
}

int CUfSnmpImpl::GetErrorCode() {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetErrorCode] m_pAbstractSnmpOper is null.");
    return 105;
  }
  return m_pAbstractSnmpOper->GetErrorCode();
}

uint64_t CUfSnmpImpl::GetRequestID() {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmp::GetRequestID] m_pAbstractSnmpOper is null.");
    return ~uint64_t(0);
  }
  return m_pAbstractSnmpOper->GetRequestID();
}

int CUfSnmpImpl::GetTableName(std::string& name) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmp::GetTableName] m_pAbstractSnmpOper is null.");
    return -1;
  }
  name = m_pAbstractSnmpOper->GetTableName();
  return 0;
}

int CUfSnmpImpl::GetInputPara(std::list<InPutPara>& list) {
  if (m_pAbstractSnmpOper == nullptr) {
    Plinth::Trace("[CUfSnmpImpl::GetInputPara] m_pAbstractSnmpOper is null.");
    return -1;
  }
  list = m_pAbstractSnmpOper->GetInputParaList();
  return 0;
}

CUfSnmp::CUfSnmp() : m_pImpl(new CUfSnmpImpl()) {}
CUfSnmp::~CUfSnmp() { delete m_pImpl; }

bool CUfSnmp::Init(const std::string& devIP, const stDevSNMPPara& para, int operId, const std::string& devType,
                   const std::string& devVersion, LString codeSet, bool useBulk, int) {
  return m_pImpl->Init(devIP, para, operId, devType, devVersion, LString(codeSet), useBulk) == 1;
}

bool CUfSnmp::Init(const std::string& devIP, const stDevSNMPPara& para, const std::string& tableName, int operType,
                   const std::string& devType, const std::string& devVersion, LString codeSet, bool useBulk, int) {
  return m_pImpl->Init(devIP, para, tableName, operType, devType, devVersion, LString(codeSet), useBulk) == 1;
}

}  // namespace UFSNMP
