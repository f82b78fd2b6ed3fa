/*
 * Turns the gathered facts of a Desktop into a verdict for each monitor, an exit status and a
 * report as text or JSON. Judge runs its checks in a fixed order, and each check appends its
 * reasons to one Judgement through Add, which moves the verdict along with them. Nothing is
 * cached: ExitStatus, Text and Json each call Judge again on the same const facts, which is why
 * report and status agree. A readback must therefore be filled in before any of them is called.
 * Text pads labelled lines through Line, while Json leaves commas and escaping to JsonWriter.
 */
#include "desktop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace check {

namespace {

// The precision counts significant digits, not decimals, and trailing zeros are dropped: 1.5 gives
// "1.5", 1.33333 gives "1.333". std::to_chars ignores the locale, so the decimal point stays a
// full stop, as JSON needs.
std::string Number(double v, int precision = 4) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, precision);
  // to_chars writes no terminating null, so the string is built from the range up to end.
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// The tolerance absorbs floating-point error: 2.0000001 counts as an integer, 1.25 is 0.25 away
// from one and does not.
bool IsInteger(double scale) {
  return std::abs(scale - std::round(scale)) < 1e-6;
}

// A name as the system gave it (an output's, a monitor's EDID, a window's title), with no control
// character left to move the terminal's cursor or end a line of the report.
std::string Printable(std::string s) {
  // Without the cast, the bytes of a UTF-8 letter would be negative where char is signed, pass the
  // test for control characters and be replaced.
  std::ranges::replace_if(
      s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return s;
}

std::string Quoted(const std::string& s) {
  return "\u201c" + Printable(s) + "\u201d";
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The wrong pixels that the listed covers account for; 0 when there are none. The 64-bit start
// value sets the type of the sum, which a plain 0 would make an int.
std::int64_t Covered(const Readback& r) {
  return std::accumulate(r.covers.begin(), r.covers.end(), std::int64_t{0},
                         [](std::int64_t sum, const Cover& c) { return sum + c.pixels; });
}

// Records a reason and keeps the verdict at the worst seen so far. kNot overrides whatever stood
// before, while kCannotTell only replaces kOneToOne, so the order of the checks affects the order
// of the reasons but not the verdict: "cannot tell" then "not" ends as kNot, and so does the
// reverse.
void Add(Judgement& j, Verdict kind, std::string what, std::string fix = {}) {
  j.reasons.push_back({kind, std::move(what), std::move(fix)});
  if (kind == Verdict::kNot) {
    j.verdict = Verdict::kNot;
  } else if (j.verdict == Verdict::kOneToOne) {
    j.verdict = Verdict::kCannotTell;
  }
}

// The ramp has three states: known identity adds nothing, unknown adds kCannotTell, known
// non-identity adds kNot. m.gamma serves both later cases, as the reason it cannot be read or as
// the description of the ramp.
void JudgeGamma(Judgement& j, const Desktop& d, const Monitor& m) {
  // An empty optional compares unequal to true, so an unknown ramp goes on to the next test.
  if (m.gamma_identity == true) return;
  if (!m.gamma_identity) {
    Add(j, Verdict::kCannotTell, "Its gamma ramp cannot be read (" + m.gamma + ").",
        d.platform == Platform::kWayland
            ? "Make sure no night light (GNOME's Night Light, Plasma's Night Color, wlsunset, "
              "gammastep) is on while checking."
            : "Make sure no night light or colour calibration is on while checking.");
    return;
  }
  const std::string what =
      "Its gamma ramp is not the identity (" + m.gamma +
      "): every colour is changed on its way to the monitor, as a night light, a loaded colour "
      "profile or a gamma setting does.";
  if (d.platform == Platform::kWindows) {
    Add(j, Verdict::kNot, what,
        "Turn off Night light (Settings, System, Display) and any calibration loaded for this "
        "display while checking.");
  } else if (d.platform == Platform::kX11) {
    Add(j, Verdict::kNot, what,
        "Turn off Night Light (or Redshift, or the loaded colour profile) while checking, or "
        "reset the ramp: xrandr --output " +
            m.name + " --gamma 1:1:1");
  } else {
    Add(j, Verdict::kNot, what, "Turn off the night light while checking.");
  }
}

// Two independent tests, each able to add a reason. On Wayland, a scale of 1.5 without device
// pixel surfaces is kNot; with them, or at a scale of 2, or with no scale told, nothing is added.
void JudgeScale(Judgement& j, const Desktop& d, const Monitor& m) {
  if (m.resampling) {
    Add(j, Verdict::kNot,
        "The display system resamples every picture on it (" + *m.resampling +
            "): no pattern reaches the monitor pixel for pixel.",
        "Set this monitor's scale to 100 % (or 200 %) in the display settings, or: xrandr "
        "--output " +
            m.name + " --transform none");
  }
  // Only Wayland compositors scale what a program draws; an X11 or Windows program is given the
  // device pixels at any scale, and chirarin draws them.
  if (d.platform != Platform::kWayland || !m.scale || IsInteger(*m.scale) ||
      d.device_pixel_surfaces) {
    return;
  }
  Add(j, Verdict::kNot,
      "The compositor scales this output by " + Number(*m.scale) +
          " and lets no program draw its device pixels: every pattern is resampled.",
      "Set this output's scale to 1 or 2 while checking.");
}

// A readback that was not asked for adds no reason, so leaving it out cannot lower the verdict. A
// reason in readback_unknown stands for the whole monitor and ends the check before single
// patterns are looked at.
void JudgeReadback(Judgement& j, const Desktop& d, const Monitor& m) {
  if (!d.readback_asked) return;
  if (!m.readback_unknown.empty()) {
    Add(j, Verdict::kCannotTell, "Its picture cannot be read back (" + m.readback_unknown + ").");
    return;
  }
  for (const Readback& r : m.readback) {
    if (r.wrong == 0) continue;
    for (const Cover& c : r.covers) {
      if (c.panel) {
        Add(j, Verdict::kNot,
            "The panel " + Quoted(c.name) + " stays above the pattern and covers " +
                Count(c.pixels, "wrong pixel", "wrong pixels") + " of the " + r.pattern + ".",
            "Set the panel to stay below full-screen windows, or hide it, while checking.");
      } else {
        Add(j, Verdict::kNot,
            "The window " + Quoted(c.name) + " stays above the pattern and covers " +
                Count(c.pixels, "wrong pixel", "wrong pixels") + " of the " + r.pattern + ".",
            "Move that window off this monitor, or close it, while checking.");
      }
    }
    // What the covers do not explain is blamed on the picture's way to the screen. With 500 wrong
    // pixels and covers of 300 and 120, the rest is 80 and gets a reason of its own; covers adding
    // up to 500 leave 0 and add none.
    if (const std::int64_t rest = r.wrong - Covered(r); rest > 0) {
      Add(j, Verdict::kNot,
          Count(rest, "pixel", "pixels") + " of the " + r.pattern +
              " were not the engine's colour where no window covers them: the picture is "
              "changed on its way to the screen.");
    }
  }
}

}  // namespace

Judgement Judge(const Desktop& d, const Monitor& m) {
  Judgement j;
  // Presence is tested before the value is read. A depth of 24 or 30 adds nothing, 16 is kNot, and
  // an unknown one falls to the branch below.
  if (m.depth && *m.depth < 24) {
    Add(j, Verdict::kNot,
        "It shows " + std::to_string(*m.depth) +
            " bits of colour a pixel: neighbouring grey steps merge and the near colours vanish.",
        d.platform == Platform::kWindows
            ? "Set the display's colour format to 24 bits (true colour) or more."
            : "Run the display at depth 24 or more (Xorg: DefaultDepth 24).");
  } else if (!m.depth) {
    Add(j, Verdict::kCannotTell, "Its colour depth is not told (" + m.depth_unknown + ").");
  }
  JudgeGamma(j, d, m);
  JudgeScale(j, d, m);
  if (m.hdr == true) {
    // A known HDR state counts on any platform, but a missing one is held against the monitor only
    // on Windows, since elsewhere there is no such state to tell.
    Add(j, Verdict::kNot,
        "Windows shows it in HDR: every colour of an ordinary program is mapped through the SDR "
        "content brightness.",
        "Turn off Use HDR for this display (Settings, System, Display) while checking.");
  } else if (!m.hdr && d.platform == Platform::kWindows) {
    Add(j, Verdict::kCannotTell, "Whether it is in HDR is not told (" + m.hdr_unknown + ").");
  }
  JudgeReadback(j, d, m);
  return j;
}

int ExitStatus(const Desktop& d) {
  // Without this test an empty desktop would skip the loop and return 0, as if every monitor had
  // passed.
  if (d.monitors.empty()) return 3;
  int status = 0;
  for (const Monitor& m : d.monitors) {
    const Verdict v = Judge(d, m).verdict;
    // Nothing outranks kNot, so the search can stop here. kCannotTell is only remembered, because
    // a later monitor may still be kNot: "cannot tell" followed by "not" returns 1.
    if (v == Verdict::kNot) return 1;
    if (v == Verdict::kCannotTell) status = 3;
  }
  return status;
}

namespace {

const char* PlatformName(Platform p) {
  switch (p) {
    case Platform::kX11:
      return "X11";
    case Platform::kWayland:
      return "Wayland";
    case Platform::kWindows:
      return "Windows";
  }
  return "?";
}

// These strings also go into the JSON, for a monitor's verdict and for the kind of each reason, so
// changing one changes that output.
const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kOneToOne:
      return "1:1";
    case Verdict::kNot:
      return "not 1:1";
    case Verdict::kCannotTell:
      return "cannot tell";
  }
  return "?";
}

