/*
 * Copies the embedded SQL script to disk, has psql load it into a new database, then queries the
 * PostgreSQL catalogs over a separate Qt connection. The answers are turned into short texts that
 * read like column definitions, foreign keys or indexes, and these are compared with lists kept
 * here. initTestCase() sets up the database name, the script file and the named connection that
 * the checks share, and cleanupTestCase() takes the connection and database down again. Two checks
 * stand apart: one reads the raw bytes of the script, the other opens two databases made by the
 * test environment. The run that loads the script again has to come after the checks that read the
 * tables.
 */
#include "appsettings.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Runs the embedded migration script into an empty database on the test
// server and compares what the server then reports with the schema the
// program relies on. The expectations are written out by hand on purpose;
// they are never derived from the script itself.

namespace {

// A Qt resource path, which QFile can open but an outside process cannot. initTestCase() copies it
// out for psql, while scriptFileForm() reads it directly, so the byte checks apply to the embedded
// text itself.
const QString scriptResource = QStringLiteral(":/migrations/V1__init_database.sql");
// Key of the shared connection in Qt's global connection list. run() looks the connection up by
// this name on each call, so the name must match the one used for opening in initTestCase() and
// for removal in cleanupTestCase().
const QString connectionName = QStringLiteral("schema_check");

// The outcome of one psql process. The defaults describe a failure, so a result that was never
// filled in cannot pass for a good run.
struct PsqlRun
{
    // True when psql ended by itself within the time limit and did not crash. Check it before
    // exitCode, because QProcess gives a valid exit code only for a process that has finished.
    bool finished = false;
    int exitCode = -1;
    // psql writes server notices and warnings here as well as errors. The first run demands that
    // it is empty, so even a harmless notice from the script fails the setup.
    QString standardError;
};

// psql exactly as the application calls it, plus ON_ERROR_STOP, with the
// password only in the environment.
PsqlRun runPsql(const QString &file, const QString &database)
{
    // The environment starts out empty instead of being copied from the test process. PostgreSQL
    // variables set in the developer's shell, such as PGOPTIONS or PGDATABASE, therefore cannot
    // change what psql does here.
    QProcess psql;
    QProcessEnvironment env;
    env.insert("PGPASSWORD", testenv::pg().password);
    psql.setProcessEnvironment(env);
    // The arguments go to the process as a list without a shell, so spaces in the file path need
    // no quoting. With ON_ERROR_STOP psql quits at the first failing statement with a non-zero
    // code; without it, it would carry on through the file and could still return 0.
    psql.start(testenv::pg().binDir + "/psql",
               {"-h", testenv::pg().host, "-p", QString::number(testenv::pg().port), "-U", "postgres", "-d", database,
                "-v", "ON_ERROR_STOP=1", "-f", file});
    PsqlRun run;
    // waitForFinished() also returns false when the program could not be started, so a wrong
    // binary path and a run of more than 60 seconds both end up as finished = false. A process
    // still running at that point is killed when the local QProcess is destroyed at the end of the
    // function.
    run.finished = psql.waitForFinished(60000) && psql.exitStatus() == QProcess::NormalExit;
    run.exitCode = psql.exitCode();
    run.standardError = QString::fromUtf8(psql.readAllStandardError());
    return run;
}

// Translates the type names of information_schema into the spelling used in the expected lists.
// The length matters for "character varying" alone; for other types the column is NULL, arrives as
// 0 and is ignored.
QString typeName(const QString &dataType, int length)
{
    static const QHash<QString, QString> names = {
        {"integer", "INTEGER"},   {"bigint", "BIGINT"},   {"smallint", "SMALLINT"},
        {"boolean", "BOOLEAN"},   {"text", "TEXT"},       {"timestamp with time zone", "TIMESTAMPTZ"},
    };
    // For example, "character varying" with length 255 becomes VARCHAR(255). A column declared
    // without a limit has a NULL length and would come out as VARCHAR(0), which matches none of
    // the expectations.
    if (dataType == "character varying")
        return QString("VARCHAR(%1)").arg(length);
    // A type missing from the table is passed on in upper case, so "double precision" reads DOUBLE
    // PRECISION. The comparison then fails with a readable type name instead of an empty one.
    return names.value(dataType, dataType.toUpper());
}

// Turns the one-letter confdeltype code of pg_constraint into the clause as written in SQL. "a"
// stands for NO ACTION, the default, and gives an empty text because a definition without the
// clause means the same.
QString deleteRule(const QString &code)
{
    static const QHash<QString, QString> rules = {
        {"a", ""}, {"r", " ON DELETE RESTRICT"}, {"c", " ON DELETE CASCADE"},
        {"n", " ON DELETE SET NULL"}, {"d", " ON DELETE SET DEFAULT"},
    };
    // An unknown code yields a text with a question mark, such as " ON DELETE ?x". It cannot equal
    // an expected line, so the test fails and shows the code instead of dropping it silently.
    return rules.value(code, " ON DELETE ?" + code);
}

// No expected key has an ON UPDATE clause, so NO ACTION is the one code that passes. Anything
// else, such as "c", becomes " ON UPDATE ?c" and makes the comparison fail.
QString updateRule(const QString &code)
{
    return code == "a" ? QString() : " ON UPDATE ?" + code;
}

// The bookkeeping columns that several tables share, written as the column
// definitions read.
QStringList bigintChecked(const QStringList &names)
{
    // QString::arg() replaces both occurrences of %1 in one call, so "sys_user" gives "sys_user
    // BIGINT CHECK (sys_user >= 0)". The order of the names is kept, since it has to be the column
    // order of the table.
    QStringList out;
    for (const QString &name : names)
        out << QString("%1 BIGINT CHECK (%1 >= 0)").arg(name);
    return out;
}

// The expected lines stand in table order and are compared as plain text with the output of
// describeColumns(). Spacing, upper and lower case and the order of the clauses therefore have to
// match exactly. The lists of three more tables are derived from this one, so a change here
// affects four tables.
QStringList doctorColumns()
{
    return QStringList{"id SERIAL PRIMARY KEY",
                       "institution_id INTEGER REFERENCES institutions(id) ON DELETE SET NULL",
                       "familienname VARCHAR(255)",
                       "profile INTEGER",
                       "vorname VARCHAR(255)",
                       "typ_doctor BIGINT CHECK (typ_doctor >= 0)",
                       "rid_user BIGINT CHECK (rid_user >= 0)",
                       "rid_institute BIGINT CHECK (rid_institute >= 0)",
                       "titel VARCHAR(255)",
                       "geschlecht BIGINT CHECK (geschlecht >= 0)",
                       "signatur VARCHAR(255)",
                       "opt_doctor VARCHAR(255)",
                       "arztnr VARCHAR(255)",
                       "sys_created TIMESTAMPTZ NOT NULL",
                       "sys_updated TIMESTAMPTZ",
                       "sys_deleted TIMESTAMPTZ",
                       "sys_user BIGINT CHECK (sys_user >= 0)",
                       "sys_owner BIGINT CHECK (sys_owner >= 0)",
                       "sys_version BIGINT CHECK (sys_version >= 0)",
                       "sys_option BIGINT CHECK (sys_option >= 0)",
                       "sys_visible BOOLEAN"};
}

// Monitoring staff, assistants and employees: the psychotherapist columns
// without "profile".
QStringList otherStaffColumns()
{
    // The entry is removed by its full text, and the order of the rest is kept. If the wording of
    // that line in doctorColumns() changes without the same change here, nothing is removed and
    // the three tables using this list fail at that column.
    QStringList columns = doctorColumns();
    columns.removeAll("profile INTEGER");
    return columns;
}

// Builds the longest list in table order, 157 columns in all. A failure in columns() names a
// position counted from 1, so the positions given at the blocks below help to find the line it
// refers to.
QStringList documentationColumns()
{
    QStringList c{"id SERIAL PRIMARY KEY",
                  "patient_id INTEGER REFERENCES patients(id) ON DELETE SET NULL",
                  "therapie_beginn TIMESTAMPTZ",
                  "vorgang_nr VARCHAR(255)",
                  "intern_vorgang_nr VARCHAR(255)",
                  "vorgang_guid VARCHAR(255)",
                  "psychotherapeut_id INTEGER REFERENCES doctors(id) ON DELETE SET NULL",
                  "verfahren INTEGER",
                  "gruppentherapie BOOLEAN"};
    // Nine columns come before this loop, so einschlussdiagnosen_1 is column 10 and
    // einschlussdiagnosen_20 is column 29. The second loop follows with columns 30 to 49. The
    // loops must stay separate, because the table holds the two groups one after the other and not
    // in pairs.
    for (int i = 1; i <= 20; ++i)
        c << QString("einschlussdiagnosen_%1 VARCHAR(255)").arg(i);
    for (int i = 1; i <= 20; ++i)
        c << QString("abschlussdiagnosen_%1 VARCHAR(255)").arg(i);
    // Columns 50 to 57. The first seven are SMALLINT while the closing "complete" is BOOLEAN, so
    // the block cannot be produced by a loop with one type.
    c << "therapie_complete SMALLINT"
      << "anfangsphase1_complete SMALLINT"
      << "anfangsphase2_complete SMALLINT"
      << "therapieverauf1_complete SMALLINT"
      << "therapieverauf2_complete SMALLINT"
      << "abschlussphase_complete SMALLINT"
      << "therapieende_complete SMALLINT"
      << "complete BOOLEAN";
    // Columns 58 to 70, all SMALLINT.
    c << "anfangsphase_symptomatik_erfasst SMALLINT"
      << "anfangsphase_biographische_erfasst SMALLINT"
      << "anfangsphase_komorbiditaten_psychische SMALLINT"
      << "anfangsphase_komorbiditaten_somatische SMALLINT"
      << "anfangsphase_medikamentenanamnese_erfasst SMALLINT"
      << "anfangsphase_behandlungsgeschichte_erfasst SMALLINT"
      << "anfangsphase_einschrankungen_funktionale SMALLINT"
      << "anfangsphase_gesundheitsbezogene_erfasst SMALLINT"
      << "anfangsphase_substanzmissbrauch_vorliegt SMALLINT"
      << "anfangsphase_suizidalitat_vorliegt SMALLINT"
      << "anfangsphase_therapiemotivation_abgeklart SMALLINT"
      << "anfangsphase_passung_abgeklart SMALLINT"
      << "anfangsphase_diagnostik_durchgefuhrt SMALLINT";
    // Columns 71 to 81. PostgreSQL cuts identifiers after 63 bytes, and the longest names here
    // already have 62 characters. A name two characters longer would be stored shortened and read
    // back differently from the text in this list.
    c << "anfangsphase_psychodiagnostisches_testverfahren INTEGER"
      << "anfangsphase_standardisiertes_testverfahren INTEGER"
      << "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung TIMESTAMPTZ"
      << "anfangsphase_grund_kein_psychodiagnostisches_testverfahren INTEGER"
      << "anfangsphase_psychometrisches_testverfahren INTEGER"
      << "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung TIMESTAMPTZ"
      << "anfangsphase_standardisiertes_klinisches_interview INTEGER"
      << "anfangsphase_standard_klinisches_interview_datum_durchfuhrung TIMESTAMPTZ"
      << "anfangsphase_grund_kein_standardisiertes_klinisches_interview INTEGER"
      << "anfangsphase_therapieziele_anfangsphase INTEGER"
      << "anfangsphase_patienten_therapieziele_dokumentiert INTEGER";
    // Columns 82 to 96. The types change from line to line here, with the date columns next to the
    // fields they belong to, so a new column has to be inserted at its exact place and not at the
    // end of the block.
    c << "thp_verlf_dimensionen_uberpruft SMALLINT"
      << "thp_verlf_dimensionen_uberpruft_datum TIMESTAMPTZ"
      << "thp_verlf_therapieziele_uberpruft SMALLINT"
      << "thp_verlf_therapieziele_uberpruft_datum TIMESTAMPTZ"
      << "thp_verlf_therapieziele_angepasst SMALLINT"
      << "thp_verlf_therapieziele_angepasst_datum TIMESTAMPTZ"
      << "thp_verlf_sychodiagnostischestest_durchgefuhrt SMALLINT"
      << "thp_verlf_standardisiertestest_durchgefuhrt SMALLINT"
      << "thp_verlf_standardisiertestest_durchgefuhrt_datum TIMESTAMPTZ"
      << "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt INTEGER"
      << "thp_verlf_psychometrischestest_durchgefuhrt SMALLINT"
      << "thp_verlf_psychometrischestest_durchgefuhrt_datum TIMESTAMPTZ"
      << "thp_verlf_standard_klinisches_interview_durch SMALLINT"
      << "thp_verlf_standard_klinisches_interview_durch_datum TIMESTAMPTZ"
      << "thp_verlf_grund_kein_standard_klinisches_interview_durch INTEGER";
    // Columns 97 to 125. The names beginning with thp_verlf_grund_kein are INTEGER and the others
    // in this block SMALLINT.
    c << "thp_verlf_andere_arztliche_behandlung SMALLINT"
      << "thp_verlf_hausarztlich_psychotherapie SMALLINT"
      << "thp_verlf_austausch_mit_hausarztin SMALLINT"
      << "thp_verlf_dokumentiert_ergebnis SMALLINT"
      << "thp_verlf_grund_kein_austausch_statt_hausarztin INTEGER"
      << "thp_verlf_patient_gemeinsam_behandelt SMALLINT"
      << "thp_verlf_austausch_facharztin SMALLINT"
      << "thp_verlf_ergebnis_dokumentiert_gemeinsam SMALLINT"
      << "thp_verlf_grund_kein_austausch_statt_gemeinsam INTEGER"
      << "thp_verlf_pat_behand_von_odr_wahr_anderer_klinik SMALLINT"
      << "thp_verlf_austausch_entsprechenden_klinik SMALLINT"
      << "thp_verlf_dokumentiert_ergebnis_odr_klinik SMALLINT"
      << "thp_verlf_grund_kein_austausch_statt_odr_klinik INTEGER"
      << "thp_verlf_anderen_medikation_mit_psychopharmaka SMALLINT"
      << "thp_verlf_austausch_mit_verordnenden_arztin SMALLINT"
      << "thp_verlf_dokumentiert_ergebnis_psychopharmaka SMALLINT"
      << "thp_verlf_grund_kein_austausch_statt_psychopharmaka INTEGER"
      << "thp_verlf_nicht_arztliche_therapie_erhalten SMALLINT"
      << "thp_verlf_austausch_mit_nicht_arztlich_mitbehand SMALLINT"
      << "thp_verlf_dokumentiert_ergebnis_mitbehand SMALLINT"
      << "thp_verlf_grund_kein_austausch_statt_mitbehand INTEGER"
      << "thp_verlf_patient_sozialpsychiatrische_institut SMALLINT"
      << "thp_verlf_austausch_mit_entsprech_institut SMALLINT"
      << "thp_verlf_ergebnis_dokument_entsprech_institut SMALLINT"
      << "thp_verlf_grund_kein_entsprech_institut INTEGER"
      << "thp_verlf_psychiatrische_hausliche SMALLINT"
      << "thp_verlf_psychiatrischen_hausliche_krankenpfleg SMALLINT"
      << "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg SMALLINT"
      << "thp_verlf_grund_kein_ergebnis_dokumentiert INTEGER";
    // Columns 126 to 142. The last one, "ausschluss", has a limit of 10 characters where the other
    // VARCHAR columns of this table have 255.
    c << "abschluss_pat_indiv_therap_verlf SMALLINT"
      << "abschluss_indiv_behand_relev SMALLINT"
      << "abschluss_indiv_behand_relev_datum TIMESTAMPTZ"
      << "abschluss_grund_pat_indiv_therap INTEGER"
      << "abschluss_pat_indiv_therap_erreicht SMALLINT"
      << "abschluss_pat_indiv_therap_erreicht_datum TIMESTAMPTZ"
      << "abschluss_sofern_pat_therap_angepasst SMALLINT"
      << "abschluss_sofern_pat_therap_angepasst_datum TIMESTAMPTZ"
      << "abschluss_individ_behand_notwend_ansch SMALLINT"
      << "abschluss_erf_psypeut_gesprch SMALLINT"
      << "abschluss_erf_ansch_rezidivprophylaxe SMALLINT"
      << "abschluss_erf_ansch_weiterbehand_fach SMALLINT"
      << "abschluss_erf_ansch_nichtarzt_ehandelnde SMALLINT"
      << "abschluss_erf_ansch_vers_sozialpsy SMALLINT"
      << "abschluss_erf_ansch_stat_leistbring SMALLINT"
      << "abschluss_erf_uberpruf_pat_indiv_therap_datum TIMESTAMPTZ"
      << "ausschluss VARCHAR(10)";
    // Columns 143 to 148.
    c << "enddatum_richtlinientherapie TIMESTAMPTZ"
      << "grund_beendigung_dieser_richttherapie INTEGER"
      << "erhebung_indiv_behand_dimen_durch SMALLINT"
      << "erhebung_indiv_behand_dimen_durch_datum TIMESTAMPTZ"
      << "erhebung_inwieweit_pat_indiv_therap SMALLINT"
      << "erhebung_inwieweit_pat_indiv_therap_datum TIMESTAMPTZ";
    // Columns 149 to 157. bigintChecked() supplies four of them, and streaming a QStringList into
    // another appends its entries one by one, so they stand at 152 to 155.
    // "behandlung_kinder_jugend" follows the bookkeeping columns and is the last column of the
    // table.
    c << "sys_created TIMESTAMPTZ NOT NULL"
      << "sys_updated TIMESTAMPTZ"
      << "sys_deleted TIMESTAMPTZ"
      << bigintChecked({"sys_user", "sys_owner", "sys_version", "sys_option"})
      << "sys_visible BOOLEAN"
      << "behandlung_kinder_jugend BOOLEAN";
    return c;
}

// One expected row of the insurances table. Neither field is a key: entries 14 and 15 share the
// number 105998018, and entries 41 and 42 share a name. Rows are therefore matched by their
// position in the array, never by a lookup.
struct Insurer
{
    // Both fields point to string literals, which live as long as the program, so nothing has to
    // be freed. The names contain umlauts and are decoded as UTF-8 in insurerSeed(), so the
    // literals have to be compiled as UTF-8.
    const char *kassenNr;
    const char *name;
};

// The statutory insurers in the order a new database numbers them.
const Insurer seededInsurers[] = {
        {"108018007", "AOK Baden-Württemberg"},
        {"108310400", "AOK Bayern"},
        {"103119199", "AOK Bremen / Bremerhaven"},
        {"105313145", "AOK Hessen"},
        {"102114819", "AOK Niedersachsen"},
        {"109519005", "AOK Nordost (AOK Berlin)"},
        {"100696012", "AOK Nordost (AOK Brandenburg)"},
        {"100395611", "AOK Nordost (AOK Mecklenburg-Vorpommern)"},
        {"101317004", "AOK NordWest (AOK Schleswig-Holstein)"},
        {"103411401", "AOK NordWest (AOK Westfalen-Lippe)"},
        {"101519213", "AOK Rheinland/Hamburg (AOK Hamburg)"},
        {"104212505", "AOK Rheinland/Hamburg (AOK Rheinland)"},
        {"107299005", "AOK PLUS (Sachsen)"},
        {"105998018", "AOK PLUS (Thüringen)"},
        {"105998018", "AOK Sachsen-Anhalt"},
        {"108534160", "Audi BKK"},
        {"108837428", "Audi BKK (Ost)"},
        {"103121013", "atlas BKK ahlmann"},
        {"103725342", "Bertelsmann BKK"},
        {"107536171", "BKK Aesculap"},
        {"104224634", "BKK Deutsche Bank AG"},
        {"107835071", "BKK Groz-Beckert"},
        {"105230076", "BKK Merck"},
        {"108031424", "BKK Voralb HELLER*LEUZE*TRAUB"},
        {"108030775", "Daimler BKK"},
        {"108038078", "Daimler BKK (Ost)"},
        {"101570104", "HEK"},
        {"101202961", "IKK gesund plus"},
        {"101300129", "IKK Nord"},
        {"100202549", "IKK Nord (Ost)"},
        {"102171012", "Kaufmännische Krankenkasse KKH"},
        {"109905003", "Knappschaft"},
        {"105330168", "Salus BKK"},
        {"105321269", "Salus BKK (Ost)"},
        {"101320032", "SECURVITA Krankenkasse"},
        {"101320942", "SECURVITA Krankenkasse (Ost)"},
        {"103525567", "Siemag BKK"},
        {"101575519", "Techniker Krankenkasse"},
        {"107836243", "Wieland BKK"},
        {"104127692", "actimonda Krankenkasse"},
        {"107310373", "AOK Rheinland-Pfalz/Saarland"},
        {"109319309", "AOK Rheinland-Pfalz/Saarland"},
        {"109938503", "BAHN-BKK"},
        {"109920569", "BAHN-BKK (Ost)"},
        {"108833355", "BKK Akzo-Nobel"},
        {"109028524", "BMW BKK"},
        {"103724294", "BKK Diakonie"},
        {"103729701", "BKK Diakonie (Ost)"},
        {"103724249", "BKK_DürkoppAdler"},
        {"109033393", "BKK Faber-Castell & Partner"},
        {"103121137", "BKK firmus"},
        {"102529638", "BKK firmus (Ost)"},
        {"107036370", "BKK Freudenberg"},
        {"103791489", "BKK Gildemeister Seidensticker"},
        {"103725547", "BKK HMR"},
        {"103736722", "BKK HMR (Ost)"},
        {"108833674", "BKK KBA"},
        {"108831386", "BKK KBA (Ost)"},
        {"108934142", "BKK Krones"},
        {"105830517", "BKK Linde"},
        {"105821242", "BKK Linde (Ost)"},
        {"108036145", "BKK MAHLE"},
        {"103726081", "BKK Melitta Plus"},
        {"103725364", "BKK Miele"},
        {"101931440", "BKK Public"},
        {"105723301", "BKK PwC"},
        {"102131240", "BKK RWE"},
        {"101922757", "BKK Salzgitter"},
        {"102031410", "BKK Technoform"},
        {"102137985", "BKK TUI"},
        {"107832012", "BKK Verbundplus"},
        {"108036577", "BKK Würth"},
        {"107829563", "BKK ZF & Partner"},
        {"107829574", "BKK ZF & Partner (Ost)"},
        {"108023388", "Bosch BKK"},
        {"100820488", "Brandenburgische BKK"},
        {"101566745", "DAK-Gesundheit"},
        {"102129930", "energie-BKK"},
        {"105732324", "Ernst & Young BKK"},
        {"103170002", "hkk"},
        {"100602360", "IKK Brandenburg und Berlin"},
        {"108001963", "IKK classic"},
        {"109303301", "IKK Südwest"},
        {"107835743", "Metzinger BKK"},
        {"108035612", "mhplus Betriebskrankenkasse"},
        {"106492393", "pronova BKK"},
        {"102522653", "pronova BKK (Ost)"},
        {"105823040", "R+V BKK"},
        {"105823051", "R+V BKK (Ost)"},
        {"105928809", "TBK Thüringer Betriebskrankenkasse"},
        {"108036441", "WMF BKK"},
        {"104940005", "BARMER"},
        {"103501080", "BIG direkt gesund"},
        {"104229606", "BIG direkt gesund (DAS West)"},
        {"104229582", "BIG direkt gesund (DAS Ost)"},
        {"104227169", "BIG direkt gesund (BAGEL)"},
        {"102122660", "BKK24"},
        {"102732316", "BKK24 (Ost)"},
        {"103525909", "BKK Achenbach Buschhütten"},
        {"108029306", "BKK advita"},
        {"108031297", "BKK advita (Ost)"},
        {"104926702", "BKK Die Bergische Krankenkasse"},
        {"105530422", "BKK B. Braun"},
        {"109132678", "BKK der Stadt Augsburg"},
        {"102122557", "BKK exklusiv"},
        {"104125509", "BKK EUREGIO"},
        {"105530364", "BKK HENSCHEL Plus"},
        {"105530331", "BKK Herkules"},
        {"108591499", "BKK ProVita"},
        {"108591503", "BKK ProVita (Ost)"},
        {"101520078", "BKK Mobil Oil"},
        {"102192471", "BKK Mobil Oil (Ost)"},
        {"107835333", "BKK MTU Friedrichshafen"},
        {"106431652", "BKK Pfalz"},
        {"106437453", "BKK Pfalz (Ost)"},
        {"109723913", "BKK VBU"},
        {"109737010", "BKK VBU (Ost)"},
        {"103526615", "BKK VDN"},
        {"103532065", "BKK VDN (Ost)"},
        {"105530126", "BKK Werra-Meissner"},
        {"105734543", "BKK Wirtschaft & Finanzen"},
        {"105792123", "BKK Wirtschaft & Finanzen (Ost)"},
        {"103523440", "Die Continentale BKK"},
        {"107536262", "Die Schwenninger Krankenkasse"},
        {"107538890", "Die Schwenninger Krankenkasse (Ost)"},
        {"103724238", "Heimat Krankenkasse"},
        {"103723896", "Heimat Krankenkasse (Ost)"},
        {"104491707", "NOVITAS BKK"},
        {"104491718", "NOVITAS BKK (Ost)"},
        {"108433248", "SBK (Siemens BKK)"},
        {"108833505", "SKD BKK"},
        {"106936311", "Südzucker BKK"},
        {"106928388", "Südzucker BKK (Ost)"},
        {"104526376", "Viactiv Krankenkasse"},
};

} // namespace

