// Every text the QML files translate, qsTranslate("<area>", "<text>" …), has a Russian
// translation in translations/qml_<area>_ru.ts, and every counted one its English plural forms
// in qml_<area>_en.ts. The scan runs over the real QML tree and over small fixtures that show
// each way a text can go untranslated.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

// The ways a text can fail. One call may give two findings: a counted text found in neither
// catalogue gives noRussian and noEnglishForms. A broken catalogue is reported in addition to the
// texts that could not be found in it.
enum class Problem {
    noRussian,       // no usable Russian translation (or plural forms) in the area's catalogue
    noEnglishForms,  // a counted text without both English plural forms
    unreadable,      // a call whose area or text is no string literal: it cannot be checked
    notByArea,       // qsTr/qsTrId: the text would not be found in any area's catalogue
    brokenCatalogue, // a catalogue that is no readable XML
};

// These words are part of Finding::key(), and findings_data() spells them out in its expected
// lists, so a change here needs the same change there. The switch has no default, which lets a
// compiler warn when a new Problem is not handled.
QString problemName(Problem problem) {
    switch (problem) {
    case Problem::noRussian:
        return QStringLiteral("no Russian translation");
    case Problem::noEnglishForms:
        return QStringLiteral("no English plural forms");
    case Problem::unreadable:
        return QStringLiteral("not a literal area and text");
    case Problem::notByArea:
        return QStringLiteral("not qsTranslate with an area");
    case Problem::brokenCatalogue:
        return QStringLiteral("unreadable catalogue");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// One fault, in a shape shared by calls and catalogues. The area is empty when the call could not
// be read or does not take one. For a broken catalogue, where holds the XML parser's message and
// text the catalogue's file name.
struct Finding {
    QString where; // file:line, or the catalogue's file
    QString area;
    QString text;
    Problem problem;

    // Leaves out the place and the area, so the fixtures can state what is wrong without counting
    // lines: "Connect | no Russian translation".
    QString key() const { return text + QStringLiteral(" | ") + problemName(problem); }
    // The form a person reads when the real tree fails, for example: home/HomeScreen.qml:2: [home]
    // "Connect": no Russian translation.
    QString report() const {
        return where + QStringLiteral(": [") + area + QStringLiteral("] \"") + text +
               QStringLiteral("\": ") + problemName(problem);
    }
};

// One call that could be read in full, with its escapes already decoded. Area, text and
// disambiguation together form the key looked up in the catalogue.
struct QmlText {
    QString where;
    QString area;
    QString text;
    QString comment; // the disambiguation
    // True when the call has a fourth argument; the catalogue entry must then be a plural one.
    bool counted = false;
};

// One translation of a catalogue, with what a lookup would get from it.
struct Entry {
    bool numerus = false;
    // A plain message has one form, a plural one has a form for each numerusform element, in file
    // order. Empty forms are kept, so that usable() can reject them.
    QStringList forms;
    bool current = true; // not vanished or obsolete (lrelease leaves those out)
};

// The separator is a control character that does not occur in ordinary text, so "ab" + "c" and "a"
// + "bc" stay different keys. A message without a comment gets the same key as a call that passes
// "" for it.
QString entryKey(const QString& context, const QString& source, const QString& comment) {
    return context + QChar(0x1f) + source + QChar(0x1f) + comment;
}

// Both members are empty when the file could not be opened; error is set only when the XML is
// malformed.
struct Catalogue {
    QHash<QString, Entry> entries;
    QString error;
};

// Reads the file in one pass. The variables below carry the current context and message from
// element to element, and the entry is stored when its message element closes.
Catalogue readCatalogue(const QString& path) {
    Catalogue catalogue;
    QFile file(path);
    // A file that cannot be opened counts as an empty catalogue, not a broken one: each text
    // looked up in it is then reported as untranslated.
    if (!file.open(QIODevice::ReadOnly)) {
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString comment;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("context")) {
                // Cleared here so that a context without a name does not inherit the one before
                // it.
                context.clear();
            } else if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                source.clear();
                comment.clear();
                // A fresh entry for each message; otherwise forms and the current flag would run
                // on from the previous one.
                entry = Entry{};
                entry.numerus =
                    xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("comment")) {
                comment = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value(QLatin1String("type"));
                // "unfinished" is not excluded: such an entry stays current and passes if its
                // forms are filled in.
                entry.current =
                    type != QLatin1String("vanished") && type != QLatin1String("obsolete");
                // A plural translation has child elements, and readElementText() raises an error
                // on those by default. Its forms are collected by the numerusform branch instead.
                if (!entry.numerus) {
                    entry.forms << xml.readElementText();
                }
            } else if (name == QLatin1String("numerusform")) {
                entry.forms << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Stored only at the closing tag, when source, comment and forms have all been read,
            // so their order inside the message does not matter. If a key occurs twice, the later
            // message replaces the earlier one.
            catalogue.entries.insert(entryKey(context, source, comment), entry);
        }
    }
    // Entries read before the error are kept, so texts ahead of the damaged place can still be
    // found.
    if (xml.hasError()) {
        catalogue.error = xml.errorString();
    }
    return catalogue;
}

