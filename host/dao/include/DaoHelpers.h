#pragma once
// Small helpers of the data-access layer for callers that build SQL text.

#include <string>

namespace dao {

// An id naming one call site: "<file base name>:<function>:<line>".
std::string AutoAssembleSqlID(const char* file, const char* func, int line);

// The text that ends one statement of a batch.
extern const char* const SqlStatementTerminator;

// Upper-case copy (ASCII letters).
std::string toupper(const std::string& text);

// A condition usable after " where ": a leading "where" is removed; an empty
// condition becomes the default. The first form also changes its argument.
std::string Del_where_FromHead(std::string& condition, const std::string& defaultCondition = " 1=1 ");
std::string Del_where_FromHead(const std::string& condition, const std::string& defaultCondition = " 1=1 ");

// Rewrites database-qualified names ("db..t", "db.t", "tempdb..#t", "#t") in
// place into the form the default data source's server accepts.
void CorrectGrammar_ForTableName(std::string& name);
// Rewrites column definitions of a create table (identity columns, types)
// in place for the default data source's server.
void CorrectGrammar_ForColumnDefinitions_WhenCreateTable(std::string& definitions);

// A LIKE pattern matching the text anywhere, with '%', '_' and '\' of the
// text escaped by '\' (statements write "like {p} escape '\'").
std::string asSimpleLike(const std::string& text);

}  // namespace dao
