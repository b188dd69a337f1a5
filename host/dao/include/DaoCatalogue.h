#pragma once
// Named statements live in catalogue files (XML) that each library installs
// beside itself, in sql/ next to its .so, and registers when it is loaded:
//
//   static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule
//       g_catalogue(dao::CataloguePathBesideModule(&g_catalogue, "sql/linkweave.xml"));
//
// File format (SQL that SQLite and PostgreSQL both accept; see DaoParam.h for
// placeholders):
//
//   <udao>
//     <setting name="IsEnableXDAOCode" value="1"/>
//     <statement name="TNFiberDBAccessDAO::GetVirtualNeType__ExecSql">
//       select type from InventoryDB..tbl_Reg_TypeInfo where id = 3
//     </statement>
//     <statement name="TNFiberDBAccessDAO::CreateFiber__WrapSql" wrap="insert"
//                table="InventoryDB..tFiber" key="cID"/>
//     <procedure name="ip_GetEMProcByProcType">
//       <sql>select ...</sql>
//       <sql>select ...</sql>
//     </procedure>
//   </udao>
//
// A "wrap" statement has no text: it is generated from the record passed to
// it (insert of all its fields; update of all but the key, by the key; delete
// and select by the key, or select of the whole table without a key). An
// "identity" attribute names a column the database numbers, left out of the
// generated insert. A "columns" attribute gives the select list when the
// statement is called without a record. A statement with join="caller" has
// no text either: the caller composes it, and JoinAnySql hands the caller's
// text back unchanged (such a statement is never run). A procedure is a list of statements,
// each giving one result set.

#include <string>
#include <vector>

namespace dao {

class CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule {
 public:
  // Loads the catalogue file; an empty path is ignored. Problems are logged.
  explicit CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule(const std::string& path);
  CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule(const char* path);
  // 0 when the file was loaded (or the path was empty).
  int GetResult() const { return m_result; }

 private:
  int m_result = 0;
};

// "<folder of the library holding anchor>/<relative>".
std::string CataloguePathBesideModule(const void* anchor, const std::string& relative);

// Loads catalogue text or a file: 0 on success; on failure a non-zero code and
// the reason. Statements already known keep their first definition.
int LoadCatalogueText(const std::string& xml, const std::string& origin, std::string& error);
int LoadCatalogueFile(const std::string& path, std::string& error);
bool HasStatement(const std::string& name);

}  // namespace dao
