#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace imbrix {

// The command line's words as UTF-8 (on Windows read wide, whatever the code page).
std::vector<std::string> CommandLineWords(int argc, char** argv);

// Standard input, output and error that were closed when the program started are opened on
// the null device, so that no file the program opens takes their number and receives what is
// meant for the terminal. First thing in main.
void KeepStandardStreamsOpen();

// Output in UTF-8 and, where the console knows them, escape sequences. A reader that goes
// away (a closed pipe) makes writes fail instead of ending the program.
void PrepareConsole();

// Ctrl-C, a closed console or terminal, a polite kill: stop is set; a second request ends the
// program at once.
void StopOnRequest(std::atomic<bool>& stop);

// Whether stream (stdin or stderr) is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// The width of the terminal stream writes to, in columns; 0 when it is none or unknown.
int TerminalColumns(std::FILE* stream);

// Text that blanks a progress line of length characters and returns to its start.
std::string ClearLineText(std::size_t length);

}  // namespace imbrix
