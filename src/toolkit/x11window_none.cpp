// A build without X11: no window is an X11 one, so no member below is ever reached.
#include "toolkit/x11window.h"

namespace toolkit {

// The constructor is private and this is the one function that makes a window from a form, so the
// empty result keeps callers from the members below.
std::optional<X11Window> X11Window::Of(QWidget&) {
  return std::nullopt;
}

X11Window::Manager X11Window::WindowManager() const {
  return Manager::kNone;
}
std::optional<QMargins> X11Window::FrameExtents() const {
  return std::nullopt;
}
// Returns at once, without using up the wait.
std::optional<QMargins> X11Window::RequestFrameExtents(std::chrono::milliseconds) const {
  return std::nullopt;
}
void X11Window::SetDialogFunctions() const {}
QPoint X11Window::Origin() const {
  return {};
}
void X11Window::Move(const QPoint&) const {}
void X11Window::Resize(const QSize&) const {}
bool X11Window::GrabPointer() const {
  return false;
}
void X11Window::UngrabPointer() const {}
void X11Window::RequestState(std::string_view, bool) const {}
void X11Window::AddStates(std::initializer_list<std::string_view>) const {}
bool X11Window::HasAnyState(std::initializer_list<std::string_view>) const {
  return false;
}
// Zero is X's None, so it names no counter.
std::uint32_t X11Window::CreateCounter(std::int64_t) const {
  return 0;
}
void X11Window::SetCounter(std::uint32_t, std::int64_t) const {}
void X11Window::DestroyCounter(std::uint32_t) const {}
// The same answer as under X11 when Qt has set no basic counter: nothing was offered.
bool X11Window::OfferFrameCounter(std::uint32_t) const {
  return false;
}
bool X11Window::IsFrameMessage(const void*) const {
  return false;
}

}  // namespace toolkit
