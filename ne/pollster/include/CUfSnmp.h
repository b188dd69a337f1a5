#pragma once
// The request facade NE managers use: prepare one configured operation of a
// table for a device (Init), give values, send, read rows and cell states.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "CAbstractSnmpOper.h"
#include "CISnmpDataHandle.h"
#include "MibModel.h"
#include "SnmpValueTypes.h"

namespace UFSNMP {

class CUfSnmpImpl : public CISnmpDataHandle {
 public:
  CUfSnmpImpl();
  virtual ~CUfSnmpImpl();
  CUfSnmpImpl(const CUfSnmpImpl&) = delete;
  CUfSnmpImpl& operator=(const CUfSnmpImpl&) = delete;

  // 1 when the operation is ready, 0 otherwise.
  int Init(const std::string& devIP, const stDevSNMPPara& para, int operId, const std::string& devType,
           const std::string& devVersion, LString codeSet, bool bulkAllowed);
  int Init(const std::string& devIP, const stDevSNMPPara& para, const std::string& tableName, int operType,
           const std::string& devType, const std::string& devVersion, LString codeSet, bool bulkAllowed);
  bool PrepareInitOPeration(const std::string& devType, const std::string& devVersion, int operId,
                            MibOperation*& operation, MibTable*& table);
  bool PrepareInitOPeration(const MibTableID& id, int operType, MibOperation*& operation, MibTable*& table);
  bool InitOperation(MibOperation* operation, MibTable* table, bool bulkAllowed);

  void AddInputPara(const char* name, const TEValue& value) override;
  void AddEndIndexPara(const char* name, const TEValue& value) override;
  int SendSnmpRequest(int mode) override;
  int GetRowCount() override;
  int SetRowCount(int count) override;
  int GetResult() override;
  bool GetCellValue(const char* column, TEValue& value, int& status, long row) override;
  bool GetRow(ZetoParaList& row, long rowIndex) override;
  bool GetColInfo(std::vector<ColName>& cols);
  int GetErrorCode();
  uint64_t GetRequestID();
  int GetTableName(std::string& name);
  int GetInputPara(std::list<InPutPara>& list);
  void SetReqIDMode(bool mode) { m_bReqIDMode = mode; }

  // For tests: the parts the facade holds.
  CAbstractSnmpOper* Operation() { return m_pAbstractSnmpOper; }
  const SnmpOperPara& Para() const { return m_para; }
  Snmp* ReadSession() { return m_pSnmp; }
  Snmp* SetSession() { return m_pSetSnmp; }

 private:
  void CopyPara(const std::string& devIP, const stDevSNMPPara& para, const LString& codeSet);

  std::list<InPutPara> m_inputList;
  std::list<InPutPara> m_allInputList;
  std::list<InPutPara> m_outputList;
  std::list<InPutPara> m_indexList;
  CAbstractSnmpOper* m_pAbstractSnmpOper = nullptr;
  SnmpOperPara m_para;
  Snmp* m_pSnmp = nullptr;
  Snmp* m_pSetSnmp = nullptr;
  bool m_bReqIDMode = false;
  int m_iSessionStatus = 0;
  std::string m_strTableName;
};

class CUfSnmp {
 public:
  CUfSnmp();
  ~CUfSnmp();
  CUfSnmp(const CUfSnmp&) = delete;
  CUfSnmp& operator=(const CUfSnmp&) = delete;

  // The last argument is not used.
  bool Init(const std::string& devIP, const stDevSNMPPara& para, int operId, const std::string& devType,
            const std::string& devVersion, LString codeSet, bool useBulk, int reserved = 0);
  bool Init(const std::string& devIP, const stDevSNMPPara& para, const std::string& tableName, int operType,
            const std::string& devType, const std::string& devVersion, LString codeSet, bool useBulk, int reserved = 0);
  void AddInputPara(const char* name, const TEValue& value) { m_pImpl->AddInputPara(name, value); }
  void AddEndIndexPara(const char* name, const TEValue& value) { m_pImpl->AddEndIndexPara(name, value); }
  int SendSnmpRequest(int mode) { return m_pImpl->SendSnmpRequest(mode); }
  int GetRowCount() { return m_pImpl->GetRowCount(); }
  int SetRowCount(int count) { return m_pImpl->SetRowCount(count); }
  int GetResult() { return m_pImpl->GetResult(); }
  bool GetCellValue(const char* column, TEValue& value, int& status, long row) {
    return m_pImpl->GetCellValue(column, value, status, row);
  }
  bool GetRow(ZetoParaList& row, long rowIndex) { return m_pImpl->GetRow(row, rowIndex); }
  bool GetColInfo(std::vector<ColName>& cols) { return m_pImpl->GetColInfo(cols); }
  void SetReqIDMode(bool mode) { m_pImpl->SetReqIDMode(mode); }
  int GetErrorCode() { return m_pImpl->GetErrorCode(); }
  uint64_t GetRequestID() { return m_pImpl->GetRequestID(); }
  int GetTableName(std::string& name) { return m_pImpl->GetTableName(name); }
  int GetInputPara(std::list<InPutPara>& list) { return m_pImpl->GetInputPara(list); }
  CUfSnmpImpl* Impl() { return m_pImpl; }

 private:
  CUfSnmpImpl* m_pImpl;
};

}  // namespace UFSNMP
