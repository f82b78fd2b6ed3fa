// The Windows desktop's monitors as the system tells them. The executable is per-monitor DPI aware
// (its manifest is chirarin.exe's), so every area is in device pixels. What came after the
// Windows versions that chirarin still runs on (the display configuration, the per-monitor DPI)
// is looked up at run time, and its absence told as such.
#include "windows/win32.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "probe.h"
#include "windows/application.h"

namespace check {

namespace {

// The system's text for an error code, with the code, which a bug report is searched by.
std::string SystemReason(DWORD code) {
  return SystemMessage(code) + " (error " + std::to_string(code) + ")";
}

struct Version {
  DWORD major = 0, minor = 0, build = 0;
  std::string wine;  // Wine's own version, when Wine is what runs the program
};

// The version that Windows is (RtlGetVersion, which no compatibility setting of the manifest
// changes), and Wine's, when it is Wine that emulates it.
Version SystemVersion() {
  Version v;
  const windows::SystemLibrary ntdll(L"ntdll.dll");
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (const auto get = ntdll.Function<GetVersion>("RtlGetVersion")) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get(&info) == 0) {
      v.major = info.dwMajorVersion;
      v.minor = info.dwMinorVersion;
      v.build = info.dwBuildNumber;
    }
  }
  using WineVersion = const char*(__cdecl*)();
  if (const auto wine = ntdll.Function<WineVersion>("wine_get_version")) v.wine = wine();
  return v;
}

bool AtLeast(const Version& v, DWORD major, DWORD minor, DWORD build = 0) {
  if (v.major != major) return v.major > major;
  if (v.minor != minor) return v.minor > minor;
  return v.build >= build;
}

// The gamma ramp's level i of a channel passes unchanged when its entry is i × 257 (0 … 65535),
// which is the ramp Windows loads when nothing else does. An entry within kGammaTolerance of that
// still gives the same level: a step of a 10-bit output is 64 entries and one of an 8-bit output
// 257, so half a 10-bit step moves no level of either. What night lights and calibrations load
// is hundreds to thousands of entries off at the top.
constexpr int kGammaTolerance = 32;

using Ramp = std::array<std::array<WORD, 256>, 3>;

bool IsIdentity(const Ramp& ramp) {
  for (const auto& channel : ramp)
    for (int i = 0; i < 256; ++i)
      if (std::abs(static_cast<int>(channel[static_cast<std::size_t>(i)]) - i * 257) >
          kGammaTolerance)
        return false;
  return true;
}

// The level that level i of every channel comes out as, in 8-bit terms: "255, 230, 190".
std::string LevelAfter(const Ramp& ramp, std::size_t i) {
  std::string out;
  for (const auto& channel : ramp) {
    if (!out.empty()) out += ", ";
    out += std::to_string((channel[i] + 128) / 257);
  }
  return out;
}

void ReadGamma(Monitor& m, const wchar_t* device) {
  const HDC dc = CreateDCW(L"DISPLAY", device, nullptr, nullptr);
  if (dc == nullptr) {
    m.gamma = "the display cannot be opened: " + SystemReason(GetLastError());
    return;
  }
  Ramp ramp{};
  SetLastError(0);
  const bool read = GetDeviceGammaRamp(dc, ramp.data()) != FALSE;
  const DWORD error = GetLastError();
  DeleteDC(dc);
  if (!read) {
    m.gamma = "the display driver does not give it" +
              (error != 0 ? ": " + SystemReason(error) : std::string());
    return;
  }
  m.gamma_identity = IsIdentity(ramp);
  if (!*m.gamma_identity) {
    m.gamma = "white comes out as " + LevelAfter(ramp, 255) + ", mid grey 128 as " +
              LevelAfter(ramp, 128);
  }
}

// 32 bits a pixel are 24 of colour and 8 unused.
int ColourBits(DWORD bits_per_pixel) {
  return bits_per_pixel == 32 ? 24 : static_cast<int>(bits_per_pixel);
}

