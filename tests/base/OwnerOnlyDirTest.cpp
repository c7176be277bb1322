/*
 * Checks the permission bits and error texts of the folder maker against real folders in a
 * temporary directory. One test prepares a folder with known bits, calls Make on it and then on a
 * path two levels below, and reads the bits back; the other gives Make paths that cannot become
 * folders.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/OwnerOnlyDir.h"
#include "tests/support/TempDir.h"

namespace {

// On failure returns 01000, a bit outside the 0777 mask, so a missing folder never equals an
// expected mode.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 01000;
}

// What happens to a folder that exists already, for each way of treating it; what the maker
// creates is always 0700.
TEST(OwnerOnlyDirTest, ExistingFoldersOnlyLoseBitsAndNewOnesAreOwnerOnly) {
  // kNarrow keeps only the bits also in 0700: 0755 becomes 0700, while 0500 stays 0500 because no
  // write bit is added. kKeep changes nothing.
  struct Case {
    mode_t before;
    OwnerOnlyDir::Existing existing;
    mode_t after;
  } cases[] = {
      {0755, OwnerOnlyDir::Existing::kNarrow, 0700}, {0500, OwnerOnlyDir::Existing::kNarrow, 0500},
      {0777, OwnerOnlyDir::Existing::kNarrow, 0700}, {0700, OwnerOnlyDir::Existing::kNarrow, 0700},
      {0755, OwnerOnlyDir::Existing::kKeep, 0755},   {0500, OwnerOnlyDir::Existing::kKeep, 0500},
  };
  TempDir tmp;
  int n = 0;
  for (const Case& c : cases) {
    std::string top = tmp / ("case" + std::to_string(n++));
    ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so chmod sets the exact starting bits.
    ASSERT_EQ(::chmod(top.c_str(), c.before), 0);
    std::string error;
    EXPECT_TRUE(OwnerOnlyDir::Make(top, error, c.existing)) << error;
    EXPECT_EQ(ModeOf(top), static_cast<unsigned>(c.after)) << std::oct << c.before;
    // Below a folder that lets its owner write, new folders and their parents are 0700.
    if (c.after & 0200) {
      // Two missing levels, so that the parent made on the way is checked as well as the last
      // folder. The 0500 cases skip this, as their owner may not create entries there.
      std::string deep = top + "/x/y";
      ASSERT_TRUE(OwnerOnlyDir::Make(deep, error, c.existing)) << error;
      EXPECT_EQ(ModeOf(top + "/x"), 0700u);
      EXPECT_EQ(ModeOf(deep), 0700u);
      EXPECT_EQ(ModeOf(top), static_cast<unsigned>(c.after)) << "a parent that exists is left alone";
    }
  }
}

TEST(OwnerOnlyDirTest, WhatCannotBeAFolderIsOneReadableSentence) {
  TempDir tmp;
  std::FILE* file = std::fopen((tmp / "file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Covers a file in the folder's place, a file as a parent, and an empty path, which the message
  // names in words since there is nothing to print.
  struct Case {
    std::string path, says;
  } cases[] = {
      {tmp / "file", "cannot create folder " + (tmp / "file") + ": Not a directory"},
      {tmp / "file/below", "cannot create folder " + (tmp / "file/below") + ": Not a directory"},
      {"", "cannot create folder (empty path): Invalid argument"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(OwnerOnlyDir::Make(c.path, error)) << c.path;
    EXPECT_EQ(error, c.says);
  }
}

}  // namespace
