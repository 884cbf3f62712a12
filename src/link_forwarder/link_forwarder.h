// teko_link: receives a "teko://" link from the system and hands it to the running
// host window, or starts the host with it. It shows nothing; the exit code tells.
#pragma once

#include <string>

namespace teko {

// The link, when the command line holds exactly one argument; empty otherwise.
std::wstring linkFromCommandLine(const wchar_t* commandLine);

// A link is forwarded only with the whole "teko://" prefix (any letter case) and
// without a double quote, which could break out of the host's quoted argument.
bool isForwardableLink(const std::wstring& link);

// The link as one command-line argument in double quotes, read back unchanged by
// the usual argument splitting (backslashes before the closing quote doubled).
std::wstring quotedArgument(const std::wstring& link);

// Does the whole job for the given command line; returns the exit code
// (0 handed over or host started, 1 refused or not deliverable).
int runLinkForwarder(const wchar_t* commandLine);

} // namespace teko