// The first test asks whether the fact is known, the second reads it: unknown is "not told", a
// known false is "none".
std::string CompositorText(const Desktop& d) {
  if (!d.compositor) return "not told";
  if (!*d.compositor) return "none";
  return d.compositor_name.empty() ? "yes" : "yes (" + d.compositor_name + ")";
}

std::string Line(const char* label, const std::string& value) {
  std::string line = std::string("  ") + label + ":";
  // Values start after 17 characters, with at least one space after the colon: "  area:" has 7 and
  // gets 10 spaces. A label of 14 letters or more pushes its value further right instead of
  // touching it.
  line.resize(std::max<std::size_t>(line.size() + 1, 17), ' ');
  return line + value + "\n";
}

}  // namespace

std::string Text(const Desktop& d) {
  std::string out = std::string("chirarin-check: ") + PlatformName(d.platform) +
                    (d.display.empty() ? "" : " " + d.display) + ", compositor " +
                    CompositorText(d) + "\n";
  for (const Monitor& m : d.monitors) {
    out += '\n';
    out += Printable(m.name);
    if (m.primary) out += " (primary)";
    if (!m.description.empty()) out += ", " + Printable(m.description);
    out += '\n';
    out += Line("area", std::to_string(m.area.width) + " x " + std::to_string(m.area.height) +
                            " at " + std::to_string(m.area.x) + ", " + std::to_string(m.area.y) +
                            (d.platform == Platform::kWayland ? " of the layout" : "") +
                            (m.refresh_hz ? ", " + Number(*m.refresh_hz, 5) + " Hz" : ""));
    out += Line("rotation",
                (m.rotation == 0 ? std::string("none") : std::to_string(m.rotation) + " degrees") +
                    (m.reflected ? ", reflected" : ""));
    out += Line("scale", !m.scale ? std::string("none")
                                  : Number(*m.scale) +
                                        (IsInteger(*m.scale) ? " (integer)" : " (not integer)"));
    if (d.platform == Platform::kX11) out += Line("resampling", m.resampling.value_or("none"));
    out += Line("colour depth", m.depth ? std::to_string(*m.depth) + " bits"
                                        : "not told (" + m.depth_unknown + ")");
    // The negation tests whether the state is known; only then is the value itself read.
    out += Line("gamma ramp", !m.gamma_identity   ? "cannot be read (" + m.gamma + ")"
                              : *m.gamma_identity ? "identity"
                                                  : "not identity (" + m.gamma + ")");
    if (d.platform == Platform::kWindows) {
      out += Line("HDR", !m.hdr ? "not told (" + m.hdr_unknown + ")" : *m.hdr ? "on" : "off");
    }
    out += Line("compositor", CompositorText(d));
    if (d.readback_asked) {
      if (!m.readback_unknown.empty())
        out += Line("readback", "not done (" + m.readback_unknown + ")");
      for (const Readback& r : m.readback) {
        out += Line("readback", r.pattern + ": " + std::to_string(r.wrong) + " of " +
                                    std::to_string(r.pixels) + " pixels wrong");
      }
    }
    const Judgement j = Judge(d, m);
    out += Line("verdict", VerdictName(j.verdict));
    for (const Reason& r : j.reasons) {
      out += "    - " + r.what + (r.fix.empty() ? "" : " " + r.fix) + "\n";
    }
  }
  // The closing sentence is chosen by the same status that the program exits with. Status 3 has
  // two causes, so the default case tells an empty desktop from an undecided monitor.
  switch (ExitStatus(d)) {
    case 0:
      out += "\nEvery monitor shows the patterns 1:1.\n";
      break;
    case 1:
      out +=
          "\nNot every monitor shows the patterns 1:1: a fault seen there may not be the "
          "monitor's.\n";
      break;
    default:
      out += d.monitors.empty() ? "\nNo monitor was found.\n"
                                : "\nFor at least one monitor it cannot be told whether the "
                                  "patterns reach it 1:1.\n";
  }
  return out;
}

