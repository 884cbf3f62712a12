// The window's texts follow the interface language: UiTranslator swaps the QML catalogues and
// re-evaluates qsTranslate bindings, UiLanguage reports the locale and choice to QML and takes
// the user's choice. The probe catalogues qml_probe_{ru,en}.qm are this test's own.
#include "l10n/app_localizations.h"
#include "l10n/gui/ui_language.h"
#include "l10n/gui/ui_translator.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// In Russian the three counts pick three different forms: 3 takes "сервера", 5 takes "серверов",
// and 21 takes "сервер" because it ends in 1 but not in 11. English treats all three as plural.
// The function servers() exposes the same counted text for an arbitrary n, and choose() changes
// the language from the QML side.
const char* const probeQml = R"qml(
import QtQml
import Teko

QtObject {
    property string plain: qsTranslate("probe", "Connect")
    property string few: qsTranslate("probe", "%n server(s)", "", 3)
    property string many: qsTranslate("probe", "%n server(s)", "", 5)
    property string one: qsTranslate("probe", "%n server(s)", "", 21)
    property string untranslated: qsTranslate("probe", "Not in any catalogue")
    property string locale: UiLanguage.locale
    property int language: UiLanguage.language
    property string speed: Format.speed(2.5, UiLanguage.locale)

    function servers(n: int): string {
        return qsTranslate("probe", "%n server(s)", "", n)
    }

    function choose(language: int) {
    UiLanguage.setLanguage(language)
}
}
)qml";

// The lookup goes through the translators installed on the application. With none holding the
// text, Qt returns the source string itself, so a Russian answer shows that a catalogue is
// installed.
QString translate(const char* text) {
    return QCoreApplication::translate("probe", text);
}

} // namespace

// The tests share the L10n and KvStore singletons, so a language chosen in one would carry over to
// the next; init() puts Russian back before every test function and every data row.
class TestUiTranslator : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    // Changes the language from the C++ side, past UiLanguage, so the QML side has to learn of it
    // through notifications.
    static void choose(AppLanguage language) { L10n::instance().setLanguage(language); }

