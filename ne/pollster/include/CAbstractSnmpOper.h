#pragma once
// The base of every SNMP table operation: its parameter lists, session,
// target and PDU, the value conversions between TEValue and bindings, the
// index codec, the authentication-report check, the result code and the rows
// of its result.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "CISnmpDataHandle.h"
#include "MibModel.h"
#include "SnmpValueTypes.h"
#include "snmp_pp/snmp_pp.h"

namespace UFSNMP {

// Result codes of GetResult for PDU error statuses and the time-out.
const int kResultNoSuchName = 0x2120e362;
const int kResultGenErr = 0x2120e365;
const int kResultTimeout = 0x2400002e;
// The least loop maximum, and the one in force until "SNMP_LOOP_MAX" is read.
const unsigned int kDefaultLoopMax = 278528;

class CAbstractSnmpOper : public CISnmpDataHandle {
 public:
  CAbstractSnmpOper(int operType, const SnmpOperPara& para, Snmp* session);
  virtual ~CAbstractSnmpOper();
  CAbstractSnmpOper(const CAbstractSnmpOper&) = delete;
  CAbstractSnmpOper& operator=(const CAbstractSnmpOper&) = delete;

  // Target, then PDU; the name is kept when both are made.
  bool Init(const std::string& tableName);
  bool Init();
  void SetReqIDMode(bool mode) { m_bReqIDMode = mode; }

  void SetOutParaList(const std::list<InPutPara>& list);
  void SetIndexParaList(const std::list<InPutPara>& list);
  void SetInputParaList(const std::list<InPutPara>& list);
  void SetAllInputParaList(const std::list<InPutPara>& list);
  void SetRowStatus(MibRowStatus* rowStatus);
  std::list<InPutPara>& GetInputParaList() { return m_allInputList; }

  int GetErrorCode() const { return m_iErrorCode; }
  uint64_t GetRequestID() const { return m_ulRequestID; }
  std::string GetTableName() const { return m_strTableName; }
  bool GetColInfo(std::vector<ColName>& cols);

  void AddInputPara(const char* name, const TEValue& value) override;
  void AddEndIndexPara(const char* name, const TEValue& value) override;
  int SendSnmpRequest(int mode) override = 0;
  int GetRowCount() override;
  int GetResult() override;
  int SetRowCount(int count) override;
  bool GetCellValue(const char* column, TEValue& value, int& status, long row) override;
  bool GetRow(ZetoParaList& row, long rowIndex) override;

  // Rewrites an IPv6 text in place as its 32 hexadecimal digits.
  static void checkIPV6(std::string& ipv6);

  // Process-wide state, for tests: the loop maximum cache is read again.
  static void ResetLoopMaxCache();
  unsigned int GetLoopMax() const { return m_uLoopMax; }
  const SnmpTarget* GetTarget() const { return m_pTarget; }
  const Pdu* GetPdu() const { return m_pPdu; }
  const SnmpOperPara& GetPara() const { return m_para; }
  int GetOperType() const { return m_iOperType; }

  // Forgets the engine id of a device: 0, or -10 without a session.
  int RemoveEngineID(const UdpAddress& device);

 protected:
  bool InitTarget();
  bool InitPdu();
  void ClearResult();
  void AppendIndexToOid(Oid& oid, int mode);
  void AppendEndIndexToOid(Oid& oid, int mode);
  int SetIndexValueFromOid(const Oid& response, const Oid& column, std::vector<ResultColumn>& columns);
  void VbToValue(int valueClass, TEValue& value, const Vb& vb);
  void ValueToVb(int valueClass, const TEValue& value, Vb& vb);
  int CheckAuthStatus(const Oid& response, const Oid& requested);

  // The SET of the row's columns that have a value, at `suffix` (their OIDs
  // in `written`; the first column's OID in `firstColumn`, with a value or
  // not), added to the PDU; the output columns made, the index ones into
  // `indexColumns`.
  void AddRowColumns(const Oid& suffix, std::vector<Oid>& written, Oid& firstColumn,
                     std::vector<ResultColumn>& indexColumns);
  // Reads the answer of a row's SET into the result (index columns last):
  // 0, 103 (authentication failed) or `failed` (a bad value, traced with
  // `badSyntax` and the syntax).
  int ReadRowAnswer(const std::vector<Oid>& written, const Oid& firstColumn, std::vector<ResultColumn>& indexColumns,
                    const char* where, const std::string& badSyntax, int failed);
  // The row-status SET of Create and CreateAndGo, with their codes.
  int CreateRowRequest(int mode, int noRowStatus, int failed, int exception, const char* where, const char* badSyntax);
  // The walks of GetCount (9), GetToIndex (10) and GetFromToIndex (11).
  int RunRangeWalk(int mode, int kind);
  // A result column described by a parameter entry (OID text as given).
  static ResultColumn MakeColumn(const InPutPara& entry, bool withOid);
  // The requested columns of m_outputList in order, each given its result
  // column; the index columns go to `indexColumns` (appended to the result
  // once the rows are read).
  std::vector<const InPutPara*> TakeOutputColumns(std::vector<ResultColumn>& indexColumns);
  // Appends the value of `vb`, read by the column's class, with state 0.
  void AddCell(ResultColumn& column, const Vb& vb);

  std::list<InPutPara> m_inputList;
  std::list<InPutPara> m_allInputList;
  std::list<InPutPara> m_outputList;
  std::list<InPutPara> m_indexList;
  std::list<InPutPara> m_endIndexList;
  int m_iRowCount = 0;
  MibRowStatus* m_pRowStatus = nullptr;
  Snmp* m_pSnmp = nullptr;
  bool m_bReqIDMode = true;
  SnmpTarget* m_pTarget = nullptr;
  int m_iStatus = 0;
  std::vector<ResultColumn> m_VectorForResult;
  int m_iOperType = 0;
  SnmpOperPara m_para;
  Pdu* m_pPdu = nullptr;
  int m_iErrorCode = 0;
  uint64_t m_ulRequestID = ~uint64_t(0);
  unsigned int m_uLoopMax = 0;
  std::string m_strTableName;

 private:
  void AppendIndexOid(const std::list<InPutPara>& list, Oid& oid, int mode);
  void SetValueClass(std::list<InPutPara>& list);
  void RemoveIndexFromInput();
  static unsigned int GetSnmpLoopNum();
};

}  // namespace UFSNMP
