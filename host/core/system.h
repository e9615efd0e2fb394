// What the host takes from the system and gives it, in UTF-8: the command
// line, file names, the environment. Natively these are bytes already and
// pass as they are. On Windows the narrow calls would go through the
// system's code page, which loses every character outside it (an "é" of a
// statement's name, a folder named in Chinese), so there the host asks for
// the wide (UTF-16) forms and converts at this edge: every other part of
// the host sees UTF-8 only, as natively.
//
//   velt-host.exe run données\600000.csv -e "moyenne_é = MYMACLOSE(5)"
//
// reads the file données\600000.csv (through _wfopen) and refuses the name
// moyenne_é (a name is ASCII) naming it whole, byte for byte as the native
// build does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velt::host {

// The program's arguments in UTF-8, argv[0] first (on Windows from the
// wide command line, argv being in the code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A UTF-8 path as the file-system calls take it, and the UTF-8 text of one
// they give.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// std::fopen of a UTF-8 path (null and errno as std::fopen).
std::FILE* OpenFile(const std::string& path, const char* mode);

// An environment variable's value in UTF-8; empty where it is not set.
std::string EnvironmentText(const char* name);

}  // namespace velt::host
