#pragma once
// Logs (info level) that the calling task received a command:
// "[OnAsnCmdRecvLog] receive cmd <code>" with the task's name when there is one.

void OnAsnCmdRecvLog(unsigned long cmdCode);
