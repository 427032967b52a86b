/*
 * Checks the in-memory case and comment records on their own, with no database behind them: what a
 * fresh record answers, how an unanswered question differs from a 0 or 1, that a copy and its
 * source do not affect each other, and how comments are kept under their keys. Each test builds
 * its own records as local variables, so the tests share nothing and may run in any order. A small
 * helper supplies the comments for the copy and key tests.
 */
#include "documentationcommentmodel.h"
#include "documentationmodel.h"

#include <QtTest>

// The documentation case and comment records held in memory.

namespace {

// Fills only the three values the tests look at; case id and timestamps keep their defaults. The
// key kept inside the comment and the key given to insertComment are separate arguments, so
// callers pass the same text twice to keep them in step.
DocumentationCommentModel comment(int id, const QString &key, const QString &text)
{
    DocumentationCommentModel c;
    c.setId(id);
    c.setDocumentationField(key);
    c.setComment(text);
    return c;
}

} // namespace

class TestDocumentationRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecordIsEmpty()
    {
        const DocumentationModel record;
        // Id 0 stands for "none": a case with id 0 has not been stored yet, and 0 for patient or
        // psychotherapist means that none is assigned.
        QCOMPARE(record.id(), 0);
        QCOMPARE(record.patientId(), 0);
        QCOMPARE(record.psychotherapeutId(), 0);
        QVERIFY(record.verfahren().isEmpty());
        QVERIFY(record.ausschluss().isEmpty());
        QVERIFY(record.vorgangNr().isEmpty());
        QVERIFY(record.vorgangGuid().isEmpty());
        QVERIFY(record.internVorgangNr().isEmpty());
        QVERIFY(record.einschlussdiagnosen1().isEmpty());
        QVERIFY(record.einschlussdiagnosen20().isEmpty());
        QVERIFY(record.abschlussdiagnosen20().isEmpty());
        QVERIFY(!record.gruppentherapie());
        QVERIFY(!record.behandlungKinderJugend());
        QVERIFY(!record.complete());
        QVERIFY(!record.therapieBeginn().isValid());
        QVERIFY(record.comments().isEmpty());
        QVERIFY(!record.patientInfo());
        // One of each kind from every step page.
        QVERIFY(record.anfangsphaseSymptomatikErfasst().isNull());
        QVERIFY(record.anfangsphasePatientenTherapiezieleDokumentiert().isNull());
        QVERIFY(record.thpVerlfStandardKlinischesInterviewDurch().isNull());
        QVERIFY(record.thpVerlfErgebnisDokumentHauslicheKrankenpfleg().isNull());
        QVERIFY(record.abschlussErfAnschStatLeistbring().isNull());
        QVERIFY(record.erhebungInwieweitPatIndivTherap().isNull());
        QVERIFY(record.anfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung().isNull());
        QVERIFY(record.thpVerlfDimensionenUberpruftDatum().isNull());
        QVERIFY(record.abschlussErfUberprufPatIndivTherapDatum().isNull());
        QVERIFY(record.enddatumRichtlinientherapie().isNull());
        // Reasons and step states are plain numbers and start at 0. They cannot express
        // "unanswered" as the answers and dates above do with null.
        QCOMPARE(record.anfangsphaseGrundKeinPsychodiagnostischesTestverfahren(), 0);
        QCOMPARE(record.thpVerlfGrundKeinErgebnisDokumentiert(), 0);
        QCOMPARE(record.abschlussGrundPatIndivTherap(), 0);
        QCOMPARE(record.grundBeendigungDieserRichttherapie(), 0);
        QCOMPARE(record.therapieComplete(), 0);
        QCOMPARE(record.anfangsphase1Complete(), 0);
        QCOMPARE(record.anfangsphase2Complete(), 0);
        QCOMPARE(record.therapieverauf1Complete(), 0);
        QCOMPARE(record.therapieverauf2Complete(), 0);
        QCOMPARE(record.abschlussphaseComplete(), 0);
        QCOMPARE(record.therapieendeComplete(), 0);
    }

    // A NULL column arrives as a null value that still carries its type: it
    // is unanswered although it is valid; 0 is "Nein", 1 is "Ja".
    void answersKeepNullZeroAndOneApart()
    {
        DocumentationModel record;
        record.setAnfangsphaseSymptomatikErfasst(QVariant(QMetaType::fromType<int>()));
        // isValid() is true for a typed null, so it cannot tell whether a question was answered;
        // isNull() is the check to use.
        QVERIFY(record.anfangsphaseSymptomatikErfasst().isValid());
        QVERIFY(record.anfangsphaseSymptomatikErfasst().isNull());
        record.setAnfangsphaseSymptomatikErfasst(0);
        // toInt() gives 0 for a null value as well, so the null check has to come before the
        // number to keep "Nein" apart from unanswered.
        QVERIFY(!record.anfangsphaseSymptomatikErfasst().isNull());
        QCOMPARE(record.anfangsphaseSymptomatikErfasst().toInt(), 0);
        record.setAnfangsphaseSymptomatikErfasst(1);
        QCOMPARE(record.anfangsphaseSymptomatikErfasst().toInt(), 1);
    }

    void copiesAreIndependent()
    {
        DocumentationModel source;
        source.setVerfahren("1,2");
        source.setThpVerlfAustauschFacharztin(1);
        source.insertComment("global_comment", comment(3, "global_comment", "erster"));
        source.setSysCreated(QDateTime(QDate(2025, 1, 2), QTime(3, 4)));

        DocumentationModel copy = source;
        QCOMPARE(copy.sysCreated(), source.sysCreated());
        copy.setVerfahren("3");
        copy.setThpVerlfAustauschFacharztin(0);
        // One insert uses a new key and the next one a key that the source holds too. The source
        // must keep its single "erster" while the copy ends with two comments, so both adding and
        // replacing are covered.
        copy.insertComment("thp_verlf_austausch_facharztin", comment(4, "thp_verlf_austausch_facharztin", "neu"));
        copy.insertComment("global_comment", comment(5, "global_comment", "zweiter"));

        QCOMPARE(source.verfahren(), QString("1,2"));
        QCOMPARE(source.thpVerlfAustauschFacharztin().toInt(), 1);
        QCOMPARE(source.comments().size(), 1);
        QCOMPARE(source.comments().value("global_comment").comment(), QString("erster"));
        QCOMPARE(copy.comments().size(), 2);

        // After the move the content of copy is unspecified, so it is not read again until it has
        // been assigned a new value.
        DocumentationModel moved = std::move(copy);
        QCOMPARE(moved.verfahren(), QString("3"));
        copy = source; // a moved-from record can be assigned again
        QCOMPARE(copy.verfahren(), QString("1,2"));
    }

    // Keys are compared with their case. Three inserts leave two entries: id 3 took the place of
    // id 1 under "global_comment", while id 2 stays under "Global_comment".
    void insertCommentReplacesTheSameKeyOnly()
    {
        DocumentationModel record;
        record.insertComment("global_comment", comment(1, "global_comment", "a"));
        record.insertComment("Global_comment", comment(2, "Global_comment", "b"));
        record.insertComment("global_comment", comment(3, "global_comment", "c"));
        QCOMPARE(record.comments().size(), 2);
        QCOMPARE(record.comments().value("global_comment").id(), 3);
        QCOMPARE(record.comments().value("global_comment").comment(), QString("c"));
        QCOMPARE(record.comments().value("Global_comment").id(), 2);
    }

    // The record gives the marker no meaning of its own: diagnosis 20 returns it as stored and its
    // neighbour 19 stays empty. Code that reads the field has to recognise the word itself.
    void exclusionMarkerIsAnOrdinaryText()
    {
        DocumentationModel record;
        record.setEinschlussdiagnosen20("EXCLUDE");
        QCOMPARE(record.einschlussdiagnosen20(), QString("EXCLUDE"));
        QVERIFY(record.einschlussdiagnosen19().isEmpty());
    }

    // The creation time is not stamped on construction; whoever creates a comment has to set it
    // before storing.
    void defaultCommentIsEmpty()
    {
        const DocumentationCommentModel c;
        QCOMPARE(c.id(), 0);
        QCOMPARE(c.documentationId(), 0);
        QVERIFY(c.documentationField().isEmpty());
        QVERIFY(c.comment().isEmpty());
        QVERIFY(!c.sysCreated().isValid());
    }
};

// A core application without GUI is enough, as no widget is created. The test class is declared in
// a source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDocumentationRecords)
#include "tst_documentationrecords.moc"
