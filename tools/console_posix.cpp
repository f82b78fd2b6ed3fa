/*
 * Passes the arguments to ToolMain and writes text through stdio, flushed at each call.
 */
#include "console.h"

#include <cstdio>

int main(int argc, char** argv) {
  // With argc 0 there is no name to skip and the range is empty.
  return ToolMain(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

void Print(Stream stream, std::string_view text) {
  std::FILE* const file = stream == Stream::kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

bool IsSystemHelp(std::string_view) {
  return false;
}
