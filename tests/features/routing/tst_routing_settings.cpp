// The user's routing settings: the stored JSON form, lenient and malformed readings,
// equality and hashing over all fields, copyWith and the effective per-app mode.
#include "features/routing/routing_settings.h"
#include "utils/errors.h"

#include <QTest>

// Checks what RoutingSettings writes to JSON, what it reads back from complete, incomplete and
// mistyped JSON, and how its equality, hash, copyWith and effectiveAppMode behave. Inputs in text
// form pass through read(), and most other checks start from the shared constant custom. In Qt
// Test a slot named with _data runs first and fills a table, and the slot of the same name then
// runs once per row. The macro here makes the settings type known to Qt's meta-type system, which
// the table columns of that type go through.
Q_DECLARE_METATYPE(RoutingSettings)

namespace {
RoutingSettings read(const char* json) {
    return RoutingSettings::fromJson(Json::parse(json));
}

// The three switches and the mode all differ from the defaults, so a value lost on the way to or
// from JSON shows up as a difference. The second app name is Cyrillic, which brings non-ASCII text
// into the round trip.
const RoutingSettings custom(RoutingMode::ruDirect, false, true, true, AppSplitMode::only,
                             {QStringLiteral("org.telegram"), QStringLiteral("Браузер")},
                             QStringLiteral("k-vless-host-443"));
} // namespace

class TestRoutingSettings : public QObject {
    Q_OBJECT

private slots:
    void storedFormKeepsKeyOrderAndReadsBack() {
        const Json json = custom.toJson();
        // The whole text is compared, so reordering keys, renaming one or leaving one out fails
        // here even if the settings would still read back equal.
        QCOMPARE(QString::fromStdString(json.dump()),
                 QStringLiteral(R"({"mode":"ruDirect","bypassLan":false,"blockAds":true,)"
                                R"("blockQuic":true,"appMode":"only","apps":["org.telegram",)"
                                R"("Браузер"],"mobileProfileId":"k-vless-host-443"})"));
        QCOMPARE(RoutingSettings::fromJson(json), custom);
        QCOMPARE(RoutingSettings::fromJson(RoutingSettings().toJson()), RoutingSettings());
    }

