/*
 * Fills a fresh database with invented patients, each with one finished therapy case, by way of
 * the program's own services. The entry point creates the schema, selects the database, stores the
 * master data and then builds, stores and completes one case per patient number. A single seeded
 * generator is handed by reference through the helpers, so the values depend on the order in which
 * they are drawn. The first cases also make a round trip through the step pages before they are
 * stored, and a difference ends the run with an exception. A vacuum closes the work once all rows
 * are in place.
 */
#include "practicegenerator.h"

#include "appsettings.h"
#include "documentationformstapeabschlussphase.h"
#include "documentationformstapeanfangsphase1.h"
#include "documentationformstapeanfangsphase2.h"
#include "documentationformstapetherapie.h"
#include "documentationformstapetherapieende.h"
#include "documentationformstapetherapieverlauf1.h"
#include "documentationformstapetherapieverlauf2.h"
#include "documentationservice.h"
#include "icdcatalog.h"
#include "institutionservice.h"
#include "insuranceservice.h"
#include "patientservice.h"
#include "qsdatabaseservice.h"
#include "staffservice.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// A small deterministic generator (splitmix64): the same seed gives the same
// practice on every machine and library version.
class Random
{
public:
    // The seed is taken over as the state itself; the first number comes from the state after one
    // step, so a seed of 0 works like any other.
    explicit Random(quint64 seed) : state(seed) {}

