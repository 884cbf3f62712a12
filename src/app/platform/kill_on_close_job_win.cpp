/*
 * Ties child processes to the program's lifetime through a single job object, made on the first
 * adopt() and shared by later calls.
 */
#include "kill_on_close_job_win.h"

#include <windows.h>

namespace KillOnCloseJob {

namespace {

HANDLE createJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        // CloseHandle may change the last error, so the real reason is kept across it.
        const DWORD error = GetLastError();
        CloseHandle(job);
        SetLastError(error);
        return nullptr;
    }
    return job;
}

} // namespace

bool adopt(unsigned long pid) {
    // Deliberately never closed: the handle's end with the process is what ends the children.
    static const HANDLE job = createJob();
    if (!job) {
        return false;
    }
    // These are the two rights that assigning a process to a job requires.
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (!process) {
        return false;
    }
    const BOOL assigned = AssignProcessToJobObject(job, process);
    const DWORD error = GetLastError();
    // Closing this handle does not take the process out of the job.
    CloseHandle(process);
    SetLastError(error);
    return assigned != FALSE;
}

} // namespace KillOnCloseJob
