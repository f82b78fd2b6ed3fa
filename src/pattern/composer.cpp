#include "composer.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>

#include "pixels.h"

namespace pattern {
namespace {}  // namespace

Composer::Composer(Canvas& canvas)
    : DrawingState(canvas),
      canvas_(canvas),
      surface_(canvas.Target()),
      stream_(surface_.PixelCount() * sizeof(Pixel) >= kStreamBytes) {}

void Composer::AddRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                       Pixel colour) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, surface_.Width());
  bottom = std::min<std::int64_t>(bottom, surface_.Height());
  if (left < right && top < bottom) shapes_.push_back({left, top, right, bottom, colour});
}

void Composer::FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) {
  AddRect(left, top, right, bottom, ToPixel(brush_));
}

void Composer::LineTo(std::int32_t x, std::int32_t y) {
  const Point from = pen_pos_;
  pen_pos_ = {x, y};
  if (from == pen_pos_) return;
  // From the current point towards (x, y), which is excluded: [from, to) or (to, from].
  const auto run = [](std::int64_t from, std::int64_t to) {
    return from < to ? std::pair{from, to} : std::pair{to + 1, from + 1};
  };
  if (from.y == y) {
    const auto [a, b] = run(from.x, x);
    AddRect(a, y, b, std::int64_t{y} + 1, ToPixel(pen_));
  } else if (from.x == x) {
    const auto [a, b] = run(from.y, y);
    AddRect(x, a, std::int64_t{x} + 1, b, ToPixel(pen_));
  } else {
    Write();
    canvas_.SetPenColor(pen_);
    canvas_.MoveTo(from.x, from.y);
    canvas_.LineTo(x, y);
  }
}

void Composer::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const std::int64_t left = std::max<std::int64_t>(x1, 0);
  const std::int64_t top = std::max<std::int64_t>(y1, 0);
  const std::int64_t right = std::min<std::int64_t>(x2, surface_.Width());
  const std::int64_t bottom = std::min<std::int64_t>(y2, surface_.Height());
  if (left >= right || top >= bottom) return;
  ovals_.emplace_back(x1, y1, x2, y2, top);
  shapes_.push_back({left, top, right, bottom, ToPixel(brush_), ToPixel(pen_),
                     static_cast<std::int32_t>(ovals_.size() - 1)});
}

void Composer::Finish() {
  Write();
  static_cast<DrawingState&>(canvas_) = *this;
}

void Composer::Write() {
  // A sweep down the surface: the rows between two shape edges are alike, so each such band is
  // composed once from the shapes over it, in the order they were drawn, and written. An ellipse
  // changes from row to row: its rows are bands of their own.
  const std::size_t n = shapes_.size();
  std::vector<std::size_t> by_top(n);
  std::iota(by_top.begin(), by_top.end(), std::size_t{0});
  std::ranges::stable_sort(by_top, {}, [&](std::size_t i) { return shapes_[i].top; });
  std::vector<std::size_t> active;  // the shapes over the band, in drawing order
  std::size_t next = 0;
  std::int64_t y = 0;
  for (;;) {
    std::erase_if(active, [&](std::size_t i) { return shapes_[i].bottom <= y; });
    if (active.empty()) {
      if (next == n) break;
      y = shapes_[by_top[next]].top;
    }
    for (; next < n && shapes_[by_top[next]].top <= y; ++next)
      active.insert(std::ranges::upper_bound(active, by_top[next]), by_top[next]);
    std::int64_t bottom =
        next < n ? shapes_[by_top[next]].top : std::numeric_limits<std::int64_t>::max();
    runs_.clear();
    for (const std::size_t i : active) {
      const Shape& s = shapes_[i];
      bottom = std::min(bottom, s.bottom);
      if (s.oval < 0) {
        Paint(s.left, s.right, s.colour);
        continue;
      }
      bottom = y + 1;
      const EllipseRow row = ovals_[static_cast<std::size_t>(s.oval)].Next();
      Paint(row.left, row.inner_left, s.outline);
      Paint(row.inner_left, row.inner_right, s.colour);
      Paint(row.inner_right, row.right, s.outline);
    }
    WriteRows(y, bottom);
    y = bottom;
  }
  if (stream_) StreamFence();
  shapes_.clear();
  ovals_.clear();
}

void Composer::Paint(std::int64_t left, std::int64_t right, Pixel colour) {
  left = std::max<std::int64_t>(left, 0);
  right = std::min<std::int64_t>(right, surface_.Width());
  if (left >= right) return;
  // The runs that [left, right) overlaps are [first, last); what of them lies outside stays.
  const auto first =
      std::ranges::partition_point(runs_, [&](const Run& r) { return r.right <= left; });
  auto last = first;
  while (last != runs_.end() && last->left < right)
    ++last;
  Run pieces[3];
  std::size_t count = 0;
  if (first != last && first->left < left) pieces[count++] = {first->left, left, first->colour};
  pieces[count++] = {left, right, colour};
  if (first != last && std::prev(last)->right > right)
    pieces[count++] = {right, std::prev(last)->right, std::prev(last)->colour};
  const auto at = static_cast<std::size_t>(first - runs_.begin());
  const auto replaced = static_cast<std::size_t>(last - first);
  if (replaced < count) {
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at + replaced), count - replaced,
                 Run{});
  } else {
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at + count),
                runs_.begin() + static_cast<std::ptrdiff_t>(at + replaced));
  }
  std::copy_n(pieces, count, runs_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Composer::WriteRows(std::int64_t top, std::int64_t bottom) {
  const auto width = static_cast<std::size_t>(surface_.Width());
  if (runs_.size() == 1 && runs_[0].left == 0 &&
      static_cast<std::size_t>(runs_[0].right) == width) {
    // Whole rows of one colour are contiguous: one fill for the band.
    FillPixels(surface_.Row(static_cast<std::int32_t>(top)),
               static_cast<std::size_t>(bottom - top) * width, runs_[0].colour, stream_);
    return;
  }
  // The band's first row is composed in place, or, when the surface is streamed past the cache, in
  // a row of its own that stays there; then it is copied into the other rows of the band, stretch
  // by stretch, for the gaps between runs are not to be touched.
  Pixel* composed = surface_.Row(static_cast<std::int32_t>(top));
  std::int64_t first = top + 1;
  if (stream_) {
    row_.resize(width);
    composed = row_.data();
    first = top;
  }
  for (const Run& r : runs_)
    FillPixels(composed + r.left, static_cast<std::size_t>(r.right - r.left), r.colour, false);
  for (std::int64_t y = first; y < bottom; ++y) {
    Pixel* const row = surface_.Row(static_cast<std::int32_t>(y));
    for (std::size_t i = 0; i < runs_.size();) {
      std::size_t j = i + 1;
      while (j < runs_.size() && runs_[j].left == runs_[j - 1].right)
        ++j;
      CopyPixels(row + runs_[i].left, composed + runs_[i].left,
                 static_cast<std::size_t>(runs_[j - 1].right - runs_[i].left), stream_);
      i = j;
    }
  }
}

}  // namespace pattern
