#pragma once
// Record deletion by id in the inventory database, for modules that delete
// rows of their own tables by id lists.

#include <list>
#include <string>

namespace ns_invtdatalayer {

// No row held the id(s): nothing was deleted (callers may take it as success).
constexpr int TNMDBI_NO_RECORD = 0x42008126;
// A table or column name that is not a plain name.
constexpr int TNMDBI_BAD_NAME = 0x4F000041;

class TNMDBI {
 public:
  // 0 when the inventory database answers, else the connection's code.
  int CheckDBConnection();
  // Deletes the rows whose column holds the id(s): 0 when rows were deleted,
  // TNMDBI_NO_RECORD when none matched, else the database's code. Table and
  // column must be plain names ("InventoryDB..tFiberPipeRel", "cfiberId").
  int DeleteRecordByID(const std::string& table, const std::string& column, long id);
  int DeleteRecordByIDlist(const std::string& table, const std::string& column, const std::list<int>& ids);
  int DeleteRecordByIDlist(const std::string& table, const std::string& column, const std::list<long>& ids);
};

}  // namespace ns_invtdatalayer
