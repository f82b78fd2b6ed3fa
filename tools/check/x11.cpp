/*
 * Reads window properties through Xlib and copies them into vectors and strings, so callers free
 * nothing. Property makes the request and checks the format, the two readers copy its items, and
 * the title lookup builds on the 8-bit one. None of them installs the error guard: the caller
 * keeps one alive around them.
 */
#include "x11.h"

#include <X11/Xatom.h>

namespace check::x11 {

namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// The property's data and count, in the given format; null when unset or of another format.
XOwned<unsigned char> Property(Display* d, Window w, Atom name, Atom type, int format,
                               unsigned long* count) {
  Atom actual = None;
  int actual_format = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 65536 * 4 bytes, 256 KiB, are read.
  if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &actual_format, count,
                         &after, &data) != Success) {
    return nullptr;
  }
  XOwned<unsigned char> owned(data);
  // An unset property reports format 0 and ends here too; owned frees whatever came.
  if (actual_format != format) return nullptr;
  return owned;
}

}  // namespace

void FreeX(void* p) {
  XFree(p);
}

// The handler is process-wide, so nested guards must end in reverse order.
ErrorsIgnored::ErrorsIgnored() : previous_(XSetErrorHandler(IgnoreErrors)) {}

ErrorsIgnored::~ErrorsIgnored() {
  XSetErrorHandler(previous_);
}

std::vector<unsigned char> Property8(Display* d, Window w, Atom name, Atom type) {
  unsigned long count = 0;
  const XOwned<unsigned char> data = Property(d, w, name, type, 8, &count);
  if (!data) return {};
  return {data.get(), data.get() + count};
}

std::vector<unsigned long> Property32(Display* d, Window w, Atom name, Atom type) {
  unsigned long count = 0;
  const XOwned<unsigned char> data = Property(d, w, name, type, 32, &count);
  if (!data) return {};
  // Xlib hands 32-bit items out as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data.get());
  return {items, items + count};
}

std::string WindowTitle(Display* d, Window w) {
  const std::vector<unsigned char> net =
      Property8(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False));
  // An empty _NET_WM_NAME falls through just as an unset one does.
  if (!net.empty()) return {net.begin(), net.end()};
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    const XOwned<char> owned(name);
    return name;
  }
  return {};
}

}  // namespace check::x11
