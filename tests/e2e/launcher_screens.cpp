/*
 * Turns the rules' cycle of looks for a button into the screens a test expects, and compares real
 * screens with them. Cycle converts each look through ScreenOf; First and Steps read their screens
 * from that list. Picture then makes the pixels for one such screen. Nothing is kept between
 * calls.
 */
#include "launcher_screens.h"

#include <algorithm>
#include <stdexcept>

namespace e2e {

namespace {

const rules::Group& GroupOf(const Button& b) {
  const rules::Group* group = rules::GroupOf(b.number);
  if (group == nullptr) throw std::invalid_argument("no group for the button");
  return *group;
}

}  // namespace

Screen ScreenOf(const rules::Look& look) {
  if (look.Drawn()) return Variant{look.number};
  return Solid{look.color};
}

std::vector<Screen> Cycle(const Button& b) {
  std::vector<Screen> screens;
  for (const rules::Look& look : GroupOf(b).cycle)
    screens.push_back(ScreenOf(look));
  return screens;
}

Screen First(const Button& b) {
  return Cycle(b).front();
}

std::vector<Step> Steps(const Button& b, const std::vector<unsigned>& presses) {
  const std::vector<Screen> cycle = Cycle(b);
  std::vector<Step> steps;
  std::size_t at = 0;
  for (const unsigned press : presses) {
    // Checked before each press is added, so a closing press may only stand last: left, right
    // passes, but right, left throws at the second.
    if (!steps.empty() && std::holds_alternative<Launcher>(steps.back().after))
      throw std::invalid_argument("a press after the one that brought the launcher back");
    if (press == kLeft) {
      // The first screen is already up before any press, so the first left press leads to index 1;
      // with four looks, four presses give 1, 2, 3, 0.
      at = (at + 1) % cycle.size();
      steps.push_back({press, cycle[at]});
    } else {
      steps.push_back({press, Launcher{}});
    }
  }
  return steps;
}

std::vector<Step> Steps(const Button& b, std::initializer_list<unsigned> presses) {
  // Naming the vector type picks the other overload; passing the list on unchanged would call this
  // one again without end.
  return Steps(b, std::vector<unsigned>(presses));
}

std::vector<unsigned> RoundTheCycle(const Button& b, unsigned closer) {
  std::vector<unsigned> presses(GroupOf(b).cycle.size(), kLeft);
  presses.push_back(closer);
  return presses;
}

Image Picture(const Screen& s, int width, int height) {
  if (const auto* v = std::get_if<Variant>(&s)) return Rendered(v->v, width, height);
  if (const auto* c = std::get_if<Solid>(&s)) return Filled(c->c, width, height);
  return {};
}

bool PicturesShown(const Image& client, const std::string& res_dir,
                   std::vector<long long>* mismatches) {
  // Callers poll with the same vector, so counts from an earlier try must go or indexes would no
  // longer match kButtons.
  mismatches->clear();
  for (const Button& b : kButtons)
    mismatches->push_back(
        PictureMismatches(client, res_dir, std::string(b.picture).c_str(), b.bounds.x, b.bounds.y));
  return std::all_of(mismatches->begin(), mismatches->end(), [](long long m) { return m == 0; });
}

}  // namespace e2e