// Qt Test calls the private slots as test functions in the order they are declared, with
// initTestCase() before them and cleanupTestCase() after them. If initTestCase() fails, the test
// functions are not run. The private helpers above the slots are not called by the framework.
class TestSchema : public QObject
{
    Q_OBJECT

    QString m_database;
    // Written once in initTestCase() and read again by secondRunStopsAtFirstStatement(), so the
    // copy has to stay in place until the end of the run.
    QString m_scriptFile;

    // Runs one statement on the shared connection and returns it before its first row, so callers
    // have to call next() before reading a value. Errors end the process through qFatal(), because
    // QVERIFY expands to a plain return and cannot be used in a function with a result.
    QSqlQuery run(const QString &sql, const QVariantMap &bindings = {})
    {
        QSqlQuery query(QSqlDatabase::database(connectionName));
        if (!query.prepare(sql))
            qFatal("prepare failed: %s", qPrintable(query.lastError().text()));
        // The keys of the map carry the colon of the placeholder, as in {":t", table}. Binding
        // suits values such as a table name compared in a WHERE clause, but not a name that stands
        // in FROM.
        for (auto it = bindings.begin(); it != bindings.end(); ++it)
            query.bindValue(it.key(), it.value());
        if (!query.exec())
            qFatal("query failed: %s", qPrintable(query.lastError().text()));
        return query;
    }

