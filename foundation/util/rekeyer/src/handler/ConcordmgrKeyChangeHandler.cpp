// Re-enciphers the credential columns of MCDB, recording every write so that
// it can be undone.

#include "ConcordmgrKeyChangeHandler.h"

#include <cstdio>

#include "ReflBinary.h"
#include "trace/RekeyerTrace.h"
#include "ZETOAESCipher.h"
#include "udao.h"

namespace {

constexpr int kInfo = 3;
constexpr int kError = 5;

using rekeyer_detail::Trace;

// A failed status's code; never 0.
int FailureCode(const dao::CExecStatus& st) {
  int code = static_cast<int>(st.GetErrCode());
  return code != 0 ? code : -1;
}

dao::CParamValue Text(const std::string& s) { return dao::CParamValue(dao::CDbValue::Text(s)); }

}  // namespace

ConcordmgrKeyChangeHandler::~ConcordmgrKeyChangeHandler() = default;

int ConcordmgrKeyChangeHandler::ConnectDB() {
  Trace(kInfo, "ConcordmgrKeyChangeHandler::ConnectDB in.");
  return 0;
}

int ConcordmgrKeyChangeHandler::GetDBData() {
  Trace(kInfo, "ConcordmgrKeyChangeHandler::GetDBData in.");
  for (const KeyChangeColumn& c : g_keyChangeColumns) {
    std::string name = GetColumnName(c.column);
    int rc = GetDBDataByTableCol(c.db, c.table, c.column, c.key);
    if (rc != 0) {
      Trace(kError, "ConcordmgrKeyChangeHandler::GetDBData %s..%s.%s failed.", c.db.c_str(), c.table.c_str(),
            name.c_str());
      return rc;
    }
    Trace(kInfo, "ConcordmgrKeyChangeHandler::GetDBData %s..%s.%s success.", c.db.c_str(), c.table.c_str(),
          name.c_str());
  }
  return 0;
}

