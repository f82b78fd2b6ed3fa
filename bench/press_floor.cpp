// The floor of press to visible: the least an X11 program can do to change every pixel of the
// screen on a press. It holds the four gradations as ready frames in shared memory and answers
// each left press on its full-screen window with one XShmPutImage of the next frame: no drawing,
// no toolkit, no copy on the client's side. chirarin_press_bench measures it beside the program.
//
//   chirarin_press_floor      (on $DISPLAY; shows the gradation 7, then 8, 9, 10, 7, … per press)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pattern/pattern.h"

namespace {

constexpr pattern::TPatternType kCycle[] = {
    pattern::ptGraduationHorzWhiteFirst, pattern::ptGraduationHorzBlackFirst,
    pattern::ptGraduationVertWhiteFirst, pattern::ptGraduationVertBlackFirst};

// One frame of the screen's size in a shared-memory segment that the server reads from.
class Frame {
 public:
  Frame(Display* d, int width, int height) : display_(d) {
    const int screen = DefaultScreen(d);
    image_ = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                             &info_, width, height);
    if (!image_) return;
    info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                         IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = True;
    attached_ = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &info_);
    XSync(d, False);
    shmctl(info_.shmid, IPC_RMID, nullptr);  // goes away with the last user
  }
  ~Frame() {
    if (attached_) XShmDetach(display_, &info_);
    if (image_ && image_->data && image_->data != reinterpret_cast<char*>(-1)) shmdt(image_->data);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  bool Ready() const { return attached_ && image_->bits_per_pixel == 32; }

  void Draw(pattern::TPatternType v) {
    pattern::Surface s(image_->width, image_->height);
    pattern::Canvas canvas(s);
    pattern::RoutineFor(v)(canvas, s.Width(), s.Height());
    for (int y = 0; y < s.Height(); ++y)
      std::memcpy(image_->data + static_cast<std::size_t>(y) * image_->bytes_per_line, s.Row(y),
                  s.Stride());
  }

  void Put(Window w, GC gc) {
    XShmPutImage(display_, w, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                 static_cast<unsigned>(image_->height), False);
    XFlush(display_);
  }

 private:
  Display* display_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d || !XShmQueryExtension(d)) {
    std::fprintf(stderr, "chirarin_press_floor: no X display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
  std::vector<std::unique_ptr<Frame>> frames;
  for (const pattern::TPatternType v : kCycle) {
    frames.push_back(std::make_unique<Frame>(d, width, height));
    if (!frames.back()->Ready()) {
      std::fprintf(stderr, "chirarin_press_floor: no shared-memory frame of %dx%d\n", width,
                   height);
      return 1;
    }
    frames.back()->Draw(v);
  }

  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixmap = None;  // the server paints nothing of its own before the frame
  a.event_mask = ButtonPressMask | ExposureMask;
  const Window w =
      XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
  const GC gc = XCreateGC(d, w, 0, nullptr);
  XMapRaised(d, w);
  std::size_t shown = 0;
  bool warm = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ButtonPress && e.xbutton.button == Button1) {
      shown = (shown + 1) % frames.size();
      frames[shown]->Put(w, gc);
    } else if (e.type == Expose && e.xexpose.count == 0) {
      if (!warm) {
        // Every frame once before the presses come, so that the server has read each of them.
        for (const auto& f : frames)
          f->Put(w, gc);
        warm = true;
      }
      frames[shown]->Put(w, gc);
    }
  }
}
