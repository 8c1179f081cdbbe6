/*
 * Runs a test body in a forked child and reports pass or fail through its exit code; the other two
 * calls are made inside that child to drop to an unprivileged user or to cap file growth.
 */
#include "tests/support/linux/ChildProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace imbrix::test {

bool InChildProcess(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
    }
    // An exception counts as a failure, and _exit skips the exit handlers the child inherited from
    // the test process.
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool BecomeNobody() {
  return setgid(65534) == 0 && setuid(65534) == 0;
}

void LimitFileSize(unsigned long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace imbrix::test
