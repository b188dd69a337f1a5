#pragma once
// Pre-allocation of device (NE) ids to server processes: rows of
// MCDB..tbl_PreallocDevID (neID, procType, procHandle). Nothing here chooses
// an id or checks for an existing row. Results: 0, or the data-access error
// code of the failed statement.

namespace dao {
class CCursorTable;
}

namespace Plinth {

int PreallocDevID(int neID, int procType, int procHandle);
// Removes every row of the NE id, whatever its process.
int FreePreDevID(int neID);

// The statement steps behind them; they fill the result's status.
void PreallocDevID__ExecSql(dao::CCursorTable& result, int neID, int procHandle, int procType);
void FreePreDevID__ExecSql(dao::CCursorTable& result, int neID);

}  // namespace Plinth
