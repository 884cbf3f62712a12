// The start-up sequence of the host program: one instance per session, the main
// window, the message loop. The program's entry point calls this with its engine.
#pragma once

#include "engine_embedding.h"

#include <string>
#include <vector>

namespace teko {

// Runs the host until its main window is destroyed. Returns the process exit code:
// 0 after a normal end or a hand-over to the running instance, 1 when the main
// window cannot be created.
int runHostProcess(EngineEmbedding& embedding);

// This process's command-line arguments after the program name, as UTF-8. An
// argument that is not valid UTF-16 becomes an empty string.
std::vector<std::string> commandLineArguments();

} // namespace teko
