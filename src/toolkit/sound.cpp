#include "toolkit/sound.h"

#include <QApplication>

#ifdef CHIRARIN_HAVE_CANBERRA
#include <canberra.h>
#include <dlfcn.h>
#endif

namespace toolkit {

#ifdef CHIRARIN_HAVE_CANBERRA
// libcanberra is opened on the first alert, not linked: it and the audio libraries it pulls in
// would otherwise be loaded at every start, for a sound most runs never play.
struct SystemSound::Player {
  struct Close {
    void operator()(void* handle) const { dlclose(handle); }
  };
  std::unique_ptr<void, Close> library;
  std::unique_ptr<void, Close> alsa;
  decltype(&ca_context_play) play = nullptr;
  decltype(&ca_context_destroy) destroy = nullptr;
  ca_context* context = nullptr;
  bool failed = false;

  ~Player() {
    if (context) destroy(context);
  }

  // libcanberra plays through ALSA where no sound server runs, and ALSA writes every failure to
  // the standard error output: eight lines on a machine without a sound card, before the window
  // system's bell stands in. Its messages are of no use to the user here.
  static void Silent(const char*, int, const char*, int, const char*, ...) {}
  void SilenceAlsa() {
    alsa.reset(dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL));
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (const auto set = reinterpret_cast<int (*)(Handler)>(
            alsa ? dlsym(alsa.get(), "snd_lib_error_set_handler") : nullptr)) {
      set(&Silent);
    }
  }

  bool Open() {
    SilenceAlsa();
    library.reset(dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_LOCAL));
    if (!library) return false;
    const auto create =
        reinterpret_cast<decltype(&ca_context_create)>(dlsym(library.get(), "ca_context_create"));
    play = reinterpret_cast<decltype(play)>(dlsym(library.get(), "ca_context_play"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(library.get(), "ca_context_destroy"));
    return create && play && destroy && create(&context) == CA_SUCCESS;
  }

  bool Play() {
    if (failed) return false;
    if (!context && !Open()) {
      failed = true;
      return false;
    }
    // A sound system that cannot play once (no device, no theme) is not asked again: each try
    // costs time and fills the error output, and the window system's bell stands in.
    failed = play(context, 0, CA_PROP_EVENT_ID, "bell-window-system", CA_PROP_EVENT_DESCRIPTION,
                  "Alert", nullptr) != CA_SUCCESS;
    return !failed;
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
  if (!player_->Play()) QApplication::beep();
}

}  // namespace toolkit
