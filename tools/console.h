// What the command-line tools share of the system: the entry point, which hands the command line
// to the tool in UTF-8, and text written to standard output and error. One source per platform
// (console_posix.cpp, console_windows.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The tool itself, defined once in each tool: the arguments after the program's name, each in
// UTF-8; its exit status.
int ToolMain(const std::vector<std::string>& args);

enum class Stream { kOut, kError };
// Writes UTF-8 text to standard output or error. A Windows console is given the characters
// themselves; anywhere else (a file, a pipe) the bytes go as they are, UTF-8 on every system.
void Print(Stream stream, std::string_view text);

// True for the system's own way of asking for help, beside --help: "/?" on Windows, where no file
// can have that name; nothing on POSIX systems, where it is a path like any other.
bool IsSystemHelp(std::string_view arg);

#ifdef _WIN32
// Between the system's UTF-16 and the tools' UTF-8.
std::string Utf8(std::wstring_view wide);
std::wstring Utf16(std::string_view utf8);
// The system's text for an error code (GetLastError's), without its closing full stop and line
// break; "error N" where the system has none.
std::string SystemMessage(unsigned long code);
#endif
