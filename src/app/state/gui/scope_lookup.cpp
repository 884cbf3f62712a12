/*
 * Searches upwards from an object for a scope and, when a caller reports that none was found,
 * builds the error text and raises it in the QML engine.
 */
#include "scope_lookup.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <deque>

namespace ScopeLookup {

QObject* find(QObject* from, bool (*isScope)(const QObject*)) {
    // Breadth first over both kinds of parent: the nearest scope wins whichever way it lies.
    std::deque<QObject*> pending{from};
    // The visual and object parents often lead to the same ancestor; remembering visited objects
    // examines it once and ends the search even if the links form a loop.
    QSet<QObject*> seen;
    while (!pending.empty()) {
        QObject* object = pending.front();
        pending.pop_front();
        if (object == nullptr || seen.contains(object)) {
            continue;
        }
        seen.insert(object);
        if (isScope(object)) {
            return object;
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            // Queued before the object parent, so at equal distance the visual parent wins. Null
            // parents may be queued too and are skipped when taken out.
            pending.push_back(item->parentItem());
        }
        pending.push_back(object->parent());
    }
    return nullptr;
}

QString callerName(const QObject* caller) {
    if (caller == nullptr) {
        return QStringLiteral("(nothing)");
    }
    // A type declared in a QML file has a generated class name such as "HomeScreen_QMLTYPE_12".
    static const QRegularExpression generated(QStringLiteral("_QML(TYPE)?_\\d+$"));
    // The example above is cut to "HomeScreen"; with the object name "main" and a context from
    // HomeScreen.qml the result is: HomeScreen "main" in HomeScreen.qml.
    QString name = QString::fromLatin1(caller->metaObject()->className()).remove(generated);
    if (!caller->objectName().isEmpty()) {
        name += QStringLiteral(" \"%1\"").arg(caller->objectName());
    }
    if (const QQmlContext* context = qmlContext(caller)) {
        const QUrl url = context->baseUrl();
        if (url.isValid()) {
            name += QStringLiteral(" in %1").arg(url.fileName());
        }
    }
    return name;
}

void failMissingScope(QObject* caller, const char* scope, const char* lookup) {
    // The three texts are filled in by one arg() call, so a percent sign in the caller's name is
    // not taken for a placeholder.
    const QString message =
        QStringLiteral("%1 not found above %2: %3 is only reachable inside an %1")
            .arg(QString::fromLatin1(scope), callerName(caller), QString::fromLatin1(lookup));
    qmlWarning(caller) << message;
    // An object without a QML engine has nowhere to throw, so it gets the warning alone.
    if (QQmlEngine* engine = qmlEngine(caller)) {
        engine->throwError(message);
    }
}

} // namespace ScopeLookup
