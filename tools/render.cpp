// chirarin-render: one pattern at a given size as a 24-bit PNG, drawn by the same engine as the
// display area and written without a window.
//
//   chirarin-render PATTERN WIDTHxHEIGHT OUT.png      (OUT.png "-": standard output)
//   chirarin-render --list | --help    (on Windows also /?)
//
// Bad input exits with status 2 and a failed write with status 1, each after one line on stderr;
// output.h says how the target is written, so that a failure leaves it as it was.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "output.h"
#include "pattern/pattern.h"
#include "png_writer.h"
#include "rules/groups.h"

namespace {

// Run takes the arguments in stages: options, pattern name, size, then the output target, so bad
// input returns before anything is opened or drawn. The chosen kPatterns entry then draws into a
// Surface through a Canvas, and png_writer::Write encodes it, passing the bytes through a small
// sink to the Output. Commit comes last, and only after a complete encoding. Failures print
// through Fail, whose return value becomes the exit status.
constexpr int kBadInput = 2;
constexpr int kFailed = 1;
// Repeated as 16384 in kUsageRest and in the range message in Run, so the three change together. A
// surface at the limit holds 16384 * 16384 = 268,435,456 pixels.
constexpr std::int64_t kMaxSide = 16384;

constexpr char kUsageLine[] = "usage: chirarin-render PATTERN WIDTHxHEIGHT OUT.png\n";
constexpr char kUsageRest[] =
    "       chirarin-render --list | --help          (on Windows also /?)\n"
    "Draws PATTERN at WIDTH x HEIGHT pixels (each 1 to 16384) and writes it to OUT.png as a\n"
    "24-bit PNG; OUT.png - is standard output. PATTERN is a name or alias from --list, in any\n"
    "case. An existing file is replaced only once the whole picture is written, and keeps its\n"
    "permissions (on Windows its attributes, access control list and owner); a file that may\n"
    "not be written (read-only) is refused, a device or a FIFO is written into. Exit status:\n"
    "0 written, 2 bad input, 1 the picture could not be made or written.\n";

int Fail(int status, const std::string& message) {
  Print(Stream::kError, "chirarin-render: " + message + "\n");
  return status;
}

// Folds A to Z only, whatever the locale. The lengths must match too, so "re" does not find "red".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

// The looks of every group, in the launcher's order, are what can be rendered.
const rules::Look* Find(std::string_view name) {
  for (const rules::Group& g : rules::kGroups) {
    for (const rules::Look& e : g.cycle) {
      if ((!e.name.empty() && SameIgnoringCase(name, e.name)) || SameIgnoringCase(name, e.alias))
        return &e;
    }
  }
  return nullptr;
}

void List() {
  std::string text;
  for (const rules::Group& g : rules::kGroups) {
    for (const rules::Look& e : g.cycle) {
      std::string names =
          e.name.empty() ? std::string(e.alias) : std::string(e.name) + ", " + std::string(e.alias);
      names.resize(std::max<std::size_t>(names.size(), 48), ' ');
      text += names + " " + std::string(e.description) + "\n";
    }
  }
  Print(Stream::kOut, text);
}

// "WIDTHxHEIGHT" in plain decimal digits, an optional minus sign only so that negative sides are
// reported as out of range rather than as malformed.
std::optional<std::int64_t> Number(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that does not fit, so "1920px" is malformed here. It
  // consumes every digit even on overflow, which lets an overlong but well-formed number reach the
  // next test.
  if (s.empty() || end != s.data() + s.size()) return std::nullopt;
  // Any value outside 1 to kMaxSide would serve: the caller's range check turns it into the "out
  // of range" message.
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? -1 : kMaxSide + 1;
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::string Named(const std::string& target) {
  return target == "-" ? "standard output" : "'" + target + "'";
}

int Run(const std::vector<std::string>& args) {
  std::vector<std::string_view> operands;
  bool help = false, list = false, options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && IsSystemHelp(arg)) {
      help = true;
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") {
        help = true;
      } else if (arg == "--list") {
        list = true;
      } else {
        Print(Stream::kError, "chirarin-render: unknown option " + arg + "\n" + kUsageLine);
        return kBadInput;
      }
    } else {
      operands.push_back(arg);
    }
  }
  if (help) {
    Print(Stream::kOut, std::string(kUsageLine) + kUsageRest);
    return 0;
  }
  if (list) {
    List();
    return 0;
  }
  if (operands.size() != 3) {
    return Fail(kBadInput,
                "expected PATTERN WIDTHxHEIGHT OUT.png, got " + std::to_string(operands.size()) +
                    (operands.size() == 1 ? " argument" : " arguments") + " (see --help)");
  }
  const std::string_view name = operands[0], size_arg = operands[1];
  const std::string target(operands[2]);

  const rules::Look* entry = Find(name);
  if (!entry) return Fail(kBadInput, "unknown pattern '" + std::string(name) + "' (see --list)");

  const auto x = size_arg.find('x');
  const auto w = x == std::string_view::npos ? std::nullopt : Number(size_arg.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : Number(size_arg.substr(x + 1));
  if (!w || !h) {
    return Fail(kBadInput, "malformed size '" + std::string(size_arg) + "', expected WIDTHxHEIGHT");
  }
  if (*w < 1 || *w > kMaxSide || *h < 1 || *h > kMaxSide) {
    return Fail(kBadInput,
                "size '" + std::string(size_arg) + "' out of range: each side must be 1 to 16384");
  }
  if (target.empty()) return Fail(kBadInput, "empty output path");

  // The target first: a name that cannot be written fails before any drawing.
  std::string reason;
  const std::unique_ptr<Output> out = Output::Open(target, &reason);
  if (!out) return Fail(kFailed, "cannot write " + Named(target) + ": " + reason);

  std::optional<pattern::Surface> surface;
  try {
    surface.emplace(static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h));
  } catch (const std::bad_alloc&) {
    return Fail(kFailed, "not enough memory for " + std::string(size_arg));
  }
  pattern::Canvas canvas(*surface);
  entry->Draw(canvas, surface->Width(), surface->Height());

  const auto sink = [&out](const std::uint8_t* data, std::size_t size) {
    return out->Write(data, size);
  };
  if (!png_writer::Write(*surface, sink, png_writer::kFlatImages, &reason) || !out->Commit()) {
    return Fail(kFailed, "cannot write " + Named(target) + ": " +
                             (out->Error().empty() ? reason : out->Error()));
  }
  return 0;
}

}  // namespace

int ToolMain(const std::vector<std::string>& args) {
  try {
    return Run(args);
  } catch (const std::bad_alloc&) {
    return Fail(kFailed, "not enough memory");
  }
}
