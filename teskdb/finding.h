// One fault that verify reports: the file it lies in (an archive, or an entry of one,
// as the installation names it), where in that file ("entry 3", "record 17", or "-"),
// and what is wrong.

#ifndef TESKDB_FINDING_H_
#define TESKDB_FINDING_H_

#include <string>
#include <vector>

struct Finding {
  std::string file;
  std::string where;
  std::string text;
};

using Findings = std::vector<Finding>;

#endif  // TESKDB_FINDING_H_
