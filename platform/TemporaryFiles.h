#pragma once

#include <string>
#include <string_view>

namespace imbrix {

// Names of the temporary files a result is written to before it takes its place. The name
// says which process made it: ".imbrix-MMMMMMMMBBBBBBBB-PID-START-N.tmp", with the machine
// (8 hex digits of the machine id), the boot (8 hex digits of the boot id), the process id and
// the process's start time (see ProcessIdentity.h). A leading dot keeps the file out of every
// folder scan; on Windows the file is hidden while it is written.
std::string TemporaryFileName(unsigned counter);

// A temporary file of ours that no running process can still be writing: made on this machine,
// in an earlier boot or by a process that has ended (its id is free or used by a process that
// started at another time). Files of other machines (a shared folder) are never stale here.
bool IsStaleTemporaryFile(std::string_view name);

// Removes the stale temporary files of a folder; failures are ignored.
void RemoveStaleTemporaryFiles(const std::string& folder);

}  // namespace imbrix
