#pragma once
// A jumper of a fibre: a patch between an in and an out port index.

#include <cstdint>
#include <string>

class TEJumper {
 public:
  int m_iJumperID = 0;  // the cache's sort key
  int m_iFiberID = 0;
  uint64_t m_ulInIndex = 0;
  uint64_t m_ulOutIndex = 0;
  std::string m_strName;
  std::string m_strAddress;
  std::string m_strMemo;
};
