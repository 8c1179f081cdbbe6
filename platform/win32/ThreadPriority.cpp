/*
 * Drops the calling thread to idle priority; a failure is ignored.
 */
#include "platform/ThreadPriority.h"

#include <windows.h>

namespace imbrix {

void LowerThreadToIdle() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace imbrix