    quint64 next()
    {
        // The increment is odd, so the state passes through all 2^64 values before it repeats. The
        // unsigned arithmetic wraps on overflow, which is well defined and part of the method.
        quint64 z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Both ends are included: between(1, 3) takes the remainder by 3, which is 0 to 2, and adds 1.
    // The low end must not exceed the high end, since a range one below that would divide by zero.
    int between(int low, int high) { return low + int(next() % quint64(high - low + 1)); }
    // The draw lies between 1 and 100, so 0 percent is never true and 100 percent always is.
    // Either way one number is used up.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // The list must not be empty, because the range would then be 0 to -1 and the remainder would
    // be taken by zero. The result refers into the list, so when the list is a temporary the value
    // has to be copied or used within the same statement.
    template <typename T>
    const T &pick(const QList<T> &list) { return list[between(0, int(list.size()) - 1)]; }
    // A yes/no answer as a page writes it: 1 or 0.
    QVariant answer(int yesPercent) { return QVariant(chance(yesPercent) ? 1 : 0); }
    // Both days can come up, and equal days give that day. The first day must not lie after the
    // second.
    QDate dayIn(const QDate &from, const QDate &to) { return from.addDays(between(0, int(from.daysTo(to)))); }

private:
    // Every draw moves this one value on. A copied generator would repeat the numbers of the
    // original, which is why the helpers take it by reference.
    quint64 state;
};

// Length and order of these lists are part of the result: an entry is chosen by the remainder of a
// draw by the list's length, so one added name can change the patients a seed gives.
const QStringList familyNames{
    "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann",
    "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schröder", "Neumann", "Schwarz", "Zimmermann",
    "Braun", "Krüger", "Hofmann", "Hartmann", "Lange", "Schmitt", "Werner", "Schmitz", "Krause", "Meier",
    "Lehmann", "Schmid", "Schulze", "Maier", "Köhler", "Herrmann", "König", "Walter", "Mayer", "Huber",
    "Kaiser", "Fuchs", "Peters", "Lang", "Scholz", "Möller", "Weiß", "Jung", "Hahn", "Schubert",
};
const QStringList womenNames{"Anna", "Lena", "Marie", "Sophie", "Julia", "Laura", "Katharina", "Sarah",
                             "Lisa", "Hannah", "Johanna", "Clara", "Paula", "Miriam", "Elke", "Sabine",
                             "Petra", "Monika", "Ursula", "Birgit"};
const QStringList menNames{"Lukas", "Jonas", "Felix", "Paul", "Maximilian", "Leon", "Tim", "David",
                           "Jan", "Tobias", "Michael", "Thomas", "Andreas", "Stefan", "Klaus", "Jürgen",
                           "Peter", "Wolfgang", "Matthias", "Florian"};
const QStringList cities{"Berlin", "Hamburg", "München", "Köln", "Frankfurt am Main", "Stuttgart", "Düsseldorf",
                         "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden", "Hannover", "Nürnberg", "Freiburg"};
const QStringList streets{"Hauptstraße", "Schulstraße", "Gartenstraße", "Bahnhofstraße", "Dorfstraße",
                          "Bergstraße", "Lindenstraße", "Kirchstraße", "Waldstraße", "Ringstraße"};
// The guideline psychotherapy procedures (EBM numbers) a header may carry.
const QList<int> procedureCodes{35401, 35402, 35405, 35411, 35412, 35415,
                                35421, 35422, 35425, 35431, 35432, 35435};

// The practice's therapies begin from the day the full documentation applies
// and within the following year; they last four to sixteen months, so the
// dates cover two years.
const QDate firstBegin(2024, 9, 1);
// This day can itself be drawn as a beginning, as can the first one.
const QDate lastBegin(2025, 8, 31);
const QDate lastEnd(2026, 12, 31);

// The first cases of every run are checked against the step pages.
const int checkedCases = 50;

// The master data the cases refer to, stored as the institution and
// psychotherapist dialogs store it.
QList<int> insertMasterData()
{
    InstitutionModel institution;
    institution.setInstitutionName("Praxis für Psychotherapie am Stadtpark");
    institution.setTelefon("030 1234567");
    institution.setFax("030 1234568");
    institution.setEmail("praxis@example.de");
    institution.setStrasseNr("Parkallee 12");
    institution.setZipcode("10115");
    institution.setCity("Berlin");
    institution.setLand("Deutschland");
    institution.setAbbreviation(1);
    institution.setRegistrationNr("123456789");
    institution.setBsnr("721234500");
    institution.setNbsnr("721234501");
    institution.setContactPerson("Dr. Anna Berger");
    institution.setSysCreated(QDateTime(QDate(2024, 8, 1), QTime(9, 0)));
    // The institution has to be stored before the psychotherapists, because each of them carries
    // its id, and the id is read back from the database rather than from the model above.
    InstitutionService institutions;
    institutions.save(institution);
    const int institutionId = institutions.getLatest().id();

    DoctorService doctors;
    // Each row holds family name, first name, title, gender code and profile, in the order in
    // which the loop below reads them by index. The two codes are kept as texts and turned into
    // numbers there.
    const QList<QStringList> people{{"Berger", "Anna", "Dr.", "2", "2"},
                                    {"Hoffmann", "Markus", "", "1", "2"},
                                    {"Yilmaz", "Deniz", "Dipl.-Psych.", "2", "2"},
                                    {"Lorenz", "Karl", "Dr. med.", "1", "1"}};
    for (int i = 0; i < people.size(); ++i) {
        const QStringList &p = people[i];
        DoctorModel doctor;
        doctor.setFamilienname(p[0]);
        doctor.setVorname(p[1]);
        doctor.setTitel(p[2]);
        doctor.setGeschlecht(quint8(p[3].toInt()));
        doctor.setProfile(p[4].toInt());
        doctor.setInstitutionId(institutionId);
        // The index makes the number differ: the first entry gets 987654310 and the fourth
        // 987654313. Starting at 10 keeps the last part at two digits, and so the whole at nine,
        // for up to 90 entries.
        doctor.setArztnr(QString("9876543%1").arg(10 + i));
        doctor.setSysCreated(QDateTime(QDate(2024, 8, 1), QTime(9, 30 + i)));
        doctors.save(doctor);
    }
    // The ids come from the table and not from the saved models, so the result covers whatever
    // doctors the database holds at this point.
    QList<int> ids;
    for (const DoctorModel &doctor : doctors.getAll())
        ids << doctor.id();
    return ids;
}

// The statutory insurers a case may be exported with: nine-digit IK
// numbers beginning with 10.
QList<int> statutoryInsurers()
{
    QList<int> ids;
    // Nothing here stores an insurer. The rows must already be in the database, so the schema has
    // to be set up before this is called.
    InsuranceService insurers;
    for (const InsuranceModel &insurance : insurers.getAll()) {
        // Both tests are needed: the length alone would let in numbers with another beginning, and
        // the beginning alone would let in shorter or longer ones.
        if (insurance.kassenNr().size() == 9 && insurance.kassenNr().startsWith("10"))
            ids << insurance.id();
    }
    // An empty list is stopped here with a clear message, since a later pick from it would divide
    // by zero.
    if (ids.isEmpty())
        throw std::runtime_error("no statutory insurer in the practice database");
    return ids;
}

// Builds the record without storing it. The number identifies the patient and also makes the
// insurance number: number 1 gives the letter B and 100000001, and number 27 gives B again but
// 100000027. The caller later finds the patient by this number, so it has to be unique within the
// database.
PatientModel makePatient(Random &random, int number, int insuranceId, const QDate &registered)
{
    PatientModel patient;
    // The draw is kept because the first name and the gender code both follow from it.
    const bool woman = random.chance(62);
    patient.setPatientNr(number);
    patient.setPatientNrAuto(true);
    patient.setFamilienname(random.pick(familyNames));
    patient.setVorname(woman ? random.pick(womenNames) : random.pick(menNames));
    // One in a hundred patients gets code 3 whatever the draw above said; the first name still
    // comes from the list that draw selected. The others get 2 for women and 1 for men.
    patient.setGeschlecht(random.chance(1) ? 3 : (woman ? 2 : 1));
    // Adults at the beginning of their therapy.
    patient.setGeburtsdatum(QDateTime(random.dayIn(QDate(1945, 1, 1), QDate(2002, 12, 31)), QTime(0, 0)));
    patient.setStrasse(QString("%1 %2").arg(random.pick(streets)).arg(random.between(1, 120)));
    patient.setPlz(QString::number(random.between(10000, 99999)));
    patient.setStadt(random.pick(cities));
    patient.setLand("D");
    patient.setInsuranceId(insuranceId);
    // Unique by the number; the letter only varies the look.
    patient.setVersichertenNr(QString("%1%2").arg(QChar('A' + number % 26)).arg(100000000 + number));
    patient.setStatus(0);
    // The time of day falls between 8:00 and 17:59, with both draws including their ends.
    patient.setSysCreated(QDateTime(registered, QTime(8 + random.between(0, 9), random.between(0, 59))));
    return patient;
}

// A random version-4 UUID drawn from the seeded generator, written like the
// wizard writes a case's GUID.
QString caseGuid(Random &random)
{
    // The lowest 16 bits of this half become the third group of the UUID, and its first hex digit
    // must be 4 for the version. The mask clears that digit before it is set, so 0xABCD becomes
    // 0x4BCD.
    const quint64 high = (random.next() & ~0xF000ULL) | 0x4000ULL;
    // The two top bits must read 10 for the standard variant. Clearing them first and then setting
    // the upper one turns a leading byte of 0xFF into 0xBF, and keeps the byte between 0x80 and
    // 0xBF.
    const quint64 low = (random.next() & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    // The casts cut off the higher bits, so each part only needs its shift. The parts run from the
    // highest bits to the lowest, which puts the version and variant bits set above in their
    // proper places.
    QUuid uuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48),
               uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
    return uuid.toString(QUuid::WithBraces);
}

// One case with every step complete, holding what the seven pages hand to the
// service: answers 1/0, dates only where a "Ja" shows them, reasons only where
// a "Nein" shows them (0 otherwise), empty diagnosis fields as null texts.
DocumentationModel makeCase(Random &random, const PatientModel &patient, int psychotherapistId,
                            const QStringList &diagnoses, const QDate &begin, const QDate &end)
{
    // The patient must be one read back from the database, because the case takes over his id.
    // Fields that are not set below keep the model's initial value, and this is how a question the
    // page does not ask stays unanswered.
    DocumentationModel c;
    c.setPatientId(patient.id());
    c.setPsychotherapeutId(psychotherapistId);
    c.setGruppentherapie(false);
    c.setTherapieBeginn(QDateTime(begin, QTime(0, 0)));
    // A second and third procedure only where the form offers them (after 2025).
    QStringList procedures{QString::number(random.pick(procedureCodes))};
    // The year is tested first, so the second draw happens only for therapies that end in 2026 or
    // later. A therapy ending on 31 December 2025 has one code; one ending a day later has two,
    // joined by a comma, in 30 of 100 cases.
    if (end.year() > 2025 && random.chance(30))
        procedures << QString::number(random.pick(procedureCodes));
    c.setVerfahren(procedures.join(','));

    // These three draw a new date at each call, counted from the therapy's own beginning and end.
    // For a therapy of 300 days, early gives days 7 to 60, middle days 61 to 211 and late days 270
    // to 300.
    const auto early = [&] { return random.dayIn(begin.addDays(7), begin.addDays(60)); };
    const auto middle = [&] { return random.dayIn(begin.addDays(61), begin.addDays(begin.daysTo(end) / 2 + 61)); };
    const auto late = [&] { return random.dayIn(end.addDays(-30), end); };

    // Step 1: one to three diagnoses at the beginning.
    c.setBehandlungKinderJugend(false);
    QStringList chosen;
    const int count = random.between(1, 3);
    // A code that is already chosen is drawn again, so the diagnoses of a case differ from each
    // other. The catalogue must hold at least three different codes, or the loop might not end.
    while (chosen.size() < count) {
        const QString code = random.pick(diagnoses);
        if (!chosen.contains(code))
            chosen << code;
    }
    const QList<void (DocumentationModel::*)(const QString &)> einschluss{
        &DocumentationModel::setEinschlussdiagnosen1, &DocumentationModel::setEinschlussdiagnosen2,
        &DocumentationModel::setEinschlussdiagnosen3, &DocumentationModel::setEinschlussdiagnosen4,
        &DocumentationModel::setEinschlussdiagnosen5};
    // All five fields are written. With two diagnoses the first two get codes and the other three
    // a null text, not an empty one, because the comparison with the pages tells the two apart.
    for (int i = 0; i < einschluss.size(); ++i)
        (c.*einschluss[i])(i < chosen.size() ? chosen[i] : QString());
    // Each of the seven steps closes by setting its own completion field to the same value.
    c.setTherapieComplete(2);

    // Step 2: thirteen questions of the diagnostic phase.
    const QList<void (DocumentationModel::*)(const QVariant &)> diagnostics{
        &DocumentationModel::setAnfangsphaseSymptomatikErfasst,
        &DocumentationModel::setAnfangsphaseBiographischeErfasst,
        &DocumentationModel::setAnfangsphaseKomorbiditatenPsychische,
        &DocumentationModel::setAnfangsphaseKomorbiditatenSomatische,
        &DocumentationModel::setAnfangsphaseMedikamentenanamneseErfasst,
        &DocumentationModel::setAnfangsphaseBehandlungsgeschichteErfasst,
        &DocumentationModel::setAnfangsphaseEinschrankungenFunktionale,
        &DocumentationModel::setAnfangsphaseGesundheitsbezogeneErfasst,
        &DocumentationModel::setAnfangsphaseSubstanzmissbrauchVorliegt,
        &DocumentationModel::setAnfangsphaseSuizidalitatVorliegt,
        &DocumentationModel::setAnfangsphaseTherapiemotivationAbgeklart,
        &DocumentationModel::setAnfangsphasePassungAbgeklart,
        &DocumentationModel::setAnfangsphaseDiagnostikDurchgefuhrt};
    // The thirteen answers are drawn independently, in the order of the list, each with a 90
    // percent chance of 1.
    for (const auto setter : diagnostics)
        (c.*setter)(random.answer(90));
    c.setAnfangsphase1Complete(2);

    // Step 3: tests, interview and goals at the beginning.
    if (random.chance(85)) {
        c.setAnfangsphasePsychodiagnostischesTestverfahren(1);
        // The answer is kept in a variable because it decides two things: the value written and
        // whether a date is drawn. A date without a 1 before it would not match what the page
        // saves.
        const bool standardised = random.chance(80);
        c.setAnfangsphaseStandardisiertesTestverfahren(standardised ? 1 : 0);
        if (standardised)
            c.setAnfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung(early());
        const bool psychometric = random.chance(70);
        c.setAnfangsphasePsychometrischesTestverfahren(psychometric ? 1 : 0);
        if (psychometric)
            c.setAnfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung(early());
    } else {
        // Without any test the two questions about its kind stay unset, and a reason is stored in
        // their place.
        c.setAnfangsphasePsychodiagnostischesTestverfahren(0);
        c.setAnfangsphaseGrundKeinPsychodiagnostischesTestverfahren(random.chance(50) ? 1 : 8);
    }
    if (random.chance(60)) {
        c.setAnfangsphaseStandardisiertesKlinischesInterview(1);
        c.setAnfangsphaseStandardKlinischesInterviewDatumDurchfuhrung(early());
    } else {
        c.setAnfangsphaseStandardisiertesKlinischesInterview(0);
        c.setAnfangsphaseGrundKeinStandardisiertesKlinischesInterview(random.chance(50) ? 1 : 8);
    }
    if (random.chance(92)) {
        c.setAnfangsphaseTherapiezieleAnfangsphase(1);
        c.setAnfangsphasePatientenTherapiezieleDokumentiert(random.answer(95));
    } else {
        // Here a 0 has no reason beside it, and the question about documented goals stays unset.
        c.setAnfangsphaseTherapiezieleAnfangsphase(0);
    }
    c.setAnfangsphase2Complete(2);

    // Step 4: reviews during the therapy.
    const QList<QPair<void (DocumentationModel::*)(const QVariant &), void (DocumentationModel::*)(const QDate &)>>
        reviews{{&DocumentationModel::setThpVerlfDimensionenUberpruft,
                 &DocumentationModel::setThpVerlfDimensionenUberpruftDatum},
                {&DocumentationModel::setThpVerlfTherapiezieleUberpruft,
                 &DocumentationModel::setThpVerlfTherapiezieleUberpruftDatum},
                {&DocumentationModel::setThpVerlfTherapiezieleAngepasst,
                 &DocumentationModel::setThpVerlfTherapiezieleAngepasstDatum}};
    // Each pair joins an answer with the date that belongs to it, so the date is drawn only after
    // a 1. A new question of this kind needs just one more pair.
    for (const auto &[answer, date] : reviews) {
        const bool yes = random.chance(75);
        (c.*answer)(yes ? 1 : 0);
        if (yes)
            (c.*date)(middle());
    }
    if (random.chance(70)) {
        c.setThpVerlfSychodiagnostischestestDurchgefuhrt(1);
        // The same nesting as for the tests of the opening phase, but with dates from the middle
        // of the therapy.
        const bool standardised = random.chance(75);
        c.setThpVerlfStandardisiertestestDurchgefuhrt(standardised ? 1 : 0);
        if (standardised)
            c.setThpVerlfStandardisiertestestDurchgefuhrtDatum(middle());
        const bool psychometric = random.chance(65);
        c.setThpVerlfPsychometrischestestDurchgefuhrt(psychometric ? 1 : 0);
        if (psychometric)
            c.setThpVerlfPsychometrischestestDurchgefuhrtDatum(middle());
    } else {
        c.setThpVerlfSychodiagnostischestestDurchgefuhrt(0);
        c.setThpVerlfGrundKeinStandardisiertestestDurchgefuhrt(random.chance(50) ? 1 : 8);
    }
    if (random.chance(40)) {
        c.setThpVerlfStandardKlinischesInterviewDurch(1);
        c.setThpVerlfStandardKlinischesInterviewDurchDatum(middle());
    } else {
        // As with the tests, the answer 0 calls for a reason and leaves the date unset.
        c.setThpVerlfStandardKlinischesInterviewDurch(0);
        c.setThpVerlfGrundKeinStandardKlinischesInterviewDurch(random.chance(50) ? 1 : 8);
    }
    c.setTherapieverauf1Complete(2);

    // Step 5: cooperation with seven kinds of other providers.
    struct Group
    {
        // The four questions depend on each other: the exchange is asked only if the provider was
        // involved, the result only if there was an exchange, and the reason only if there was
        // none.
        void (DocumentationModel::*involved)(const QVariant &);
        void (DocumentationModel::*exchange)(const QVariant &);
        void (DocumentationModel::*result)(const QVariant &);
        // The reason is a plain number, unlike the three answers, so it cannot be left unset and
        // needs 0 for "not shown".
        void (DocumentationModel::*reason)(const int &);
    };
    // The setters must stand in the order of the struct's fields. Three of the four types are the
    // same, so the compiler would accept two of them swapped.
    const QList<Group> groups{
        {&DocumentationModel::setThpVerlfHausarztlichPsychotherapie, &DocumentationModel::setThpVerlfAustauschMitHausarztin,
         &DocumentationModel::setThpVerlfDokumentiertErgebnis,
         &DocumentationModel::setThpVerlfGrundKeinAustauschStattHausarztin},
        {&DocumentationModel::setThpVerlfPatientGemeinsamBehandelt, &DocumentationModel::setThpVerlfAustauschFacharztin,
         &DocumentationModel::setThpVerlfErgebnisDokumentiertGemeinsam,
         &DocumentationModel::setThpVerlfGrundKeinAustauschStattGemeinsam},
        {&DocumentationModel::setThpVerlfPatBehandVonOdrWahrAndererKlinik,
         &DocumentationModel::setThpVerlfAustauschEntsprechendenKlinik,
         &DocumentationModel::setThpVerlfDokumentiertErgebnisOdrKlinik,
         &DocumentationModel::setThpVerlfGrundKeinAustauschStattOdrKlinik},
        {&DocumentationModel::setThpVerlfAnderenMedikationMitPsychopharmaka,
         &DocumentationModel::setThpVerlfAustauschMitVerordnendenArztin,
         &DocumentationModel::setThpVerlfDokumentiertErgebnisPsychopharmaka,
         &DocumentationModel::setThpVerlfGrundKeinAustauschStattPsychopharmaka},
        {&DocumentationModel::setThpVerlfNichtArztlicheTherapieErhalten,
         &DocumentationModel::setThpVerlfAustauschMitNichtArztlichMitbehand,
         &DocumentationModel::setThpVerlfDokumentiertErgebnisMitbehand,
         &DocumentationModel::setThpVerlfGrundKeinAustauschStattMitbehand},
        {&DocumentationModel::setThpVerlfPatientSozialpsychiatrischeInstitut,
         &DocumentationModel::setThpVerlfAustauschMitEntsprechInstitut,
         &DocumentationModel::setThpVerlfErgebnisDokumentEntsprechInstitut,
         &DocumentationModel::setThpVerlfGrundKeinEntsprechInstitut},
        {&DocumentationModel::setThpVerlfPsychiatrischeHausliche,
         &DocumentationModel::setThpVerlfPsychiatrischenHauslicheKrankenpfleg,
         &DocumentationModel::setThpVerlfErgebnisDokumentHauslicheKrankenpfleg,
         &DocumentationModel::setThpVerlfGrundKeinErgebnisDokumentiert}};
    // One answer covers all seven groups. If it is 0, the loop still runs, but it writes only the
    // zero reasons.
    const bool others = random.chance(70);
    c.setThpVerlfAndereArztlicheBehandlung(others ? 1 : 0);
    for (const Group &group : groups) {
        // A reason that the page does not show is written as 0.
        (c.*group.reason)(0);
        // The skip must come after the reason has been written, otherwise the reason of a skipped
        // group would keep whatever the model starts with.
        if (!others)
            continue;
        const bool involved = random.chance(45);
        (c.*group.involved)(involved ? 1 : 0);
        if (!involved)
            continue;
        // Exactly one of two fields follows from this: a result after an exchange, or a reason
        // that replaces the 0 written above.
        const bool exchanged = random.chance(70);
        (c.*group.exchange)(exchanged ? 1 : 0);
        if (exchanged)
            (c.*group.result)(random.answer(85));
        else
            (c.*group.reason)(random.pick(QList<int>{1, 2, 8}));
    }
    c.setTherapieverauf2Complete(2);

    // Step 6: the closing phase.
    if (random.chance(88)) {
        c.setAbschlussPatIndivTherapVerlf(1);
        const QList<QPair<void (DocumentationModel::*)(const QVariant &), void (DocumentationModel::*)(const QDate &)>>
            closing{{&DocumentationModel::setAbschlussIndivBehandRelev,
                     &DocumentationModel::setAbschlussIndivBehandRelevDatum},
                    {&DocumentationModel::setAbschlussPatIndivTherapErreicht,
                     &DocumentationModel::setAbschlussPatIndivTherapErreichtDatum},
                    {&DocumentationModel::setAbschlussSofernPatTherapAngepasst,
                     &DocumentationModel::setAbschlussSofernPatTherapAngepasstDatum}};
        // These answers are asked only under the 1 set above, and their dates fall in the last 30
        // days of the therapy.
        for (const auto &[answer, date] : closing) {
            const bool yes = random.chance(80);
            (c.*answer)(yes ? 1 : 0);
            if (yes)
                (c.*date)(late());
        }
    } else {
        c.setAbschlussPatIndivTherapVerlf(0);
        c.setAbschlussGrundPatIndivTherap(random.pick(QList<int>{1, 2, 8}));
    }
    if (random.chance(55)) {
        c.setAbschlussIndividBehandNotwendAnsch(1);
        // The braces hold a list of one type, so a setter with a different parameter type cannot
        // be added here without a cast or a loop of its own.
        for (const auto setter : {&DocumentationModel::setAbschlussErfPsypeutGesprch,
                                  &DocumentationModel::setAbschlussErfAnschRezidivprophylaxe,
                                  &DocumentationModel::setAbschlussErfAnschWeiterbehandFach,
                                  &DocumentationModel::setAbschlussErfAnschNichtarztEhandelnde,
                                  &DocumentationModel::setAbschlussErfAnschVersSozialpsy,
                                  &DocumentationModel::setAbschlussErfAnschStatLeistbring})
            (c.*setter)(random.answer(60));
    } else {
        c.setAbschlussIndividBehandNotwendAnsch(0);
    }
    // This date does not hang on any answer and is set for every case.
    c.setAbschlussErfUberprufPatIndivTherapDatum(late());
    c.setAbschlussphaseComplete(2);

    // Step 7: the end of the therapy.
    c.setEnddatumRichtlinientherapie(end);
    // Repeated entries act as weights: of ten entries three are 1 and two are 2, so 1 comes up in
    // about 30 percent of the cases, 2 in 20 percent and each other value in 10 percent.
    const int reason = random.pick(QList<int>{1, 1, 1, 2, 2, 3, 4, 5, 6, 8});
    c.setGrundBeendigungDieserRichttherapie(reason);
    // The value depends on the reason just drawn, so the two have to be changed together: reason 2
    // gives 88131 and the rest give 88130.
    c.setAusschluss(reason == 2 ? "88131" : "88130");
    if (random.chance(85)) {
        c.setErhebungIndivBehandDimenDurch(1);
        c.setErhebungIndivBehandDimenDurchDatum(late());
    } else {
        c.setErhebungIndivBehandDimenDurch(0);
    }
    if (random.chance(85)) {
        c.setErhebungInwieweitPatIndivTherap(1);
        c.setErhebungInwieweitPatIndivTherapDatum(late());
    } else {
        c.setErhebungInwieweitPatIndivTherap(0);
    }
    const QList<void (DocumentationModel::*)(const QString &)> abschluss{
        &DocumentationModel::setAbschlussdiagnosen1, &DocumentationModel::setAbschlussdiagnosen2,
        &DocumentationModel::setAbschlussdiagnosen3, &DocumentationModel::setAbschlussdiagnosen4,
        &DocumentationModel::setAbschlussdiagnosen5};
    // The closing diagnoses are the first ones of the opening list, at least one and at most all.
    // With three chosen and two kept, fields 1 and 2 get codes and fields 3 to 5 a null text.
    const int kept = random.between(1, int(chosen.size()));
    for (int i = 0; i < abschluss.size(); ++i)
        (c.*abschluss[i])(i < kept ? chosen[i] : QString());
    c.setTherapieendeComplete(2);
    // No exclusion diagnosis: the marker stays empty.
    c.setEinschlussdiagnosen20(QString());
    return c;
}

// Whether two values of a column are the same as stored: equal, and for
// texts also both null or both not (a null text is stored as NULL).
bool sameStored(const QVariant &a, const QVariant &b)
{
    // A null and an empty QString compare as equal, so the null state needs its own test. One text
    // is enough to compare both as texts, and a value that was never set turns into a null text
    // and so matches one.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
    return a == b;
}

// Shows the case on each of the seven step pages and saves each page back,
// as a user who filled the pages with these answers would: every column the
// page writes must come back unchanged, so the generated cases are what the
// pages themselves hand to the service.
void checkAgainstStepPages(const DocumentationModel &generated, DocumentationService *service)
{
    // The order must follow the step numbers, since step 1 takes entry 0. Functions rather than
    // finished pages keep only one page alive at a time; the ones that capture need the service
    // for their constructor.
    const QList<std::function<DocumentationStepPage *()>> pages{
        [] { return new DocumentationFormStapeTherapie; },
        [=] { return new DocumentationFormStapeAnfangsphase1(service); },
        [] { return new DocumentationFormStapeAnfangsphase2; },
        [] { return new DocumentationFormStapeTherapieVerlauf1; },
        [=] { return new DocumentationFormStapeTherapieVerlauf2(service); },
        [=] { return new DocumentationFormStapeAbschlussphase(service); },
        [=] { return new DocumentationFormStapeTherapieEnde(service); }};
    for (int stape = 1; stape <= 7; ++stape) {
        std::unique_ptr<DocumentationStepPage> page(pages[stape - 1]());
        page->show();
        page->loadFromModel(generated);
        // The copy starts out equal to the generated case, so a column the page does not write
        // cannot differ. Any mismatch below therefore comes from what the page wrote.
        DocumentationModel saved = generated;
        page->saveToModel(saved);
        // The loop looks only at the columns that belong to the step just saved; the other steps
        // are compared in their own rounds.
        for (const DocumentationColumn &column : documentationColumns()) {
            // The exclusion marker belongs to the wizard, not to a page.
            if (column.stape != stape || column.name == QLatin1String("einschlussdiagnosen_20"))
                continue;
            // The first difference ends the run. The message names the step, the column and both
            // values, the generated one first.
            if (!sameStored(column.value(generated), column.value(saved)))
                throw std::runtime_error(QString("generated case differs from what step %1 saves in %2: %3 / %4")
                                             .arg(stape)
                                             .arg(column.name, column.value(generated).toString(),
                                                  column.value(saved).toString())
                                             .toStdString());
        }
    }
}

} // namespace