void ReadMode(Monitor& m, const wchar_t* device) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  const bool told = EnumDisplaySettingsExW(device, ENUM_CURRENT_SETTINGS, &mode, 0) != FALSE;
  if (told && (mode.dmFields & DM_BITSPERPEL) != 0 && mode.dmBitsPerPel != 0)
    m.depth = ColourBits(mode.dmBitsPerPel);
  // 0 and 1 stand for the hardware's default rate, which is not told.
  if (told && (mode.dmFields & DM_DISPLAYFREQUENCY) != 0 && mode.dmDisplayFrequency > 1)
    m.refresh_hz = mode.dmDisplayFrequency;
  // DMDO_90 … DMDO_270: the desktop turned by that much, clockwise.
  if (told && (mode.dmFields & DM_DISPLAYORIENTATION) != 0 && mode.dmDisplayOrientation <= DMDO_270)
    m.rotation = static_cast<int>(mode.dmDisplayOrientation) * 90;
  if (m.depth && m.refresh_hz) return;
  // What the mode leaves out, the display's device context tells (32-bit Wine 8 gives a mode
  // without them for every display but the primary).
  if (const HDC dc = CreateDCW(L"DISPLAY", device, nullptr, nullptr)) {
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    const int rate = GetDeviceCaps(dc, VREFRESH);
    DeleteDC(dc);
    if (!m.depth && bits > 0) m.depth = ColourBits(static_cast<DWORD>(bits));
    if (!m.refresh_hz && rate > 1) m.refresh_hz = rate;
  }
  if (!m.depth) {
    m.depth_unknown = told ? "neither the display's mode nor its device gives the bits a pixel"
                           : "Windows gives neither the display's mode nor its device";
  }
}

// The monitor's effective DPI over 96 (shcore's GetDpiForMonitor, Windows 8.1 on), else the
// system's DPI, which is every monitor's on the Windows before.
void ReadScale(Monitor& m, HMONITOR monitor, const windows::SystemLibrary& shcore) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (const auto get = shcore.Function<GetDpi>("GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    if (get(monitor, kEffectiveDpi, &x, &y) == S_OK && x != 0) {
      m.scale = x / 96.0;
      return;
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (dpi > 0) m.scale = dpi / 96.0;
}

// The display configuration (Windows 7 on) of each active path, by its source's GDI device name:
// the monitor's own name and whether Windows shows it in HDR.
struct Target {
  std::wstring device;
  std::wstring friendly;
  std::optional<bool> hdr;
  std::string hdr_unknown;
};

class DisplayConfig {
 public:
  explicit DisplayConfig(const Version& version) : version_(version) {}

  // The paths of the active monitors, or none with the reason in *why.
  std::vector<Target> Targets(std::string* why) const {
    using Sizes = LONG(WINAPI*)(UINT32, UINT32*, UINT32*);
    using Query = LONG(WINAPI*)(UINT32, UINT32*, DISPLAYCONFIG_PATH_INFO*, UINT32*,
                                DISPLAYCONFIG_MODE_INFO*, DISPLAYCONFIG_TOPOLOGY_ID*);
    const auto sizes = user32_.Function<Sizes>("GetDisplayConfigBufferSizes");
    const auto query = user32_.Function<Query>("QueryDisplayConfig");
    if (sizes == nullptr || query == nullptr || info_ == nullptr) {
      *why = "this Windows has no display configuration to ask";
      return {};
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    LONG result = ERROR_INSUFFICIENT_BUFFER;
    // The configuration may change between the two calls: asked again until it fits.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
      UINT32 path_count = 0, mode_count = 0;
      result = sizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count);
      if (result != ERROR_SUCCESS) break;
      paths.resize(path_count);
      modes.resize(mode_count);
      result = query(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(),
                     nullptr);
      paths.resize(path_count);
    }
    if (result != ERROR_SUCCESS) {
      *why = "Windows does not give its display configuration: " +
             SystemReason(static_cast<DWORD>(result));
      return {};
    }
    std::vector<Target> targets;
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
      DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
      source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
      source.header.size = sizeof source;
      source.header.adapterId = path.sourceInfo.adapterId;
      source.header.id = path.sourceInfo.id;
      if (info_(&source.header) != ERROR_SUCCESS) continue;
      Target t;
      t.device = source.viewGdiDeviceName;
      DISPLAYCONFIG_TARGET_DEVICE_NAME name{};
      name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
      name.header.size = sizeof name;
      name.header.adapterId = path.targetInfo.adapterId;
      name.header.id = path.targetInfo.id;
      if (info_(&name.header) == ERROR_SUCCESS) t.friendly = name.monitorFriendlyDeviceName;
      ReadAdvancedColour(path, t);
      targets.push_back(std::move(t));
    }
    return targets;
  }

 private:
  using Info = LONG(WINAPI*)(DISPLAYCONFIG_DEVICE_INFO_HEADER*);

  void ReadAdvancedColour(const DISPLAYCONFIG_PATH_INFO& path, Target& t) const {
    DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO colour{};
    colour.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
    colour.header.size = sizeof colour;
    colour.header.adapterId = path.targetInfo.adapterId;
    colour.header.id = path.targetInfo.id;
    const LONG result = info_(&colour.header);
    if (result != ERROR_SUCCESS) {
      t.hdr_unknown = (version_.wine.empty() ? "Windows" : "Wine") +
                      std::string(" does not tell the display's advanced colour state: ") +
                      SystemReason(static_cast<DWORD>(result));
      return;
    }
    // Advanced colour is HDR, or, with wideColorEnforced, the wide colour gamut of an SDR
    // display (its automatic colour management), which leaves the SDR brightness alone.
    t.hdr = colour.advancedColorEnabled != 0 && colour.wideColorEnforced == 0;
  }

  const Version& version_;
  windows::SystemLibrary user32_{L"user32.dll"};
  Info info_ = user32_.Function<Info>("DisplayConfigGetDeviceInfo");
};

