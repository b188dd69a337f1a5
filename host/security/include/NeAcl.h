#pragma once
// The access-control rules of NEs: the ports of an NE address that are open,
// kept in the management-centre database (MCDB..tbl_NeAclRule, one row per
// address and port).
//
// The address is IPv4 or IPv6 text; the port list is numbers and ranges
// 1..65535 separated by commas ("22,830,1000-1010", blanks around the items
// allowed, at most 4096 ports in one list). Both are checked before anything
// is stored; a list is added or deleted whole, in one transaction.
//
// Results: 0, or one of the codes below.
#include <string>
#include <vector>

enum NeAclResult {
  NEACL_ERR_BAD_IP = 0x48FE0101,     // the address is no IPv4 or IPv6 text
  NEACL_ERR_BAD_PORTS = 0x48FE0102,  // the port list is empty or malformed
  NEACL_ERR_NOT_FOUND = 0x48FE0103,  // delete: none of the ports is open on that address
  NEACL_ERR_STORE = 0x48FE0104,      // the database failed
};

// Opens the ports (those open already stay as they are).
int add_ACL_ne_rule(const std::string& ip, const std::string& portList);
// Closes the ports that are open; NEACL_ERR_NOT_FOUND when none of them is.
int del_ACL_ne_rule(const std::string& ip, const std::string& portList);
// The open ports of an address, ascending.
int get_ACL_ne_rules(const std::string& ip, std::vector<int>& ports);
// The ports of a list, ascending and each once: 0 or NEACL_ERR_BAD_PORTS.
int ParseAclPortList(const std::string& portList, std::vector<int>& ports);