private slots:
    void initTestCase() {
        // The temporary directory is named before the store is initialised, and the store before
        // L10n loads, since the language choice is kept there under L10n::storeKey.
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
        L10n::instance().load();
        choose(AppLanguage::ru);
        // The probe catalogues sit beside the product's, as the window's areas' do.
        const QStringList catalogues = QDir(QStringLiteral(":/i18n")).entryList();
        // A failure here stops the whole run, so a missing probe catalogue is reported once
        // instead of as wrong texts in later tests.
        QVERIFY(catalogues.contains(QStringLiteral("qml_probe_ru.qm")));
        QVERIFY(catalogues.contains(QStringLiteral("qml_probe_en.qm")));
    }

    // QTest drops the warning rule when a test function ends, so it has to be set again here and
    // not once in initTestCase().
    void init() {
        // Every warning is a fault, except those a test expects.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        choose(AppLanguage::ru);
    }

    // The C++ catalogue reads its own groups only: the probe's "servers" context (which sorts
    // before the group's own catalogue) answers nothing there.
    void cppCatalogueSkipsQmlCatalogues() {
        QCOMPARE(AppLocalizations::forLocale(QStringLiteral("ru")).profileUntitled(),
                 QStringLiteral("Без имени"));
    }

    void installsTheCataloguesOfTheLocale() {
        QQmlEngine engine;
        QCOMPARE(translate("Connect"), QStringLiteral("Connect"));
        {
            // The inner scope ends the translator's life while the test goes on, so the lookup
            // after it sees what the destructor leaves installed.
            UiTranslator translator(engine);
            QCOMPARE(translator.locale(), QStringLiteral("ru"));
            QVERIFY(translator.catalogues().contains(QStringLiteral("qml_probe_ru.qm")));
            QVERIFY(!translator.catalogues().contains(QStringLiteral("qml_probe_en.qm")));
            // Only the QML texts' catalogues, never the C++ groups'.
            for (const QString& name : translator.catalogues()) {
                QVERIFY2(name.startsWith(QLatin1String("qml_")), qPrintable(name));
            }
            QCOMPARE(translate("Connect"), QStringLiteral("Подключить"));

            choose(AppLanguage::en);
            QCOMPARE(translator.locale(), QStringLiteral("en"));
            // The English text equals the source string, so the list of catalogues is what tells a
            // loaded English catalogue from none at all.
            QVERIFY(translator.catalogues().contains(QStringLiteral("qml_probe_en.qm")));
            QVERIFY(!translator.catalogues().contains(QStringLiteral("qml_probe_ru.qm")));
            QCOMPARE(translate("Connect"), QStringLiteral("Connect"));
            // Russian must be current when the translator goes: only then does "Connect"
            // afterwards show that its catalogues were removed.
            choose(AppLanguage::ru);
        }
        // Gone with the translator.
        QCOMPARE(translate("Connect"), QStringLiteral("Connect"));
    }

    // The root may tear its engine down first: the translator keeps working without it.
    void outlivesItsEngine() {
        // Held by pointer so that it can be destroyed before the translator, which a plain local
        // declared first could not be.
        auto engine = std::make_unique<QQmlEngine>();
        UiTranslator translator(*engine);
        engine.reset();
        choose(AppLanguage::en);
        QCOMPARE(translator.locale(), QStringLiteral("en"));
        QCOMPARE(translate("Connect"), QStringLiteral("Connect"));
        choose(AppLanguage::ru);
        // Unlike the English text above, this one differs from the source string, so it proves
        // that catalogues are still swapped with the engine gone.
        QCOMPARE(translate("Connect"), QStringLiteral("Подключить"));
    }

    void qmlTextsFollowTheLanguage() {
        QQmlEngine engine;
        // Created before the component, so the bindings already find the Russian catalogue when
        // they are first evaluated. Locals are destroyed in reverse order, so the probe object
        // goes before its engine.
        UiTranslator translator(engine);
        QQmlComponent component(&engine);
        // The URL only gives the inline text a base address and a name for error messages; nothing
        // is loaded from it.
        component.setData(probeQml, QUrl(QStringLiteral("qrc:/probe/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        const auto read = [&](const char* name) { return probe->property(name).toString(); };

        QCOMPARE(read("plain"), QStringLiteral("Подключить"));
        QCOMPARE(read("few"), QStringLiteral("3 сервера"));
        QCOMPARE(read("many"), QStringLiteral("5 серверов"));
        QCOMPARE(read("one"), QStringLiteral("21 сервер"));
        QCOMPARE(read("untranslated"), QStringLiteral("Not in any catalogue"));
        QCOMPARE(read("locale"), QStringLiteral("ru"));
        QCOMPARE(probe->property("language").toInt(), int(AppLanguage::ru));
        // Format.speed takes the locale as an argument, so this binding depends on
        // UiLanguage.locale and follows its change signal. Russian writes 2.5 with a comma.
        QCOMPARE(read("speed"), QStringLiteral("2,5"));

        // qsTranslate bindings depend on nothing the engine sees: only the retranslation
        // brings the new texts.
        choose(AppLanguage::en);
        QCOMPARE(read("plain"), QStringLiteral("Connect"));
        QCOMPARE(read("few"), QStringLiteral("3 servers"));
        QCOMPARE(read("one"), QStringLiteral("21 servers"));
        QCOMPARE(read("locale"), QStringLiteral("en"));
        QCOMPARE(probe->property("language").toInt(), int(AppLanguage::en));
        QCOMPARE(read("speed"), QStringLiteral("2.5"));

        choose(AppLanguage::ru);
        QCOMPARE(read("plain"), QStringLiteral("Подключить"));
        QCOMPARE(read("one"), QStringLiteral("21 сервер"));
        QCOMPARE(read("speed"), QStringLiteral("2,5"));
    }

    // A counted QML text picks the same plural form as the C++ catalogue for every count.
    void countedFormsMatchTheCatalogue_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }

    void countedFormsMatchTheCatalogue() {
        QFETCH(QString, locale);
        // The language must match the row's locale, because the expected form below is computed
        // from the locale string while the shown text comes from the installed catalogue.
        choose(locale == QLatin1String("en") ? AppLanguage::en : AppLanguage::ru);
        QQmlEngine engine;
        UiTranslator translator(engine);
        QQmlComponent component(&engine);
        component.setData(probeQml, QUrl(QStringLiteral("qrc:/probe/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        const QStringList ru = {QStringLiteral("сервер"), QStringLiteral("сервера"),
                                QStringLiteral("серверов")};
        // The range crosses the exceptions of the Russian rule at several hundreds: 2 and 102 take
        // "сервера", but 12, 112 and 1112 take "серверов". Past 999 it also checks that the number
        // is shown without a group separator.
        for (int n = 0; n <= 1200; ++n) {
            QString word;
            switch (MessageSource::pluralForm(locale, n)) {
            // Both languages have this form, so the word depends on the locale; few and many give
            // Russian words, and other gives the English plural.
            case PluralForm::one:
                word = locale == QLatin1String("en") ? QStringLiteral("server") : ru[0];
                break;
            case PluralForm::few:
                word = ru[1];
                break;
            case PluralForm::many:
                word = ru[2];
                break;
            case PluralForm::other:
                word = QStringLiteral("servers");
                break;
            }
            QString shown;
            // The QML function declares its types, so it can be called with a plain int and
            // QString instead of QVariant.
            QVERIFY(QMetaObject::invokeMethod(probe.get(), "servers", Q_RETURN_ARG(QString, shown),
                                              Q_ARG(int, n)));
            QCOMPARE(shown, QString::number(n) + u' ' + word);
        }
    }

    void choiceFromQml_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("stored"); // null: the key is absent
        // The first column is the bare number QML passes, the second the enumerator it must
        // become, so the rows pin the numeric values of AppLanguage.
        QTest::newRow("english") << 2 << int(AppLanguage::en) << "en";
        QTest::newRow("russian") << 1 << int(AppLanguage::ru) << "ru";
        QTest::newRow("system") << 0 << int(AppLanguage::system) << QString();
    }

    void choiceFromQml() {
        QFETCH(int, value);
        QFETCH(int, language);
        QFETCH(QString, stored);
        // Starts from a language other than the one about to be chosen: the row for 1 (Russian)
        // begins in English, the others in Russian. The choice is then a real change and not a
        // repeat.
        choose(value == 1 ? AppLanguage::en : AppLanguage::ru);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(probeQml, QUrl(QStringLiteral("qrc:/probe/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QVERIFY(QMetaObject::invokeMethod(probe.get(), "choose", Q_ARG(int, value)));
        QCOMPARE(int(L10n::instance().language()), language);
        QCOMPARE(probe->property("language").toInt(), language);
        QCOMPARE(probe->property("locale").toString(), L10n::instance().locale());
        const std::optional<QString> kept =
            KvStore::instance().getString(QString::fromLatin1(L10n::storeKey));
        // Presence is compared on its own because QString treats null and empty as equal: the
        // value check below would accept an empty stored string for the system choice.
        QCOMPARE(kept.has_value(), !stored.isNull());
        QCOMPARE(kept.value_or(QString()), stored);
    }

    void unknownChoiceIsRefused() {
        UiLanguage language;
        // The expected message is announced before the call. This exempts it from the rule that
        // warnings fail, and the test also fails if the message never comes. The values 3 and -1
        // lie just outside the accepted 0 to 2.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no language 3")));
        language.setLanguage(3);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no language -1")));
        language.setLanguage(-1);
        // Russian was chosen and stored by init(), so a refused number must leave both the current
        // language and the stored key as they were.
        QCOMPARE(L10n::instance().language(), AppLanguage::ru);
        QCOMPARE(KvStore::instance().getString(QString::fromLatin1(L10n::storeKey)),
                 std::optional<QString>(QStringLiteral("ru")));
    }

    // One notification per real change of each property, none for a change of the other.
    void notifiesOncePerChange() {
        UiLanguage language;
        QSignalSpy locales(&language, &UiLanguage::localeChanged);
        QSignalSpy languages(&language, &UiLanguage::languageChanged);
        choose(AppLanguage::en);
        QCOMPARE(locales.count(), 1);
        QCOMPARE(languages.count(), 1);
        // Choosing the current language again must emit nothing.
        choose(AppLanguage::en);
        QCOMPARE(locales.count(), 1);
        QCOMPARE(languages.count(), 1);
        // The system's choice may give the same locale: the language changes either way.
        const bool systemIsEnglish =
            L10n::systemLocaleFrom(L10n::systemPreferredLanguages()) == QLatin1String("en");
        // From English, a system locale of "ru" changes both properties, giving 2 and 2; a system
        // locale of "en" changes only the language, so the locale count stays at 1.
        choose(AppLanguage::system);
        QCOMPARE(languages.count(), 2);
        QCOMPARE(locales.count(), systemIsEnglish ? 1 : 2);
        QCOMPARE(language.language(), int(AppLanguage::system));
        QCOMPARE(language.locale(), L10n::instance().locale());
    }
};

QTEST_MAIN(TestUiTranslator)
#include "tst_ui_translator.moc"
