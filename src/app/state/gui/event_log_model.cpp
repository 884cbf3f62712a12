/*
 * Joins two sources into one list: the in-memory event log and the tail of the core's log file,
 * turned into the same entry type. refresh() shows what is already held, then starts a read on a
 * worker thread, whose result returns through finishLoad() and is shown by another full reset. The
 * rows live in _entries, which only show() rebuilds, so they stay put while the sources change.
 * Two counters handle overlapping loads: _loading tells how many are still running, and
 * _generation tells whether clear() came after a load began.
 */
#include "event_log_model.h"

#include "app_state_view.h"
#include "services/vpn_service.h"
#include "utils/async.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QtConcurrent>

#include <deque>
#include <functional>

namespace {

struct CoreLogRead {
    bool found = false;
    QStringList lines;
};

// Runs on a worker thread: the file may be large and on a slow disk. Only the last lines that
// are not blank are kept while reading, so a long log costs no more memory than they do.
CoreLogRead readCoreLog(const QString& path, int limit) {
    CoreLogRead result;
    QFile file(path);
    if (!file.exists()) {
        return result;
    }
    // Set before opening: a file that exists but cannot be opened still counts as found, with no
    // lines, so finishLoad() then replaces the earlier core lines with none.
    result.found = true;
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    std::deque<QString> last;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        // readLine() keeps the line ending, and the loop takes off both characters of a "\r\n".
        while (bytes.endsWith('\n') || bytes.endsWith('\r')) {
            bytes.chop(1);
        }
        QString line = QString::fromUtf8(bytes);
        if (line.trimmed().isEmpty()) {
            continue;
        }
        last.push_back(std::move(line));
        // With a limit of 200, the 201st line kept pushes out the oldest one.
        if (int(last.size()) > limit) {
            last.pop_front();
        }
    }
    result.lines.reserve(qsizetype(last.size()));
    for (QString& line : last) {
        result.lines << std::move(line);
    }
    return result;
}

// `done` runs on the event loop with what was read; it checks that its receiver still exists.
QCoro::Task<> loadInBackground(QString path, quint64 generation,
                               std::function<void(quint64, const QStringList&, bool)> done) {
    QFuture<CoreLogRead> reading =
        QtConcurrent::run(readCoreLog, std::move(path), EventLogModel::coreLineLimit);
    const CoreLogRead read = co_await reading;
    done(generation, read.lines, read.found);
}

} // namespace

EventLogModel::EventLogModel(QObject* parent) : QAbstractListModel(parent) {}

EventLogModel::~EventLogModel() = default;

int EventLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, out-of-range and child indexes, so the row below is a valid position in
    // _entries.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const VpnLogEntry& entry = _entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text();
    case TimeRole:
        return entry.timeStr();
    case LevelRole:
        return int(levelOf(entry));
    case MessageRole:
        return entry.message();
    case MessageHtmlRole:
        return entry.message().toHtmlEscaped();
    default:
        return {};
    }
}

QHash<int, QByteArray> EventLogModel::roleNames() const {
    return {{TimeRole, "time"},
            {LevelRole, "level"},
            {MessageRole, "message"},
            {MessageHtmlRole, "messageHtml"}};
}

void EventLogModel::setAppState(AppStateView* view) {
    if (view == _view) {
        return;
    }
    _view = view;
    emit appStateChanged();
}

QString EventLogModel::coreLogPath() const {
    XrayDesktopEngine* engine = _view ? _view->vpn().engine() : nullptr;
    return engine ? engine->errorLogPath() : QString();
}

EventLogModel::Level EventLogModel::levelOf(const VpnLogEntry& entry) {
    // Tested before the level, because coreEntriesFrom() stores warnings as errors: a core line
    // with "[Warning]" is an error entry, yet shows as Warn.
    if (entry.message().contains(QLatin1String("[Warning]"))) {
        return Warn;
    }
    return entry.level() == VpnLogLevel::error ? Error : Info;
}

std::vector<VpnLogEntry> EventLogModel::coreEntriesFrom(const QStringList& lines) {
    std::vector<VpnLogEntry> entries;
    // Blank lines count here: 250 lines start at index 50, while 30 lines start at 0.
    const qsizetype first = std::max<qsizetype>(0, lines.size() - coreLineLimit);
    // Times written in the lines are not parsed; all entries of one load carry the moment they
    // were converted.
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const bool error =
            line.contains(QLatin1String("[Error]")) || line.contains(QLatin1String("[Warning]"));
        entries.emplace_back(error ? VpnLogLevel::error : VpnLogLevel::info,
                             QStringLiteral("ядро: ") + line, now);
    }
    // Blank lines among the last ones may have left more than the limit's worth before them.
    if (int(entries.size()) > coreLineLimit) {
        entries.erase(entries.begin(), entries.end() - coreLineLimit);
    }
    return entries;
}

void EventLogModel::show() {
    const int before = count();
    beginResetModel();
    _entries = vpnLogBuffer().entries();
    _entries.insert(_entries.end(), _coreEntries.begin(), _coreEntries.end());
    endResetModel();
    if (count() != before) {
        emit countChanged();
    }
}

void EventLogModel::refresh() {
    // Shown before the file is read, so new events appear at once beside the core lines of the
    // previous load.
    show();
    loadCoreLog();
}

void EventLogModel::loadCoreLog() {
    const QString path = coreLogPath();
    if (path.isEmpty()) {
        // With no path nothing is started and loading stays false, but whoever waits for the end
        // of a load still gets the signal, before this call returns.
        emit coreLogLoaded();
        return;
    }
    ++_loading;
    // Loads may overlap: loadingChanged is emitted when the first one starts and when the last one
    // ends, not for those between.
    if (_loading == 1) {
        emit loadingChanged();
    }
    // The model may be destroyed while the file is being read; the pointer is then null and the
    // result is dropped.
    QPointer<EventLogModel> self(this);
    auto done = [self](quint64 generation, const QStringList& lines, bool found) {
        if (self) {
            self->finishLoad(generation, lines, found);
        }
    };
    detach(loadInBackground(path, _generation, std::move(done)));
}

void EventLogModel::finishLoad(quint64 generation, const QStringList& lines, bool found) {
    --_loading;
    // A missing file changes nothing; a load overtaken by clear() brings nothing back.
    if (found && generation == _generation) {
        _coreEntries = coreEntriesFrom(lines);
        show();
    }
    if (_loading == 0) {
        emit loadingChanged();
    }
    emit coreLogLoaded();
}

QString EventLogModel::allText() const {
    QStringList lines;
    lines.reserve(qsizetype(_entries.size()));
    for (const VpnLogEntry& entry : _entries) {
        lines << entry.text();
    }
    return lines.join(QLatin1Char('\n'));
}

void EventLogModel::copyAll() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(allText());
    }
}

void EventLogModel::clear() {
    vpnLogBuffer().clear();
    // Loads still running carry the old number: one begun at generation 3 meets 4 in finishLoad(),
    // and its lines are dropped.
    ++_generation;
    _coreEntries.clear();
    show();
}

int EventLogModel::openCoreLog() const {
    const QString path = coreLogPath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return NotFound;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? Opened : NotOpened;
}
