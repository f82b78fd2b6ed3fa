// ちらりん, the entry of the Qt program: two windows over a pattern engine, the launcher and the
// display area (the source tree is told in the README).
//
// Start-up creates the launcher (the main form) and then the display area, which stays hidden,
// and runs the event loop until the launcher is closed. Whatever escapes is shown, and the
// process ends with 0; only a window system that cannot be reached at all ends it with status 1,
// before any window exists (see toolkit/application.h).
#include <QIcon>
#include <memory>

#include "Disp.h"
#include "Main.h"
#include "toolkit/application.h"
#include "toolkit/picture.h"

namespace {

// Creates a form into its global reference, which is null whenever the construction fails.
template <class Form>
std::unique_ptr<Form> CreateForm(Form*& reference) {
  reference = nullptr;
  auto form = std::make_unique<Form>();
  reference = form.get();
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::Application app(argc, argv);
  try {
    const std::unique_ptr<TfrmMain> launcher = CreateForm(frmMain);
    app.setWindowIcon(QIcon(toolkit::EmbeddedPicture(":/chirarin.png")));
    app.SetMainForm(launcher.get());
    const std::unique_ptr<TfrmDispArea> dispArea = CreateForm(frmDispArea);
    launcher->show();
    // Active from the start, so that the keyboard reaches its first button at once.
    launcher->activateWindow();
    app.Run();
    frmDispArea = nullptr;
    frmMain = nullptr;
  } catch (const std::exception& e) {
    // The windows are gone with the block; so are the references to them.
    frmDispArea = nullptr;
    frmMain = nullptr;
    app.ShowException(e);
  }
  return 0;
}
