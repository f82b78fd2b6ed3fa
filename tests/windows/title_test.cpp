// The Windows program's title rule: the executable's file name without its directory and without
// everything from the first full stop, every letter after the first in lower case, the first one
// as it is.
#include <gtest/gtest.h>

#include "windows/application.h"

namespace {

TEST(Title, FromTheExecutablesPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {
      {L"C:\\Program Files\\chirarin\\chirarin.exe", L"chirarin"},
      {L"C:\\x\\CHIRARIN.EXE", L"Chirarin"},
      {L"Z:/tmp/build/chirarin.exe", L"chirarin"},
      {L"\\\\server\\share\\My.App.exe", L"My"},
      {L"c:\\a.b\\ÄÖÜ.exe", L"Äöü"},
      {L"chirarin", L"chirarin"},
      {L"C:\\x\\.hidden.exe", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows::TitleFromPath(c.path), c.title);
}

}  // namespace
