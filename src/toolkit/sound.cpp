#include "toolkit/sound.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QApplication>
#endif

#ifdef CHIRARIN_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace toolkit {

#ifdef CHIRARIN_HAVE_CANBERRA
// One libcanberra context for the run, made on the first alert: opening the sound system costs
// time that start-up should not pay.
struct SystemSound::Player {
  struct Destroy {
    void operator()(ca_context* c) const { ca_context_destroy(c); }
  };
  std::unique_ptr<ca_context, Destroy> context;
  bool failed = false;

  bool Play() {
    if (failed) return false;
    if (!context) {
      ca_context* c = nullptr;
      if (ca_context_create(&c) != CA_SUCCESS) {
        failed = true;
        return false;
      }
      context.reset(c);
    }
    return ca_context_play(context.get(), 0, CA_PROP_EVENT_ID, "bell-window-system",
                           CA_PROP_EVENT_DESCRIPTION, "Alert", nullptr) == CA_SUCCESS;
  }
};
#else
struct SystemSound::Player {
  bool Play() { return false; }
};
#endif

SystemSound::SystemSound() : player_(std::make_unique<Player>()) {}
SystemSound::~SystemSound() = default;

void SystemSound::Alert() {
#ifdef _WIN32
  MessageBeep(0);
#else
  if (!player_->Play()) QApplication::beep();
#endif
}

}  // namespace toolkit
