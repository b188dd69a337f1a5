#pragma once
// Helpers shared by the database sources of the clock library.

#include <string>
#include <vector>

#include "DaoParam.h"

namespace dao {
class CSqlSession;
class CExecResult;
class CExecStatus;
}  // namespace dao

namespace tempora_detail {

// The text after the last slash or backslash.
const char* BaseName(const char* path);
// "NmlTrace:return: ..." / "NmlTrace:continue: ..." through the frame trace.
void NmlReturn(const char* file, int line, const char* info, int result);
void NmlContinue(const char* file, int line, const char* info, int result);

// A text parameter of a named statement.
dao::CParamValue Text(const std::string& s);
// Sorts the ids and drops repeats.
void SortUnique(std::vector<int>& v);

// Joins a named statement and runs its text on the session (statement kind
// 4, no parameters); rows go to `result`. For statements that splice a text
// the library built itself.
dao::CExecStatus RunJoined(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& params,
                           const std::string& sqlId, dao::CExecResult& result);
// Runs an SQL text (statement kind 4, no parameters).
dao::CExecStatus RunText(dao::CSqlSession& s, const std::string& sqlId, const std::string& sql);

}  // namespace tempora_detail

#define TEMPORA_NML_RETURN(info, result) tempora_detail::NmlReturn(__FILE__, __LINE__, info, result)
#define TEMPORA_NML_CONTINUE(info, result) tempora_detail::NmlContinue(__FILE__, __LINE__, info, result)
