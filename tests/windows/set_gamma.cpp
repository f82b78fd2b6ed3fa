// Loads the gamma ramp level^(1/GAMMA) on every channel of the primary display, as a colour
// calibration or a night light loads one of its own, and says whether the display took it.
//   set_gamma GAMMA
// 0 when it took it; 1 with the system's reason when it did not.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 || std::atof(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: set_gamma GAMMA\n");
    return 2;
  }
  const double gamma = std::atof(argv[1]);
  WORD ramp[3][256];
  for (int i = 0; i < 256; ++i) {
    const double level = std::pow(i / 255.0, 1.0 / gamma);
    for (auto& channel : ramp)
      channel[i] = static_cast<WORD>(std::lround(level * 65535));
  }
  const HDC screen = GetDC(nullptr);
  SetLastError(0);
  const BOOL set = SetDeviceGammaRamp(screen, ramp);
  const DWORD error = GetLastError();
  ReleaseDC(nullptr, screen);
  if (!set) {
    std::fprintf(stderr, "set_gamma: the display does not take the ramp (error %lu)\n", error);
    return 1;
  }
  return 0;
}
