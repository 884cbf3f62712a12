#pragma once
// The application library's entry point, called by the host program.

#if defined(_WIN32)
#define TEKO_APP_EXPORT __declspec(dllexport)
#else
#define TEKO_APP_EXPORT __attribute__((visibility("default")))
#endif

// Runs the entry sequence and the event loop; returns the process exit code.
TEKO_APP_EXPORT int tekoAppMain(int argc, char** argv);
