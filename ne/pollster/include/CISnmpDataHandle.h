#pragma once
// The interface of a table request, shared by the request facade and the
// operations.
#include "TEValue.h"
#include "ZetoParaList.h"

namespace UFSNMP {

class CISnmpDataHandle {
 public:
  virtual void AddInputPara(const char* name, const TEValue& value) = 0;
  virtual void AddEndIndexPara(const char* name, const TEValue& value) = 0;
  virtual int SendSnmpRequest(int mode);
  virtual int GetRowCount() = 0;
  virtual int GetResult() = 0;
  virtual int SetRowCount(int count) = 0;
  virtual bool GetCellValue(const char* column, TEValue& value, int& status, long row) = 0;
  virtual bool GetRow(ZetoParaList& row, long rowIndex) = 0;

 protected:
  // Not deleted through this interface.
  ~CISnmpDataHandle() = default;
};

}  // namespace UFSNMP