// Reads a JS string literal at `pos` (after white space); advances past it.
std::optional<QString> readLiteral(const QString& code, qsizetype& pos) {
    while (pos < code.size() && code.at(pos).isSpace()) {
        ++pos;
    }
    // Anything that does not start with a quote, such as a variable or a template string in
    // backticks, is no literal here.
    if (pos >= code.size() || (code.at(pos) != u'"' && code.at(pos) != u'\'')) {
        return std::nullopt;
    }
    const QChar quote = code.at(pos++);
    QString text;
    while (pos < code.size()) {
        const QChar c = code.at(pos++);
        // Only the quote that opened the literal closes it, so 'say "hi"' is read whole.
        if (c == quote) {
            return text;
        }
        // A plain literal cannot run over a line end in JS, so a bare line break means that the
        // quote was never closed.
        if (c == u'\n') {
            return std::nullopt;
        }
        // A backslash as the very last character has nothing to escape; it is added as it is, and
        // the loop then ends without a closing quote.
        if (c != u'\\' || pos >= code.size()) {
            text += c;
            continue;
        }
        const QChar escaped = code.at(pos++);
        switch (escaped.unicode()) {
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'u': {
            bool ok = false;
            const uint value = code.mid(pos, 4).toUInt(&ok, 16);
            if (!ok || pos + 4 > code.size()) {
                return std::nullopt;
            }
            // One escape adds one UTF-16 unit, so two escapes that form a surrogate pair join into
            // one character.
            text += QChar(char16_t(value));
            pos += 4;
            break;
        }
        // Covers escaped quotes and the escaped backslash, which stand for themselves.
        default:
            text += escaped;
        }
    }
    // The code ended before the closing quote.
    return std::nullopt;
}

// The next character after white space, consumed.
QChar nextToken(const QString& code, qsizetype& pos) {
    while (pos < code.size() && code.at(pos).isSpace()) {
        ++pos;
    }
    // At the end of the code this is a null character, which equals neither a comma nor a bracket,
    // so readCall() rejects a call that is cut off.
    return pos < code.size() ? code.at(pos++) : QChar();
}

// Works in two steps: scanFile() gathers the readable calls of all QML files into _texts and
// reports the others at once, then check() looks up each gathered text in the catalogues of its
// area. All faults end up in _findings. Catalogues are loaded when a text first asks for them, so
// one that no text refers to is never opened.
class Scan {
public:
    Scan(QString qmlDir, QString translationsDir)
        : _qmlDir(std::move(qmlDir)), _translationsDir(std::move(translationsDir)) {}