int ConcordmgrKeyChangeHandler::GetDBDataByTableCol(const std::string& db, const std::string& table,
                                                    const std::string& spec, const std::string& key) {
  Trace(kError, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol in.");
  Trace(kError, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol fun1.");
  dao::CSqlSession session;
  ConnectDB();
  const std::string name = GetColumnName(spec);
  const bool binary = GetColumnKind(spec) == 3;
  Trace(kError, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol fun5.");

  std::vector<int> keys(1000);
  std::vector<std::string> texts(1000);
  std::vector<dao::CDbValue> blobs(1000);
  dao::CColumnTable table_;
  if (!key.empty()) table_.BindColumn(keys);
  if (binary)
    table_.BindColumn(blobs);
  else
    table_.BindColumn(texts);

  dao::CParamSet p;
  p.Set("strTblName", Text(KeyChangeTableName(db, table)));
  p.Set("in_GetColName_col", Text(name));
  dao::CExecStatus st;
  if (key.empty()) {
    st = impl_dao::CSqlSession_Impl::Select(
        session, "ConcordmgrKeyChangeHandlerDAO::GetDBDataByTableCol__WrapSql__branch_1", p, table_);
  } else {
    p.Set("key", Text(key));
    st = impl_dao::CSqlSession_Impl::Select(
        session, "ConcordmgrKeyChangeHandlerDAO::GetDBDataByTableCol__WrapSql__branch_2", p, table_);
  }
  Trace(kError, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol fun6.");
  if (!st.IsOK()) {
    Trace(kError, "ConcordmgrKeyChangeHandler::varBulkread is not Valid");
    return -1;
  }
  Trace(kError, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol fun7.");
  ValueMap& out = m_mapUpdate[db][table][spec];
  for (size_t i = 0; i < table_.GetRowNum(); ++i) {
    std::string value;
    if (binary) {
      const std::string& bytes = blobs[i].Bytes();
      refl::CBinary bin(bytes.data(), static_cast<unsigned long>(bytes.size()));
      if (bin.size() != 0) value.assign(bin.data(), bin.size());
    } else {
      value = texts[i];
    }
    if (value.empty()) continue;
    std::string transformed;
    int rc = ZETOAESCipher::keyTransform(value, transformed);
    if (rc != 0) {
      // The value itself is not logged.
      Trace(kError,
            "ConcordmgrKeyChangeHandler::GetDBDataByTableCol keyTransform failed: %s..%s.%s, ret = %d, "
            "data length = %zu",
            db.c_str(), table.c_str(), name.c_str(), rc, value.size());
      // A text that is not in enciphered form holds no credential (the
      // built-in template's " " placeholders): it stays as it is.
      if (!ZETOAESCipher::IsEnciphered(value)) continue;
      // A credential that cannot be moved to the new key would be left
      // behind under the old one: the pass stops before anything is written.
      return rc;
    }
    int keyV = key.empty() ? kNoKey : keys[i];
    out[ValueKey(value, keyV)] = Entry{transformed, key, keyV};
  }
  Trace(kInfo, "ConcordmgrKeyChangeHandler::GetDBDataByTableCol end.");
  return 0;
}

int ConcordmgrKeyChangeHandler::UpdateDB(DbMap& map, bool record) {
  Trace(kInfo, "ConcordmgrKeyChangeHandler::UpdateDB in.");
  for (auto& db : map) {
    for (auto& table : db.second) {
      for (auto& column : table.second) {
        std::string name = GetColumnName(column.first);
        int rc = UpdateDBByTableCol(db.first, table.first, column.first, column.second, record);
        if (rc != 0) {
          Trace(kError, "ConcordmgrKeyChangeHandler::UpdateDB UpdateDBByTableCol failed: %s..%s.%s", db.first.c_str(),
                table.first.c_str(), name.c_str());
          return rc;
        }
        Trace(kInfo, "ConcordmgrKeyChangeHandler::UpdateDB %s..%s.%s success.", db.first.c_str(), table.first.c_str(),
              name.c_str());
      }
    }
  }
  return 0;
}

int ConcordmgrKeyChangeHandler::UpdateDBByTableCol(const std::string& db, const std::string& table,
                                                   const std::string& spec, ValueMap& values, bool record) {
  dao::CSqlSession session;
  const std::string name = GetColumnName(spec);
  const bool binary = GetColumnKind(spec) == 3;
  for (auto& it : values) {
    const std::string& stored = it.first.first;
    const Entry& e = it.second;
    dao::CParamSet p;
    p.Set("strTblName", Text(KeyChangeTableName(db, table)));
    p.Set("in_GetColName_col", Text(name));
    const char* stmt;
    if (binary) {
      p.Set("oBlob", dao::CParamValue(dao::CDbValue::Blob(e.value)));
    } else {
      p.Set("in_it_second_first", Text(e.value));
    }
    if (e.keyCol.empty()) {
      // Binary values compare as binary.
      p.Set("in_it_first", dao::CParamValue(binary ? dao::CDbValue::Blob(stored) : dao::CDbValue::Text(stored)));
      stmt = binary ? "ConcordmgrKeyChangeHandlerDAO::UpdateDBByTableCol__WrapSql__branch_1"
                    : "ConcordmgrKeyChangeHandlerDAO::UpdateDBByTableCol__WrapSql__branch_3";
    } else {
      p.Set("key", Text(e.keyCol));
      p.Set("keyV", dao::CParamValue(dao::CDbValue::Int(e.keyV)));
      stmt = binary ? "ConcordmgrKeyChangeHandlerDAO::UpdateDBByTableCol__WrapSql__branch_2"
                    : "ConcordmgrKeyChangeHandlerDAO::UpdateDBByTableCol__WrapSql__branch_4";
    }
    dao::CExecStatus st = session.Update(stmt, p);
    if (!st.IsOK()) {
      Trace(kError, "ConcordmgrKeyChangeHandler::UpdateDBByTableCol: Update %s..%s.%s fail: %s", db.c_str(),
            table.c_str(), name.c_str(), "");
      return FailureCode(st);
    }
    if (record) m_mapRollback[db][table][spec][ValueKey(e.value, e.keyV)] = Entry{stored, e.keyCol, e.keyV};
  }
  return 0;
}

int ConcordmgrKeyChangeHandler::Update() {
  Trace(kInfo, "ConcordmgrKeyChangeHandler::Update in.");
  int rc = GetDBData();
  if (rc != 0) {
    Trace(kError, "ConcordmgrKeyChangeHandler::Update GetDBData failed!");
    return rc;
  }
  rc = UpdateDB(m_mapUpdate, true);
  if (rc == 0) {
    Trace(kInfo, "ConcordmgrKeyChangeHandler::Update UpdateDB success");
    return 0;
  }
  Trace(kError, "ConcordmgrKeyChangeHandler::Update UpdateDB failed! ret = %d", rc);
  if (UpdateDB(m_mapRollback, false) != 0)
    Trace(kError, "ConcordmgrKeyChangeHandler::Update Self-Rollback UpdateDB failed! ret = %d", rc);
  else
    Trace(kError, "ConcordmgrKeyChangeHandler::Update Self-Rollback success");
  return rc;
}

int ConcordmgrKeyChangeHandler::Rollback() {
  Trace(kInfo, "ConcordmgrKeyChangeHandler::Rollback in.");
  int rc = UpdateDB(m_mapRollback, false);
  if (rc != 0) {
    Trace(kError, "ConcordmgrKeyChangeHandler::Rollback UpdateDB failed! ret = %d", rc);
    return rc;
  }
  Trace(kInfo, "ConcordmgrKeyChangeHandler::Update Rollback success");
  return 0;
}
