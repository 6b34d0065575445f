// zarvent play on the DirectShow runtime; takes the arguments after "play"
// and returns the exit status.
#pragma once

int RunWindowsPlay(int argc, char** argv);
