// The template walk over hand-made cases: small templates for each rule, and
// the case part of the four real templates.
#include "datenexport.h"
#include "exporttestsupport.h"
#include "testenv.h"

#include <QDomDocument>
#include <QRegularExpression>

using exporttest::canonicalXml;
using exporttest::day;

namespace {

// Aborts the whole run on bad XML, because QVERIFY cannot be used in a function that returns a
// value. The result is a fresh document that the caller may edit in place.
QDomDocument parse(const QString &xml)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(xml, &error))
        qFatal("test template does not parse: %s", qPrintable(error));
    return document;
}

// What the walk must never leave in an export.
QStringList leftovers(const QString &xml)
{
    QStringList found;
    // Plain, case-sensitive substring matches: the attribute names carry their "=", and
    // "CallKeyWord_" catches a call in an attribute value that was not replaced. "Failed to call
    // function" catches one that was tried and failed.
    for (const char *mark : {"<field", "<!--", "called_function=", "isline=", "expression=", "output_name=",
                             "depend_on_case=", "related_field=", "activate_on=", "static_value=", "db_field=",
                             "CallKeyWord_", "Failed to call function"}) {
        if (xml.contains(mark))
            found.append(mark);
    }
    return found;
}

// The attributes of the first element of that name, as name=value pairs.
QString element(const QDomDocument &document, const QString &name)
{
    // A missing element gives a null node here, so it reads "(none)", while an element that is
    // there without attributes gives an empty string. The expectations below depend on that
    // difference. When a name occurs several times, the first in document order counts.
    const QDomElement e = document.elementsByTagName(name).at(0).toElement();
    if (e.isNull())
        return "(none)";
    QStringList pairs;
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.size(); ++i)
        pairs.append(attributes.item(i).nodeName() + "=" + attributes.item(i).nodeValue());
    // QDomNamedNodeMap promises no order, so the pairs are sorted to keep the text comparable.
    pairs.sort();
    return pairs.join(' ');
}

// Base case that the template rows copy and change one answer at a time, so changing a value here
// moves many expectations. 6 January to 28 November 2025 is day 6 to day 332, hence the 326 days
// expected for DauerTh. F32.1 stands in both diagnosis lists on purpose, to exercise the removal
// of duplicates.
QVariantMap adultCase()
{
    return {{"intern_vorgang_nr", "77"},
            {"vorgang_guid", "{case-guid}"},
            {"therapie_beginn", day(2025, 1, 6)},
            {"enddatum_richtlinientherapie", day(2025, 11, 28)},
            {"therapieende", "28.11.2025"},
            {"geburtsdatum", day(1985, 4, 2)},
            {"geschlecht", 2},
            {"profile", 1},
            {"krankenkassenummer", "108018007"},
            {"gruppentherapie", 0},
            {"behandlung_kinder_jugend", 0},
            {"ausschluss", 88130},
            {"verfahren", "35401,35402"},
            {"einschlussdiagnosen_1", "F32.1"},
            {"abschlussdiagnosen_1", "F32.1"},
            {"abschlussdiagnosen_2", "F41.0"},
            {"familienname", "Muster"},
            {"vorname", "Erika"},
            {"land", "Deutschland"},
            {"grund_beendigung_dieser_richttherapie", 1}};
}

} // namespace

// One screen serves all tests, and Qt Test runs the slots in the order of their declaration, so
// state set on screen->service stays for later rows. That is why the tests which depend on a
// counter or on a new run set it themselves.
class TestTemplateWalk : public QObject
{
    Q_OBJECT

    exporttest::PracticeScreen screen;

    // Walks the document's root element with the case and returns the result.
    QString walk(const QString &xml, const QVariant &data = QVariant())
    {
        // The walk rewrites this document in place. Comments go first and are removed from the
        // whole document, not just from the root, because one may stand before the root element.
        // Both sides of a comparison pass through canonicalXml, so the spelling of the input need
        // not match.
        QDomDocument document = parse(xml);
        DatenExport::removeComments(document);
        screen->processTemplateElement(document, document.documentElement(), data);
        return canonicalXml(document.toString());
    }

private slots:
    void initTestCase()
    {
        // The screen must be started before it is dereferenced. The choice made here holds for the
        // whole class: it gives the module name TARV_KV, also in the rows that load a 2025 or
        // ptarv template by name.
        screen.start();
        exporttest::choose(*screen, "tarv", "kv", 2026);
        screen->service.module = 0;
        screen->service.exportMode = 1;
    }

