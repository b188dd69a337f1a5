#pragma once
// What the table's operations and the guards share: the module's catalogue,
// the session database, and the checked run of a joined statement.

#include <string>

#include "udao.h"

namespace outlander_db {

// The database of the foreign-NE table and of the temporary id tables.
constexpr const char* kDbName = "MCDB";

// Makes sure the module's statement catalogue is loaded.
void EnsureCatalogue();

// True for an id set or condition the guards build: " in (" or "(" followed
// by signed decimal ids separated by commas and ")", or "( select id from
// tmp_3rdNeId_<n>)" with that prefix.
bool IsGuardIdText(const std::string& text);

// Joins `part` into the named statement at its {&<key>} and runs it.
dao::CExecStatus RunJoined(dao::CSqlSession& s, const std::string& name, const std::string& key,
                           const std::string& part, int kind, dao::CExecResult& result);

}  // namespace outlander_db
