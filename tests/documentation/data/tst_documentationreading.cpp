/*
 * Writes rows with plain SQL and checks what DocumentationService makes of them, so reading is
 * tested apart from the service's own saving. Each slot runs between init and cleanup, which start
 * and finish the practice database, and builds its own service. Rows come from insertCase,
 * insertComment and the shared insert helpers, are sometimes reshaped by UPDATE, and are then read
 * through the service. Lists are compared as id sequences, which checks selection and order at
 * once.
 */
#include "databaseconnection.h"
#include "docdatatest.h"
#include "documentationservice.h"
#include "patientmodel.h"
#include "testenv.h"

#include <QTimeZone>

#include <memory>
#include <stdexcept>

// Reading documentation cases back: a whole case, the short list records
// and the review list with its patient summaries.

using namespace docdatatest;
using testenv::errorText;

namespace {

// Inserts a case and returns its id. Both texts go into the statement as raw SQL, so values may
// hold literals or placeholders filled from bound, and the two lists must match in number and
// order. For example, "patient_id" with ":p" becomes (patient_id, sys_created) VALUES (:p, NOW()).
// Without arguments only sys_created is written explicitly.
int insertCase(const QString &columns = QString(), const QString &values = QString(), const QVariantMap &bound = {})
{
    const QString names = columns.isEmpty() ? "sys_created" : columns + ", sys_created";
    const QString given = values.isEmpty() ? "NOW()" : values + ", NOW()";
    return cell(QString("INSERT INTO documentations (%1) VALUES (%2) RETURNING id").arg(names, given), bound).toInt();
}

void insertComment(int documentationId, const QString &key, const QString &text)
{
    sql("INSERT INTO documentation_comments (documentation_id, documentation_field, comment, sys_created) "
        "VALUES (:id, :key, :text, NOW())",
        {{"id", documentationId}, {"key", key}, {"text", text}});
}

// Keeps the order of the records, so comparing the result also checks the sorting.
QList<int> idsOf(const QList<DocumentationModel> &records)
{
    QList<int> ids;
    for (const DocumentationModel &record : records)
        ids << record.id();
    return ids;
}

// All three parts are needed. Midnight of 2025-03-01 in Berlin is 23:00 UTC on 28 February, so a
// converted value fails on date and time, while a value left in local time passes those two and
// fails only on the zone.
bool isUtcMidnight(const QDateTime &value, const QDate &date)
{
    return value.date() == date && value.time() == QTime(0, 0) && value.timeZone() == QTimeZone::utc();
}

} // namespace

