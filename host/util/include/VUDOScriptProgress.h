#pragma once
// Progress of the running script job as the client sees it: a percentage
// raised step by step (never above 99 until the job reports its end).
namespace VUDO_script {

// Raises the job's progress by `inc` points (kept within 0..99) and reports
// it with the text for the calling thread's command (VUDO_util::SendProgress).
void SendIncreaseGauge(int inc, const char* text = nullptr);
// The percentage reached; ResetIncreaseGauge starts a new job at 0.
int GetIncreaseGauge();
void ResetIncreaseGauge();

// Reports the job's percentage reached again with a detail text; without one
// the report is an empty detail, which tells the client the job still runs.
void SendDetail(const char* detail = nullptr);

}  // namespace VUDO_script
