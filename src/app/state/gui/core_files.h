#pragma once
// Whether the core program's executable is present in the core folder. The answer comes
// from a worker thread: the folder may sit on a slow disk, and the window must not wait.

#include <QCoroTask>
#include <QString>

namespace CoreFiles {

// The core executable exists in XrayDesktopEngine::binaryDir().
QCoro::Task<bool> present();
// The core executable exists in `coreDir`.
QCoro::Task<bool> presentIn(QString coreDir);

} // namespace CoreFiles
