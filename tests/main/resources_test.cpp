// The Windows resource script, compiled with the MinGW resource compiler and read back from the
// binary .res: the icon MAINICON is the committed .ico image, and the version record has the
// project's version and the Japanese string table, all in language 0x0411.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A resource id: a number (type or name ordinal) or a name.
struct Id {
  std::optional<std::uint16_t> number;
  std::u16string name;
  friend bool operator==(const Id&, const Id&) = default;
};

struct Resource {
  Id type, name;
  std::uint16_t language = 0;
  Bytes data;
};

// Reads an id at `at` and moves past it.
Id ReadId(const Bytes& b, std::size_t& at) {
  Id id;
  if (U16(b, at) == 0xFFFF) {
    id.number = U16(b, at + 2);
    at += 4;
    return id;
  }
  for (; U16(b, at) != 0; at += 2)
    id.name += static_cast<char16_t>(U16(b, at));
  at += 2;
  return id;
}

// The entries of a 32-bit .res file, the empty leading entry skipped.
std::vector<Resource> ParseRes(const Bytes& b) {
  std::vector<Resource> out;
  std::size_t at = 0;
  while (at + 32 <= b.size()) {
    const std::uint32_t dataSize = U32(b, at), headerSize = U32(b, at + 4);
    std::size_t p = at + 8;
    Resource r;
    r.type = ReadId(b, p);
    r.name = ReadId(b, p);
    p = (p + 3) & ~std::size_t{3};
    r.language = U16(b, p + 6);
    const std::size_t data = at + headerSize;
    if (data + dataSize > b.size()) break;
    r.data.assign(b.begin() + data, b.begin() + data + dataSize);
    if (dataSize > 0) out.push_back(std::move(r));
    at = (data + dataSize + 3) & ~std::size_t{3};
  }
  return out;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int rc = pclose(pipe);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16;
constexpr std::uint16_t kJapanese = 0x0411;

class WindowsResources : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/chirarin-rc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    res_ = dir_ / "chirarin.res";
    int status = -1;
    const std::string output = RunCommand(
        "x86_64-w64-mingw32-windres -i '" CHIRARIN_RC "' -O res -o '" + res_.string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;
    resources_ = ParseRes(ReadFile(res_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  const Resource* Find(std::uint16_t type) const {
    for (const Resource& r : resources_)
      if (r.type.number == type) return &r;
    return nullptr;
  }

  fs::path dir_, res_;
  std::vector<Resource> resources_;
};

TEST_F(WindowsResources, EveryResourceIsJapanese) {
  ASSERT_EQ(resources_.size(), 3u);  // the icon image, its group and the version record
  for (const Resource& r : resources_)
    EXPECT_EQ(r.language, kJapanese);
}

TEST_F(WindowsResources, MainIconIsTheSixteenColourIcon) {
  const Resource* group = Find(kGroupIcon);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name.name, u"MAINICON");
  // One entry: 32 × 32, 16 colours, one plane, 4 bits per pixel.
  ASSERT_EQ(group->data.size(), 6u + 14u);
  EXPECT_EQ(U16(group->data, 4), 1);
  EXPECT_EQ(group->data[6], 32);
  EXPECT_EQ(group->data[7], 32);
  EXPECT_EQ(group->data[8], 16);
  EXPECT_EQ(U16(group->data, 10), 1);
  EXPECT_EQ(U16(group->data, 12), 4);

  // Its image is the committed .ico's one image, byte for byte.
  const Resource* image = Find(kIcon);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name.number, U16(group->data, 18));
  const Bytes ico = ReadFile(fs::path(CHIRARIN_RES) / "chirarin.ico");
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(image->data, Bytes(ico.begin() + U32(ico, 18), ico.end()));
  // A 4-bit bitmap with its AND mask (twice the height) and the 16 entries of its palette.
  EXPECT_EQ(U32(image->data, 4), 32u);
  EXPECT_EQ(U32(image->data, 8), 64u);
  EXPECT_EQ(U16(image->data, 14), 4);
  EXPECT_EQ(image->data.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);
  // The standard 16-colour palette, each entry (stored blue, green, red, 0) read as 0xRRGGBB: the
  // dark colours, light grey, dark grey, then the bright ones.
  const std::uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(U32(image->data, 40 + 4 * i), palette[i]) << "entry " << i;
}

TEST_F(WindowsResources, VersionRecordHasItsFixedNumbers) {
  const Resource* version = Find(kVersion);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->name.number, 1);
  // VS_FIXEDFILEINFO follows the "VS_VERSION_INFO" key, 32-bit aligned.
  const Bytes& v = version->data;
  std::size_t at = 0;
  while (at + 4 <= v.size() && U32(v, at) != 0xFEEF04BD)
    at += 4;
  ASSERT_LE(at + 52, v.size()) << "no fixed file info";
  // Both versions are the project's, two 16-bit parts to each 32-bit field.
  constexpr std::uint32_t kHigh = CHIRARIN_VERSION_MAJOR << 16 | CHIRARIN_VERSION_MINOR;
  constexpr std::uint32_t kLow = CHIRARIN_VERSION_PATCH << 16 | CHIRARIN_VERSION_TWEAK;
  const std::uint32_t fields[] = {kHigh, kLow,  // file version
                                  kHigh, kLow,  // product version
                                  0x3F,  0,     // flags mask, flags
                                  4,     1,
                                  0,          // 32-bit Windows, application, no subtype
                                  0,     0};  // no file date
  for (std::size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(U32(v, at + 8 + 4 * i), fields[i]) << "field " << i;
}

TEST_F(WindowsResources, VersionRecordHasItsStringTable) {
  int status = -1;
  const std::string rc =
      RunCommand("x86_64-w64-mingw32-windres -J res -O rc -i '" + res_.string() + "'", &status);
  ASSERT_EQ(status, 0) << rc;
  // "ちらりん" as UTF-16, which is how the record keeps it whatever its code page.
  for (const char* line :
       {"BLOCK \"041103A4\"", "VALUE \"FileVersion\", \"" CHIRARIN_VERSION "\"",
        "VALUE \"ProductVersion\", \"1.0.0.0\"",
        "VALUE \"ProductName\", L\"\\x3061\\x3089\\x308a\\x3093\"",
        "VALUE \"FileDescription\", \"\"", "VALUE \"LegalTrademarks\", \"\"",
        "VALUE \"Comments\", \"\"", "VALUE \"InternalName\", \"chirarin\"",
        "VALUE \"OriginalFilename\", \"chirarin.exe\"", "VALUE \"Translation\", 0x411, 932"})
    EXPECT_NE(rc.find(line), std::string::npos) << line << " missing from\n" << rc;
  // The maker and the rights notice are given (LICENSE's holder, which is partly Japanese).
  for (const std::string key : {"VALUE \"CompanyName\", ", "VALUE \"LegalCopyright\", "}) {
    EXPECT_NE(rc.find(key), std::string::npos) << key << "missing from\n" << rc;
    EXPECT_EQ(rc.find(key + "\"\""), std::string::npos) << key << "empty";
  }
}

}  // namespace
