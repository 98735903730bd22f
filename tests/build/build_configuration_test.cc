// The build as CMake users expect it: a tree without GoogleTest configures and says
// that the tests are off; with the tests turned off the benchmarks need nothing of
// them; and no CMake file of the tree sets options for every target at once. Each
// case configures the tree afresh in a temporary folder (no build), so a fault in the
// CMake files shows here before a user's machine meets it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_files::RunResult;
using testing_files::ShellQuote;
using testing_files::TempFolder;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Configures the source tree into `tree` with `options`.
RunResult Configure(const std::string& tree, const std::string& options) {
  return testing_files::Run(ShellQuote(TESKAR_CMAKE) + " -G " + ShellQuote(TESKAR_CMAKE_GENERATOR) +
                            " -S " + ShellQuote(TESKAR_SOURCE_DIR) + " -B " + ShellQuote(tree) +
                            " " + options);
}

// Every link line the generated build holds for `target`, joined.
std::string LinkLinesOf(const fs::path& tree, const std::string& target) {
  std::string lines;
  for (const auto& file : fs::recursive_directory_iterator(tree)) {
    const fs::path& path = file.path();
    if (path.parent_path().filename() == target + ".dir" &&
        (path.filename() == "link.txt" || path.filename() == "build.make")) {
      lines += ReadText(path);
    }
  }
  if (fs::exists(tree / "build.ninja")) lines += ReadText(tree / "build.ninja");
  return lines;
}

TEST(BuildConfiguration, WithoutGoogleTestTheProgramsConfigureAndTheTestsAreOff) {
  TempFolder scratch(false);
  const std::string tree = scratch.path() + "/tree";
  RunResult r = Configure(tree, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
  ASSERT_EQ(r.status, 0) << r.output << r.error;
  EXPECT_NE(r.output.find("The tests are off: GoogleTest (libgtest-dev) was not found"),
            std::string::npos)
      << r.output;
  const std::string cache = ReadText(fs::path(tree) / "CMakeCache.txt");
  EXPECT_EQ(cache.find("test_foundation"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(tree) / "tests" / "CTestTestfile.cmake"));
  EXPECT_FALSE(LinkLinesOf(tree, "TESKAR").empty());
}

TEST(BuildConfiguration, BenchmarksWithTheTestsOffNeedNoTestLibrary) {
  TempFolder scratch(false);
  const std::string tree = scratch.path() + "/tree";
  RunResult r = Configure(tree, "-DBUILD_TESTING=OFF");
  ASSERT_EQ(r.status, 0) << r.output << r.error;
  const std::string links = LinkLinesOf(tree, "pipeline_bench");
  ASSERT_FALSE(links.empty()) << "the benchmarks were not configured";
  // The shared support is built in this tree; a name the tree does not define would
  // reach the linker as a plain -l library, and GoogleTest must not be needed at all.
  EXPECT_NE(links.find("libindexreference.a"), std::string::npos) << links;
  EXPECT_NE(links.find("libtestsupport.a"), std::string::npos) << links;
  EXPECT_FALSE(
      std::regex_search(links, std::regex(R"(\s-l(indexreference|testunpack|testsupport)\b)")))
      << links;
  EXPECT_EQ(links.find("gtest"), std::string::npos) << links;
}

TEST(BuildConfiguration, NoCMakeFileSetsOptionsForEveryTarget) {
  const std::regex global(R"(^\s*(add_compile_options|add_link_options|add_definitions)\s*\()",
                          std::regex::multiline);
  const fs::path source(TESKAR_SOURCE_DIR);
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(source); it != fs::end(it); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name == "out" || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    if (name != "CMakeLists.txt" && it->path().extension() != ".cmake") continue;
    ++files;
    EXPECT_FALSE(std::regex_search(ReadText(it->path()), global))
        << fs::relative(it->path(), source).string();
  }
  EXPECT_GT(files, 5);
}

}  // namespace
