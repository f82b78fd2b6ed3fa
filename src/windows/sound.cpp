/*
 * Sounds the alert through the system, which plays it asynchronously.
 */
#include "windows/sound.h"

#include "windows/win32.h"

namespace windows {

void SystemSound::Alert() {
  MessageBeep(0);
}

}  // namespace windows
