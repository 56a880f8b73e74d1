#pragma once

// The program run from a terminal with arguments: parses them, prints the help, the version or a usage error, or
// runs one job with the settings file's values (never saved), all with Qt Core alone, so it needs no display.
class TerminalApp {
public:
    // The process's exit status; the process may also end inside, when a job's worker is left in the engine.
    static int exec(int argc, char* argv[]);
};
