#pragma once
// The key rotation plug-in of the management-centre database: re-enciphers
// the stored credential columns of MCDB under the install's current key and
// can put the old values back.
//
// Exports (unmangled): _make_KeyChangeHandler (a new handler, owned by the
// tool) and GetProductInterfaceForUDAO (the data-access product interface of
// libstorehint, logging through the host trace client).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KeyChangeHandler.h"

namespace dao {
class CSqlSession;
}

// One credential column: database, table, column spec ("name" or
// "name:<kind>", kind I = binary) and the key column (empty: rows are found
// by their stored value).
struct KeyChangeColumn {
  std::string db;
  std::string table;
  std::string column;
  std::string key;
};

extern const std::vector<KeyChangeColumn> g_keyChangeColumns;

// The text before the first ':' (the whole spec without one).
std::string GetColumnName(const std::string& spec);
// D 0, S 1, T 2, I 3; anything else (or no kind) 1.
int GetColumnKind(const std::string& spec);
// "db..table", or "db.table" when Plinth::GetDbType gives 2, 3 or 4; the
// table alone for an empty database name.
std::string KeyChangeTableName(const std::string& db, const std::string& table);

class ConcordmgrKeyChangeHandler : public KeyChangeHandler {
 public:
  // Key value of the rows of a table without a key column.
  static constexpr int kNoKey = -765213;

  // What a stored value becomes: the value, the key column and the row's key.
  struct Entry {
    std::string value;
    std::string keyCol;
    int keyV = kNoKey;
  };
  // Stored value and row key (kNoKey without a key column): rows of a keyed
  // table that share a value are written one by one.
  using ValueKey = std::pair<std::string, int>;
  using ValueMap = std::map<ValueKey, Entry>;
  using ColumnMap = std::map<std::string, ValueMap>;
  using TableMap = std::map<std::string, ColumnMap>;
  using DbMap = std::map<std::string, TableMap>;

  int Update() override;
  int Rollback() override;
  int CheckEnv() override { return 0; }
  int Finish() override { return 0; }
  ~ConcordmgrKeyChangeHandler() override;

  const DbMap& UpdateMap() const { return m_mapUpdate; }
  const DbMap& RollbackMap() const { return m_mapRollback; }

 private:
  int GetDBData();
  int GetDBDataByTableCol(const std::string& db, const std::string& table, const std::string& spec,
                          const std::string& key);
  int ConnectDB();
  int UpdateDB(DbMap& map, bool record);
  int UpdateDBByTableCol(const std::string& db, const std::string& table, const std::string& spec, ValueMap& values,
                         bool record);

  DbMap m_mapUpdate;
  DbMap m_mapRollback;
};

extern "C" KeyChangeHandler* _make_KeyChangeHandler();
