#include "core_files.h"

#include "platform/core_platform.h"
#include "services/xray/xray_desktop_engine.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace CoreFiles {

namespace {
bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}
} // namespace

// Temporaries stay out of the co_await expressions: GCC 12 destroys some of them twice.
QCoro::Task<bool> present() {
    const QString coreDir = co_await XrayDesktopEngine::binaryDir();
    const bool answer = co_await presentIn(coreDir);
    co_return answer;
}

QCoro::Task<bool> presentIn(QString coreDir) {
    const QString path = QDir(coreDir).filePath(CorePlatform::coreExecutableName());
    QFuture<bool> answer = QtConcurrent::run(&isFile, path);
    const bool found = co_await answer;
    co_return found;
}

} // namespace CoreFiles
