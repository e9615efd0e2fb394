// What the host takes from the system in UTF-8, as the rest of the host
// holds text: the command line and the environment. Natively these are
// bytes already and pass as they are. On Windows the narrow forms come in
// the system's code page, which loses every character outside it, so there
// the host asks for the wide (UTF-16) forms and converts at this edge.
//
//   velt-host.exe run 600000.csv -e "moyenne_é = MYMACLOSE(5)"
//
// gets the statement's name moyenne_é, byte for byte as the native build
// does (and refuses it as a name, as the native build does, naming it whole).
#pragma once

#include <string>
#include <vector>

namespace velt::host {

// The program's arguments in UTF-8, argv[0] first (on Windows from the
// wide command line, argv being in the code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// An environment variable's value in UTF-8; empty where it is not set.
std::string EnvironmentText(const char* name);

}  // namespace velt::host
