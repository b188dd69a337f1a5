// Statement texts built in code, per database kind.
#include <map>
#include <string>
#include <vector>

#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "SatchelUtil.h"
#include "VUDOText.h"

namespace VUDO_invda {

// Each character is added to 31 times the running value, which wraps at 32 bits. For "12" that is
// 49, then 50 + 31 * 49 = 1569. Going through signed char gives bytes above 127 the same negative
// value on platforms where plain char is unsigned, so the names agree everywhere. Empty text
// hashes to 0.
uint32_t TempNameHash(const std::string& text) {
  uint32_t h = 0;
  for (char c : text) h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) + 31u * h;
  // Clears the top bit, so the result is never above 0x7FFFFFFF.
  return h & 0x7FFFFFFFu;
}

// Builds the name from three numbers in hex, so the same numbers lead back to the same table. Kind
// 10, view 255 and client 12 give "InvTmp_a_ff_c". For database kind 1 the last part is the hash
// of the client number's decimal text and the name is qualified, giving "tempdb..InvTmp_a_ff_621",
// as the hash of "12" is 1569, or 621 in hex.
std::string MakeTempTableName(int32_t kind, int32_t viewNumber, int32_t clientFirst, int dbKind) {
  std::string base = "InvTmp_" + detail::Hex32(kind) + "_" + detail::Hex32(viewNumber) + "_";
  if (dbKind == 1) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", TempNameHash(std::to_string(clientFirst)));
    return CombineDbNameObject(dbKind, "tempdb", base + b);
  }
  return base + detail::Hex32(clientFirst);
}

// Builds the on condition that ties marker rows to a view's rows for one user. With user 7, view
// "v" and field "iDevIdMarker" it reads " iUserID=7 and iDevIdMarker=v.iDevId", provided escaping
// leaves those names as they are. The user condition comes first, so the text is usable even when
// the field list is empty.
std::string GenerateUserMarkerIndexSql(uint64_t userId, const std::string& viewName,
                                       const std::vector<std::string>& fields) {
  std::string s = " iUserID=" + std::to_string(userId);
  for (const std::string& f : fields) {
    // The view's column is the marker column without its last six characters, the length of
    // "Marker". Names shorter than six are used whole, which also keeps the subtraction from
    // wrapping below zero.
    std::string col = f.size() < 6 ? f : f.substr(0, f.size() - 6);
    // A rejected column adds no condition, so the match rests on the remaining ones.
    if (!ns_satchel::UMIsValidColName(col)) continue;
    s += " and " + ns_satchel::EscapeSqlChar(f) + "=" + ns_satchel::EscapeSqlChar(viewName) + "." +
         ns_satchel::EscapeSqlChar(col);
  }
  return s;
}

namespace {
std::string FilterJoin(const CopyPieces& p, const std::string& v, int dbKind) {
  if (p.filterTable.empty()) return "";
  if (dbKind == 2) return " inner join  tbl_tempfilter on " + v + ".iDevId =  tbl_tempfilter.iNeFilterId ";
  return " inner join  tempdb.." + p.filterTable + " on " + v + ".iDevId = " + " tempdb.." + p.filterTable +
         ".iNeFilterId ";
}
// Works like FilterJoin, but matches on ID1 and takes the table name as it was given, with no
// database put in front.
std::string MngJoin(const CopyPieces& p, const std::string& v) {
  if (p.mngTable.empty()) return "";
  return " inner join " + p.mngTable + " on " + v + ".iDevId = " + p.mngTable + ".ID1 ";
}
}  // namespace

