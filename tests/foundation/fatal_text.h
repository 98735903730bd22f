// Checks that a statement ends the process through FatalError with a given text. The
// test programs' FatalError prints "ERROR: <text>" and a blank line on standard
// output, which death tests do not capture, so the dying child sends it to a file.

#ifndef TESTS_FOUNDATION_FATAL_TEXT_H_
#define TESTS_FOUNDATION_FATAL_TEXT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_files.h"

#define EXPECT_FATAL_TEXT(statement, text)                                   \
  do {                                                                       \
    testing_files::TempFolder fatalFolder(false);                            \
    const std::string fatalPath = fatalFolder.path() + "/stdout.txt";        \
    EXPECT_EXIT(                                                             \
        {                                                                    \
          if (freopen(fatalPath.c_str(), "w", stdout) == nullptr) abort();   \
          statement;                                                         \
        },                                                                   \
        ::testing::ExitedWithCode(255), "");                                 \
    const testing_files::Bytes printed = testing_files::ReadFile(fatalPath); \
    EXPECT_EQ(std::string(printed.begin(), printed.end()),                   \
              std::string("ERROR: ") + (text) + "\n\n");                     \
  } while (0)

#endif  // TESTS_FOUNDATION_FATAL_TEXT_H_