class TestDocumentationReading : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    // Qt Test calls init before and cleanup after each test slot. missingCaseGivesDefaultRecord
    // relies on finding no cases at its start.
    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    // An unknown id is not an error: getById returns a default record, and the caller recognises
    // it by id 0.
    void missingCaseGivesDefaultRecord()
    {
        DocumentationService service;
        const DocumentationModel record = service.getById(12345);
        QCOMPARE(record.id(), 0);
        QVERIFY(record.comments().isEmpty());
        QVERIFY(!record.patientInfo());
        QVERIFY(service.getAll().isEmpty());
        QVERIFY(service.getCommentsOfDocumentation(12345).isEmpty());
    }

    void nullColumnsReadAsEmptyValues()
    {
        DocumentationService service;
        const int id = insertCase();
        const DocumentationModel record = service.getById(id);
        QCOMPARE(record.id(), id);
        QCOMPARE(record.patientId(), 0);
        QVERIFY(record.verfahren().isEmpty());
        QVERIFY(!record.gruppentherapie());
        QVERIFY(!record.behandlungKinderJugend());
        QVERIFY(!record.complete());
        QVERIFY(!record.therapieBeginn().isValid());
        // The null must still be valid, meaning a typed null and not a default-constructed
        // QVariant. This is how an unanswered field stays distinct from a stored 0, which
        // storedValuesReadBack checks from the other side.
        QVERIFY(record.anfangsphaseSymptomatikErfasst().isNull());
        QVERIFY(record.anfangsphaseSymptomatikErfasst().isValid());
        QVERIFY(record.thpVerlfDimensionenUberpruft().isNull());
        QVERIFY(record.anfangsphasePsychodiagnostischesTestverfahren().isNull());
        QVERIFY(record.thpVerlfDimensionenUberpruftDatum().isNull());
        QVERIFY(record.enddatumRichtlinientherapie().isNull());
        // Plain int fields have no null state, so NULL arrives as 0 here and cannot be told from a
        // stored 0.
        QCOMPARE(record.thpVerlfGrundKeinEntsprechInstitut(), 0);
        QCOMPARE(record.therapieverauf1Complete(), 0);
        QVERIFY(record.comments().isEmpty());
    }

    void storedValuesReadBack()
    {
        DocumentationService service;
        const int id = insertCase(
            "therapie_beginn, enddatum_richtlinientherapie, anfangsphase_symptomatik_erfasst, "
            "anfangsphase_biographische_erfasst, thp_verlf_grund_kein_entsprech_institut, therapieverauf1_complete, "
            "complete, gruppentherapie, vorgang_nr, ausschluss",
            "'2025-03-01 00:00', '2025-03-31', 0, 1, 3, 1, true, true, 'V-9', '88130'");
        const DocumentationModel record = service.getById(id);
        // Same calendar date and clock time as stored, labelled UTC.
        QVERIFY(isUtcMidnight(record.therapieBeginn(), QDate(2025, 3, 1)));
        QCOMPARE(record.enddatumRichtlinientherapie(), QDate(2025, 3, 31));
        // The column holds 0, an answer in its own right, so it must not read as null.
        QVERIFY(!record.anfangsphaseSymptomatikErfasst().isNull());
        QCOMPARE(record.anfangsphaseSymptomatikErfasst().toInt(), 0);
        QCOMPARE(record.anfangsphaseBiographischeErfasst().toInt(), 1);
        QCOMPARE(record.thpVerlfGrundKeinEntsprechInstitut(), 3);
        QCOMPARE(record.therapieverauf1Complete(), 1);
        QVERIFY(record.complete());
        QVERIFY(record.gruppentherapie());
        QCOMPARE(record.ausschluss(), QString("88130"));
        // 'V-9' was stored above, yet the field comes back empty: getById does not deliver this
        // column.
        QVERIFY(record.vorgangNr().isEmpty());
    }

    void commentsByKey()
    {
        DocumentationService service;
        const int id = insertCase();
        const int other = insertCase();
        insertComment(id, "global_comment", "eins");
        insertComment(id, "global_comment", "zwei");
        insertComment(id, "kanfangsphase_omorbiditaten_somatische", "drei");
        insertComment(id, "", "ohne Feld");
        insertComment(other, "global_comment", "fremd");

        const DocumentationComments comments = service.getById(id).comments();
        // Four comments were stored for this case but two share a key, so three entries remain.
        // The empty key is kept as an entry of its own.
        QCOMPARE(comments.keys(), (QStringList{"", "global_comment", "kanfangsphase_omorbiditaten_somatische"}));
        // Which of the two duplicates survives is left open, so either text passes.
        QVERIFY(comments.value("global_comment").comment() == "eins" || comments.value("global_comment").comment() == "zwei");
        QCOMPARE(comments.value("kanfangsphase_omorbiditaten_somatische").comment(), QString("drei"));
        QVERIFY(comments.value("kanfangsphase_omorbiditaten_somatische").id() > 0);
        // The comments inside a record do not carry their owner's id, although the rows have it;
        // it reads as 0.
        for (const DocumentationCommentModel &comment : comments)
            QCOMPARE(comment.documentationId(), 0);
        // Only the one comment of the other case may appear here, which shows that comments are
        // separated by case.
        QCOMPARE(service.getCommentsOfDocumentation(other).size(), 1);
        QVERIFY(service.getById(insertCase()).comments().isEmpty());
    }

    void listsNewestFirstWithShortRecords()
    {
        DocumentationService service;
        const int insurance = insertInsurance("101234567");
        const int patient = insertPatient(insurance, "A123456789");
        const int otherPatient = insertPatient(insurance, "B123456789");
        QList<int> created;
        for (int i = 0; i < 9; ++i)
            created << insertCase();
        const int four = created[3], seven = created[6], nine = created[8];
        // An id passes "<> ALL" only if it differs from every array element, so of the nine cases
        // just the fourth, seventh and ninth remain, leaving gaps between the ids.
        sql("DELETE FROM documentations WHERE id <> ALL(ARRAY[:a, :b, :c]::int[])", {{"a", four}, {"b", seven}, {"c", nine}});
        // Cases four and nine get the same patient and seven another, so a list by patient has to
        // skip a case lying between two matches.
        sql("UPDATE documentations SET patient_id = :p, therapie_beginn = '2025-03-01', verfahren = '1,2', "
            "gruppentherapie = true, complete = true, einschlussdiagnosen_20 = 'EXCLUDE', einschlussdiagnosen_1 = 'F32.1', "
            "anfangsphase_symptomatik_erfasst = 1, psychotherapeut_id = NULL WHERE id IN (:a, :b)",
            {{"p", patient}, {"a", four}, {"b", nine}});
        sql("UPDATE documentations SET patient_id = :p WHERE id = :id", {{"p", otherPatient}, {"id", seven}});

        const QList<DocumentationModel> all = service.getAll();
        // Ids and creation times rise together here, so this order fits a descending sort on
        // either of them.
        QCOMPARE(idsOf(all), (QList<int>{nine, seven, four}));
        QCOMPARE(idsOf(service.getByPatient(patient)), (QList<int>{nine, four}));
        QCOMPARE(idsOf(service.getByPatient(otherPatient)), (QList<int>{seven}));

        // The first entry is case nine, one of the two filled by the large UPDATE. The fields
        // checked below as empty therefore have stored values that the list leaves out.
        const DocumentationModel &listed = all.first();
        QCOMPARE(listed.patientId(), patient);
        QCOMPARE(listed.verfahren(), QString("1,2"));
        QVERIFY(listed.gruppentherapie());
        QVERIFY(listed.complete());
        QCOMPARE(listed.einschlussdiagnosen20(), QString("EXCLUDE"));
        QVERIFY(isUtcMidnight(listed.therapieBeginn(), QDate(2025, 3, 1)));
        // Only the columns the lists show are read.
        QVERIFY(listed.einschlussdiagnosen1().isEmpty());
        QVERIFY(listed.anfangsphaseSymptomatikErfasst().isNull());
        QVERIFY(listed.comments().isEmpty());
        QVERIFY(!listed.patientInfo());

        // Cases without a patient are in the full list only.
        sql("UPDATE documentations SET patient_id = NULL WHERE id = :id", {{"id", seven}});
        QCOMPARE(service.getAll().at(1).patientId(), 0);
        QCOMPARE(idsOf(service.getAll()), (QList<int>{nine, seven, four}));
        // The review list drops case seven once it has no patient, even with both filters off.
        QCOMPARE(idsOf(service.getControlList(0, 0)), (QList<int>{nine, four}));
    }

    void controlListFiltersAndPatientSummary()
    {
        DocumentationService service;
        const int insurance = insertInsurance("101234567");
        const int patient = insertPatient(insurance, "A123456789", "Schulz");
        const int unnumbered = insertPatient(insurance, "B123456789", "Weber");
        sql("UPDATE patients SET patient_nr = 17, geburtsdatum = '1980-05-17 00:00' WHERE id = :id", {{"id", patient}});
        const int doctor = insertDoctor(1);
        const int otherDoctor = insertDoctor(2);

        const int old = insertCase("patient_id, psychotherapeut_id", ":p, :d", {{"p", patient}, {"d", doctor}});
        const int recent = insertCase("patient_id, psychotherapeut_id", ":p, :d", {{"p", unnumbered}, {"d", otherDoctor}});
        const int fresh = insertCase("patient_id, psychotherapeut_id, therapie_beginn, verfahren, complete, einschlussdiagnosen_20",
                                     ":p, :d, '2025-03-01', '7', true, 'EXCLUDE'", {{"p", patient}, {"d", doctor}});
        // One case lacks a doctor and the next lacks a patient. The first must show up whenever no
        // doctor is asked for; the second must never show up, not even for its own doctor.
        const int noDoctor = insertCase("patient_id", ":p", {{"p", patient}});
        const int noPatient = insertCase("psychotherapeut_id", ":d", {{"d", doctor}});
        Q_UNUSED(noPatient);
        // The two dates are set against each other: old was created four months ago but its
        // therapy begins now, while recent was created two months ago with a therapy begun two
        // years ago. A limit of 3 must keep recent and drop old, which holds only if the filter
        // looks at sys_created.
        sql("UPDATE documentations SET sys_created = NOW() - INTERVAL '4 months', therapie_beginn = NOW() WHERE id = :id",
            {{"id", old}});
        sql("UPDATE documentations SET sys_created = NOW() - INTERVAL '2 months', therapie_beginn = NOW() - INTERVAL "
            "'2 years' WHERE id = :id",
            {{"id", recent}});

        // The first argument selects the doctor and the second limits the age in months; 0
        // switches a filter off, and so does a negative value, as the last call shows.
        QCOMPARE(idsOf(service.getControlList(0, 0)), (QList<int>{noDoctor, fresh, recent, old}));
        QCOMPARE(idsOf(service.getControlList(doctor, 0)), (QList<int>{fresh, old}));
        QCOMPARE(idsOf(service.getControlList(0, 3)), (QList<int>{noDoctor, fresh, recent}));
        // Both filters apply together: recent has the other doctor, old is past the limit, and
        // noDoctor matches no doctor, so fresh alone is left.
        QCOMPARE(idsOf(service.getControlList(doctor, 3)), (QList<int>{fresh}));
        QCOMPARE(idsOf(service.getControlList(-1, -1)), (QList<int>{noDoctor, fresh, recent, old}));

        QList<DocumentationModel> list = service.getControlList(0, 0);
        // Index 1 is fresh, because the later noDoctor case comes first. The reference points into
        // list and must not be used after list.clear() below.
        const DocumentationModel &first = list.at(1);
        QCOMPARE(first.id(), fresh);
        QCOMPARE(first.patientId(), patient);
        QCOMPARE(first.psychotherapeutId(), doctor);
        QCOMPARE(first.verfahren(), QString("7"));
        QVERIFY(first.complete());
        QVERIFY(isUtcMidnight(first.therapieBeginn(), QDate(2025, 3, 1)));
        // The exclusion marker is not part of the review list.
        QVERIFY(first.einschlussdiagnosen20().isEmpty());

        QVERIFY(first.patientInfo());
        QCOMPARE(first.patientInfo()->patientNr(), 17);
        QCOMPARE(first.patientInfo()->familienname(), QString("Schulz"));
        QCOMPARE(first.patientInfo()->vorname(), QString("Erika"));
        QVERIFY(isUtcMidnight(first.patientInfo()->geburtsdatum(), QDate(1980, 5, 17)));
        // The summary holds only the number, names and birth date. Id and insurance number stay at
        // their defaults although the patient row has both, so it cannot stand in for a fully
        // loaded patient.
        QCOMPARE(first.patientInfo()->id(), 0);
        QVERIFY(first.patientInfo()->versichertenNr().isEmpty());
        // Index 2 is recent, whose patient was never given a number; the missing number reads as
        // 0.
        QCOMPARE(list.at(2).patientInfo()->patientNr(), 0);
        QCOMPARE(list.at(2).patientInfo()->familienname(), QString("Weber"));

        // Copies share one summary; it goes with the last record holding it.
        std::weak_ptr<PatientModel> summary = list.at(1).patientInfo();
        // The weak pointer does not keep the summary alive, so the owners are the list's record
        // and this copy. Clearing the list leaves copy as the last one, and overwriting it with a
        // default record must then free the summary.
        DocumentationModel copy = list.at(1);
        QCOMPARE(copy.patientInfo().get(), list.at(1).patientInfo().get());
        list.clear();
        QVERIFY(!summary.expired());
        QCOMPARE(copy.patientInfo()->familienname(), QString("Schulz"));
        copy = DocumentationModel();
        QVERIFY(summary.expired());
    }

    void failuresKeepTheRepositoryText()
    {
        DocumentationService service;
        // Only the comments table disappears at first, so inserting the case and reading its row
        // still work and getById fails at the comments.
        sql("ALTER TABLE documentation_comments RENAME TO documentation_comments_gone");
        const int id = insertCase();
        QString error = errorText([&] { service.getById(id); });
        QVERIFY2(error.startsWith("Error when getting documentations comments list: "), qPrintable(error));

        sql("ALTER TABLE documentations RENAME TO documentations_gone");
        error = errorText([&] { service.getById(id); });
        // Both tables are gone by now, yet the message is about the case itself: getById reads the
        // case row before its comments.
        QVERIFY2(error.startsWith("Error when getting documentation: "), qPrintable(error));
        // Each lambda has a type of its own, so all are wrapped in std::function to fit into one
        // braced list.
        for (const auto &list : {std::function<void()>([&] { service.getAll(); }),
                                 std::function<void()>([&] { service.getByPatient(1); }),
                                 std::function<void()>([&] { service.getControlList(0, 0); })}) {
            error = errorText(list);
            QVERIFY2(error.startsWith("Error when getting documentation list: "), qPrintable(error));
            // The prefix says "documentation list" without the plural, so this word has to come
            // from the database's own error text, which must be passed on.
            QVERIFY2(error.contains("documentations"), qPrintable(error));
        }
        error = errorText([&] { service.remove(id); });
        QVERIFY2(error.startsWith("Error when deleting documentation: "), qPrintable(error));
        error = errorText([&] { service.countByPatient(1); });
        QVERIFY2(error.startsWith("Error when count documentation entries: "), qPrintable(error));
    }
};

// Expands to main and sets the time zone before the test run starts. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
DOCDATA_TEST_MAIN(TestDocumentationReading)
#include "tst_documentationreading.moc"