// Builds the insert that copies one view into the temp table. The insert names no columns, so
// values land by position: p.fields fills the leading columns, and what is appended here must
// follow the order in Layout() for the same kind. Changing one side means changing the other.
// p.condition is placed straight after "where", so it must not be empty.
std::string BuildWriteOneText(const CopyPieces& p, int dbKind) {
  const std::string v = CombineDbNameObject(dbKind, p.view.m_dbName, p.view.m_viewName);
  // These view properties are written as constants into each copied row, so a later read of the
  // temp table can tell them apart by source view.
  const std::string w = std::to_string(p.view.m_iviewUpdatable), q = std::to_string(p.view.m_iSupportQuery),
                    a = std::to_string(p.view.m_iSupprttAliasSet);
  const std::string fj = FilterJoin(p, v, dbKind), mj = MngJoin(p, v);
  std::string s = "insert into " + p.tempTable + " select " + p.fields;
  switch (p.kind) {
    case INV_RES_NE: {
      std::string s1, s2, s3;
      // The last part of the NE row differs per server. Kind 2 adds two values, a label and a
      // submap ID, to fill strSubNet and strSubnetID, the two columns that end its layout; the
      // others add one NULL for strSubnetID.
      if (dbKind == 2) {
        s1 = ", v.label, LTRIM(TO_CHAR(v.Submapid))";
        // The device number is turned into text and compared with fdn from its fourth character
        // on, so an fdn of "xyz12" matches device 12.
        s2 = " left outer join InventoryDB.tbl_ProjectAlmObject f on LTRIM(TO_CHAR(" + v +
             ".iDevId)) = SUBSTR(f.fdn, 4, length(f.fdn)) ";
        // There is no leading space in this piece; it relies on the blank that ends the piece
        // placed before it. Here at most ten characters of neid, from the fourth on, are compared.
        s3 = "left outer join view_ne_psubmap v on LTRIM(TO_CHAR(" + v + ".iDevId)) = SUBSTR(v.neid, 4, 10) ";
      } else {
        s1 = ", NULL";
        s2 = " left outer join view_proObj_devID on cast(" + v + ".iDevId as varchar)  = view_proObj_devID.strDevId";
      }
      // The marker and fiber tables are outer joined, so a device without a marker or a fiber
      // count still gets its row, with nulls there. The user test sits in the marker's on
      // condition; moved to the where clause it would drop devices that have no marker. The case
      // expression turns a status other than 16, null included, into 0, which the NOT NULL column
      // iMaintStatus needs.
      s += ",strUserMarker," + w + "," + q +
           ",num as iCableNum, (case status when 16 then status else 0 end )as iMaintStatus" + s1 + " from " + v + s2 +
           " left outer join vi_CountNeFibers b on " + v + ".iDevId = b.neID " + s3 + fj + mj + " left outer join " +
           p.markerTable + " on " + p.markerJoin + " where " + p.condition;
      break;
    }
    case INV_RES_SHELF:
      // Ten values follow p.fields: the marker, three view properties, four values on location and
      // serial number, and two NULLs for strSubnet and strSubnetPath. The location and serial
      // tables are matched on device and shelf number together, since a device can have several
      // shelves, and are outer joined so that shelves without an entry stay.
      s += ",strUserMarker," + w + "," + q + "," + a +
           " ,strPhySitNm,strPhyRackNm,iPhyShelfPosNo,strSeriNo,NULL,NULL " + " from " + v +
           " left outer join view_phyRelation b on " + v + ".iDevId = b.iPhyDevId  and " + v +
           ".iShelfNo = b.iPhyShelfNo left outer join tbl_Shelf_SeriNo on " + v + ".iDevId = iSeriNoDevId and " + v +
           ".iShelfNo = iSeriNoShelfId " + fj + mj + " left outer join " + p.markerTable + " on " + p.markerJoin +
           " where " + p.condition;
      break;
    // This kind stores just the columns from p.fields, with no marker and no view properties. The
    // chosen extra condition leaves out rows whose equivalentNum is 0, and a null value fails the
    // comparison too.
    case INV_RES_NEEUQ: {
      std::string e;
      // StrToUpper changes its argument in place, so a copy is used. The database name is thus
      // compared without regard to case, unlike the view name.
      std::string upper = p.view.m_dbName;
      VUDO_util::StrToUpper(upper);
      // The view name is tested first and wins over the database name.
      if (p.view.m_viewName == "view_inv_subrack")
        e = v + ".iIsEmptyShelf = 0  and " + v + ".equivalentNum != 0";
      else if (upper == "KLDDB")
        e = "0 = 0 ";
      else
        e = v + ".equivalentNum != 0 ";
      // "and" binds tighter than "or", so a condition with a top-level "or" has to bring its own
      // parentheses or the extra condition would apply to its last part only.
      s += " from " + v + fj + mj + " where " + p.condition + " and " + e;
      break;
    }
    default:
      // Used for kinds without their own case, such as boards and subboards. The three appended
      // values match the three columns that end those layouts: strUserMarker, viewUpdatable and
      // iSupportQuery.
      s += ",strUserMarker," + w + "," + q + " from " + v + fj + mj + " left outer join " + p.markerTable + " on " +
           p.markerJoin + " where " + p.condition;
  }
  return s;
}