namespace {

// Just enough JSON: objects and arrays written in order, strings escaped.
class JsonWriter {
 public:
  // Moves the text out of the writer, so it is called once, after the last Close.
  std::string Take() { return std::move(out_) + "\n"; }

  // Brackets are not matched or checked: the caller must pair each Open with the right Close.
  void Open(char bracket) {
    Separate();
    out_ += bracket;
    first_ = true;
  }
  void Close(char bracket) {
    out_ += bracket;
    // The closed object or array is itself an element of the one around it, so whatever follows
    // needs a comma. This is why one flag is enough and no stack of levels is kept.
    first_ = false;
  }
  void Key(const char* key) {
    Separate();
    String(key);
    out_ += ':';
    first_ = true;  // the value follows without a comma
  }
  void Value(const std::string& s) {
    Separate();
    String(s);
  }
  // Without this overload a string literal would convert to bool in preference to std::string and
  // be written as true.
  void Value(const char* s) { Value(std::string(s)); }
  void Value(bool b) { Raw(b ? "true" : "false"); }
  void Value(std::int64_t n) { Raw(std::to_string(n)); }
  void Value(int n) { Raw(std::to_string(n)); }
  void Value(double v) { Raw(Number(v, 6)); }
  // An unknown fact becomes null; a known one goes to the overload for its own type.
  template <class T>
  void Value(const std::optional<T>& v) {
    if (v) {
      Value(*v);
    } else {
      Raw("null");
    }
  }
  template <class T>
  void Field(const char* key, const T& value) {
    Key(key);
    Value(value);
  }

