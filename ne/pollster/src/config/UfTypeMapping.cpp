/*
 * Maps access, syntax and operation names to integer codes through three sorted tables, filled
 * from constant arrays in the constructor. Instance() hands out one shared object, and the getters
 * only read it. A name that is not in a table yields a default code, not an error.
 */
#include "UfTypeMapping.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "ZetoSingleton.h"

namespace UFSNMP {

namespace {

struct Row {
  const char* name;
  int code;
};

const Row kAccess[] = {
    {"NOT_ACCESSIBLE", 1}, {"ACCESSIBLE_FOR_NOTIFY", 2}, {"READ_ONLY", 3}, {"READ_WRITE", 4}, {"READ_CREATE", 5}};

const Row kSyntax[] = {
    {"OID", 1},
    {"OCTETSTR", 2},
    {"TIMESTICKS", 3},
    {"COUNTER32", 4},
    {"GAUGE32", 5},
    {"COUNTER64", 6},
    {"ADDRESS", 7},
    {"IPADDRESS", 8},
    {"UDPADDRESS", 9},
    {"IPXSOCKADDRESS", 10},
    {"SnmpInt32_short", 100},
    {"SnmpInt32_int", 101},
    {"SnmpInt32_long", 102},
    {"SnmpInt32_USHORT", 103},
    {"SnmpInt32_UINT", 104},
    {"SnmpInt32_ULONG", 105},
    {"SnmpUInt32_UINT", 106},
    {"SnmpUInt32_ULONG", 107},
    {"Counter32_UINT", 108},
    {"Counter32_ULONG", 109},
    {"Gauge32_UINT", 110},
    {"Gauge32_ULONG", 111},
    {"TimeTicks_UINT", 112},
    {"TimeTicks_ULONG", 113},
    {"Counter64_double", 114},
    {"OctetStr_string", 115},
    {"Oid_string", 116},
    {"IpAddress_string", 117},
    {"UdpAddress_string", 118},
    {"MacAddress_string", 119},
    {"IpxAddress_string", 120},
    {"IpxSockAddress_string", 121},
    {"GenAddress_string", 122},
    {"IpV6Address_string", 123},
};

const Row kOper[] = {
    {"get", 1},     {"getnext", 2}, {"set", 3},      {"getbulk", 4},     {"createAndGo", 5},     {"create", 6},
    {"destroy", 7}, {"getall", 8},  {"getcount", 9}, {"gettoindex", 10}, {"getfromtoindex", 11}, {"getallpo", 12}};

// One insertion per row.
template <std::size_t N>
void Fill(FlatMap<LString, int, LStringLess>& table, const Row (&rows)[N]) {
  for (const Row& r : rows) table.insert(LString(r.name), r.code);
}

// All rows through the table's side buffer, sorted and merged once.
template <std::size_t N>
void FillBulk(FlatMap<LString, int, LStringLess>& table, const Row (&rows)[N]) {
  for (const Row& r : rows) table.Stage(LString(r.name), r.code);
  // Has to follow the loop: the rows wait in the side buffer until this call, so one staged later
  // would be missing from the table.
  table.MergeStaged();
}

// The caller chooses the answer for an unknown name, so a misspelt name goes unnoticed unless the
// result is compared with dflt.
int Lookup(const FlatMap<LString, int, LStringLess>& table, const LString& name, int dflt) {
  const LString key(name);  // the lookup works on its own copy of the name
  auto it = table.find(key);
  return it == table.end() ? dflt : it->second;
}

ZetoSingleton<UfTypeMapping> g_instance;  // lives until the process ends

}  // namespace

UfTypeMapping::UfTypeMapping() {
  Fill(m_access, kAccess);
  FillBulk(m_syntax, kSyntax);
  FillBulk(m_oper, kOper);
}

UfTypeMapping* UfTypeMapping::Instance() {
  // The holder receives a factory instead of an object, so the constructor runs when Get() calls
  // the lambda and not while the library loads.
  return g_instance.Get([] { return new UfTypeMapping(); });
}

int UfTypeMapping::GetSyntaxTypeByName(const LString& name) const { return Lookup(m_syntax, name, SYNTAX_NOT_SET); }
// An unknown access name reads as NOT_ACCESSIBLE, whereas the other two getters have a separate
// not-set value for that case.
int UfTypeMapping::GetAccessTypeByName(const LString& name) const { return Lookup(m_access, name, NOT_ACCESSIBLE); }
int UfTypeMapping::GetOperTypeByName(const LString& name) const { return Lookup(m_oper, name, OPER_NOT_SET); }

}  // namespace UFSNMP