    void cleanupTestCase() { screen.finish(); }

    // Each row is a template, the case data and the whole expected result, so an element left over
    // or lost fails as well as a wrong value.
    void rules_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("expected");

        // Shows where V comes from: static_value wins over db_field (S is "lit", not "Erika"),
        // GetLand turns "Deutschland" into "D", and a key missing from the case (titel) or a table
        // without rows still writes V="". Elements that are no field stay untouched.
        QTest::newRow("plain fields, empty value kept")
            << "<B><field output_name=\"A\" depend_on_case=\"\" db_field=\"vorname\"/>"
               "<field output_name=\"E\" depend_on_case=\"\" db_field=\"titel\"/>"
               "<field output_name=\"S\" static_value=\"lit\" depend_on_case=\"\" db_field=\"vorname\"/>"
               "<field output_name=\"F\" called_function=\"GetLand\" depend_on_case=\"\"/>"
               "<field output_name=\"G\" called_function=\"GetExportResult\"/>"
               "<field output_name=\"T\" table=\"software_data\" db_field=\"software_version\"/>"
               "<field output_name=\"D\" table=\"documentations\" db_field=\"id\"/><keep x=\"1\"/></B>"
            << QVariantMap{{"vorname", "Erika"}, {"land", "Deutschland"}}
            << "<B><A V=\"Erika\"/><E V=\"\"/><S V=\"lit\"/><F V=\"D\"/><G V=\"OK\"/><T V=\"1.01\"/><D V=\"\"/>"
               "<keep x=\"1\"/></B>";
        // An unmet condition keeps the element but leaves V out, unlike an empty value, which
        // writes V="". With k = 0, "true" and k == '1' both fail, while activate_on "false" is met
        // and M gets the 0 itself.
        QTest::newRow("conditional field without value has no V")
            << "<B><field output_name=\"K\" depend_on_case=\"\" db_field=\"k\" related_field=\"k\" "
               "activate_on=\"true\"/><field output_name=\"L\" depend_on_case=\"\" db_field=\"k\" "
               "expression=\"k == '1'\"/><field output_name=\"M\" depend_on_case=\"\" db_field=\"k\" "
               "related_field=\"k\" activate_on=\"false\"/></B>"
            << QVariantMap{{"k", 0}} << "<B><K/><L/><M V=\"0\"/></B>";
        // Both fields carry the same unmet condition. N, read from a table, loses its V; O, filled
        // by a function, gets "OK" all the same.
        QTest::newRow("condition without case dependence only decides V")
            << "<B><field output_name=\"N\" table=\"documentations\" db_field=\"x\" related_field=\"k\" "
               "activate_on=\"true\"/><field output_name=\"O\" called_function=\"GetExportResult\" "
               "related_field=\"k\" activate_on=\"true\"/></B>"
            << QVariantMap{{"k", 0}} << "<B><N/><O V=\"OK\"/></B>";
        // Four entries end as one element: "0" and the empty string count as no diagnosis, and the
        // second F32.1 is a duplicate. The z behind it checks that the new element takes the place
        // of the field.
        QTest::newRow("diagnoses each once with G")
            << "<B><field output_name=\"icdTARV\" called_function=\"GetListOfIcdDiag\" depend_on_case=\"\"/><z/></B>"
            << QVariantMap{{"einschlussdiagnosen_1", "F32.1"}, {"einschlussdiagnosen_2", "0"},
                           {"einschlussdiagnosen_3", ""}, {"abschlussdiagnosen_1", "F32.1"}}
            << "<B><icdTARV V=\"F32.1G\"/><z/></B>";
        // No called_function here: the output name alone selects the list rule. Gaps in the
        // numbering do not matter, as entry 5 is found without 2 to 4.
        QTest::newRow("two diagnoses")
            << "<B><field output_name=\"icdTARV\" depend_on_case=\"\"/></B>"
            << QVariantMap{{"einschlussdiagnosen_1", "F32.1"}, {"abschlussdiagnosen_5", "F41.0"}}
            << "<B><icdTARV V=\"F32.1G\"/><icdTARV V=\"F41.0G\"/></B>";
        // An empty list removes the field altogether, so a and b become neighbours. This differs
        // from a failed expression, which leaves an empty element.
        QTest::newRow("no diagnosis, no element")
            << "<B><a/><field output_name=\"icdTARV\" depend_on_case=\"\"/><b/></B>" << QVariantMap()
            << "<B><a/><b/></B>";
        QTest::newRow("ENTLDIAG follows the list rule whatever it carries")
            << "<B><field output_name=\"ENTLDIAG\" called_function=\"GetListOfIcdDiag\" static_value=\"x\" "
               "depend_on_case=\"\"/></B>"
            << QVariantMap{{"abschlussdiagnosen_2", "F43.1"}} << "<B><ENTLDIAG V=\"F43.1G\"/></B>";
        // The expression is decided before the list is built: k is missing, so the comparison
        // fails and F43.1 is not written, but one ENTLDIAG without V remains.
        QTest::newRow("diagnosis list whose expression fails")
            << "<B><field output_name=\"ENTLDIAG\" depend_on_case=\"\" expression=\"k == '1'\"/></B>"
            << QVariantMap{{"abschlussdiagnosen_2", "F43.1"}} << "<B><ENTLDIAG/></B>";
        // The exclusion code comes first, then the procedures in their order. Three are given and
        // two are written: 35405 is dropped.
        QTest::newRow("EBM: exclusion code and two procedures")
            << "<B><field output_name=\"EBM\" depend_on_case=\"\"/><z/></B>"
            << QVariantMap{{"ausschluss", 88130}, {"verfahren", "35401,35402,35405"}}
            << "<B><EBM V=\"88130\"/><EBM V=\"35401\"/><EBM V=\"35402\"/><z/></B>";
        // A 0 is written like any other code and does not make room for a third procedure.
        QTest::newRow("EBM: unset exclusion is 0")
            << "<B><field output_name=\"EBM\" depend_on_case=\"\"/></B>"
            << QVariantMap{{"ausschluss", 0}, {"verfahren", "35401,35402,35405"}}
            << "<B><EBM V=\"0\"/><EBM V=\"35401\"/><EBM V=\"35402\"/></B>";
        // 35401 comes in first as the exclusion code, so its second appearance among the
        // procedures is skipped and two elements remain instead of three.
        QTest::newRow("EBM: a code twice is written once")
            << "<B><field output_name=\"EBM\" depend_on_case=\"\"/></B>"
            << QVariantMap{{"ausschluss", 35401}, {"verfahren", "35401,35402"}}
            << "<B><EBM V=\"35401\"/><EBM V=\"35402\"/></B>";
        QTest::newRow("EBM whose expression fails")
            << "<B><field output_name=\"EBM\" depend_on_case=\"\" expression=\"false\"/></B>"
            << QVariantMap{{"ausschluss", 88130}} << "<B><EBM/></B>";
        // A failed expression strips bogen of its children and of all attributes, "other"
        // included, but the empty element stays and the walk goes on with its sibling.
        QTest::newRow("bogen whose expression fails")
            << "<B><bogen expression=\"k == '1'\" other=\"x\"><ET><field output_name=\"A\" "
               "depend_on_case=\"\" db_field=\"k\"/></ET></bogen><after/></B>"
            << QVariantMap{{"k", 0}} << "<B><bogen/><after/></B>";
        // When it holds, just the expression attribute is consumed; "other" stays and the walk
        // goes down through ET and felder to the field.
        QTest::newRow("bogen whose expression holds")
            << "<B><bogen expression=\"k == '1'\" other=\"x\"><ET><felder><field output_name=\"A\" "
               "depend_on_case=\"\" db_field=\"k\"/></felder></ET></bogen></B>"
            << QVariantMap{{"k", 1}} << "<B><bogen other=\"x\"><ET><felder><A V=\"1\"/></felder></ET></bogen></B>";
        // The second child, more, keeps its raw field, so anything that must be filled has to sit
        // under the first child of bogen.
        QTest::newRow("bogen: only its first element is walked")
            << "<B><bogen expression=\"k == '1'\"><ET><field output_name=\"A\" static_value=\"1\"/></ET>"
               "<more><field output_name=\"B\" static_value=\"2\"/></more></bogen></B>"
            << QVariantMap{{"k", 1}}
            << "<B><bogen><ET><A V=\"1\"/></ET><more><field output_name=\"B\" static_value=\"2\"/></more>"
               "</bogen></B>";
        // The walk jumps from cases straight to the case element. Its later sibling "after" is
        // filled, attributes included, but before, tail and even the attribute of x, the parent of
        // case, stay raw. The attributes of cases itself are handled: m becomes "OK" and
        // called_function goes. The case template is gone from the result.
        QTest::newRow("cases: only the case template and what follows it are walked")
            << "<cases called_function=\"GetDocumentationByFilter\" m=\"CallKeyWord_GetExportResult\">"
               "<before><field output_name=\"A\" static_value=\"1\"/></before>"
               "<x y=\"CallKeyWord_GetExportResult\"><case><field output_name=\"C\" static_value=\"3\"/></case>"
               "<after z=\"CallKeyWord_GetExportResult\"><field output_name=\"B\" static_value=\"2\"/></after></x>"
               "<tail><field output_name=\"D\" static_value=\"4\"/></tail></cases>"
            << QVariantMap()
            << "<cases m=\"OK\"><before><field output_name=\"A\" static_value=\"1\"/></before>"
               "<x y=\"CallKeyWord_GetExportResult\"><after z=\"OK\"><B V=\"2\"/></after></x>"
               "<tail><field output_name=\"D\" static_value=\"4\"/></tail></cases>";
        // With isline "yes" the fields become attributes of the provider, including the one nested
        // in inner, which itself disappears. Of two fields named "name" the later one wins. A
        // field with no source at all gets the fixed review text. With isline "no" the children
        // are walked as usual and the attribute stays.
        QTest::newRow("line element")
            << "<header><provider isline=\"yes\"><field output_name=\"name\" table=\"software_data\" "
               "db_field=\"software_name\"/><inner><field output_name=\"function\" table=\"institutions\" "
               "static_value=\"Leistungserbringer\"/></inner><field output_name=\"status\" "
               "called_function=\"GetExportResult\"/><field output_name=\"open\" depend_on_case=\"\"/>"
               "<field output_name=\"empty\" table=\"documentations\" db_field=\"x\"/>"
               "<field output_name=\"name\" static_value=\"later wins\"/></provider>"
               "<other isline=\"no\"><field output_name=\"A\" static_value=\"1\"/></other></header>"
            << QVariantMap()
            << "<header><provider empty=\"\" function=\"Leistungserbringer\" name=\"later wins\" "
               "open=\"[definition to be reviewed]\" status=\"OK\"/><other isline=\"no\"><A V=\"1\"/></other>"
               "</header>";
        // The prefix is matched with its exact case, so b stays as it is, and so does a, whose
        // function name holds another underscore. GetLand fails in this place although the case
        // has a land, and the failure text becomes the attribute value.
        QTest::newRow("function names in attribute values")
            << "<cases module=\"CallKeyWord_GetConcernedModulName\" a=\"CallKeyWord_Get_Module\" "
               "b=\"callkeyword_GetExportResult\" c=\"CallKeyWord_GetLand\"><x d=\"CallKeyWord_GetExportResult\"/>"
               "</cases>"
            << QVariantMap{{"land", "Deutschland"}}
            << "<cases a=\"CallKeyWord_Get_Module\" b=\"callkeyword_GetExportResult\" "
               "c=\"Failed to call function [GetLand]\" module=\"TARV_KV\"><x d=\"OK\"/></cases>";
        // The counterpart to the row with a case: without one even called_function stays on the
        // element.
        QTest::newRow("cases without a case element stay as they are")
            << "<cases called_function=\"GetDocumentationByFilter\"><statistic/></cases>" << QVariantMap()
            << "<cases called_function=\"GetDocumentationByFilter\"><statistic/></cases>";
        QTest::newRow("comments at any depth")
            << "<!-- a --><B><!-- b --><x><!-- c --><field output_name=\"A\" static_value=\"1\"/></x></B>"
            << QVariantMap() << "<B><x><A V=\"1\"/></x></B>";
    }

    void rules()
    {
        QFETCH(QString, input);
        QFETCH(QVariantMap, data);
        QFETCH(QString, expected);
        // Matches just the row on function names. The expected message must not be registered for
        // other rows, since Qt Test fails a test whose ignored message never arrives.
        if (input.contains("GetLand\"><x"))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to call function "));
        QCOMPARE(walk(input, data), canonicalXml(expected));
    }

    void casesWithoutExportCases()
    {
        // The practice database holds no documentation: no case element, and
        // the statistic still counts (0).
        screen->service.nbrOfDocumentation = 5;
        // The 5 set before stands for the count of an earlier run; the walk has to reset it while
        // handling cases, before it reaches the statistic. The count is read twice, as an
        // attribute value and as a field, and both must see 0.
        const QString output = walk(
            "<cases module=\"CallKeyWord_GetConcernedModulName\" called_function=\"GetDocumentationByFilter\">"
            "<case><field output_name=\"id\" called_function=\"GetVorgangNr\" depend_on_case=\"\"/></case>"
            "<statistic><sent count=\"CallKeyWord_GetNbrOfDocumentation\"><field output_name=\"update\" "
            "called_function=\"GetNbrOfDocumentation\"/></sent></statistic></cases>");
        QCOMPARE(output, canonicalXml("<cases module=\"TARV_KV\"><statistic><sent count=\"0\"><update V=\"0\"/>"
                                      "</sent></statistic></cases>"));
        QCOMPARE(screen->service.nbrOfDocumentation, 0);
    }

    // Each expected line is "name: attributes" as element() gives them. "EBM: " means the element
    // is there without V, "EBM: V=" would mean an empty value, and "(none)" means there is no such
    // element.
    void templateCases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QStringList>("expected");

        const QString tarv2026 = "export_structure_tarv_2026";
        const QString tarv2025 = "export_structure_tarv_2025";
        QVariantMap group = adultCase();
        group["gruppentherapie"] = 1;
        // Group therapy alone gets the 1; fields for individual therapy keep their element but
        // lose V, even though the case still holds diagnoses, procedures and a birth date.
        QTest::newRow("2026 group therapy") << tarv2026 << group
                                            << QStringList{"GRUPPENTH: V=1", "KJPSYT: ", "ThBegvorRL: ", "ENDRLTP: ",
                                                           "gebjahr: ", "AlterzuBeg: ", "EBM: ", "ENTLDIAG: ",
                                                           "DauerTh: V=326", "DokAbschlDat: V=28.11.2025",
                                                           "STATUSLETARV: V=2", "kasseiknr2Stellen: V=10",
                                                           "versichertenstatusgkvamb: V=1", "bogen: "};
        // EBM and ENTLDIAG are lists, and the check sees their first element: the exclusion code
        // 88130 and F32.1 with its G. The end date, 28 November 2025, lies in the fourth quarter,
        // hence 4/2025.
        QTest::newRow("2026 adult individual therapy")
            << tarv2026 << adultCase()
            << QStringList{"GRUPPENTH: ", "KJPSYT: ", "ThBegvorRL: V=0", "ENDRLTP: V=28.11.2025", "gebjahr: V=1985",
                           "AlterzuBeg: V=1", "EBM: V=88130", "ENTLDIAG: V=F32.1G", "LFDNRTDS: V=1",
                           "GESCHLECHTDEK: V=2", "GRUBEE: V=1", "id: V=77_TARV", "guid: V={case-guid}",
                           "quarter: V=4/2025", "status_case: V=OK", "action: V=update", "module: V=TARV_KV"};
        // QVariantMap copies by value, so this change does not reach the other cases built from
        // adultCase().
        QVariantMap young = adultCase();
        young["behandlung_kinder_jugend"] = 1;
        QTest::newRow("2026 children and adolescents")
            << tarv2026 << young << QStringList{"KJPSYT: V=1", "GRUPPENTH: ", "ThBegvorRL: ", "EBM: "};
        QVariantMap noGroup = adultCase();
        QTest::newRow("2025 no group therapy")
            << tarv2025 << noGroup
            << QStringList{"GRUPPENTH: ", "KJPSYT: ", "ebmTARV: V=88130", "icdTARV: V=F32.1G", "revUV: V=1",
                           "ThBegvorRL: V=0", "ENDRLTP: V=28.11.2025"};
        QTest::newRow("2025 group therapy") << tarv2025 << group << QStringList{"GRUPPENTH: V=1", "KJPSYT: "};
        QTest::newRow("2025 children") << tarv2025 << young << QStringList{"KJPSYT: V=1", "GRUPPENTH: "};

        QVariantMap noTests = adultCase();
        noTests["anfangsphase_psychodiagnostisches_testverfahren"] = 0;
        noTests["anfangsphase_standardisiertes_testverfahren"] = 1;
        noTests["anfangsphase_psychometrisches_testverfahren"] = 1;
        noTests["anfangsphase_grund_kein_psychodiagnostisches_testverfahren"] = 3;
        noTests["anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung"] = day(2025, 2, 14);
        // Without psychodiagnostic tests the two answers of 1 are not exported, and the reason 3
        // is held back because a standard test was done. The month comes from 14 February 2025.
        QTest::newRow("no psychodiagnostic test")
            << tarv2026 << noTests
            << QStringList{"DIAGTEST: V=0", "DIAGTESTSTAND: ", "PSYCHOMETR: ", "DIAGTESTGRU: ",
                           "MonDiagTestStand: V=02.2025"};
        QVariantMap standardNo = noTests;
        standardNo["anfangsphase_standardisiertes_testverfahren"] = 0;
        // With the standard test answered 0 the reason appears, and the month loses its V although
        // the date is still in the case.
        QTest::newRow("reason when the standard test was not done")
            << tarv2026 << standardNo << QStringList{"DIAGTESTGRU: V=3", "MonDiagTestStand: "};
        // Removes the key instead of setting 0, to pin down that a missing answer releases the
        // reason just as a "no" does.
        QVariantMap standardOpen = noTests;
        standardOpen.remove("anfangsphase_standardisiertes_testverfahren");
        QTest::newRow("reason when the standard test is unanswered")
            << tarv2026 << standardOpen << QStringList{"DIAGTESTGRU: V=3"};

        // This patient turns 18 on 1 January 2025, five days before the therapy begins, and the
        // questionnaire is still dropped, so the age at the start is not what decides. LFDNRTDS
        // reads "(none)" because it went with the children of bogen.
        QVariantMap minor = adultCase();
        minor["geburtsdatum"] = day(2007, 1, 1);
        QTest::newRow("questionnaire dropped for a patient under 18 in 2024")
            << tarv2026 << minor << QStringList{"bogen: ", "LFDNRTDS: (none)", "gebjahr: V=2007"};

        QVariantMap survey = adultCase();
        survey["titel"] = "Dr.";
        survey["strasse"] = "Hauptstr. 1";
        survey["plz"] = "50667";
        survey["stadt"] = "Köln";
        // Separates the two kinds of blank: VORSATZ and NAMEIN have no data and write an empty V,
        // while ADZUSATZ has no V at all. The 10 of twodigitik matches the first two digits of the
        // insurer number 108018007.
        QTest::newRow("patient survey address")
            << "export_structure_ptarv_2026" << survey
            << QStringList{"TITEL: V=Dr.", "VORSATZ: V=", "NNAME: V=Muster", "VNAME: V=Erika", "ADZUSATZ: ",
                           "STRASSE: V=Hauptstr. 1", "PLZ10: V=50667", "ORT: V=Köln", "LAND: V=D",
                           "NAMEIN: V=", "patient: twodigitik=10", "GRUBEE: V=1"};
        // Here the exclusion code is written for group therapy too, unlike EBM in the 2026 group
        // row, and patient carries no attributes.
        QTest::newRow("patient survey 2025")
            << "export_structure_ptarv_2025" << group
            << QStringList{"GRUPPENTH: V=1", "ThBegvorRL: ", "ENDRLTP: ", "KJPSYT: ", "patient: ",
                           "ebmTARV: V=88130"};
    }

    // Walks the case element of a real template directly, without the handling of cases around it,
    // so the data comes from the row and not from the practice database.
    void templateCases()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, data);
        QFETCH(QStringList, expected);
        QDomDocument document = exporttest::exportTemplate(name);
        QDomElement caseElement = document.elementsByTagName("case").at(0).toElement();
        screen->service.beginRun();
        screen->processTemplateElement(document, caseElement, data);
        // The result is written out and parsed again, so the checks see the XML as a reader of the
        // export would.
        const QString xml = document.toString();
        // Outside the case nothing has been walked yet.
        QDomDocument walked = parse(xml);
        QDomElement walkedCase = walked.elementsByTagName("case").at(0).toElement();
        QString caseXml;
        QTextStream stream(&caseXml);
        walkedCase.save(stream, 1);
        stream.flush();
        // Only the case is searched for leftovers, as the rest of the template still holds its raw
        // fields.
        QCOMPARE(leftovers(caseXml), QStringList());
        for (const QString &line : expected) {
            const QString element = line.section(": ", 0, 0);
            // The name is put back in front so that a failure shows which element differs. The ::
            // is needed because the local variable hides the function of the same name.
            QCOMPARE(element + ": " + ::element(walked, element), line);
        }
    }
};

// The moc include that follows is required because the Q_OBJECT class is defined in this source
// file and not in a header.
TARV_TEST_MAIN(TestTemplateWalk)
#include "tst_templatewalk.moc"