    // Meant to be called once on an object: _texts and _findings are not cleared, so a second call
    // would add everything again.
    QList<Finding> run() {
        QDirIterator files(_qmlDir, {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext()) {
            paths << files.next();
        }
        // QDirIterator promises no order; sorting keeps the report the same from run to run and
        // between machines.
        paths.sort();
        for (const QString& path : paths) {
            scanFile(path);
        }
        for (const QmlText& text : _texts) {
            check(text);
        }
        return _findings;
    }

    // Counts readable calls, repeated texts included, and is zero until run() has been called.
    // Calls reported as unreadable or not by area are left out.
    qsizetype textCount() const { return _texts.size(); }

private:
    void scanFile(const QString& path) {
        QFile file(path);
        // On failure this returns from scanFile() only: run() goes on with the next file, while
        // the test is already marked as failed.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString code = QString::fromUtf8(file.readAll());
        const QString name = QDir(_qmlDir).relativeFilePath(path);
        // The opening bracket must follow the name, so qsTr does not match the start of
        // qsTranslate. The pattern runs over the raw file, so a call inside a QML comment is
        // checked like any other.
        static const QRegularExpression call(QStringLiteral(
            R"(\b(qsTranslate|QT_TRANSLATE_NOOP|qsTr|qsTrId|QT_TR_NOOP|QT_TRID_NOOP)\s*\()"));
        // The search goes on right after each opening bracket, wherever readCall() stopped, so a
        // call nested in another call's arguments is found as well.
        for (auto it = call.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The line is one more than the number of line breaks before the call: one break ahead
            // of it gives 2.
            const QString where =
                name + QLatin1Char(':') +
                QString::number(code.left(match.capturedStart()).count(u'\n') + 1);
            const QString function = match.captured(1);
            // QT_TRANSLATE_NOOP also takes an area and a text, so it is read like qsTranslate. The
            // other functions in the pattern have no area to look in.
            if (!function.startsWith(QLatin1String("qsTranslate")) &&
                function != QLatin1String("QT_TRANSLATE_NOOP")) {
                // The function's name takes the place of the text, because the arguments are not
                // read.
                _findings << Finding{where, QString(), function, Problem::notByArea};
                continue;
            }
            qsizetype pos = match.capturedEnd();
            const std::optional<QmlText> text = readCall(code, pos, where);
            if (!text) {
                // The first 60 characters from the call on stand in for the text that could not be
                // read. simplified() folds line breaks and indentation, so the report stays on one
                // line.
                _findings << Finding{where, QString(),
                                     code.mid(match.capturedStart(), 60).simplified(),
                                     Problem::unreadable};
                continue;
            }
            _texts << *text;
        }
    }

    // qsTranslate(area, text [, disambiguation [, n]]) with literal area, text and
    // disambiguation; the count may be any expression.
    static std::optional<QmlText> readCall(const QString& code, qsizetype& pos,
                                           const QString& where) {
        QmlText text;
        text.where = where;
        const auto area = readLiteral(code, pos);
        // The literal must be the whole argument. A + after it, as in a joined string, is not a
        // comma and makes the call unreadable.
        if (!area || nextToken(code, pos) != u',') {
            return std::nullopt;
        }
        const auto source = readLiteral(code, pos);
        if (!source) {
            return std::nullopt;
        }
        text.area = *area;
        text.text = *source;
        // A bracket ends the call and a comma leads to the disambiguation. Any other character
        // means that the text was only part of an expression, such as "Con" + "nect".
        QChar next = nextToken(code, pos);
        if (next == u')') {
            return text;
        }
        if (next != u',') {
            return std::nullopt;
        }
        // The disambiguation is part of the catalogue key, so it has to be a literal too. A call
        // with a count but no disambiguation passes "" here.
        const auto comment = readLiteral(code, pos);
        if (!comment) {
            return std::nullopt;
        }
        text.comment = *comment;
        next = nextToken(code, pos);
        if (next == u')') {
            return text;
        }
        if (next != u',') {
            return std::nullopt;
        }
        // The count expression itself is not read: that it exists is enough to require plural
        // forms.
        text.counted = true;
        return text;
    }

    // Each file is read once and kept under its name, so a broken one is reported once however
    // many texts need it. The reference points into the hash and may not survive the next
    // insertion, so use it before asking for another catalogue.
    const Catalogue& catalogue(const QString& area, const QString& locale) {
        const QString file = QStringLiteral("qml_%1_%2.ts").arg(area, locale);
        auto found = _catalogues.find(file);
        if (found == _catalogues.end()) {
            // A missing file is stored as well, as an empty catalogue, and is not tried again for
            // the next text.
            found = _catalogues.insert(file, readCatalogue(_translationsDir + u'/' + file));
            if (!found->error.isEmpty()) {
                _findings << Finding{found->error, area, file, Problem::brokenCatalogue};
            }
        }
        return *found;
    }

    // The parameter forms is the least number required; more are allowed, but a blank one among
    // them fails the entry too.
    static bool usable(const Catalogue& catalogue, const QmlText& text, int forms) {
        const auto entry =
            catalogue.entries.constFind(entryKey(text.area, text.text, text.comment));
        // The end check has to come first, since the other tests read through the iterator. A
        // plain entry does not serve a counted text, nor a plural entry a plain one.
        if (entry == catalogue.entries.constEnd() || !entry->current ||
            entry->numerus != text.counted || entry->forms.size() < forms) {
            return false;
        }
        return std::none_of(entry->forms.cbegin(), entry->forms.cend(),
                            [](const QString& form) { return form.trimmed().isEmpty(); });
    }

    void check(const QmlText& text) {
        // Russian has three integer plural forms (one, few, many), English two.
        if (!usable(catalogue(text.area, QStringLiteral("ru")), text, text.counted ? 3 : 1)) {
            _findings << Finding{text.where, text.area, text.text, Problem::noRussian};
        }
        // A plain text needs no English entry, because the source text is already English. A
        // counted one such as "%n server(s)" does, or the reader would see "server(s)". This
        // lookup is separate from the Russian one, so both can fail for the same call.
        if (text.counted && !usable(catalogue(text.area, QStringLiteral("en")), text, 2)) {
            _findings << Finding{text.where, text.area, text.text, Problem::noEnglishForms};
        }
    }

    QString _qmlDir;
    QString _translationsDir;
    QList<QmlText> _texts;
    QList<Finding> _findings;
    // Keyed by file name without the folder, for example qml_home_ru.ts.
    QHash<QString, Catalogue> _catalogues;
};

QString report(const QList<Finding>& findings) {
    QStringList lines;
    for (const Finding& finding : findings) {
        lines << finding.report();
    }
    return lines.join(u'\n');
}

// A catalogue of the area "home" holding the given messages.
QByteArray ts(const char* language, const QByteArray& messages,
              const QByteArray& context = "home") {
    // The messages go in as raw XML, so a fixture has to write &amp; and &quot; itself where its
    // text needs them.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" "
           "language=\"" +
           QByteArray(language) + "\">\n<context>\n    <name>" + context + "</name>\n" + messages +
           "</context>\n</TS>\n";
}

// extra lands between source and translation and takes ready-made XML, such as a comment element
// for the disambiguation.
QByteArray message(const QByteArray& source, const QByteArray& translation,
                   const QByteArray& extra = {}) {
    return "    <message>\n        <source>" + source + "</source>\n" + extra +
           "        <translation>" + translation + "</translation>\n    </message>\n";
}

QByteArray counted(const QByteArray& source, const QList<QByteArray>& forms) {
    QByteArray body = "    <message numerus=\"yes\">\n        <source>" + source +
                      "</source>\n        <translation>";
    // An empty form still gives an empty numerusform element, which lets a fixture tell a blank
    // form from one that is not there.
    for (const QByteArray& form : forms) {
        body += "<numerusform>" + form + "</numerusform>";
    }
    return body + "</translation>\n    </message>\n";
}

const QByteArray connectText = "Connect";
const QByteArray connectRu = "Подключить";

} // namespace

