/*
 * Puts the calling thread in SCHED_IDLE, which runs only on otherwise idle processors.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace imbrix {

void LowerThreadToIdle() {
  sched_param parameters{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
}

}  // namespace imbrix
