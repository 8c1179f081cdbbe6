#pragma once

namespace imbrix {

// The processors this process may use: those its affinity allows, fewer where a control
// group's quota (Linux) allows less time; at least 1.
int UsableProcessors();

}  // namespace imbrix