// The number of cases is also the number of patients, numbered from 1, so the database must not
// already hold patients with these numbers. With 0 the schema and master data are still written.
// The last parameter only decides whether the database is entered in the registry; the content is
// the same either way.
void createFilledPractice(const QString &databaseName, int n, quint64 seed, bool registered)
{
    QElapsedTimer timer;
    timer.start();
    {
        // The script is a resource inside the program, so it is written to a temporary file first
        // and run from there.
        QsDatabaseService registry;
        registry.runSqlFile(registry.writeTempSqlFile(":/migrations/V1__init_database.sql"), databaseName);
        if (registered) {
            QsDatabaseModel record;
            record.setBezeichnung(databaseName);
            record.setDatabaseName(databaseName);
            record.setPaket("QS-tARV");
            record.setModul("tARV");
            registry.save(record);
        }
    }
    // The selection stands after the schema has been run and before the services below are
    // created, so none of them starts out while another database is selected.
    AppSettings::setValue("database_selected", databaseName);
    AppSettings::setValue("bezeichnung_selected", databaseName);

    Random random(seed);
    PatientService patients;
    DocumentationService documentations;
    // The master data uses no random draws, so its fixed texts can change without shifting the
    // values of the patients and cases.
    const QList<int> psychotherapists = insertMasterData();
    const QList<int> insurers = statutoryInsurers();
    // Codes from the exclusion catalogue are taken out, so no generated case carries one as an
    // ordinary diagnosis.
    QStringList diagnoses = getIcdCatalog().keys();
    for (const QString &excluded : getIcdExclusionCatalog().keys())
        diagnoses.removeAll(excluded);

    for (int i = 1; i <= n; ++i) {
        const QDate begin = random.dayIn(firstBegin, lastBegin);
        // The therapy lasts 120 to 480 days. The latest beginning, 31 August 2025, plus 480 days
        // gives 24 December 2026, which is still within the cap.
        const QDate end = std::min(begin.addDays(random.between(120, 480)), lastEnd);

        // The patient as the new-patient dialog stores him, registered shortly
        // before the therapy begins.
        patients.save(makePatient(random, i, random.pick(insurers), begin.addDays(-random.between(7, 60))));
        // The stored patient is looked up by his number and then read by id, because the model
        // passed to the save was a temporary and the case needs the id from the database.
        PatientModel patient = patients.getById(patients.getByPatientNr(i).id());

        // The case as the wizard stores it: the first save inserts the header
        // and gives it its GUID and the patient his count, the step saves
        // store the pages, the last save updates the header, the internal
        // number and the completion.
        DocumentationModel c = makeCase(random, patient, random.pick(psychotherapists), diagnoses, begin, end);
        // The check comes before the first save, so a case the pages would change is not stored.
        // It takes no random numbers, so checking more or fewer cases leaves the generated values
        // as they are.
        if (i <= checkedCases)
            checkAgainstStepPages(c, &documentations);
        documentations.saveHeader(c);
        c.setVorgangGuid(caseGuid(random));
        // The id used here and in the calls below comes from the header's first save, so that save
        // has to stand before them.
        documentations.setVorgangGuid(c.id(), c.vorgangGuid());
        patients.incrementDocumentationCount(patient.id());
        // The copy in memory follows the count just raised in the database, because the internal
        // number below ends with it.
        patient.setNrOfDocumentations(patient.nrOfDocumentations() + 1);
        for (int stape = 1; stape <= 7; ++stape)
            documentations.saveStape(c, stape);
        documentations.saveHeader(c);
        // The parts are the patient number, the year and quarter of the therapy's end, and the
        // patient's case count. For patient 12 with an end in May 2026 and a first case, (5 - 1) /
        // 3 + 1 gives 2 in whole numbers, so the text is 12_2026Q2_1.
        c.setInternVorgangNr(QString("%1_%2Q%3_%4")
                                 .arg(patient.patientNr())
                                 .arg(end.year())
                                 .arg((end.month() - 1) / 3 + 1)
                                 .arg(patient.nrOfDocumentations()));
        documentations.setInternVorgangNr(c.id(), c.internVorgangNr());
        // The case is marked complete only after its pages, header and internal number have been
        // stored.
        documentations.setComplete(c.id(), true);

        // The last case is left out because the closing line reports it: 3000 cases give a line at
        // 1000 and at 2000. The flush makes each line appear at once even when the output goes to
        // a pipe.
        if (i % 1000 == 0 && i < n) {
            std::printf("  %s: %d of %d cases\n", qPrintable(databaseName), i, n);
            std::fflush(stdout);
        }
    }

    // The many step updates leave dead row versions behind; a practice's
    // server has long since vacuumed them.
    QSqlQuery vacuum;
    // PostgreSQL refuses VACUUM inside a transaction, so none may be open on this connection.
    // ANALYZE also renews the statistics the query planner relies on, which would otherwise lag
    // behind so many new rows.
    if (!vacuum.exec("VACUUM ANALYZE"))
        throw std::runtime_error(("vacuum: " + vacuum.lastError().text()).toStdString());
    // The smaller of the two numbers is printed as checked, so a run of 20 cases reports 20 and
    // not 50. The time includes the schema, the checks and the vacuum.
    std::printf("  %s: %d patients and %d complete cases in %.1f s (the first %d checked against the step pages)\n",
                qPrintable(databaseName), n, n, double(timer.elapsed()) / 1000, std::min(n, checkedCases));
    std::fflush(stdout);
}
