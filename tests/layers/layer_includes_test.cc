// The layers of the library, lowest first: foundation, platform, archive, navdb,
// import. Each is a library of its own that links only the layers below it, so a call
// into a higher layer does not link. But every target includes from the source root,
// so an include from a higher layer still compiles: these tests refuse it, and any
// include between folders that the table below does not allow.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kLayers[] = {"foundation", "platform", "archive", "navdb", "import"};

// A folder of the tree and what its files may include: the library layers up to
// `layer` (none when empty), the folder itself, and the folders in `others`.
struct Folder {
  const char* path;
  const char* layer;
  std::vector<const char*> others;
};

const std::vector<Folder>& Folders() {
  static const std::vector<Folder> folders = {
      {"foundation", "foundation", {}},
      {"platform", "platform", {}},
      {"archive", "archive", {}},
      {"navdb", "navdb", {}},
      {"import", "import", {}},
      {"console", "import", {}},
      {"dialog", "import", {}},
      {"sample", "import", {}},
      {"teskdb", "import", {}},
      {"bench", "import", {"tests/support", "tests/navdb_index"}},
      {"fuzz", "import", {"console", "tests/support"}},
      {"tests/support", "import", {}},
      {"tests/layers", "", {"tests/support"}},
      {"tests/build", "", {"tests/support"}},
      {"tests/foundation", "foundation", {"tests/support"}},
      {"tests/platform", "platform", {"tests/support"}},
      {"tests/archive", "archive", {"tests/support"}},
      {"tests/navdb_index", "navdb", {"tests/support"}},
      {"tests/navdb_table", "navdb", {"tests/support"}},
      {"tests/locator", "import", {"tests/support"}},
      {"tests/import_statement", "import", {"tests/support"}},
      {"tests/run", "import", {"tests/support", "tests/locator"}},
      {"tests/console", "import", {"console", "tests/support", "tests/locator"}},
      {"tests/dialog", "import", {"dialog", "tests/support"}},
      {"tests/reliability", "import", {"tests/support"}},
      {"tests/sample", "navdb", {"sample", "tests/support"}},
      {"tests/teskdb",
       "import",
       {"teskdb", "tests/support", "tests/archive", "tests/locator", "tests/run"}},
  };
  return folders;
}

int LayerRank(const std::string& name) {
  for (int i = 0; i < 5; ++i) {
    if (name == kLayers[i]) return i;
  }
  return -1;
}

// The folder a path belongs to: its first component, or its first two below tests/.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  if (path.compare(0, slash, "tests") != 0) return path.substr(0, slash);
  const size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? "" : path.substr(0, next);
}

const Folder* RowOf(const std::string& folder) {
  for (const Folder& row : Folders()) {
    if (folder == row.path) return &row;
  }
  return nullptr;
}

// Empty when a file of `folder` may include `included`; otherwise why not.
std::string Refusal(const std::string& folder, const std::string& included) {
  const Folder* row = RowOf(folder);
  if (row == nullptr) return "no row for the folder " + folder;
  const std::string target = FolderOf(included);
  if (target == folder) return "";
  for (const char* other : row->others) {
    if (target == other) return "";
  }
  const int rank = LayerRank(target);
  if (rank >= 0 && rank <= LayerRank(row->layer)) return "";
  if (rank >= 0) {
    return std::string(folder) + " may include the layers up to " +
           (row->layer[0] != '\0' ? row->layer : "none") + ", not " + target;
  }
  return folder + " may not include from " + (target.empty() ? included : target);
}

struct Include {
  std::string file;  // relative to the source root, '/' separated
  int line;
  std::string included;
};

bool IsSource(const fs::path& path) {
  return path.extension() == ".h" || path.extension() == ".cc";
}

// Folders of build trees, scratch output and data hold no sources of the tree.
bool Skipped(const std::string& relative) {
  const std::string first = relative.substr(0, relative.find('/'));
  return first.empty() || first[0] == '.' || first.rfind("build", 0) == 0 || first == "out" ||
         relative.rfind("fuzz/corpus", 0) == 0 || relative.rfind("fuzz/regressions", 0) == 0;
}

// Every quoted include of every source file of the tree.
std::vector<Include> TreeIncludes(std::set<std::string>* folders) {
  std::vector<Include> includes;
  const fs::path root(TESKAR_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      if (Skipped(relative)) it.disable_recursion_pending();
      continue;
    }
    if (!IsSource(it->path()) || Skipped(relative)) continue;
    folders->insert(FolderOf(relative));
    std::ifstream in(it->path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      const size_t at = text.find("#include \"");
      if (at == std::string::npos || text.find_first_not_of(' ') != at) continue;
      const size_t from = at + 10;
      const size_t end = text.find('"', from);
      if (end != std::string::npos)
        includes.push_back({relative, line, text.substr(from, end - from)});
    }
  }
  return includes;
}

// The rule itself, on cases whose verdict is known: an include test that lets
// everything through would pass on any tree.
TEST(LayerIncludes, TheRuleRefusesUpwardAndStrayIncludes) {
  struct Case {
    const char* folder;
    const char* included;
    bool allowed;
  } cases[] = {
      {"archive", "import/install_locator.h", false},
      {"archive", "platform/files.h", true},
      {"archive", "archive/pod_format.h", true},
      {"foundation", "platform/files.h", false},
      {"platform", "foundation/safe_point.h", true},
      {"navdb", "import/import_run.h", false},
      {"navdb", "tests/support/test_files.h", false},
      {"import", "console/export_argument.h", false},
      {"tests/navdb_index", "import/import_run.h", false},
      {"tests/navdb_index", "navdb/index_order.h", true},
      {"tests/foundation", "tests/support/test_files.h", true},
      {"tests/foundation", "tests/archive/archive_builder.h", false},
      {"tests/layers", "foundation/dlist.h", false},
      {"bench", "tests/navdb_index/index_reference.h", true},
      {"nowhere", "foundation/dlist.h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.folder, c.included).empty(), c.allowed)
        << c.folder << " including " << c.included;
  }
}

TEST(LayerIncludes, NoFileIncludesFromAHigherLayer) {
  std::set<std::string> folders;
  const std::vector<Include> includes = TreeIncludes(&folders);
  ASSERT_FALSE(includes.empty()) << "no sources found below " << TESKAR_SOURCE_DIR;
  for (const Include& include : includes) {
    const std::string why = Refusal(FolderOf(include.file), include.included);
    EXPECT_TRUE(why.empty()) << include.file << ":" << include.line << " includes "
                             << include.included << ": " << why;
  }
}

// A folder the table does not know would otherwise go unchecked.
TEST(LayerIncludes, EveryFolderWithSourcesHasARow) {
  std::set<std::string> folders;
  TreeIncludes(&folders);
  for (const std::string& folder : folders) {
    EXPECT_NE(RowOf(folder), nullptr) << "add a row for " << folder << " to the table";
  }
}

}  // namespace