 private:
  void Raw(const std::string& s) {
    Separate();
    out_ += s;
  }
  // Called before each key, value and opening bracket. For {"a":1,"b":2}, Open sets the flag, so
  // "a" gets no comma; Key sets it again, so neither does 1; writing 1 leaves it clear, so "b"
  // gets one.
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // Writes no comma itself, as Key and Value have already called Separate. Bytes from 0x20 up,
  // UTF-8 included, pass unchanged apart from the quote and the backslash.
  void String(const std::string& s) {
    out_ += '"';
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (u < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += "\\u00";
        out_ += kHex[u >> 4];
        out_ += kHex[u & 15];
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }

  std::string out_;
  // True when the next token takes no comma: at the start, after an opening bracket and after a
  // key.
  bool first_ = true;
};

}  // namespace

std::string Json(const Desktop& d) {
  JsonWriter w;
  w.Open('{');
  w.Field("program", "chirarin-check");
  w.Field("version", CHIRARIN_VERSION);
  w.Field("platform", PlatformName(d.platform));
  w.Field("display", d.display);
  w.Field("compositor", d.compositor);
  w.Field("compositor_name", d.compositor_name);
  if (d.platform == Platform::kWayland) w.Field("device_pixel_surfaces", d.device_pixel_surfaces);
  w.Key("monitors");
  w.Open('[');
  for (const Monitor& m : d.monitors) {
    w.Open('{');
    // Names go in without Printable: the writer escapes control characters, so a bug report keeps
    // what the system gave.
    w.Field("name", m.name);
    w.Field("description", m.description);
    w.Field("primary", m.primary);
    w.Key("area");
    w.Open('{');
    w.Field("x", m.area.x);
    w.Field("y", m.area.y);
    w.Field("width", m.area.width);
    w.Field("height", m.area.height);
    w.Close('}');
    w.Field("refresh_hz", m.refresh_hz);
    w.Field("rotation", m.rotation);
    w.Field("reflected", m.reflected);
    w.Field("scale", m.scale);
    // Both branches must be of the optional type for the expression to compile; a monitor without
    // a scale gets null here too.
    w.Field("scale_integer", m.scale ? std::optional<bool>(IsInteger(*m.scale)) : std::nullopt);
    w.Field("resampling", m.resampling);
    w.Field("depth", m.depth);
    if (!m.depth) w.Field("depth_unknown", m.depth_unknown);
    w.Field("gamma_identity", m.gamma_identity);
    w.Field("gamma", m.gamma);
    if (d.platform == Platform::kWindows) {
      w.Field("hdr", m.hdr);
      if (!m.hdr) w.Field("hdr_unknown", m.hdr_unknown);
    }
    if (d.readback_asked) {
      w.Key("readback");
      w.Open('[');
      for (const Readback& r : m.readback) {
        w.Open('{');
        w.Field("pattern", r.pattern);
        w.Field("pixels", r.pixels);
        w.Field("wrong", r.wrong);
        w.Key("covers");
        w.Open('[');
        for (const Cover& c : r.covers) {
          w.Open('{');
          w.Field("name", c.name);
          w.Field("panel", c.panel);
          w.Field("pixels", c.pixels);
          w.Close('}');
        }
        w.Close(']');
        w.Close('}');
      }
      w.Close(']');
      // Stands beside the array, which is written even when empty, so a reader can tell why
      // patterns are absent.
      if (!m.readback_unknown.empty()) w.Field("readback_unknown", m.readback_unknown);
    }
    const Judgement j = Judge(d, m);
    w.Field("verdict", VerdictName(j.verdict));
    w.Key("reasons");
    w.Open('[');
    for (const Reason& r : j.reasons) {
      w.Open('{');
      w.Field("kind", VerdictName(r.kind));
      w.Field("what", r.what);
      w.Field("fix", r.fix);
      w.Close('}');
    }
    w.Close(']');
    w.Close('}');
  }
  w.Close(']');
  // The same number that the program returns as its exit status.
  w.Field("status", ExitStatus(d));
  w.Close('}');
  return w.Take();
}

}  // namespace check
