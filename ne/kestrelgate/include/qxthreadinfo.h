#pragma once
// What a thread that hands a Qx answer or report to its adapter registers
// for the thread report while MsgHandleMode is 0: "SrcMessaage" (the
// message class), "NeId" (logical NE id), "CommandKey", "Serial", "Size"
// (commands) and, for reports, "Report" (0).

#include <cstdint>
#include <memory>
#include <string>

#include "VUDOEmsUtilAgent.h"

class TEMessage;

namespace LyrexAdapter {

// Whether answers and reports are handed over in the thread-information
// mode (MsgHandleMode 0).
bool IsThreadInfoMode();
// The class name of a message's runtime record ("" for null).
std::string MessageClassName(const TEMessage* message);
// The request `src` is answered with `rc`: it becomes a response and the
// framework wakes its waiting task, runs its callback or tells its helper.
// Nothing for null.
void AnswerSource(TEMessage* src, int rc);
// The text a thread handing a Qx5 answer to its adapter leaves for a report
// of hung threads, as "HandleQx5RspMessage src:%p %s cmd:%#x sn:%#lx" would
// print it, written into `text` (replacing what it held) without the printf
// machinery: this runs once per answer.
void Qx5ResponseText(std::string& text, const void* src, const std::string& srcClass, unsigned code,
                     unsigned long serial);
// The guard registering the information for a scope; null outside the mode.
std::unique_ptr<TEEmsThreadInfoGuard> QxThreadInfo(const std::string& srcClass, uint64_t logicNe, uint16_t code,
                                                   uint64_t serial, size_t size, bool report);

}  // namespace LyrexAdapter