    // The table name is joined into the text because SQL cannot bind an identifier. It is not
    // quoted, so pass a plain lower-case name, as the callers do with their literals. The result
    // of next() can be ignored, since count(*) without GROUP BY returns exactly one row even for
    // an empty table.
    int count(const QString &table)
    {
        QSqlQuery query = run("SELECT count(*) FROM " + table);
        query.next();
        return query.value(0).toInt();
    }

    // Each column of a table written the way a column definition reads:
    // name, type, then NOT NULL / UNIQUE / CHECK / REFERENCES as the server
    // has them. A foreign key repeated by a named table constraint appears
    // once here; foreignKeys() checks the constraints one by one.
    QStringList describeColumns(const QString &table)
    {
        // Constraints are collected before the columns are read: extras holds the clauses to
        // append to each column, primaryKey the name of a single-column key, and others whatever
        // cannot be tied to one column.
        QHash<QString, QStringList> extras;
        QString primaryKey;
        QStringList others;
        // conkey and confkey hold column numbers; WITH ORDINALITY keeps them in key order while
        // they are turned into names. The join to ref is a LEFT JOIN because only foreign keys
        // have a target table. Sorting by contype puts "c" before "f" before "u", so a column with
        // several clauses reads CHECK, REFERENCES, UNIQUE, and an expected line has to follow that
        // order.
        QSqlQuery cons = run(
            "SELECT con.contype, pg_get_constraintdef(con.oid), "
            "  array_to_string(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(n, o) "
            "    JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n ORDER BY k.o), ','), "
            "  ref.relname, "
            "  array_to_string(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(n, o) "
            "    JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n ORDER BY k.o), ','), "
            "  con.confdeltype, con.confupdtype "
            "FROM pg_constraint con JOIN pg_class rel ON rel.oid = con.conrelid "
            "JOIN pg_namespace ns ON ns.oid = rel.relnamespace LEFT JOIN pg_class ref ON ref.oid = con.confrelid "
            "WHERE ns.nspname = 'public' AND rel.relname = :t ORDER BY con.contype, con.conname",
            {{":t", table}});
        // The server wraps the condition in two pairs of parentheses, as in "CHECK ((sys_user >=
        // 0))". The capture takes what is inside both, and one pair is put back, giving "CHECK
        // (sys_user >= 0)". A definition of another form is kept unchanged.
        static const QRegularExpression check("^CHECK \\(\\((.*)\\)\\)$");
        while (cons.next()) {
            const QString type = cons.value(0).toString();
            const QString definition = cons.value(1).toString();
            const QString column = cons.value(2).toString();
            // The names of the key columns were joined with commas, so a comma means that the
            // constraint spans several columns. It goes to the separate list whatever its type,
            // which also means that a multi-column primary key leaves primaryKey empty.
            if (column.contains(',')) {
                others << definition;
            } else if (type == "p") {
                primaryKey = column;
            } else if (type == "u") {
                extras[column] << "UNIQUE";
            } else if (type == "c") {
                const auto match = check.match(definition);
                extras[column] << (match.hasMatch() ? "CHECK (" + match.captured(1) + ")" : definition);
            } else if (type == "f") {
                const QString reference = QString("REFERENCES %1(%2)").arg(cons.value(3).toString(), cons.value(4).toString())
                    + deleteRule(cons.value(5).toString()) + updateRule(cons.value(6).toString());
                // Just an identical clause is dropped. If two keys on the same column differed in
                // target or delete rule, both clauses would appear in the text and the comparison
                // would fail.
                if (!extras[column].contains(reference))
                    extras[column] << reference;
            } else {
                others << definition;
            }
        }

        QStringList out;
        // ordinal_position follows the order of the column definitions in CREATE TABLE, which lets
        // columns() compare line by line by index.
        QSqlQuery cols = run("SELECT column_name, data_type, character_maximum_length, is_nullable, column_default "
                             "FROM information_schema.columns WHERE table_schema = 'public' AND table_name = :t "
                             "ORDER BY ordinal_position",
                             {{":t", table}});
        while (cols.next()) {
            const QString name = cols.value(0).toString();
            const QString type = typeName(cols.value(1).toString(), cols.value(2).toInt());
            const QString defaultValue = cols.value(4).toString();
            // SERIAL is not a stored type: the server keeps an integer column whose default takes
            // the next value of a sequence. For column id of table backup that default reads
            // nextval('backup_id_seq'::regclass), and this exact text is what identifies it. The
            // sequence appears without a schema as long as public is on the search path.
            const bool serial = type == "INTEGER" && defaultValue == QString("nextval('%1_%2_seq'::regclass)").arg(table, name);
            QString text = name;
            // SERIAL is written for the primary key alone. A serial column elsewhere would appear
            // as INTEGER NOT NULL with its nextval default spelled out.
            if (serial && name == primaryKey) {
                text += " SERIAL PRIMARY KEY";
            } else {
                text += " " + type;
                // A primary key column is also reported as not nullable. Testing for the key first
                // keeps a redundant NOT NULL out of the text.
                if (name == primaryKey)
                    text += " PRIMARY KEY";
                else if (cols.value(3).toString() == "NO")
                    text += " NOT NULL";
                // None of the expected lists contains a DEFAULT clause, so a default added to a
                // column in the script shows up here and fails columns().
                if (!defaultValue.isEmpty())
                    text += " DEFAULT " + defaultValue;
            }
            // Looking up a column without constraints gives an empty list, and its text ends after
            // the type. For versicherten_nr the loop adds one clause and the result is
            // "versicherten_nr VARCHAR(10) UNIQUE".
            for (const QString &extra : extras.value(name))
                text += " " + extra;
            out << text;
        }
        // These lines come after the columns, so an unexpected table constraint makes the list
        // longer than expected and fails the size check in columns() without shifting the column
        // positions.
        for (const QString &other : others)
            out << "table constraint " + other;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!testenv::pg().binDir.isEmpty(), "the PostgreSQL test fixture is not running");
        // The name is stored before the steps that can still fail, so cleanupTestCase() can drop
        // the database even when the script does not load.
        m_database = testenv::createDatabase("schema");

