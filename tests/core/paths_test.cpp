/*
 * Checks functions that build, clean and classify Windows paths as text. Results come out in the
 * form cleanPath gives, with backslashes as separators and . and .. resolved from the text alone.
 * The drive or share in front is treated apart from the rest, which decides where a separator is
 * added and how far .. can climb.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include "core/startup.hpp"

namespace zolva {
namespace {

struct DataFolderCase {
  const char* localAppData;
  const char* dataFolder;
};

// A bare C: means the current folder of that drive, so the name follows without a separator;
// C:\Zolva would be another place.
TEST(DataFolder, JoinsLocalAppDataWithZolva) {
  const DataFolderCase cases[] = {
      {"", "Zolva"},
      {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\Zolva"},
      {"C:\\Users\\u\\AppData\\Local\\", "C:\\Users\\u\\AppData\\Local\\Zolva"},
      {"C:/Users/u/AppData/Local/", "C:\\Users\\u\\AppData\\Local\\Zolva"},
      {"C:", "C:Zolva"},
      {"C:\\", "C:\\Zolva"},
      {"\\\\server\\share", "\\\\server\\share\\Zolva"},
      {"//server/share/", "\\\\server\\share\\Zolva"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c\\Zolva"},
      {"C:\\..\\x", "C:\\x\\Zolva"},
      {"..\\x", "..\\x\\Zolva"},
      {"C:\\\\a//b", "C:\\a\\b\\Zolva"},
      {".", "Zolva"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.localAppData);
    EXPECT_EQ(dataFolderFor(c.localAppData), c.dataFolder);
  }
  EXPECT_EQ(userDataFolderFor("C:\\L\\Zolva"), "C:\\L\\Zolva\\WebView2");
  EXPECT_EQ(markerFileFor("Zolva"), "Zolva\\shortcuts.txt");
}

// Empty elements are skipped, so they add no separator, and nothing but empty elements gives an
// empty path, not the . that cleanPath makes of one.
TEST(JoinPath, Elements) {
  EXPECT_EQ(joinPath({"", "", ""}), "");
  EXPECT_EQ(joinPath({"", "a"}), "a");
  EXPECT_EQ(joinPath({"a", "", "b"}), "a\\b");
  EXPECT_EQ(joinPath({"a\\", "\\\\b"}), "a\\b");
  EXPECT_EQ(joinPath({"C:", "\\b"}), "C:\\b");
  EXPECT_EQ(joinPath({"a", "..", "..", "b"}), "..\\b");
}

struct CleanCase {
  const char* path;
  const char* clean;
};

TEST(CleanPath, Lexically) {
  const CleanCase cases[] = {
      {"", "."},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"C:\\a\\", "C:\\a"},
      {"\\", "\\"},
      {"\\..\\a", "\\a"},
      {"a/b/../../..", ".."},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\..\\x", "\\\\host\\share\\x"},
      {"\\\\\\x", "\\x"},
      {"a\\..\\c:x", ".\\c:x"},
      {"a\\..\\:c\\..\\c\\", "c"},  // found by fuzzing: the guard went, "." stayed
      {"a\\..\\:c\\..\\d:e", ".\\d:e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cleanPath(c.path), c.clean);
    // Cleaning twice must change nothing more.
    EXPECT_EQ(cleanPath(cleanPath(c.path)), cleanPath(c.path));
  }
}

TEST(ParentFolder, KeepsTheSeparatorAtARoot) {
  EXPECT_EQ(parentFolder("C:\\Apps\\Zolva\\Zolva.exe"), "C:\\Apps\\Zolva");
  EXPECT_EQ(parentFolder("C:\\Zolva.exe"), "C:\\");
  EXPECT_EQ(parentFolder("\\\\srv\\share\\Zolva.exe"), "\\\\srv\\share\\");
  EXPECT_EQ(parentFolder("C:/a/b.exe"), "C:\\a");
}

// C:x lacks the root and \x the volume, so both still depend on the current folder or drive.
TEST(IsAbsolutePath, NeedsAVolumeAndARoot) {
  EXPECT_TRUE(isAbsolutePath("C:\\x"));
  EXPECT_TRUE(isAbsolutePath("c:/x"));
  EXPECT_TRUE(isAbsolutePath("\\\\srv\\share\\x"));
  EXPECT_FALSE(isAbsolutePath("C:x"));
  EXPECT_FALSE(isAbsolutePath("\\x"));
  EXPECT_FALSE(isAbsolutePath("x\\y"));
  EXPECT_FALSE(isAbsolutePath(""));
}

}  // namespace
}  // namespace zolva
