// The files and the program of the hand-off to companion programs. Paths are
// given as the host names them on drive c: ("c:\\velt\\tlsw.txt"); every line
// of a file ends in carriage return plus line feed on every platform.
#pragma once

namespace velt {

enum class FileMode {
  Rewrite,  // the C stream mode "w+": created, or emptied when it exists
  Append,   // the C stream mode "a+": created when missing, written at the end
};

// Opens the file at `path` as a text stream in `mode`, writes `text` (lines
// ending in "\n") and closes it. False when the file cannot be opened (its
// folder is missing, say); no folder is ever created.
bool WriteDriveFile(const char* path, FileMode mode, const char* text);

// Starts the program at `path` with no arguments and returns without waiting
// for it. Whether it started is not reported.
void LaunchProgram(const char* path);

}  // namespace velt
