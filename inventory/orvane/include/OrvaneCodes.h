#pragma once
// Result codes of the customer module's stores.
#include <cstdint>

constexpr uint32_t ORVANE_ERR_NAME_EXISTS = 0x42008260;
constexpr uint32_t ORVANE_ERR_ADD_REFUSED = 0x42008261;
constexpr uint32_t ORVANE_ERR_NAME_EMPTY = 0x42008262;
constexpr uint32_t ORVANE_ERR_NAME_LONG = 0x42008263;
constexpr uint32_t ORVANE_ERR_PHONE_CHAR = 0x42008264;
constexpr uint32_t ORVANE_ERR_DELETE_REFUSED = 0x42008265;
constexpr uint32_t ORVANE_ERR_LINKMAN_LONG = 0x42008266;
constexpr uint32_t ORVANE_ERR_READ = 0x42008267;
constexpr uint32_t ORVANE_ERR_UPDATE_REFUSED = 0x42008268;
constexpr uint32_t ORVANE_ERR_PHONE_LONG = 0x42008269;
constexpr uint32_t ORVANE_ERR_READ_ONE = 0x4200826A;
constexpr uint32_t ORVANE_ERR_EMAIL_LONG = 0x4200826B;
constexpr uint32_t ORVANE_ERR_ADDRESS_LONG = 0x4200826C;
constexpr uint32_t ORVANE_ERR_MEMO_LONG = 0x4200826D;
constexpr uint32_t ORVANE_ERR_ZIPCODE_LONG = 0x4200826E;
constexpr uint32_t ORVANE_ERR_ABBREVIATION_LONG = 0x4200826F;
constexpr uint32_t ORVANE_ERR_LINKMANJOB_LONG = 0x42008270;
constexpr uint32_t ORVANE_ERR_NO_INTERFACE = 0x42008126;
constexpr uint32_t ORVANE_ERR_DB = 0x42008125;
constexpr uint32_t ORVANE_ERR_VPN_USED = 0x42005006;
constexpr uint32_t ORVANE_ERR_NO_FREE_VPN = 0x420050B8;
constexpr uint32_t ORVANE_ERR_GROUP_NAME_EXISTS = 0x4200500C;
constexpr uint32_t ORVANE_ERR_NO_MESSAGE = 0x0B00001A;
constexpr uint32_t ORVANE_ERR_NO_MESSAGE_DEL = 0x42008161;
constexpr uint32_t ORVANE_ERR_BAD_ACTION = 0x42008273;
// A column or table name holding characters other than letters, digits,
// '_' and '.'.
constexpr uint32_t ORVANE_ERR_BAD_NAME = 0x42008274;
// A client command whose token names no user: nothing is read for it.
constexpr uint32_t ORVANE_ERR_NO_TOKEN_USER = 0x42008276;