// Copies ports with null in the marker column instead of joining the marker table. The text from
// BuildPortMarkerUpdateText fills that column, so it has to run after the rows have been inserted.
std::string BuildWritePortText(const CopyPieces& p, int dbKind) {
  const std::string v = CombineDbNameObject(dbKind, p.view.m_dbName, p.view.m_viewName);
  std::string s = "insert into " + p.tempTable + " select " + p.fields + " ,null," +
                  std::to_string(p.view.m_iviewUpdatable) + "," + std::to_string(p.view.m_iSupportQuery) + " from " + v;
  s += FilterJoin(p, v, dbKind);
  s += MngJoin(p, v);
  return s + " where " + p.condition;
}

// Copies one user's markers into the ports already in temp table t. The three forms differ in
// syntax but match on the same values: the user, the device, shelf, slot, subslot and port
// numbers, and the port domain. A port should match at most one marker row, because MERGE and the
// scalar subquery both fail on several matches.
std::string BuildPortMarkerUpdateText(const std::string& t, uint64_t userId, int dbKind) {
  const std::string u = std::to_string(userId);
  // The inner select pairs a temp row's ROWID with its marker, and the merge then finds the row
  // again by ROWID. There is no branch for unmatched rows, so ports without a marker are left as
  // they were.
  if (dbKind == 2)
    return "MERGE INTO " + t + " USING ( SELECT " + t +
           ".ROWID AS ROW_ID, TBL_PORTUSERMARKER.STRUSERMARKER AS FIELD0 FROM " + t +
           ", INVENTORYDB.TBL_PORTUSERMARKER" + " where TBL_PORTUSERMARKER.iUserID=" + u +
           " and TBL_PORTUSERMARKER.iDevIdMarker=" + t + ".iDevId " + " and TBL_PORTUSERMARKER.iShelfNoMarker=" + t +
           ".iShelfNo and TBL_PORTUSERMARKER.iSlotNoMarker=" + t + ".iSlotNo " +
           " and TBL_PORTUSERMARKER.iSubSlotNoMarker=" + t + ".iSubSlotNo and TBL_PORTUSERMARKER.iPortNoMarker=" + t +
           ".iPortNo " + " and TBL_PORTUSERMARKER.iPortDomainNo=" + t + ".iPortDomainNo) src" + " ON(" + t +
           ".ROWID = src.ROW_ID)" + "when matched then update set STRUSERMARKER = src.FIELD0";
  // Used twice below, in the subquery that reads the marker and in the exists test, so that both
  // look at the same marker rows. Without the exists test, ports with no marker would be updated
  // as well and set to null.
  const std::string match = " where b.iUserID=" + u + " and b.iDevIdMarker=" + t + ".iDevId and b.iShelfNoMarker=" + t +
                            ".iShelfNo and b.iSlotNoMarker=" + t + ".iSlotNo and b.iSubSlotNoMarker=" + t +
                            ".iSubSlotNo and b.iPortNoMarker=" + t + ".iPortNo and b.iPortDomainNo=" + t +
                            ".iPortDomainNo";
  if (dbKind == 3 || dbKind == 4)
    // A joined update in the form both of our servers accept.
    return "update " + t + " set strUserMarker = (select b.strUserMarker from InventoryDB..tbl_PortUserMarker b" +
           match + ") where exists (select 1 from InventoryDB..tbl_PortUserMarker b" + match + ")";
  // This form joins the marker table in the update's own from clause, where a stands for the temp
  // table being updated.
  return "Update " + t + " set strUserMarker = b.strUserMarker " + " from " + t + " as a, tbl_PortUserMarker as b " +
         " where b.iUserID=" + u + " and b.iDevIdMarker=a.iDevId " +
         " and b.iShelfNoMarker=a.iShelfNo and b.iSlotNoMarker=a.iSlotNo " +
         " and b.iSubSlotNoMarker=a.iSubSlotNo and b.iPortNoMarker=a.iPortNo " + " and b.iPortDomainNo=a.iPortDomainNo";
}