// everyQmlTextIsTranslated() checks the project's own files, and the other slots check the scan
// itself on small trees in temporary folders. Each scan uses its own Scan object, so the slots do
// not depend on each other's order.
class TestQmlTranslations : public QObject {
    Q_OBJECT

private slots:
    // The real tree: every QML text of every area is translated.
    void everyQmlTextIsTranslated() {
        // Both macros have to expand to string literals, since QStringLiteral accepts nothing
        // else; the build defines them.
        Scan scan(QStringLiteral(TEKO_QML_DIR), QStringLiteral(TEKO_TRANSLATIONS_DIR));
        const QList<Finding> findings = scan.run();
        // An empty folder would give no findings either, so the logged number shows whether texts
        // were really checked.
        qInfo("%lld QML texts checked", static_cast<long long>(scan.textCount()));
        QVERIFY2(findings.isEmpty(), qPrintable(QLatin1Char('\n') + report(findings)));
    }

    // Each row is a QML file, up to two catalogues for the area "home" and the keys of the
    // findings expected from them. The order of the keys is free, because findings() sorts both
    // lists.
    void findings_data() {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QByteArray>("ru"); // empty: no Russian catalogue
        QTest::addColumn<QByteArray>("en"); // empty: no English catalogue
        QTest::addColumn<QStringList>("expected");
        const QByteArray text = "Text { text: qsTranslate(\"home\", \"Connect\") }\n";
        const QString missing = QStringLiteral("Connect | no Russian translation");
        // The empty third argument fills the place of the disambiguation, so that root.count is
        // the fourth and marks the text as counted.
        const QByteArray servers = "Text { text: qsTranslate(\"home\", \"%n server(s)\", \"\", "
                                   "root.count) }\n";
        const QByteArray serversRu =
            counted("%n server(s)", {"%n сервер", "%n сервера", "%n серверов"});
        const QByteArray serversEn = counted("%n server(s)", {"%n server", "%n servers"});
        const QString noForms = QStringLiteral("%n server(s) | no English plural forms");
        const QString noRuForms = QStringLiteral("%n server(s) | no Russian translation");

        QTest::newRow("translated")
            << text << ts("ru", message(connectText, connectRu)) << QByteArray() << QStringList{};
        QTest::newRow("no QML texts")
            << QByteArray("Item {}\n") << QByteArray() << QByteArray() << QStringList{};
        QTest::newRow("no catalogue for the area")
            << text << QByteArray() << QByteArray() << QStringList{missing};
        QTest::newRow("message missing") << text << ts("ru", message("Disconnect", "Отключить"))
                                         << QByteArray() << QStringList{missing};
        QTest::newRow("empty translation")
            << text << ts("ru", message(connectText, "")) << QByteArray() << QStringList{missing};
        QTest::newRow("blank translation")
            << text << ts("ru", message(connectText, "  ")) << QByteArray() << QStringList{missing};
        // Fails because its only form is empty, not because of the type "unfinished".
        QTest::newRow("unfinished and empty")
            << text
            << ts("ru", "    <message>\n        <source>Connect</source>\n"
                        "        <translation type=\"unfinished\"></translation>\n"
                        "    </message>\n")
            << QByteArray() << QStringList{missing};
        // The translation is filled in, so only the type makes the entry unusable.
        QTest::newRow("vanished")
            << text
            << ts("ru", "    <message>\n        <source>Connect</source>\n"
                        "        <translation type=\"vanished\">Подключить</translation>\n"
                        "    </message>\n")
            << QByteArray() << QStringList{missing};
        // The file name fits the area but the context inside it is "shell". The key is built from
        // the context, so the message is not found.
        QTest::newRow("other context") << text << ts("ru", message(connectText, connectRu), "shell")
                                       << QByteArray() << QStringList{missing};
        QTest::newRow("only in English")
            << text << QByteArray() << ts("en", message(connectText, connectText))
            << QStringList{missing};
        // The XML stops before any message is complete, so the text is missing as well, and both
        // findings are expected.
        QTest::newRow("broken catalogue")
            << text << QByteArray("<TS><context><name>home</name>") << QByteArray()
            << QStringList{missing, QStringLiteral("qml_home_ru.ts | unreadable catalogue")};
        // The QML escapes and the XML entities must decode to the same characters, including the
        // line break, or the two keys would differ.
        QTest::newRow("escapes and entities")
            << QByteArray("Text { text: qsTranslate(\"home\", \"Say \\\"hi\\\" & go\\n\") }\n")
            << ts("ru", message("Say &quot;hi&quot; &amp; go\n", "Скажи «привет»")) << QByteArray()
            << QStringList{};
        QTest::newRow("single quotes and a unicode escape")
            << QByteArray("Text { text: qsTranslate('home', 'Don\\u2019t') }\n")
            << ts("ru", message("Don’t", "Не надо")) << QByteArray() << QStringList{};
        QTest::newRow("call over several lines")
            << QByteArray("Text {\n    text: qsTranslate(\n        \"home\",\n        "
                          "\"Connect\"\n    )\n}\n")
            << ts("ru", message(connectText, connectRu)) << QByteArray() << QStringList{};
        QTest::newRow("disambiguation")
            << QByteArray("Text { text: qsTranslate(\"home\", \"Open\", \"menu\") }\n")
            << ts("ru", message("Open", "Открыть", "        <comment>menu</comment>\n"))
            << QByteArray() << QStringList{};
        // The match is exact: an entry without a comment does not serve a call that has a
        // disambiguation.
        QTest::newRow("disambiguation not in the catalogue")
            << QByteArray("Text { text: qsTranslate(\"home\", \"Open\", \"menu\") }\n")
            << ts("ru", message("Open", "Открыть")) << QByteArray()
            << QStringList{QStringLiteral("Open | no Russian translation")};
        QTest::newRow("counted in both")
            << servers << ts("ru", serversRu) << ts("en", serversEn) << QStringList{};
        QTest::newRow("counted without English")
            << servers << ts("ru", serversRu) << QByteArray() << QStringList{noForms};
        QTest::newRow("counted with one English form")
            << servers << ts("ru", serversRu) << ts("en", counted("%n server(s)", {"%n server"}))
            << QStringList{noForms};
        QTest::newRow("counted with an empty Russian form")
            << servers << ts("ru", counted("%n server(s)", {"%n сервер", "", "%n серверов"}))
            << ts("en", serversEn) << QStringList{noRuForms};
        QTest::newRow("counted with two Russian forms")
            << servers << ts("ru", counted("%n server(s)", {"%n сервер", "%n сервера"}))
            << ts("en", serversEn) << QStringList{noRuForms};
        // The entry has the right source and a filled-in text, but it is not marked numerus, so a
        // count could not choose a form.
        QTest::newRow("counted text, plain entry")
            << servers << ts("ru", message("%n server(s)", "%n серверов")) << ts("en", serversEn)
            << QStringList{noRuForms};
        QTest::newRow("two texts, one missing")
            << QByteArray("Column {\n    Text { text: qsTranslate(\"home\", \"Connect\") }\n"
                          "    Text { text: qsTranslate(\"home\", \"Disconnect\") }\n}\n")
            << ts("ru", message(connectText, connectRu)) << QByteArray()
            << QStringList{QStringLiteral("Disconnect | no Russian translation")};
        // With no catalogue at all, the finding shows that the marked text is looked up like a
        // translated one.
        QTest::newRow("marked for later translation")
            << QByteArray("QtObject { property string label: QT_TRANSLATE_NOOP(\"home\", "
                          "\"Connect\") }\n")
            << QByteArray() << QByteArray() << QStringList{missing};
        // The closing brace belongs to the expected text: the snippet takes up to 60 characters
        // from the call on, which here reaches past its bracket to the end of the file.
        QTest::newRow("text from a variable")
            << QByteArray("Text { text: qsTranslate(\"home\", root.label) }\n") << QByteArray()
            << QByteArray()
            << QStringList{QStringLiteral(
                   "qsTranslate(\"home\", root.label) } | not a literal area and text")};
        QTest::newRow("concatenated text")
            << QByteArray("Text { text: qsTranslate(\"home\", \"Con\" + \"nect\") }\n")
            << ts("ru", message(connectText, connectRu)) << QByteArray()
            << QStringList{QStringLiteral(
                   "qsTranslate(\"home\", \"Con\" + \"nect\") } | not a literal area and text")};
        QTest::newRow("qsTr") << QByteArray("Text { text: qsTr(\"Connect\") }\n")
                              << ts("ru", message(connectText, connectRu)) << QByteArray()
                              << QStringList{QStringLiteral("qsTr | not qsTranslate with an area")};
    }

