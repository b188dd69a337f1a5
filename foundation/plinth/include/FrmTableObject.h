#pragma once
// An in-memory table with a read cursor: walk the rows with operator(),
// position on a column by index or name, and read the row's cells one after
// another into typed variables with operator>>. Reads past the row's end
// leave the variables unchanged.

#include <string>
#include <vector>

#include "KLDTableObject.h"
#include "ReflBinary.h"
#include "ReflEnum.h"
#include "ReflNumeric.h"
#include "ReflValue.h"

namespace Plinth {

class CFrmTableObject : public CKLDTableObject {
 public:
  CFrmTableObject();
  CFrmTableObject(const CFrmTableObject& other);
  CFrmTableObject& operator=(const CFrmTableObject& other);
  ~CFrmTableObject() override;

  // Empties columns, kinds and rows and resets the cursor.
  void RemoveAll() override;
  // A duplicate name gets column indexes appended until unique. 0; -1 when
  // the table has rows.
  int AddCol(const char* name) override;

  // Next row (the first when on none); null after the last.
  Row* operator()();
  CFrmTableObject& operator[](unsigned long col);
  CFrmTableObject& operator[](const CStdString& name);

  CFrmTableObject& operator>>(char& v);
  CFrmTableObject& operator>>(unsigned char& v);
  CFrmTableObject& operator>>(short& v);
  CFrmTableObject& operator>>(unsigned short& v);
  CFrmTableObject& operator>>(int& v);
  CFrmTableObject& operator>>(unsigned int& v);
  CFrmTableObject& operator>>(long& v);
  CFrmTableObject& operator>>(unsigned long& v);
  CFrmTableObject& operator>>(float& v);
  CFrmTableObject& operator>>(double& v);
  CFrmTableObject& operator>>(TEValue& v);
  CFrmTableObject& operator>>(refl::CValue& v);
  CFrmTableObject& operator>>(refl::CBinary& v);
  CFrmTableObject& operator>>(CStdString& v);
  CFrmTableObject& operator>>(std::string& v);
  CFrmTableObject& operator>>(refl::CNumeric& v);

  int SetColType(int col, refl::Enum::DataTypeEnum kind);
  refl::Enum::DataTypeEnum GetColType(int col) const;

 private:
  void ResetCursor();
  void Position(long col);
  // The cell to read next, or null (and the cursor put on no cell).
  const TEValue* Take();

  int m_iCurCol = -1;
  int m_iCurRow = -1;
  Row* m_pCurRow = nullptr;
  const TEValue* m_pCurCell = nullptr;
  size_t m_uCellPos = 0;  // position of m_pCurCell within the row
  std::vector<refl::Enum::DataTypeEnum> m_vecColType;
};

}  // namespace Plinth
