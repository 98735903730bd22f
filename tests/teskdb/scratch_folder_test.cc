// The scratch folder on every way out of a command: gone when the command returns,
// when it ends early through CommandEnd, and when the library reports a misuse of its
// lists, with a file in the folder still open.

#include "teskdb/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/misuse.h"
#include "teskdb/command_end.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::TempFolder;

class TeskdbScratchFolder : public ::testing::Test {
 protected:
  // The child process of a death test runs this again: it takes the parent's folder,
  // so that the parent sees what the child left there.
  TeskdbScratchFolder() {
    const char* given = getenv("TESKDB_TEST_TMPDIR");
    if (given != nullptr) {
      path_ = given;
    } else {
      tmp_ = std::make_unique<TempFolder>(false);
      path_ = tmp_->path();
      setenv("TESKDB_TEST_TMPDIR", path_.c_str(), 1);
    }
    setenv("TMPDIR", path_.c_str(), 1);
    RecordStartFolder();
  }
  ~TeskdbScratchFolder() override {
    unsetenv("TMPDIR");
    unsetenv("TESKDB_TEST_TMPDIR");
  }

  bool TemporaryFolderIsEmpty() const {
    return testing_files::Run("[ -d " + path_ + " ] && [ -z \"$(ls -A " + path_ + ")\" ]").status ==
           0;
  }

  std::unique_ptr<TempFolder> tmp_;
  std::string path_;
};

// Makes the scratch folder and a file in it, left open.
FILE* MakeScratchWithOpenFile(ScratchFolder* scratch) {
  FILE* file = fopen((scratch->path() + "/open.bin").c_str(), "wb");
  fputs("held open", file);
  return file;
}

TEST_F(TeskdbScratchFolder, IsGoneOnEveryWayOutOfACommand) {
  int status = RunCommand([] {
    ScratchFolder scratch;
    fclose(MakeScratchWithOpenFile(&scratch));
    return kExitOk;
  });
  EXPECT_EQ(status, kExitOk);
  EXPECT_TRUE(TemporaryFolderIsEmpty());

  status = RunCommand([]() -> int {
    ScratchFolder scratch;
    fclose(MakeScratchWithOpenFile(&scratch));
    EndCommand(kExitError, "ends early");
  });
  EXPECT_EQ(status, kExitError);
  EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(TeskdbScratchFolder, IsGoneWhenTheLibraryReportsAMisuse) {
  SetMisuseHandler(&EndCommandOnMisuse);
  FILE* held = nullptr;
  ::testing::internal::CaptureStderr();
  const int status = RunCommand([&held]() -> int {
    ScratchFolder scratch;
    held = MakeScratchWithOpenFile(&scratch);
    EndOnMisuse("DList - Invalid List");
  });
  const std::string said = ::testing::internal::GetCapturedStderr();
  SetMisuseHandler(nullptr);
  if (held != nullptr) fclose(held);
  EXPECT_EQ(status, kExitError);
  EXPECT_NE(said.find("teskdb: DList - Invalid List"), std::string::npos) << said;
  EXPECT_TRUE(TemporaryFolderIsEmpty());
}

}  // namespace
