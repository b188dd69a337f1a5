#pragma once
// The eleven SNMP table operations.
#include "CAbstractSnmpOper.h"

namespace UFSNMP {

#define UFSNMP_OPERATION(Name)                                                                                  \
  class Name : public CAbstractSnmpOper {                                                                       \
   public:                                                                                                      \
    Name(int operType, const SnmpOperPara& para, Snmp* session) : CAbstractSnmpOper(operType, para, session) {} \
    ~Name() override = default;                                                                                 \
    int SendSnmpRequest(int mode) override;                                                                     \
  };

// One row by its index (GET).
UFSNMP_OPERATION(CGet)
// The whole table (GETNEXT or GETBULK walk), rows lined up by index.
UFSNMP_OPERATION(CGetAll)
// The row after an index (one GETNEXT), with sparse-table cell states.
UFSNMP_OPERATION(CGetNext)
// The complete rows of one GETBULK.
UFSNMP_OPERATION(CGetBulk)
// Writes the columns of one row (SET) and returns the echoed values.
UFSNMP_OPERATION(CSet)
// Row-status SETs: create, createAndGo, destroy.
UFSNMP_OPERATION(CCreate)
UFSNMP_OPERATION(CCreateAndGo)
UFSNMP_OPERATION(CDestroy)
// A start row and the rows after it up to the row count.
UFSNMP_OPERATION(CGetCount)
// The rows between a start and an end index.
UFSNMP_OPERATION(CGetFromToIndex)
// The rows under an index prefix.
UFSNMP_OPERATION(CGetToIndex)

#undef UFSNMP_OPERATION

// A walk whose answer does not move it on (no complete row, no binding, an
// OID not after the one asked for) or that reaches the loop maximum ends
// with this code: the device answers in a loop.
const int kWalkStalled = kResultGenErr;

}  // namespace UFSNMP