// The desktop window manager's word: from Windows 8 on it composes every desktop and says so
// always; Wine answers for itself.
void ReadCompositor(Desktop& d, const Version& version) {
  d.compositor_name = "DWM";
  const windows::SystemLibrary dwmapi(L"dwmapi.dll");
  using Enabled = HRESULT(WINAPI*)(BOOL*);
  if (const auto enabled = dwmapi.Function<Enabled>("DwmIsCompositionEnabled")) {
    BOOL on = FALSE;
    if (enabled(&on) == S_OK) d.compositor = on != FALSE;
  } else if (!AtLeast(version, 6, 0)) {
    d.compositor = false;  // before Windows Vista there is no composition
  }
  if (d.compositor != true) d.compositor_name.clear();
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM to) {
  reinterpret_cast<std::vector<HMONITOR>*>(to)->push_back(monitor);
  return TRUE;
}

}  // namespace

std::optional<Desktop> ProbeWindows(std::string* error) {
  Desktop d;
  d.platform = Platform::kWindows;
  const Version version = SystemVersion();
  // The version after the platform's name, which the report puts before it: "Windows 10.0.19045".
  d.display = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
              std::to_string(version.build) +
              (version.wine.empty() ? "" : " (Wine " + version.wine + ")");
  ReadCompositor(d, version);

  std::vector<HMONITOR> handles;
  if (!EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&handles))) {
    *error = "Windows does not list the monitors: " + SystemReason(GetLastError());
    return std::nullopt;
  }
  std::string no_targets;
  const std::vector<Target> targets = DisplayConfig(version).Targets(&no_targets);
  const windows::SystemLibrary shcore(L"shcore.dll");
  for (const HMONITOR handle : handles) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) continue;
    Monitor m;
    m.name = Utf8(info.szDevice);
    m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    m.area = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
              info.rcMonitor.bottom - info.rcMonitor.top};
    ReadMode(m, info.szDevice);
    ReadScale(m, handle, shcore);
    ReadGamma(m, info.szDevice);

    // Its paths in the display configuration (more than one where the desktop is copied to
    // several monitors): in HDR when one is, told when each is.
    bool matched = false, on = false;
    std::string untold;
    for (const Target& t : targets) {
      if (t.device != info.szDevice) continue;
      matched = true;
      if (m.description.empty()) m.description = Utf8(t.friendly);
      if (t.hdr == true) on = true;
      if (!t.hdr) untold = t.hdr_unknown;
    }
    if (on || (matched && untold.empty())) {
      m.hdr = on;
    } else {
      m.hdr_unknown = matched              ? untold
                      : no_targets.empty() ? "the display configuration has no path to it"
                                           : no_targets;
    }
    if (m.description.empty()) {
      DISPLAY_DEVICEW device{};
      device.cb = sizeof device;
      if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0))
        m.description = Utf8(device.DeviceString);
    }
    // Windows shows no display in HDR before Windows 10; a Windows 10 that does not know the
    // question yet says so, and is not told.
    if (!AtLeast(version, 10, 0)) {
      m.hdr = false;
      m.hdr_unknown.clear();
    }
    d.monitors.push_back(std::move(m));
  }
  return d;
}

}  // namespace check