    void findings() {
        QFETCH(QByteArray, qml);
        QFETCH(QByteArray, ru);
        QFETCH(QByteArray, en);
        QFETCH(QStringList, expected);
        // A new folder for each row, removed at the end, so no catalogue carries over to the next
        // row.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("qml/home")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("translations")));
        // A failed check inside the lambda leaves only the lambda. The slot goes on, but the row
        // is already marked as failed.
        const auto write = [&](const QString& path, const QByteArray& bytes) {
            QFile file(dir.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        write(QStringLiteral("qml/home/HomeScreen.qml"), "import QtQuick\n" + qml);
        // An empty column means that no file is written at all, which is a different case from a
        // catalogue without messages.
        if (!ru.isEmpty()) {
            write(QStringLiteral("translations/qml_home_ru.ts"), ru);
        }
        if (!en.isEmpty()) {
            write(QStringLiteral("translations/qml_home_en.ts"), en);
        }
        const QList<Finding> findings =
            Scan(dir.filePath(QStringLiteral("qml")), dir.filePath(QStringLiteral("translations")))
                .run();
        QStringList keys;
        for (const Finding& finding : findings) {
            keys << finding.key();
        }
        // Scan reports in the order of discovery: a broken catalogue comes before the text that
        // led to it, while the row lists them the other way round. Sorting both sides makes only
        // the contents count.
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
    }

    // A finding names the file (below the QML folder) and the line of the call.
    void findingNamesFileAndLine() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("qml/servers/sheets")));
        QFile file(dir.filePath(QStringLiteral("qml/servers/sheets/AddSheet.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem {\n\n    property string t: qsTranslate(\"servers\", "
                   "\"Add\")\n}\n");
        // Closing writes out the buffered bytes, so the scan, which opens the file on its own,
        // sees all of it.
        file.close();
        // The folder "none" is never created. The catalogue therefore reads as empty, and the one
        // text gives exactly one finding.
        const QList<Finding> findings =
            Scan(dir.filePath(QStringLiteral("qml")), dir.filePath(QStringLiteral("none"))).run();
        QCOMPARE(findings.size(), 1);
        // The import, the opening of Item and the empty line come first, so the call is on the
        // fourth line. The path starts below the folder given to Scan.
        QCOMPARE(findings.first().where, QStringLiteral("servers/sheets/AddSheet.qml:4"));
        QCOMPARE(findings.first().area, QStringLiteral("servers"));
        QCOMPARE(findings.first().text, QStringLiteral("Add"));
    }
};

QTEST_GUILESS_MAIN(TestQmlTranslations)
#include "tst_qml_translations.moc"
