#pragma once
// The inventory views of the host NE manager: per resource kind, over the
// host inventory tables, registered in InventoryDB..tbl_RegInventoryView
// under the NE manager process (setting "inventory.hostNeManager" with
// "procType" and "handle"; default 2010 and 1), and the objects the engines'
// statements join: view_proObj_devID, vi_CountNeFibers, view_ne_psubmap,
// view_phyRelation, MCDB..vOneControlShelf (DWDM NE -> controlled shelves)
// and KLDDB..view_inv_porttype.
//
// | kind | view |
// |---|---|
// | 3 NE, 31 NE equipment | view_inv_ne |
// | 4 shelf, 31 | view_inv_subrack |
// | 5 board | view_inv_board |
// | 6 sub-board | view_inv_subboard |
// | 7 port | view_inv_port (every port), view_inv_accport (Ethernet ports) |
//
// The type and version views, registered in InventoryDB..tbl_RegInvTypeVersionView
// (resource type, database, view), and the type names they are joined with:
//
// | type | view | columns besides iDevId |
// |---|---|---|
// | 3 NE | view_invtv_ne | iDevType, strDevTypeName, strDevVersion |
// | 4 shelf | view_invtv_shelf | iShelfType, strShelfTypeName, strShelfVersion |
// | 5 board | view_invtv_board | iBoardType, strBoardTypeName, strHardVersion, strOSVersion |
// | 6 sub-board | view_invtv_subboard | iDaughercardType, strDaughercardTypeName, strHardVersion, strOSVersion |
// | 7 port | view_invtv_port; KLDDB..view_inv_portnetype | iPortServiceTypeID, strPortServiceTypeName (KLDDB: and iDevTypeID, strDevTypeName) |
//
// InventoryDB..vw_NEType and InventoryDB..vw_CPType_for_inv (typeID, typeName)
// name the NE and board types; KLDDB..view_inv_porttype lists the port
// service types (iPortServiceTypeID, strPortServiceTypeName; also under the
// older names iPortType, strPortTypeName). The KLDDB objects are tables
// refreshed from the host network (views cannot span databases everywhere).

namespace ns_invtdatalayer {

// Makes the views and registers them (again); refreshes the tables that
// mirror the host network (the DWDM shelf control and the port types).
// 0 or the database's code. Module Init runs it.
int RefreshInventoryViews();

}  // namespace ns_invtdatalayer
