#pragma once
// The rows of MCDB..tbl_PreallocDevID as (neID, procType, procHandle), for
// the suites of the pre-allocated device ids.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "udao.h"

namespace scriveltest {

inline std::set<std::vector<long long>> PreallocRows() {
  dao::CSqlSession s;
  dao::CExecResult r;
  const dao::CExecStatus st = s.ExecSql_OnlyForFrame(
      "test", 0, "select neID, procType, procHandle from MCDB..tbl_PreallocDevID", dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
  std::set<std::vector<long long>> out;
  while (r.FetchNextRow()) {
    long long a, b, c;
    r >> a >> b >> c;
    out.insert({a, b, c});
  }
  return out;
}

}  // namespace scriveltest
