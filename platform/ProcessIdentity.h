#pragma once

#include <string>

namespace imbrix {

// What tells this process apart from every other, for the names of temporary files.

// 8 hex digits of the machine's id and 8 of the boot's; 16 zeros where the system has none.
// Where boots have no id (Windows) the boot part is zeros and start times are absolute.
const std::string& MachineAndBootId();

unsigned long CurrentProcessId();

// The start time of the running process pid, as decimal digits; empty when no process runs
// under that id.
std::string ProcessStartTime(unsigned long pid);

}  // namespace imbrix
