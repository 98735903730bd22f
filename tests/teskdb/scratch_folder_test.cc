// The scratch folder on every way out of a command: gone when the command returns,
// when it ends early through CommandEnd, and when the library's FatalError ends the
// process at once, with a file in the folder still open.

#include "teskdb/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "foundation/report.h"
#include "teskdb/command_end.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::TempFolder;

class TeskdbScratchFolder : public ::testing::Test {
 protected:
  TeskdbScratchFolder() : tmp_(false) {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    RecordStartFolder();
  }
  ~TeskdbScratchFolder() override { unsetenv("TMPDIR"); }

  bool TemporaryFolderIsEmpty() const {
    return testing_files::Run("[ -z \"$(ls -A " + tmp_.path() + ")\" ]").status == 0;
  }

  TempFolder tmp_;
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

TEST_F(TeskdbScratchFolder, IsGoneWhenTheLibraryEndsTheProcess) {
  EXPECT_EXIT(
      {
        ScratchFolder scratch;
        MakeScratchWithOpenFile(&scratch);
        FatalError("DList - Invalid List");
      },
      ::testing::ExitedWithCode(2), "teskdb: DList - Invalid List");
  EXPECT_TRUE(TemporaryFolderIsEmpty());
}

}  // namespace
