#pragma once

#include <functional>

// For tests of what must not touch the test's own process, on Linux.
namespace imbrix::test {

// Runs body in a child process and returns whether it returned true. For what must not touch
// this process: a lowered file-size limit, a switch to an unprivileged user.
bool InChildProcess(const std::function<bool()>& body);
// In a child process: become the unprivileged user "nobody" (only root can; false otherwise).
bool BecomeNobody();
// In a child process: files cannot grow past bytes, as on a full disk (writes fail with EFBIG).
void LimitFileSize(unsigned long bytes);

}  // namespace imbrix::test
