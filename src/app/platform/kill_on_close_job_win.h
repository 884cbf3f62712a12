#pragma once
// The program's job object: every process put in it ends when the program ends, however it
// ends (a crash, being killed), because the system closes the job's last handle then and
// the job is marked to kill its processes on close. Plain Win32 (no Qt), so the Windows tree
// builds and tests it under Wine.

namespace KillOnCloseJob {

// Puts the process with this id into the program's job (created on first use and never
// closed by the program itself). Answers false when the job or the process could not be
// opened or the system refused; GetLastError() then says why.
bool adopt(unsigned long pid);

} // namespace KillOnCloseJob
