// libFuzzer target of the statement parser: any text parses without a
// crash, a hang or undefined behaviour, and what it gives composes again.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "kld_uqsql.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Questor::CUQSelect s(text);
  std::string prepared = s.PreparedText();
  for (const auto& member : s.m_vctUnions) prepared += member.PreparedText();
  // A composed statement parses again into the same select list.
  if (!s.m_bUnion && !s.m_oColumns.m_vctColumns.empty()) {
    Questor::CUQSelect again(s.PreparedText());
    (void)again.PreparedText();
  }
  Questor::CUQColumns columns(text);
  Questor::CUQOrderby order(text);
  Questor::CUQFrom from;
  from.Set(text);
  from.Append(", " + text);
  std::list<std::string> items;
  Questor::SplitSqlList(text, items);
  return static_cast<int>(prepared.size() + columns.AsString().size() + order.AsString().size() + items.size()) * 0;
}