namespace {
// One column of a temp table, with its type text for the different servers. An empty type means
// the column is not created from this entry on that server, so such an entry must not reach
// BuildCreateTmpTableSql for it.
struct Col {
  const char* name;
  const char* t0;
  const char* t2;
  const char* tx;
};
// Columns per kind: code 0, code 2, other codes.
const std::vector<Col>& Layout(int32_t kind, int dbKind) {
  // The order of entries is a contract with the insert texts, which fill the columns by position.
  // The tables are function statics, built once and alive until the program ends, so the returned
  // reference stays valid. The empty kind 2 type of strSubNet is never used, because ne2 replaces
  // that entry.
  static const std::vector<Col> ne = {
      {"iDevId", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strDevName", "nvarchar(765) NULL", "varchar2(765) NULL", "varchar(255) NULL"},
      {"strDevIP", "nvarchar(40) NULL", "varchar2(40) NULL", "varchar(40) NULL"},
      {"strNeId", "nvarchar(20) NULL", "varchar2(20) NULL", "varchar(20) NULL"},
      {"iDevType", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strDevMac", "nvarchar(32) NULL", "varchar2(32) NULL", "varchar(32) NULL"},
      {"strDevVersion", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strDevPosition", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iRunStatus", "int NULL", "number(10) NULL", "int NULL"},
      {"strAlias", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"lDevCreateTime", "datetime NULL", "date NULL", "datetime NULL"},
      {"strDevManufactureTime", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"equivalentNum", "float NULL", "float NULL", "float NULL"},
      {"iSubRackType", "int NULL", "varchar2(64) NULL", "int NULL"},
      {"relevantGateway", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"iGatewayType", "int NULL", "number(10) NULL", "int NULL"},
      {"strRelevantONE", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strDevMemo", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strConferenceTel", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strCommerce", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strDevHardVersion", "nvarchar(48) NULL", "varchar2(48) NULL", "varchar(48) NULL"},
      {"strPatchVersion", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strLSRID", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strSubNet", "nvarchar(255) NULL", "", "varchar(255) NULL"},
      {"strUserMarker", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"viewUpdatable", "int NULL", "number(10) NULL", "int NULL"},
      {"iSupportQuery", "int NULL", "number(10) NULL", "int NULL"},
      {"iCableNum", "int NULL", "number(10) NULL", "int NULL"},
      {"iMaintStatus", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strSubnetID", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"}};
  // Kind 2 has 31 NE columns instead of 30. The list is copied from ne, so ne must be declared
  // first, and later changes to ne's shared columns carry over.
  static const std::vector<Col> ne2 = [] {
    std::vector<Col> c = ne;
    // Position 23, counted from 0, is strSubNet in ne. Adding or removing a column ahead of it in
    // ne means adjusting both this index and the one below.
    c[23] = {"strTmpSubNet", "", "varchar2(255) NULL", ""};
    // Goes in right after iMaintStatus and pushes strSubnetID to position 30. That gives the label
    // and submap ID of the kind 2 insert their two columns, in that order.
    c.insert(c.begin() + 29, Col{"strSubNet", "", "varchar2(255) NULL", ""});
    return c;
  }();
  // Just two columns, so p.fields has to supply exactly these two values.
  static const std::vector<Col> neeuq = {
      {"equivalentNum", "float NULL", "float NULL", "float NULL"},
      {"strDevHardVersion", "nvarchar(48) NULL", "varchar2(48) NULL", "varchar(48) NULL"}};
  // The first 16 columns come from p.fields and the ten from strUserMarker on are appended by
  // BuildWriteOneText.
  static const std::vector<Col> shelf = {
      {"iDevId", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iShelfNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iDevType", "int NULL", "number(10) NULL", "int NULL"},
      {"strDevName", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strShelfName", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iShelfType", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strOsVersion", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strAlias", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strMemo", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iShelfStatus", "int NOT NULL", "number(2) NOT NULL", "int NOT NULL"},
      {"iRelevantOneId", "int NULL", "int NULL", "int NULL"},
      {"strDevAddr", "varchar(20) NULL", "varchar(20) NULL", "varchar(20) NULL"},
      {"strSerialNo", "varchar(80) NULL", "varchar(80) NULL", "varchar(80) NULL"},
      {"strBomCode", "varchar(80) NULL", "varchar(80) NULL", "varchar(80) NULL"},
      {"strShelfDesc", "varchar(255) NULL", "varchar(255) NULL", "varchar(255) NULL"},
      {"strProduceDate", "varchar(255) NULL", "varchar(255) NULL", "varchar(255) NULL"},
      {"strUserMarker", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"viewUpdatable", "int NULL", "number(10) NULL", "int NULL"},
      {"iSupportQuery", "int NULL", "number(10) NULL", "int NULL"},
      {"iSupportAliasSet", "int NULL", "number(10) NULL", "int NULL"},
      {"strEquipmentRoomNm", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strRackNm", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"iPosShelfNo", "int NULL", "number(10) NULL", "int NULL"},
      {"strSeriNo", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strSubnet", "nvarchar(255) NULL", "nvarchar(255) NULL", "varchar(255) NULL"},
      {"strSubnetPath", "nvarchar(128) NULL", "nvarchar(128) NULL", "varchar(128) NULL"}};
  // The last three columns are appended by the insert text; the ones before them come from
  // p.fields.
  static const std::vector<Col> board = {
      {"iDevId", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strDevName", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strDevAddr", "nvarchar(20) NULL", "varchar2(20) NULL", "varchar(20) NULL"},
      {"iDevType", "int NULL", "number(10) NULL", "int NULL"},
      {"iShelfNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iSlotNo", "int NULL", "number(10) NULL", "int NULL"},
      {"iSlotIndex", "int NULL", "number(10) NULL", "int NULL"},
      {"strName", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"iType", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strTypeNm", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(131) NULL"},
      {"strSerialNo", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"strModule", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"strIssueNo", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"strHardVersion", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strBIOSVersion", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"strFPGAVersion", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"iBoardStatus", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iAdminStatus", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strBomCode", "nvarchar(80) NULL", "varchar2(80) NULL", "varchar(80) NULL"},
      {"strOSVersion", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strAlias", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strBoardDesc", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iSubRackType", "int NULL", "number(10) NULL", "int NULL"},
      {"strMemo", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strProduceDate", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iBoardCreateTime", "int NULL", "int NULL", "int NULL"},
      {"strUserMarker", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"viewUpdatable", "int NULL", "number(10) NULL", "int NULL"},
      {"iSupportQuery", "int NULL", "number(10) NULL", "int NULL"}};
  // As with boards, the last three columns are not part of p.fields.
  static const std::vector<Col> sub = {
      {"iDevId", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strDevName", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"iDevType", "int NULL", "number(10) NULL", "int NULL"},
      {"iShelfNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iSlotNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iSubSlotNo", "int NULL", "number(10) NULL", "int NULL"},
      {"iSlotIndex", "int NULL", "number(10) NULL", "int NULL"},
      {"strName", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"iType", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strTypeNm", "nvarchar(64) NULL", "varchar2(64) NULL", "varchar(64) NULL"},
      {"strSerialNo", "nvarchar(128) NULL", "varchar2(128) NULL", "nvarchar(128) NULL"},
      {"strHardVersion", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strOSVersion", "nvarchar(128) NULL", "varchar2(128) NULL", "varchar(128) NULL"},
      {"strSubCardDes", "nvarchar(255) NULL", "varchar2(255) NULL", "nvarchar(255) NULL"},
      {"strAlias", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strMemo", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strBomCode", "nvarchar(255) NULL", "varchar2(255) NULL", "nvarchar(255) NULL"},
      {"strProduceDate", "nvarchar(30) NULL", "varchar2(30) NULL", "nvarchar(30) NULL"},
      {"strModule", "nvarchar(80) NULL", "varchar2(80) NULL", "nvarchar(80) NULL"},
      {"strIssueNo", "nvarchar(80) NULL", "varchar2(80) NULL", "nvarchar(80) NULL"},
      {"iSubCardStatus", "int NOT NULL", "int NOT NULL", "int NOT NULL"},
      {"strUserMarker", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"viewUpdatable", "int NULL", "number(10) NULL", "int NULL"},
      {"iSupportQuery", "int NULL", "number(10) NULL", "int NULL"}};
  // The marker update finds its ports through iDevId, iShelfNo, iSlotNo, iSubSlotNo, iPortNo and
  // iPortDomainNo, so these names must stay in the list. strUserMarker has to allow null, since
  // the insert leaves it empty at first.
  static const std::vector<Col> port = {
      {"iDevId", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iDevType", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iShelfNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iSlotNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iSubSlotNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iPortNo", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"iPortType", "int NULL", "number(10) NULL", "int NULL"},
      {"strDevName", "nvarchar(255) NOT NULL", "varchar2(255) NOT NULL", "varchar(255) NOT NULL"},
      {"strPortName", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"iPortAdminStatus", "int NOT NULL", "number(10) NOT NULL", "int NOT NULL"},
      {"strPortRate", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strAlias", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strMemo", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"strPortLevel", "varchar(128) NOT NULL", "varchar2(128) NOT NULL", "varchar(128) NOT NULL"},
      {"iPortDomainNo", "int NULL", "int NULL", "int NULL"},
      {"strUserMarker", "nvarchar(255) NULL", "varchar2(255) NULL", "varchar(255) NULL"},
      {"viewUpdatable", "int NULL", "int NULL", "int NULL"},
      {"iSupportQuery", "int NULL", "int NULL", "int NULL"}};
  static const std::vector<Col> none;
  // Holds pointers to the statics above, so lookups copy nothing. INV_RES_NE is absent because its
  // list depends on the database kind, and it is handled before the lookup.
  static const std::map<int32_t, const std::vector<Col>*> byKind = {{INV_RES_NEEUQ, &neeuq},
                                                                    {INV_RES_SHELF, &shelf},
                                                                    {INV_RES_BOARD, &board},
                                                                    {INV_RES_SUBBOARD, &sub},
                                                                    {INV_RES_PORT, &port}};
  if (kind == INV_RES_NE) return dbKind == 2 ? ne2 : ne;
  const auto it = byKind.find(kind);
  // A kind without a layout gets the empty list, which the caller takes as "no table".
  return it == byKind.end() ? none : *it->second;
}

// Our servers (kinds 3 and 4) take the varchar dialect with the types both
// accept: timestamp for datetime, varchar for nvarchar.
std::string Portable(const std::string& type) {
  // Only the start of the type is changed and the rest is kept: "datetime NULL" becomes "timestamp
  // NULL", and "nvarchar(128) NULL" loses its first letter to become "varchar(128) NULL". Types
  // such as "int NULL" pass through unchanged.
  std::string t = type;
  if (t.compare(0, 8, "datetime") == 0) t = "timestamp" + t.substr(8);
  if (t.compare(0, 8, "nvarchar") == 0) t = t.substr(1);
  return t;
}
}  // namespace

// Writes the create statement from the layout. For INV_RES_NEEUQ, database kind 0 and name T it
// gives "create table T (equivalentNum float NULL,strDevHardVersion nvarchar(48) NULL)". The name
// goes in as given, so it should be the same one the insert uses. A kind without a layout returns
// an empty text, which the caller has to test for before running it.
std::string BuildCreateTmpTableSql(int32_t kind, int dbKind, const std::string& name) {
  const std::vector<Col>& cols = Layout(kind, dbKind);
  if (cols.empty()) return "";
  // The second blank for boards and subboards makes no difference to the server; it matters only
  // where texts are compared character by character.
  std::string s = (kind == INV_RES_BOARD || kind == INV_RES_SUBBOARD) ? "create table  " : "create table ";
  s += name + " (";
  for (size_t i = 0; i < cols.size(); ++i) {
    // Kinds 0 and 2 have their own type column and the rest share tx. Kinds 3 and 4 then pass
    // through Portable, so lDevCreateTime is a datetime for kind 1 but a timestamp for kind 3.
    std::string type = dbKind == 0 ? cols[i].t0 : dbKind == 2 ? cols[i].t2 : cols[i].tx;
    if (dbKind == 3 || dbKind == 4) type = Portable(type);
    s += (i ? "," : "") + std::string(cols[i].name) + " " + type;
  }
  return s + ")";
}

}  // namespace VUDO_invda
