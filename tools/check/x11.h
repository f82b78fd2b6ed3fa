// What the X11 probe and the read-back share of Xlib: ownership of what Xlib hands out, a
// connection that survives the requests a server refuses, and a window's properties and title.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace check::x11 {

template <class T, auto Free>
struct Deleter {
  void operator()(T* p) const {
    if (p != nullptr) Free(p);
  }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using DisplayPtr = Owned<Display, XCloseDisplay>;

void FreeX(void* p);
// What Xlib allocates for the caller and XFree releases.
template <class T>
using XOwned = std::unique_ptr<T, Deleter<void, FreeX>>;

// While it lives, a request the server refuses (a window or a CRTC gone meanwhile) leaves nothing,
// instead of Xlib's default of ending the process.
class ErrorsIgnored {
 public:
  ErrorsIgnored();
  ~ErrorsIgnored();
  ErrorsIgnored(const ErrorsIgnored&) = delete;
  ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

 private:
  XErrorHandler previous_;
};

// A window's property of bytes, or of 32-bit items (windows, atoms, cardinals); empty when unset
// or of another format.
std::vector<unsigned char> Property8(Display* d, Window w, Atom name, Atom type);
std::vector<unsigned long> Property32(Display* d, Window w, Atom name, Atom type);

// A window's title as the user knows it: _NET_WM_NAME, else WM_NAME; empty when it has none.
std::string WindowTitle(Display* d, Window w);

}  // namespace check::x11
