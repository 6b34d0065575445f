// The zarvent tool's commands; each takes the arguments after its name and
// returns the exit status.
#pragma once

// Exit status shared by the commands.
enum ExitStatus { kExitAccepted = 0, kExitRefused = 1, kExitUsage = 2 };

int RunProbe(int argc, char** argv);
int RunIndex(int argc, char** argv);
int RunPlay(int argc, char** argv);