        // psql reads files only, so the embedded script is copied byte for
        // byte first, as the application does.
        QFile source(scriptResource);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.errorString()));
        // QFile does not create directories, so the tmp folder has to exist below the root
        // directory; otherwise opening the target fails the setup.
        m_scriptFile = testenv::rootDir() + "/tmp/temp_sql_file.sql";
        QFile target(m_scriptFile);
        // Neither file is opened with QIODevice::Text, so line ends pass through unchanged on
        // every platform. Truncate removes the content of an earlier copy, which could otherwise
        // leave a tail behind a shorter script.
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(source.readAll());
        // Closing writes out the data that QFile still buffers. psql is a separate process and
        // might otherwise read an incomplete script.
        target.close();

        // The order of the checks matters: a run that timed out has no valid exit code, so
        // finished is tested first. The text psql wrote serves as the failure message for the two
        // checks after it.
        const PsqlRun first = runPsql(m_scriptFile, m_database);
        QVERIFY2(first.finished, "psql did not finish");
        QVERIFY2(first.exitCode == 0, qPrintable(first.standardError));
        QVERIFY2(first.standardError.isEmpty(), qPrintable(first.standardError));

        // The variable is just a handle. The connection itself remains registered under its name
        // after the function returns, and run() picks it up from there.
        QSqlDatabase db = testenv::openServerConnection(connectionName, m_database);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    }

    // Qt Test calls this even when initTestCase() failed part of the way, so each step first
    // checks whether there is something to clean up.
    void cleanupTestCase()
    {
        if (QSqlDatabase::contains(connectionName)) {
            // The second argument keeps Qt from reopening a closed connection just to close it.
            // The handle is a temporary that is gone at the end of the statement, so
            // removeDatabase() finds no handle still in use.
            QSqlDatabase::database(connectionName, false).close();
            QSqlDatabase::removeDatabase(connectionName);
        }
        // This comes after the connection is closed, because PostgreSQL refuses an ordinary DROP
        // DATABASE while a session is still connected to it.
        if (!m_database.isEmpty())
            testenv::dropDatabase(m_database);
    }

    void scriptFileForm()
    {
        QFile file(scriptResource);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "byte-order mark at the start");
        QVERIFY2(bytes.startsWith("\r\n"), "the first line is not empty");
        // Equal counts mean that each line feed belongs to a CRLF pair, and the next line says the
        // same for carriage returns. A text such as "a\r\nb\n" has two line feeds but one pair and
        // would fail here.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QVERIFY(bytes.endsWith("\r\n"));
        // The exact number of line ends in the script. Adding or removing a line there has to be
        // matched here.
        QCOMPARE(bytes.count("\r\n"), 573);
        // Bytes that are not valid UTF-8 are decoded to replacement characters and encode back to
        // something else, so the round trip succeeds only if the script is valid UTF-8.
        QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    }

    // All twelve tables and nothing else; a fresh database hands out object
    // ids in creation order, which shows the statement order.
    void tablesInCreationOrder()
    {
        // The relkind filter takes tables, partitioned tables, views, materialized views and
        // foreign tables. Indexes and the sequences behind the SERIAL columns also live in
        // pg_class and are left out by it.
        QSqlQuery query = run("SELECT c.relname FROM pg_class c JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                              "WHERE ns.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                              "ORDER BY c.oid");
        QStringList tables;
        while (query.next())
            tables << query.value(0).toString();
        // The order is more than a convention, because a table must exist before a foreign key can
        // refer to it: institutions before doctors, insurances before patients, doctors and
        // patients before documentations, and that before documentation_comments.
        const QStringList expected{"institutions", "doctors",  "monitorings",    "assistances",
                                   "employees",    "insurances", "software_data", "export",
                                   "patients",     "documentations", "backup",    "documentation_comments"};
        QCOMPARE(tables, expected);
    }

    // Supplies one row for each of the twelve tables, and Qt Test then calls columns() once per
    // row. The row name is the table name that columns() looks up, so it must be the real name and
    // not a free description.
    void columns_data()
    {
        // The column name and type have to agree with QFETCH(QStringList, expected) in columns(),
        // which finds the data by this string at run time.
        QTest::addColumn<QStringList>("expected");

        // sys_user and sys_owner are plain INTEGER in this table, without the BIGINT type and the
        // check they have in the other tables that contain them.
        QTest::newRow("institutions") << (QStringList{"id SERIAL PRIMARY KEY",
                                                      "institute_type INTEGER",
                                                      "institution_name VARCHAR(255)",
                                                      "telefon VARCHAR(255)",
                                                      "fax VARCHAR(255)",
                                                      "email VARCHAR(255)",
                                                      "strasse_nr VARCHAR(255)",
                                                      "zipcode VARCHAR(255)",
                                                      "city VARCHAR(255)",
                                                      "land VARCHAR(255)",
                                                      "registration_nr VARCHAR(255)",
                                                      "bsnr VARCHAR(255)",
                                                      "nbsnr VARCHAR(255)",
                                                      "contact_person VARCHAR(255)",
                                                      "abbreviation INTEGER",
                                                      "sys_guid VARCHAR(255)",
                                                      "sys_created TIMESTAMPTZ NOT NULL",
                                                      "sys_updated TIMESTAMPTZ",
                                                      "sys_deleted TIMESTAMPTZ",
                                                      "sys_user INTEGER",
                                                      "sys_owner INTEGER",
                                                      "sys_version BIGINT CHECK (sys_version >= 0)",
                                                      "sys_option BIGINT CHECK (sys_option >= 0)",
                                                      "bqs_datenannahmestelle BIGINT CHECK (bqs_datenannahmestelle >= 0)",
                                                      "sys_visible BOOLEAN"});
        QTest::newRow("doctors") << doctorColumns();
        QTest::newRow("monitorings") << otherStaffColumns();
        QTest::newRow("assistances") << otherStaffColumns();
        QTest::newRow("employees") << otherStaffColumns();
        // This table has no sys_option column, unlike the staff tables, patients and
        // documentations, so its bookkeeping columns are written out separately.
        QTest::newRow("insurances") << (QStringList{"id SERIAL PRIMARY KEY",
                                                    "kassen_nr VARCHAR(255)",
                                                    "krankenkasse VARCHAR(255)",
                                                    "system BOOLEAN",
                                                    "vknr VARCHAR(255)",
                                                    "sys_created TIMESTAMPTZ NOT NULL",
                                                    "sys_updated TIMESTAMPTZ",
                                                    "sys_deleted TIMESTAMPTZ",
                                                    "sys_user BIGINT CHECK (sys_user >= 0)",
                                                    "sys_owner BIGINT CHECK (sys_owner >= 0)",
                                                    "sys_version BIGINT CHECK (sys_version >= 0)",
                                                    "sys_visible BOOLEAN"});
        QTest::newRow("software_data") << (QStringList{"id SERIAL PRIMARY KEY",
                                                       "software_name VARCHAR(255)",
                                                       "software_version VARCHAR(255)",
                                                       "software_release VARCHAR(255)",
                                                       "iqtig_spec_version VARCHAR(255)"});
        QTest::newRow("export") << (QStringList{"id SERIAL PRIMARY KEY", "vorgang_version VARCHAR(255)",
                                                "guid VARCHAR(255)"});
        // nr_of_documentations is declared as "int", the same type as INTEGER.
        QTest::newRow("patients") << (QStringList{"id SERIAL PRIMARY KEY",
                                                  "patient_nr INTEGER UNIQUE",
                                                  "namenszusatz VARCHAR(50)",
                                                  "namensvorsatz VARCHAR(50)",
                                                  "familienname VARCHAR(50)",
                                                  "vorname VARCHAR(50) NOT NULL",
                                                  "titel VARCHAR(50)",
                                                  "nr_of_documentations INTEGER",
                                                  "geschlecht BIGINT CHECK (geschlecht >= 0)",
                                                  "geburtsdatum TIMESTAMPTZ",
                                                  "telefon VARCHAR(50)",
                                                  "fax VARCHAR(50)",
                                                  "email VARCHAR(50)",
                                                  "strasse VARCHAR(50)",
                                                  "plz VARCHAR(50)",
                                                  "stadt VARCHAR(50)",
                                                  "land VARCHAR(50)",
                                                  "privat_patient BOOLEAN",
                                                  "selektiv_vertrag BOOLEAN",
                                                  "insurance_id INTEGER REFERENCES insurances(id) ON DELETE SET NULL",
                                                  "versicherten_nr VARCHAR(10) UNIQUE",
                                                  "zuweisung_id INTEGER",
                                                  "status INTEGER",
                                                  "patient_nr_auto BOOLEAN",
                                                  "sys_created TIMESTAMPTZ NOT NULL",
                                                  "sys_updated TIMESTAMPTZ",
                                                  "sys_deleted TIMESTAMPTZ",
                                                  "sys_user BIGINT CHECK (sys_user >= 0)",
                                                  "sys_owner BIGINT CHECK (sys_owner >= 0)",
                                                  "sys_version BIGINT CHECK (sys_version >= 0)",
                                                  "sys_option BIGINT CHECK (sys_option >= 0)",
                                                  "sys_visible BOOLEAN"});
        QTest::newRow("documentations") << documentationColumns();
        QTest::newRow("backup") << (QStringList{"id SERIAL PRIMARY KEY", "dauer INTEGER", "verzeichnis VARCHAR(255)"});
        // documentation_id has two foreign keys with the same target and rule. describeColumns()
        // folds them into the single REFERENCES clause expected here, and foreignKeys() expects
        // both.
        QTest::newRow("documentation_comments")
            << (QStringList{"id SERIAL PRIMARY KEY",
                            "documentation_id INTEGER REFERENCES documentations(id) ON DELETE CASCADE",
                            "documentation_field VARCHAR(255)",
                            "comment TEXT",
                            "sys_created TIMESTAMPTZ NOT NULL",
                            "sys_updated TIMESTAMPTZ"});
    }

    void columns()
    {
        QFETCH(QStringList, expected);
        const QString table = QString::fromLatin1(QTest::currentDataTag());
        const QStringList actual = describeColumns(table);
        // Compares the part both lists have in common and stops at the first difference. If a
        // column is missing in the middle, the lines after it are shifted, so the first reported
        // position is the one to look at.
        for (int i = 0; i < qMin(actual.size(), expected.size()); ++i)
            QVERIFY2(actual.at(i) == expected.at(i),
                     qPrintable(QString("column %1: got \"%2\", expected \"%3\"").arg(i + 1).arg(actual.at(i), expected.at(i))));
        // Reached when the common part agrees. It catches columns missing or added at the end, and
        // the table constraints that describeColumns() appends.
        QCOMPARE(actual.size(), expected.size());
    }

    // Every foreign key on its own: the three named table constraints repeat
    // the column references, so those columns carry two keys each.
    void foreignKeys()
    {
        // SQL arrays start at 1, so conkey[1] and confkey[1] are the first column on each side.
        // The cardinality filter limits this list to single-column keys, for which the first
        // column is the whole key.
        QSqlQuery query = run(
            "SELECT rel.relname, a.attname, ref.relname, fa.attname, con.confdeltype, con.confupdtype, con.conname "
            "FROM pg_constraint con JOIN pg_class rel ON rel.oid = con.conrelid "
            "JOIN pg_namespace ns ON ns.oid = rel.relnamespace JOIN pg_class ref ON ref.oid = con.confrelid "
            "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1] "
            "JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = con.confkey[1] "
            "WHERE ns.nspname = 'public' AND con.contype = 'f' AND cardinality(con.conkey) = 1");
        QStringList actual;
        while (query.next()) {
            const QString table = query.value(0).toString();
            const QString column = query.value(1).toString();
            // The server names a column key after table and column, for example
            // documentations_patient_id_fkey, and adds a number if that name is taken. The pattern
            // below accepts both forms and replaces them with "unnamed", while
            // fk_documentations_patient_id does not match and keeps its name.
            QString name = query.value(6).toString();
            // Keys declared on the column get the server's own name.
            if (QRegularExpression(QString("^%1_%2_fkey\\d*$").arg(table, column)).match(name).hasMatch())
                name = "unnamed";
            actual << QString("%1.%2 -> %3(%4)%5%6 [%7]")
                          .arg(table, column, query.value(2).toString(), query.value(3).toString(),
                               deleteRule(query.value(4).toString()), updateRule(query.value(5).toString()), name);
        }
        // The query has no ORDER BY, so the rows may arrive in any order. Sorting both lists in
        // the same way makes the comparison independent of that and of the order in which the
        // expected lines are written.
        actual.sort();
        // Eleven keys: eight declared on columns and three named table constraints.
        QStringList expected{
            "assistances.institution_id -> institutions(id) ON DELETE SET NULL [unnamed]",
            "doctors.institution_id -> institutions(id) ON DELETE SET NULL [unnamed]",
            "documentation_comments.documentation_id -> documentations(id) ON DELETE CASCADE "
            "[fk_documentationcomment_comment_id]",
            "documentation_comments.documentation_id -> documentations(id) ON DELETE CASCADE [unnamed]",
            "documentations.patient_id -> patients(id) ON DELETE SET NULL [fk_documentations_patient_id]",
            "documentations.patient_id -> patients(id) ON DELETE SET NULL [unnamed]",
            "documentations.psychotherapeut_id -> doctors(id) ON DELETE SET NULL "
            "[fk_documentations_psychotherapeut_id]",
            "documentations.psychotherapeut_id -> doctors(id) ON DELETE SET NULL [unnamed]",
            "employees.institution_id -> institutions(id) ON DELETE SET NULL [unnamed]",
            "monitorings.institution_id -> institutions(id) ON DELETE SET NULL [unnamed]",
            "patients.insurance_id -> insurances(id) ON DELETE SET NULL [unnamed]",
        };
        expected.sort();
        QCOMPARE(actual, expected);

        // Counts the foreign keys again without the single-column filter. A key over several
        // columns would be absent from the list above but would raise this number above 11.
        QSqlQuery all = run("SELECT count(*) FROM pg_constraint con JOIN pg_namespace ns ON ns.oid = con.connamespace "
                            "WHERE ns.nspname = 'public' AND con.contype = 'f'");
        QVERIFY(all.next());
        QCOMPARE(all.value(0).toInt(), expected.size());
    }

    // Only the keys and the two UNIQUE columns are indexed.
    void indexes()
    {
        // indkey is an int2vector, which counts from 0, unlike the conkey array used in
        // foreignKeys(). indkey[0] is therefore the first indexed column.
        QSqlQuery query = run(
            "SELECT rel.relname, a.attname, i.indisprimary, i.indisunique, i.indnatts "
            "FROM pg_index i JOIN pg_class rel ON rel.oid = i.indrelid "
            "JOIN pg_namespace ns ON ns.oid = rel.relnamespace "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
            "WHERE ns.nspname = 'public' ORDER BY rel.relname, a.attname");
        QStringList actual;
        // A primary key index is unique too, so indisprimary has to be tested first. A plain index
        // would appear without a suffix, as in "patients(stadt)", and fail as an unexpected entry,
        // as would an index marked multi-column.
        while (query.next())
            actual << QString("%1(%2)%3%4")
                          .arg(query.value(0).toString(), query.value(1).toString(),
                               query.value(2).toBool() ? " PRIMARY KEY" : (query.value(3).toBool() ? " UNIQUE" : ""),
                               query.value(4).toInt() == 1 ? "" : " multi-column");
        QStringList expected;
        // These eleven tables have an index on id and no other. patients is added separately
        // because of its two UNIQUE columns, which brings the list to 14 entries.
        for (const char *table : {"assistances", "backup", "doctors", "documentation_comments", "documentations",
                                  "employees", "export", "institutions", "insurances", "monitorings", "software_data"})
            expected << QString("%1(id) PRIMARY KEY").arg(table);
        expected << "patients(id) PRIMARY KEY"
                 << "patients(patient_nr) UNIQUE"
                 << "patients(versicherten_nr) UNIQUE";
        actual.sort();
        expected.sort();
        QCOMPARE(actual, expected);
    }

    // The query needs no ORDER BY because exactly one row is allowed: the first next() must
    // succeed and the one after the comparisons must fail. The version texts are literal copies,
    // so a new value in the script's seed row has to be entered here as well.
    void softwareDataSeed()
    {
        QSqlQuery query = run("SELECT id, software_name, software_version, software_release, iqtig_spec_version "
                              "FROM software_data");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QCOMPARE(query.value(1).toString(), QString("TARV"));
        QCOMPARE(query.value(2).toString(), QString("1.01"));
        QCOMPARE(query.value(3).toString(), QString("2024-08-28"));
        QCOMPARE(query.value(4).toString(), QString("2025 V04"));
        QVERIFY(!query.next());
        // The script creates this table but must leave it empty.
        QCOMPARE(count("export"), 0);
    }

    // All 134 insurers with ids 1 to 134 in list order, as system rows with
    // both time stamps of the run and nothing else filled in.
    void insurerSeed()
    {
        // Six columns are tested for NULL inside the query and come back as one boolean. If
        // sys_updated were NULL, the comparison with sys_created would give NULL, which toBool()
        // reads as false, so a missing time stamp fails as well.
        QSqlQuery query = run(
            "SELECT id, kassen_nr, krankenkasse, system, "
            "  vknr IS NULL AND sys_deleted IS NULL AND sys_user IS NULL AND sys_owner IS NULL "
            "    AND sys_version IS NULL AND sys_visible IS NULL, "
            "  sys_created IS NOT NULL AND sys_created = sys_updated "
            "FROM insurances ORDER BY id");
        int row = 0;
        while (query.next()) {
            // Must come before the array access. With 134 entries the last valid index is 133, so
            // one extra row in the table fails here instead of reading past the end of the array.
            QVERIFY2(row < int(std::size(seededInsurers)), "more insurer rows than expected");
            const Insurer &expected = seededInsurers[row];
            const QString where = QString("row %1").arg(row + 1);
            // Rows are sorted by id and row counts from 0, so the first must have id 1 and the
            // last id 134. A gap in the numbering already fails at the first row after it.
            QVERIFY2(query.value(0).toInt() == row + 1, qPrintable(where + ": id " + query.value(0).toString()));
            QVERIFY2(query.value(1).toString() == QString::fromUtf8(expected.kassenNr),
                     qPrintable(where + ": kassen_nr " + query.value(1).toString()));
            QVERIFY2(query.value(2).toString() == QString::fromUtf8(expected.name),
                     qPrintable(where + ": krankenkasse " + query.value(2).toString()));
            QVERIFY2(!query.value(3).isNull() && query.value(3).toBool(), qPrintable(where + ": system not true"));
            QVERIFY2(query.value(4).toBool(), qPrintable(where + ": a column that should stay empty is set"));
            QVERIFY2(query.value(5).toBool(), qPrintable(where + ": time stamps"));
            ++row;
        }
        // The loop simply ends when the table has too few rows, so this is the check that notices
        // missing ones.
        QCOMPARE(row, 134);
    }

    // The copies that the other areas' tests work in hold the same tables
    // and seed rows, and each test gets a database of its own.
    void practiceDatabasesFromTemplate()
    {
        // Both calls use the same label on purpose, since the next check is that the names still
        // differ.
        const QString first = testenv::createPracticeDatabase("copy");
        const QString second = testenv::createPracticeDatabase("copy");
        QVERIFY(first != second);
        // Creating a practice database also makes it the selected one in the settings, and the
        // later call wins.
        QCOMPARE(AppSettings::value("database_selected").toString(), second);
        for (const QString &name : {first, second}) {
            // The connection name is used again in the second pass, so the first pass has to
            // remove it completely before it ends.
            QSqlDatabase db = testenv::openServerConnection("copy_check", name);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT (SELECT COUNT(*) FROM insurances), (SELECT COUNT(*) FROM software_data), "
                               "(SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public')"));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 134);
            QCOMPARE(query.value(1).toInt(), 1);
            QCOMPARE(query.value(2).toInt(), 12);
            // The steps build on each other: finish() releases the result, close() ends the
            // session, and assigning an empty QSqlDatabase gives up the handle. Without the last
            // step removeDatabase() would warn that the connection is still in use. The database
            // is dropped after that, when this session no longer holds it.
            query.finish();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("copy_check");
            testenv::dropDatabase(name);
        }
    }

    // Kept last: it runs the script a second time into the same database.
    void secondRunStopsAtFirstStatement()
    {
        // Uses the same file and database as initTestCase(), so the tables already exist. If the
        // script did not stop at its first statement, the seed rows could be inserted again, and
        // checks running later would see the wrong counts.
        const PsqlRun second = runPsql(m_scriptFile, m_database);
        QVERIFY2(second.finished, "psql did not finish");
        QVERIFY2(second.exitCode != 0, "a second run reported success");
        // The text is the server's English message, so the test server has to report messages in
        // English. Naming the first table of the script shows that the run stopped there and not
        // at a later statement.
        QVERIFY2(second.standardError.contains("relation \"institutions\" already exists"),
                 qPrintable(second.standardError));
        // ON_ERROR_STOP ends the run there, so the seed rows are not doubled.
        QCOMPARE(count("insurances"), 134);
        QCOMPARE(count("software_data"), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the class definition. Without that include the meta-object of TestSchema
// would be undefined at link time.
TARV_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
