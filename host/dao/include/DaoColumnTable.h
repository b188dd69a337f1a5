#pragma once
// Query results read straight into caller vectors, one per column in select
// order: after the statement, element i of every bound vector holds row i.

#include <cstddef>
#include <memory>
#include <vector>

#include "DaoCursor.h"

namespace dao {

class CColumnTable {
 public:
  CColumnTable() = default;
  CColumnTable(const CColumnTable&) = delete;
  CColumnTable& operator=(const CColumnTable&) = delete;

  // Binds the next column. initialSize elements are made at once; limit
  // caps the number of rows read (0: no cap).
  template <class T>
  void BindColumn(std::vector<T>& column, size_t initialSize = 0, size_t limit = 0) {
    if (initialSize > column.size()) column.resize(initialSize);
    m_columns.push_back(std::make_unique<Binder<T>>(column));
    if (limit != 0 && (m_limit == 0 || limit < m_limit)) m_limit = limit;
  }
  template <class T>
  CColumnTable& operator<<(std::vector<T>& column) {
    BindColumn(column);
    return *this;
  }

  size_t GetRowNum() const { return m_rows; }
  size_t GetColNum() const { return m_columns.size(); }

  // Filling, used by the layer: the bound vectors take the rows of the set.
  void Fill(const CResultSet& set);
  CExecStatus& GetExecStatus() { return m_status; }
  const CExecStatus& GetExecStatus() const { return m_status; }

 private:
  struct IBinder {
    virtual ~IBinder() = default;
    virtual void Resize(size_t n) = 0;
    virtual void Set(size_t i, const CDbValue& v) = 0;
  };
  template <class T>
  struct Binder : IBinder {
    explicit Binder(std::vector<T>& v) : m_v(v) {}
    void Resize(size_t n) override { m_v.resize(n); }
    void Set(size_t i, const CDbValue& v) override {
      T t{};
      FromDbValue(v, t);
      m_v[i] = t;
    }
    std::vector<T>& m_v;
  };
  std::vector<std::unique_ptr<IBinder>> m_columns;
  size_t m_rows = 0;
  size_t m_limit = 0;
  CExecStatus m_status;
};

}  // namespace dao
