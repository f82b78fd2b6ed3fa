// Pictures for the widget tests: what the engine draws, what a window shows, and how many pixels
// two of them differ in.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include "pattern/surface.h"
#include "pattern/types.h"

class QWidget;

// What the engine draws for variant v on a width × height surface, as an RGB32 image.
QImage EngineRendering(pattern::TPatternType v, int width, int height);

// The surface pixels as an RGB32 image (a copy).
QImage SurfaceImage(const pattern::Surface& s);

// A width × height RGB32 image of one colour.
QImage Solid(QColor c, int width, int height);

// The widget rendered into an image of its device pixels, cut to `device` when one is given. (The
// offscreen platform reads its screens back at the logical size only; the end-to-end tests read
// the real screen of an X server.)
QImage Grabbed(QWidget& widget, QSize device = {});

// What the window puts on the screen: its backing store, the device pixels that the platform
// shows (read on the offscreen platform, which shows nothing else).
QImage OnScreen(const QWidget& window);

// Pixels of `actual` (its top-left width × height) that differ from `expected`; -1 when `actual` is
// too small to hold it.
long long Mismatches(const QImage& actual, const QImage& expected);
