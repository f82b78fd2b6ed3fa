// What a form asks of the desktop's window manager: a fixed dialog frame, a place in the middle of
// the primary screen when first shown, and no task-bar entry for a window that is no application
// of its own; and of the window system, the pointer for a moment. Under X11 these are said in the
// window managers' conventions (Motif and EWMH hints) and the X protocol; elsewhere Qt's own
// settings are all there is.
//
// Each call gives the form a small helper (a child object that watches its events) and returns.
#pragma once

class QWidget;

namespace toolkit {

// A fixed frame with a title bar and the close box only: no resizing, minimising, maximising or
// full screen. A window manager that makes the window full screen, maximised, minimised or of
// another size all the same is asked at once to take that back. On a Wayland compositor that
// leaves frames to the clients, the form gets a title bar of its own (titlebar.h) instead of Qt's.
// The form has its fixed size already. A compositing window manager that can be told so (mutter)
// shows the window, each time it is shown, only once its first drawing is whole in it.
void SetDialogFrame(QWidget& form);

// Centres the form on the primary screen, frame included, in device pixels, when it is first
// shown: placed once, before it appears, wherever the window manager tells the frame in advance
// (or there is none). One that tells it only once the window is in view places the window by its
// own rules; if that is not the middle, the window is moved there as soon as the frame is known.
// It is centred again, by the same rule, only when a change of the screen leaves it partly off
// the screen.
void CentreOnFirstShow(QWidget& form);

// Keeps the form out of task bars and pagers, each time it is shown.
void KeepOffTaskbar(QWidget& form);

// Keeps the form, a window that stays on top, above every window that does not, the panels of
// the top layer included, each time it is shown.
void KeepAbove(QWidget& form);

// On Wayland, makes the form, about to be shown, a child of the window that is active (the one it
// is shown from): sway then floats it and does not clip it, full screen, to the size it configured,
// which falls a pixel short of an output whose mode the scale does not divide. Elsewhere nothing.
void MakeChildOfActiveWindow(QWidget& form);

// Until ReleasePointer: the pointer's presses and releases that would reach no window of the
// program go to the form instead, while those on the program's windows reach them as ever. False
// where the window system offers no such thing (anywhere but X11) or the pointer is held elsewhere.
bool KeepPointer(QWidget& form);
void ReleasePointer(QWidget& form);

}  // namespace toolkit
