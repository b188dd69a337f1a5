#pragma once
// The condition renderer for a given database kind (the public functions use
// the kind of the configured server).
#include <string>

namespace asninv_slidewindow {
class AsnDmfCommonFilterCondition;
class AsnDmfCommonFilterConditionList;
}  // namespace asninv_slidewindow

namespace siteledger {
void EscapeLikeForKind(std::string& result, const std::string* value, int kind);
bool ConditionForKind(const asninv_slidewindow::AsnDmfCommonFilterCondition* c, std::string& text, int kind);
int GenerateQuerySQLForKind(const asninv_slidewindow::AsnDmfCommonFilterConditionList* list, std::string& sql,
                            int kind);
}  // namespace siteledger
