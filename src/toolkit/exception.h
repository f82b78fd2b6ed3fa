// The toolkit's exception: what a handler raises when the toolkit cannot do what was asked (a
// surface too large to allocate, say). The application's event dispatch catches it, with every
// other std::exception, and shows the standard exception display.
#pragma once

#include <stdexcept>

namespace toolkit {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace toolkit
