#pragma once
// Result codes of the fibre module (unsigned 32-bit, 0 success).

constexpr unsigned int FIBER_ERR_NO_INVENT_ACCESS = 0x42008101;  // inventory access interface missing, no memory
constexpr unsigned int FIBER_ERR_DB = 0x42008125;                // statement failed, exception, process exiting
constexpr unsigned int FIBER_ERR_NO_ROW = 0x42008126;            // no row matched a deletion or update
constexpr unsigned int FIBER_ERR_NOT_CACHED = 0x42008133;        // no cached fibre or jumper of that id
constexpr unsigned int FIBER_ERR_NO_NATIVE_ID = 0x4200812E;      // no cached fibre of that native or unique id
constexpr unsigned int FIBER_ERR_NE_NOT_EXIST = 0x42008136;      // NE missing or not managed by the user
constexpr unsigned int FIBER_ERR_PORT_TYPE = 0x42008106;         // port does not match the fibre type
constexpr unsigned int FIBER_ERR_TASK_CANCELED = 0x4200811F;     // the client cancelled the task

// Notify ids of the net-notify manager.
constexpr unsigned int FIBER_NOTIFY_CREATED = 12;
constexpr unsigned int FIBER_NOTIFY_DELETED = 13;

// Fibre attribute, direction and item results.
constexpr unsigned int FIBER_ERR_MEDIUM_TYPE = 0x42008104;    // medium type not allowed for the fibre type
constexpr unsigned int FIBER_ERR_FIBER_TYPE = 0x42008105;     // fibre type without medium types
constexpr unsigned int FIBER_ERR_DIRECTION = 0x4200812A;      // the ports do not allow the fibre direction
constexpr unsigned int FIBER_ERR_SOME_ITEMS = 0x42008121;     // some items failed
