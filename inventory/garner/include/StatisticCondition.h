#pragma once
// A statistic over an engine's table: the client's filter conditions and the
// fields to group and count by. It renders the where clause and the two
// group-field lists the statistics paste into their selects.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AsnStrList;

namespace asninv_slidewindow {
class AsnDmfCommonFilterConditionList;
class AsnDmfCommonFilterCondition;
}  // namespace asninv_slidewindow

namespace VUDO_invda {

// A condition that cannot be rendered as sound SQL (bad column name, unknown
// operator, a value without alternative, "in" without values).
constexpr uint64_t INVDA_ERR_BAD_CONDITION = 0x4101F012;

// Client column and group names: letters, digits and underscore only.
bool IsSafeColumnName(const std::string& name);

class CStatisticCondition {
 public:
  CStatisticCondition() = default;
  // Keeps the address of `filters` (it must outlive the object) and the
  // group fields that are safe column names, in order; others are dropped.
  CStatisticCondition(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters, const AsnStrList& groups);
  CStatisticCondition(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters,
                      const std::vector<std::string>& groups);
  virtual ~CStatisticCondition() = default;

  // " where a and b ..." for the session's database kind, or empty; empty
  // as well when a condition cannot be rendered (see the coded form).
  std::string GenerateConditionStr() const;
  // The where clause, or INVDA_ERR_BAD_CONDITION with `out` empty.
  uint64_t GenerateConditionStr(std::string& out) const;
  // The same for a given database kind.
  uint64_t RenderCondition(int dbKind, std::string& out) const;
  // a,b
  std::string GenerateGroupFieldStr() const;
  // 'a','b'
  std::string GenerateGroupFieldColumnStr() const;

  const asninv_slidewindow::AsnDmfCommonFilterConditionList* GetList() const { return m_pList; }
  const std::vector<std::string>& GetGroupFields() const { return m_groupfield; }

 private:
  const asninv_slidewindow::AsnDmfCommonFilterConditionList* m_pList = nullptr;
  std::vector<std::string> m_groupfield;
};

// The like pattern of a client text: "*" any run, "?" (not on kind 2) one
// character, the database's own wildcards literal. On kinds 3 and 4 the
// pattern is written with backslash escapes and needs " escape '\'" behind it.
std::string EscapeLikeText(int dbKind, const std::string& text);

// Sees every progress percentage the statistics report (tests, monitors).
void SetStatisticProgressObserver(std::function<void(int)> observer);

}  // namespace VUDO_invda
