#pragma once
// The command handlers of the module, all on task manager 10. Each reports
// the command's arrival, reads the table or the notification and fills the
// response where the command has one.
class AsnType;
class ZetoGnlTask;

// NE information (2621458), NE state (2621476), NE list (11534343) and the
// partition-rule check (11534342), answered from the foreign-NE table.
void OnGetNEInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNEState(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryNEList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCheckPartitionRule(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// Port detail (11535935) and port status (11535936).
void OnGetPortDetailInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetPortStatus(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// Notifications: NE IP-interface table (258), forwarded alarms (2251) and
// service information (4193244).
void OnNotifyNEIPIfTab(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnForwardAlarmEvent(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnNotifyServiceInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// Command codes.
constexpr unsigned long OUTLANDER_CMD_GET_NE_INFO = 2621458;
constexpr unsigned long OUTLANDER_CMD_GET_NE_STATE = 2621476;
constexpr unsigned long OUTLANDER_CMD_GET_PORT_DETAIL = 11535935;
constexpr unsigned long OUTLANDER_CMD_GET_PORT_STATUS = 11535936;
constexpr unsigned long OUTLANDER_CMD_NEIPIFTAB_NOTIFY = 258;
constexpr unsigned long OUTLANDER_CMD_FORWARD_ALM_EVENT = 2251;
constexpr unsigned long OUTLANDER_CMD_QUERY_NE_LIST = 11534343;
constexpr unsigned long OUTLANDER_CMD_CHECK_PARTITION = 11534342;
constexpr unsigned long OUTLANDER_CMD_NOTIFY_SERVICE_INFO = 4193244;
// Commands and events the module sends.
constexpr unsigned long OUTLANDER_CMD_REFRESH_DEV = 104;
constexpr unsigned short OUTLANDER_REFRESH_PROC = 48;
constexpr unsigned long OUTLANDER_EVT_DELETE_PORT = 65668;
constexpr unsigned long OUTLANDER_EVT_PORT_STATUS = 65669;
