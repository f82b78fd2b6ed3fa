// A build for a desktop without Wayland: no screen is a Wayland output.
#include "toolkit/wayland.h"

namespace toolkit {

bool WaylandClientSideFrames() {
  return false;
}

struct WaylandOutputs::Connection {};

WaylandOutputs::WaylandOutputs() = default;
WaylandOutputs::~WaylandOutputs() = default;

std::optional<QSize> WaylandOutputs::Mode(const QScreen&) {
  return std::nullopt;
}

struct WaylandPicture::State {};

std::unique_ptr<WaylandPicture::State> WaylandPicture::Bind() {
  return nullptr;
}

WaylandPicture::WaylandPicture() = default;
WaylandPicture::~WaylandPicture() = default;

bool WaylandPicture::ShowOver(QWidget&, QSize, const Drawing&) {
  return false;
}

void WaylandPicture::Hide() {}

bool WaylandPicture::Showing(const QWidget&) const {
  return false;
}

}  // namespace toolkit