    void lenientReadings_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<RoutingSettings>("expected");
        const RoutingSettings defaults;
        QTest::newRow("empty object gives the defaults") << "{}" << defaults;
        QTest::newRow("only ruDirect: bypass stays on")
            << R"({"mode":"ruDirect"})" << defaults.copyWith(RoutingMode::ruDirect);
        // Mode names are matched with their case: "RuDirect" is not "ruDirect", and it falls back
        // to the default mode without failing.
        QTest::newRow("unknown mode name") << R"({"mode":"RuDirect"})" << defaults;
        QTest::newRow("mode of another type") << R"({"mode":1})" << defaults;
        QTest::newRow("nulls are missing values")
            << R"({"mode":null,"bypassLan":null,"blockAds":null,"blockQuic":null,)"
               R"("appMode":null,"apps":null,"mobileProfileId":null})"
            << defaults;
        QTest::newRow("switches") << R"({"bypassLan":false,"blockAds":true,"blockQuic":true})"
                                  << RoutingSettings(RoutingMode::subscription, false, true, true);
        // Of the six entries the empty text, the number, the null and the nested array are
        // dropped, which leaves "b" and then "a". The result is not sorted, and a bad entry does
        // not reject its neighbours.
        QTest::newRow("apps keep only non-empty texts, in order")
            << R"({"appMode":"bypass","apps":["b","",3,null,"a",["x"]]})"
            << RoutingSettings(RoutingMode::subscription, true, false, false, AppSplitMode::bypass,
                               {QStringLiteral("b"), QStringLiteral("a")});
        QTest::newRow("unknown app mode") << R"({"appMode":"some"})" << defaults;
        QTest::newRow("unknown keys ignored") << R"({"perApp":true})" << defaults;
    }

    void lenientReadings() {
        QFETCH(QString, json);
        QFETCH(RoutingSettings, expected);
        // The temporary QByteArray lives until the end of the full expression, so the raw pointer
        // stays valid while read() parses it.
        QCOMPARE(read(json.toUtf8().constData()), expected);
    }

    // Every row is well-formed JSON, so it is the type of a value that is refused, not the syntax.
    // This is where the lenient reading ends: a mode given as a number becomes the default, but a
    // switch, the app list or the profile id of a wrong type throws Failure.
    void wrongTypesFail_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("switch as text") << R"({"bypassLan":"true"})";
        QTest::newRow("switch as number") << R"({"blockAds":1})";
        QTest::newRow("quic as object") << R"({"blockQuic":{}})";
        QTest::newRow("apps as text") << R"({"apps":"org.telegram"})";
        QTest::newRow("profile id as number") << R"({"mobileProfileId":5})";
        QTest::newRow("not an object") << R"(["ruDirect"])";
    }

    void wrongTypesFail() {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(Failure, read(json.toUtf8().constData()));
    }

    // Each row differs from custom in exactly one field, so a field left out of the comparison or
    // the hash fails under its own name. A new field needs a row of its own here.
    void everyFieldTakesPartInEquality_data() {
        QTest::addColumn<RoutingSettings>("other");
        QTest::newRow("mode") << RoutingSettings(RoutingMode::subscription, false, true, true,
                                                 AppSplitMode::only, custom.apps(),
                                                 custom.mobileProfileId());
        // In copyWith, std::nullopt keeps the present value, so the position of the one real
        // argument decides which switch changes.
        QTest::newRow("bypassLan") << custom.copyWith(std::nullopt, true);
        QTest::newRow("blockAds") << custom.copyWith(std::nullopt, std::nullopt, false);
        QTest::newRow("blockQuic")
            << custom.copyWith(std::nullopt, std::nullopt, std::nullopt, false);
        QTest::newRow("appMode") << RoutingSettings(RoutingMode::ruDirect, false, true, true,
                                                    AppSplitMode::bypass, custom.apps(),
                                                    custom.mobileProfileId());
        QTest::newRow("apps order") << RoutingSettings(
            RoutingMode::ruDirect, false, true, true, AppSplitMode::only,
            {custom.apps().at(1), custom.apps().at(0)}, custom.mobileProfileId());
        QTest::newRow("apps length")
            << RoutingSettings(RoutingMode::ruDirect, false, true, true, AppSplitMode::only,
                               {custom.apps().at(0)}, custom.mobileProfileId());
        QTest::newRow("mobileProfileId") << RoutingSettings(
            RoutingMode::ruDirect, false, true, true, AppSplitMode::only, custom.apps(), {});
    }

    void everyFieldTakesPartInEquality() {
        QFETCH(RoutingSettings, other);
        QVERIFY(!(other == custom));
        // Different values may in principle share a hash, so this check holds for the chosen rows
        // and is not a general rule of qHash.
        QVERIFY(qHash(other) != qHash(custom));
        // The copy is rebuilt from JSON, so equality and hash have to depend on the contents and
        // not on data shared with custom.
        const RoutingSettings copy = RoutingSettings::fromJson(custom.toJson());
        QVERIFY(copy == custom);
        QCOMPARE(qHash(copy), qHash(custom));
    }

    void copyWithCarriesThePerAppFields() {
        const RoutingSettings changed =
            custom.copyWith(RoutingMode::subscription, true, false, false);
        QCOMPARE(changed,
                 RoutingSettings(RoutingMode::subscription, true, false, false, AppSplitMode::only,
                                 custom.apps(), custom.mobileProfileId()));
        QCOMPARE(custom.copyWith(), custom);
    }

    // An app list only matters together with a mode that uses it: "only" or "bypass" with no apps
    // counts as "all", while "all" stays "all" even when apps are listed. The enum travels through
    // the table as int and is cast back in the test.
    void effectiveAppMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<int>("effective");
        const QStringList one{QStringLiteral("org.telegram")};
        QTest::newRow("only without apps acts as all")
            << int(AppSplitMode::only) << QStringList() << int(AppSplitMode::all);
        QTest::newRow("bypass without apps acts as all")
            << int(AppSplitMode::bypass) << QStringList() << int(AppSplitMode::all);
        QTest::newRow("only with an app")
            << int(AppSplitMode::only) << one << int(AppSplitMode::only);
        QTest::newRow("all with apps") << int(AppSplitMode::all) << one << int(AppSplitMode::all);
    }

    void effectiveAppMode() {
        QFETCH(int, mode);
        QFETCH(QStringList, apps);
        QFETCH(int, effective);
        const RoutingSettings settings(RoutingMode::subscription, true, false, false,
                                       AppSplitMode(mode), apps);
        QCOMPARE(int(settings.effectiveAppMode()), effective);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRoutingSettings)
#include "tst_routing_settings.moc"
