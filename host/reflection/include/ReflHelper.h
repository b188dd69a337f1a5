#pragma once
// The reflection library's process-wide recursive mutex, for the one-time
// set-ups of libraries built on reflection values: a thread may take it
// again while it holds it; each acquire is matched by one release.

namespace refl {
namespace helper {

void Acquire_Recursive_Thread_Mutex();
void Release_Recursive_Thread_Mutex();

}  // namespace helper
}  // namespace refl
