#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace imbrix {

// Reports that are not the shards of one finished run; the text says which and why.
class MergeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MergeOutcome {
  std::string Summary;  // "4 shards, 209 records: written 200, up-to-date 9"
  bool AnyFailed = false;
};

// imbrix-batch --merge-reports OUT REPORT...: checks that the JSON Lines reports are the
// shards of one run (one version, the same settings, every shard K of N once, each run to its
// end) and writes them to out as one report of that run: its header, the records in the order
// one scan of the source lists their files, its end record.
MergeOutcome MergeReports(const std::string& out, const std::vector<std::string>& reports);

}  // namespace imbrix
