// The functions the export templates call by name, with the values they
// write into the export.
#include "appsettings.h"
#include "datenexport.h"
#include "datenexportservice.h"
#include "exporttestsupport.h"
#include "testenv.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QTimeZone>

using exporttest::day;

namespace {

// A date-time two hours ahead of UTC: converting it to UTC would move the
// given early-morning time to the day before.
QDateTime aheadOfUtc(int year, int month, int dayOfMonth, int hour = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 30), QTimeZone(7200));
}

} // namespace

class TestTemplateFunctions : public QObject
{
    Q_OBJECT

    exporttest::PracticeScreen screen;

private slots:
    void initTestCase()
    {
        screen.start();
    }

    void cleanupTestCase() { screen.finish(); }

    void invokableFunctionsByIndex()
    {
        const QStringList expected{"creation_date",
                                   "GetDocumentationByFilter",
                                   "GetInstitutionAddress",
                                   "GetTherapieDurationInDays",
                                   "GetPatientBirthdayYear",
                                   "IsPatientAtLeast18Old",
                                   "GetDatenAnnahmestelle",
                                   "GetDataTarget",
                                   "GetExportResult",
                                   "GetConcernedModulName",
                                   "GetVorgangAction",
                                   "GetQuaterAndYear",
                                   "GetCaseStatus",
                                   "GetStatusLeTarv",
                                   "GettTherapieEndeWithSpecificFormat",
                                   "GetNbrOfDocumentation",
                                   "GetVorgangNr",
                                   "GetListOfIcdDiag",
                                   "GetLand",
                                   "GetThBegvorRL",
                                   "GetMonatStandardisiertesTestVerfahren",
                                   "GetMonatPsychometrischesTestVerfahren",
                                   "GetMonatInterview",
                                   "GetMonatTherapieZielErreicht",
                                   "GetMonatTherapieZielAnp",
                                   "GetMonatStandardisiertesTestVerfahrenVL",
                                   "GetMonatPsychometrischesTestVerfahrenVL",
                                   "GetMonatInterviewVL",
                                   "GetMonatRelDimension",
                                   "GetMonatPruefZielErreicht",
                                   "GetMonatVLZielAngepasst",
                                   "GetMonatVerlaufDimensionUeberpruft",
                                   "GetMonatERGDIM",
                                   "GetMonatMonErhZie",
                                   "GetTwoFirstKrankenkasse",
                                   "GetVersichertenstatusgkvamb",
                                   "shouldBogenNodeBeExported"};
        const QMetaObject *meta = screen->service.metaObject();
        QStringList names;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            QCOMPARE(method.methodType(), QMetaMethod::Method);
            names.append(QString::fromUtf8(method.name()));
            const bool withData = method.parameterCount() == 1;
            QVERIFY(method.parameterCount() <= 1);
            if (withData) {
                QCOMPARE(method.parameterMetaType(0), QMetaType::fromType<QVariant>());
                QCOMPARE(method.parameterNames().value(0), QByteArray("data"));
            }
        }
        QCOMPARE(names, expected);
    }

    void institutionAddress()
    {
        const QString database = AppSettings::value("database_selected").toString();
        QCOMPARE(callFunctionByName(&screen->service, "GetInstitutionAddress").toString(), QString());
        testenv::execAdmin("INSERT INTO institutions (id, strasse_nr, zipcode, city, land, sys_created) VALUES "
                           "(5, 'Rheinufer 5', '50667', 'Köln', 'Deutschland', NOW()), "
                           "(6, 'Später 1', '1', 'X', 'Y', NOW())",
                           database);
        QCOMPARE(callFunctionByName(&screen->service, "GetInstitutionAddress").toString(),
                 QString("Rheinufer 5, 50667 - Deutschland"));
        testenv::execAdmin("DELETE FROM institutions", database);
    }

    void functionValues_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");

        auto row = [](const char *name, const QString &function, const QVariantMap &data, const QString &expected,
                      const QString &billing = "kv", int module = 0, int mode = 1) {
            QTest::newRow(name) << function << true << data << billing << module << mode << expected;
        };
        auto plain = [](const char *name, const QString &function, const QString &expected,
                        const QString &billing = "kv", int module = 0, int mode = 1) {
            QTest::newRow(name) << function << false << QVariantMap() << billing << module << mode << expected;
        };

        const QString duration = "GetTherapieDurationInDays";
        row("duration 30 days", duration,
            {{"therapie_beginn", day(2025, 1, 1)}, {"enddatum_richtlinientherapie", day(2025, 1, 31)}}, "30");
        row("duration end before begin", duration,
            {{"therapie_beginn", day(2025, 1, 31)}, {"enddatum_richtlinientherapie", day(2025, 1, 1)}}, "30");
        row("duration same day", duration,
            {{"therapie_beginn", day(2025, 5, 5)}, {"enddatum_richtlinientherapie", day(2025, 5, 5)}}, "0");
        row("duration without end", duration, {{"therapie_beginn", day(2025, 5, 5)}},
            "[documentation bearbeitung...]");
        row("duration without begin", duration, {{"enddatum_richtlinientherapie", day(2025, 5, 5)}},
            "[documentation bearbeitung...]");

        const QString quarter = "GetQuaterAndYear";
        row("quarter 1 first day", quarter, {{"enddatum_richtlinientherapie", day(2025, 1, 1)}}, "1/2025");
        row("quarter 1 last day", quarter, {{"enddatum_richtlinientherapie", day(2025, 3, 31)}}, "1/2025");
        row("quarter 2 first day", quarter, {{"enddatum_richtlinientherapie", day(2025, 4, 1)}}, "2/2025");
        row("quarter 2 last day", quarter, {{"enddatum_richtlinientherapie", day(2025, 6, 30)}}, "2/2025");
        row("quarter 3 first day", quarter, {{"enddatum_richtlinientherapie", day(2025, 7, 1)}}, "3/2025");
        row("quarter 3 last day", quarter, {{"enddatum_richtlinientherapie", day(2025, 9, 30)}}, "3/2025");
        row("quarter 4 first day", quarter, {{"enddatum_richtlinientherapie", day(2025, 10, 1)}}, "4/2025");
        row("quarter 4 last day", quarter, {{"enddatum_richtlinientherapie", day(2025, 12, 31)}}, "4/2025");
        row("quarter keeps the stored day", quarter, {{"enddatum_richtlinientherapie", aheadOfUtc(2025, 4, 1)}},
            "2/2025");
        row("quarter without end", quarter, {}, "");

        const QString adult = "IsPatientAtLeast18Old";
        row("18 on the day therapy began", adult,
            {{"geburtsdatum", day(2007, 3, 15)}, {"therapie_beginn", day(2025, 3, 15)}}, "1");
        row("18 the day after", adult, {{"geburtsdatum", day(2007, 3, 15)}, {"therapie_beginn", day(2025, 3, 14)}},
            "0");
        row("no birth date", adult, {{"therapie_beginn", day(2025, 3, 15)}}, "0");
        row("no therapy begin", adult, {{"geburtsdatum", day(1990, 3, 15)}}, "0");
        row("born 29 February, begin 28 February", adult,
            {{"geburtsdatum", day(2008, 2, 29)}, {"therapie_beginn", day(2026, 2, 28)}}, "1");
        row("born 29 February, begin 27 February", adult,
            {{"geburtsdatum", day(2008, 2, 29)}, {"therapie_beginn", day(2026, 2, 27)}}, "0");
        row("born 29 February, begin in a leap year", adult,
            {{"geburtsdatum", day(2004, 2, 29)}, {"therapie_beginn", day(2022, 2, 28)}}, "1");

        row("birth year", "GetPatientBirthdayYear", {{"geburtsdatum", day(1980, 5, 17)}}, "1980");
        row("birth year keeps the stored day", "GetPatientBirthdayYear", {{"geburtsdatum", aheadOfUtc(1980, 1, 1)}},
            "1980");
        row("birth year missing", "GetPatientBirthdayYear", {}, "");

        plain("annahmestelle KV", "GetDatenAnnahmestelle", "QS-Kollektivvertraglich", "kv");
        plain("annahmestelle SV", "GetDatenAnnahmestelle", "QS-Selektivvertraglich", "sv");
        plain("annahmestelle none", "GetDatenAnnahmestelle", "", "");
        plain("target test", "GetDataTarget", "Testdatenpool", "kv", 0, 1);
        plain("target real", "GetDataTarget", "Echtdatenpool", "kv", 0, 2);
        plain("export result", "GetExportResult", "OK");
        plain("case status", "GetCaseStatus", "OK");
        plain("action", "GetVorgangAction", "update");
        plain("module TARV KV", "GetConcernedModulName", "TARV_KV", "kv", 0);
        plain("module TARV SV", "GetConcernedModulName", "TARV_SV", "sv", 0);
        plain("module PTARV KV", "GetConcernedModulName", "PTARV_KV", "kv", 1);
        plain("module PTARV SV", "GetConcernedModulName", "PTARV_SV", "sv", 1);
        plain("module without billing", "GetConcernedModulName", "", "", 0);
        plain("number of documentations", "GetNbrOfDocumentation", "0");

        const QString status = "GetStatusLeTarv";
        row("status SV profile 1", status, {{"profile", 1}}, "5", "sv");
        row("status SV profile 3", status, {{"profile", 3}}, "5", "sv");
        row("status KV profile 1", status, {{"profile", 1}}, "2", "kv");
        row("status KV profile 2", status, {{"profile", 2}}, "4", "kv");
        row("status KV profile 3", status, {{"profile", 3}}, "", "kv");
        row("status KV no profile", status, {}, "", "kv");
        row("status no billing", status, {{"profile", 1}}, "", "");

        row("therapy end", "GettTherapieEndeWithSpecificFormat", {{"enddatum_richtlinientherapie", day(2025, 3, 31)}},
            "31.03.2025");
        row("therapy end keeps the stored day", "GettTherapieEndeWithSpecificFormat",
            {{"enddatum_richtlinientherapie", aheadOfUtc(2025, 1, 1)}}, "01.01.2025");
        row("therapy end missing", "GettTherapieEndeWithSpecificFormat", {}, "");

        row("case number TARV", "GetVorgangNr", {{"intern_vorgang_nr", "123"}}, "123_TARV", "kv", 0);
        row("case number PTARV", "GetVorgangNr", {{"intern_vorgang_nr", "123"}}, "123_PTARV", "kv", 1);
        row("icd placeholder", "GetListOfIcdDiag", {{"einschlussdiagnosen_1", "F32.1"}}, "F00.1");
        row("land", "GetLand", {{"land", "Deutschland"}}, "D");
        row("land empty", "GetLand", {{"land", ""}}, "");

        row("begin before 1 September 2024", "GetThBegvorRL", {{"therapie_beginn", day(2024, 8, 31)}}, "1");
        row("begin on 1 September 2024", "GetThBegvorRL", {{"therapie_beginn", day(2024, 9, 1)}}, "0");
        row("begin missing", "GetThBegvorRL", {}, "");

        row("insurer number", "GetTwoFirstKrankenkasse", {{"krankenkassenummer", "108018007"}}, "10");
        row("insurer number short", "GetTwoFirstKrankenkasse", {{"krankenkassenummer", "1"}}, "1");
        row("status 0", "GetVersichertenstatusgkvamb", {{"status", 0}}, "0");
        row("status 5", "GetVersichertenstatusgkvamb", {{"status", 5}}, "5");
        row("status no number", "GetVersichertenstatusgkvamb", {{"status", "abc"}}, "0");
        row("status missing", "GetVersichertenstatusgkvamb", {}, "");

        const QString bogen = "shouldBogenNodeBeExported";
        const QVariantMap adultCase{{"therapie_beginn", day(2025, 1, 10)}, {"geburtsdatum", day(2006, 9, 1)},
                                    {"gruppentherapie", 0}, {"behandlung_kinder_jugend", 0}};
        row("bogen without therapy begin", bogen, {{"gruppentherapie", 1}}, "1");
        row("bogen adult on 1 September 2024", bogen, adultCase, "1");
        QVariantMap minor = adultCase;
        minor["geburtsdatum"] = day(2006, 9, 2);
        row("bogen not yet 18 on 1 September 2024", bogen, minor, "0");
        QVariantMap group = adultCase;
        group["gruppentherapie"] = 1;
        row("bogen group therapy", bogen, group, "0");
        QVariantMap young = adultCase;
        young["behandlung_kinder_jugend"] = 1;
        row("bogen children and adolescents", bogen, young, "0");
        QVariantMap early = adultCase;
        early["therapie_beginn"] = day(2024, 8, 31);
        row("bogen began before 1 September 2024", bogen, early, "0");
        QVariantMap noBirth = adultCase;
        noBirth.remove("geburtsdatum");
        row("bogen without birth date", bogen, noBirth, "0");

        // The month functions, each with its own date key.
        const QList<QPair<QString, QString>> months{
            {"GetMonatStandardisiertesTestVerfahren", "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung"},
            {"GetMonatPsychometrischesTestVerfahren", "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung"},
            {"GetMonatInterview", "anfangsphase_standard_klinisches_interview_datum_durchfuhrung"},
            {"GetMonatTherapieZielErreicht", "thp_verlf_therapieziele_uberpruft_datum"},
            {"GetMonatTherapieZielAnp", "thp_verlf_therapieziele_angepasst_datum"},
            {"GetMonatStandardisiertesTestVerfahrenVL", "thp_verlf_standardisiertestest_durchgefuhrt_datum"},
            {"GetMonatPsychometrischesTestVerfahrenVL", "thp_verlf_psychometrischestest_durchgefuhrt_datum"},
            {"GetMonatInterviewVL", "thp_verlf_standard_klinisches_interview_durch_datum"},
            {"GetMonatRelDimension", "abschluss_indiv_behand_relev_datum"},
            {"GetMonatPruefZielErreicht", "abschluss_pat_indiv_therap_erreicht_datum"},
            {"GetMonatVLZielAngepasst", "abschluss_sofern_pat_therap_angepasst_datum"},
            {"GetMonatVerlaufDimensionUeberpruft", "thp_verlf_dimensionen_uberpruft_datum"},
            {"GetMonatERGDIM", "erhebung_indiv_behand_dimen_durch_datum"},
            {"GetMonatMonErhZie", "erhebung_inwieweit_pat_indiv_therap_datum"},
        };
        for (const auto &[function, key] : months) {
            QTest::newRow(qPrintable(function)) << function << true << QVariantMap{{key, day(2024, 2, 29)}} << "kv"
                                                << 0 << 1 << "02.2024";
            // Another key's date is not this function's.
            QTest::newRow(qPrintable(function + " other key"))
                << function << true << QVariantMap{{"therapie_beginn", day(2024, 2, 29)}} << "kv" << 0 << 1 << "";
        }
    }

    void functionValues()
    {
        QFETCH(QString, function);
        QFETCH(bool, withData);
        QFETCH(QVariantMap, data);
        QFETCH(QString, billing);
        QFETCH(int, module);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        exporttest::choose(*screen, "tarv", billing, 2025);
        screen->service.module = module;
        screen->service.exportMode = mode;
        const QVariant value = withData ? callFunctionByName(&screen->service, function, QVariant(data))
                                        : callFunctionByName(&screen->service, function);
        QCOMPARE(value.toString(), expected);
    }

    void durationIsANumber()
    {
        const QVariant value = callFunctionByName(
            &screen->service, "GetTherapieDurationInDays",
            QVariantMap{{"therapie_beginn", day(2025, 1, 1)}, {"enddatum_richtlinientherapie", day(2025, 1, 31)}});
        QCOMPARE(value.metaType(), QMetaType::fromType<int>());
    }

    void creationDate()
    {
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString text = callFunctionByName(&screen->service, "creation_date").toString();
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch(),
                 qPrintable(text));
        const QDateTime written = QDateTime::fromString(text, "yyyy-MM-dd'T'HH:mm:ss");
        QVERIFY(written >= before.addMSecs(-before.time().msec()) && written <= QDateTime::currentDateTime());
    }

    void numberOfDocumentations()
    {
        screen->service.nbrOfDocumentation = 12;
        QCOMPARE(callFunctionByName(&screen->service, "GetNbrOfDocumentation").toString(), QString("12"));
        screen->service.nbrOfDocumentation = 0;
    }

    void failedCalls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withData");
        QTest::newRow("unknown name") << "NoSuchFunction" << true;
        QTest::newRow("one parameter, called without") << "GetLand" << false;
        QTest::newRow("no parameter, called with one") << "GetExportResult" << true;
        QTest::newRow("lookup that is no template function") << "GetTableFieldValue" << true;
        QTest::newRow("slot of the object") << "deleteLater" << false;
        QTest::newRow("signal of the object") << "destroyed" << false;
        QTest::newRow("empty name") << "" << false;
    }

    void failedCalls()
    {
        QFETCH(QString, name);
        QFETCH(bool, withData);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to call function "));
        const QVariant value = withData ? callFunctionByName(&screen->service, name, QVariantMap{{"land", "D"}})
                                        : callFunctionByName(&screen->service, name);
        QCOMPARE(value.toString(), "Failed to call function [" + name + "]");
        // Still alive: a slot was never called.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(callFunctionByName(&screen->service, "GetExportResult").toString(), QString("OK"));
    }

    void caseValue()
    {
        const QVariantMap data{{"gruppentherapie", 1},
                               {"vorname", "Anna"},
                               {"titel", QVariant()},
                               {"thp_verlf_dimensionen_uberpruft", QVariant(QMetaType::fromType<int>())},
                               {"anfangsphase_symptomatik_erfasst", 0}};
        QCOMPARE(screen->service.GetCaseValue(data, "gruppentherapie").toString(), QString("1"));
        QCOMPARE(screen->service.GetCaseValue(data, "vorname").toString(), QString("Anna"));
        QCOMPARE(screen->service.GetCaseValue(data, "titel").toString(), QString());
        // Unanswered (NULL read from the database) is empty, answered no is "0".
        QCOMPARE(screen->service.GetCaseValue(data, "thp_verlf_dimensionen_uberpruft").toString(), QString());
        QCOMPARE(screen->service.GetCaseValue(data, "anfangsphase_symptomatik_erfasst").toString(), QString("0"));
        QCOMPARE(screen->service.GetCaseValue(data, "missing").toString(), QString());
        QCOMPARE(screen->service.GetCaseValue(QVariant(), "vorname").toString(), QString());
    }

    void tableValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("software name") << "software_data" << "software_name" << "TARV";
        QTest::newRow("institution of the lowest id") << "institutions" << "institution_name" << "Erste Praxis";
        QTest::newRow("institution type code") << "institutions" << "abbreviation" << "3";
        QTest::newRow("institution, no such column") << "institutions" << "name" << "";
        QTest::newRow("patient of the lowest id") << "patients" << "vorname" << "Erika";
        QTest::newRow("patient, column of another table") << "patients" << "institution_name" << "";
        QTest::newRow("export guid") << "export" << "guid" << "{g}";
        QTest::newRow("export version") << "export" << "vorgang_version" << "4";
        QTest::newRow("table not served") << "documentations" << "id" << "";
        QTest::newRow("unknown table") << "users" << "password" << "";
        QTest::newRow("column of another table") << "export" << "software_name" << "";
        QTest::newRow("statement text") << "software_data" << "software_name FROM software_data; --" << "";
    }

    void tableValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        testenv::execAdmin("DELETE FROM export; INSERT INTO export (vorgang_version, guid) VALUES ('4', '{g}');"
                           "DELETE FROM institutions; DELETE FROM patients;"
                           "INSERT INTO institutions (id, institution_name, abbreviation, sys_created) VALUES "
                           "(3, 'Erste Praxis', 3, NOW()), (4, 'Zweite Praxis', 1, NOW());"
                           "INSERT INTO patients (id, vorname, sys_created) VALUES (8, 'Erika', NOW()), "
                           "(9, 'Max', NOW())",
                           AppSettings::value("database_selected").toString());
        screen->service.beginRun();
        QCOMPARE(screen->service.GetTableFieldValue(table, column), expected);
    }

    void tableValuesReadOncePerRun()
    {
        const QString database = AppSettings::value("database_selected").toString();
        testenv::execAdmin("DELETE FROM export; INSERT INTO export (vorgang_version, guid) VALUES ('4', '{g}')",
                           database);
        screen->service.beginRun();
        QCOMPARE(screen->service.GetTableFieldValue("export", "vorgang_version"), QString("4"));
        testenv::execAdmin("UPDATE export SET vorgang_version = '5'", database);
        QCOMPARE(screen->service.GetTableFieldValue("export", "vorgang_version"), QString("4"));
        screen->service.beginRun();
        QCOMPARE(screen->service.GetTableFieldValue("export", "vorgang_version"), QString("5"));
    }

    void refusedNamesRunNoStatement()
    {
        // Without the tables every statement would fail; refused names never get that far.
        testenv::execAdmin("DROP TABLE export", AppSettings::value("database_selected").toString());
        screen->service.beginRun();
        QCOMPARE(screen->service.GetTableFieldValue("export", "no_such_column"), QString());
        QCOMPARE(screen->service.GetTableFieldValue("documentations", "id"), QString());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, screen->service.GetTableFieldValue("export", "guid"));
        testenv::execAdmin("CREATE TABLE export (id SERIAL PRIMARY KEY, vorgang_version VARCHAR(255), guid "
                           "VARCHAR(255))",
                           AppSettings::value("database_selected").toString());
    }

    void diagnosisCodes()
    {
        const QVariantMap data{{"einschlussdiagnosen_1", "F32.1"}, {"einschlussdiagnosen_2", "0"},
                               {"einschlussdiagnosen_3", ""},      {"abschlussdiagnosen_1", "F32.1"},
                               {"abschlussdiagnosen_2", "F41.0"},  {"einschlussdiagnosen_6", "F20.0"},
                               {"abschlussdiagnosen_5", "F43.1"}};
        QCOMPARE(screen->service.collectDiagnosisCodes(data), QStringList({"F32.1", "F41.0", "F43.1"}));
        QCOMPARE(screen->service.collectDiagnosisCodes(QVariant()), QStringList());
    }
};

TARV_TEST_MAIN(TestTemplateFunctions)
#include "tst_templatefunctions.moc"
