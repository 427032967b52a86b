/*
 * Works out what a case's header implies: which procedure codes are stored, how old the patient
 * was, whether the full or the shortened documentation applies and whether it is finished. The
 * functions keep no state beyond a constant catalog, so they can be called in any order.
 * isFullDocumentation gives the verdict that isCaseComplete takes as its full argument, and the
 * year arithmetic counts an invalid date as zero instead of failing.
 */
#include "headerrules.h"

#include "dateedits.h"
#include "documentationmodel.h"
#include "documentedyears.h"
#include "icdcatalog.h"

namespace {

// The year counted the way the header rules count it: 0 for no date.
int yearOf(const QDate &date)
{
    return date.isValid() ? date.year() : 0;
}

} // namespace

VerfahrenCatalog getVerfahrenCatalog()
{
    static const VerfahrenCatalog catalog = {
        {35401, "35401   Tiefenpsychologisch fundierte Kurzzeittherapie 1, Einzeltherapie"},
        {35402, "35402   Tiefenpsychologisch fundierte Kurzzeittherapie 2, Einzeltherapie"},
        {35405, "35405   Tiefenpsychologisch fundierte Langzeittherapie, Einzeltherapie"},
        {35411, "35411   Analytische Psychotherapie, Kurzzeittherapie 1, Einzeltherapie"},
        {35412, "35412   Analytische Psychotherapie, Kurzzeittherapie 2, Einzeltherapie"},
        {35415, "35415   Analytische Psychotherapie, Langzeittherapie, Einzeltherapie"},
        {35421, "35421   Verhaltenstherapie, Kurzzeittherapie 1, Einzeltherapie"},
        {35422, "35422   Verhaltenstherapie, Kurzzeittherapie 2, Einzeltherapie"},
        {35425, "35425   Verhaltenstherapie, Langzeittherapie, Einzeltherapie"},
        {35431, "35431   Systemische Therapie, Kurzzeittherapie 1, Einzeltherapie"},
        {35432, "35432   Systemische Therapie, Kurzzeittherapie 2, Einzeltherapie"},
        {35435, "35435   Systemische Therapie, Langzeittherapie, Einzeltherapie"},
    };
    return catalog;
}

QString getVerfahrenLabel(int code)
{
    return getVerfahrenCatalog().value(code);
}

QString joinVerfahren(const QStringList &codes)
{
    // Gaps close up: "35401", "", "35405" is stored as "35401,35405" and comes back from
    // splitVerfahren as "35401", "35405", "".
    QStringList kept;
    for (const QString &code : codes) {
        if (!code.isEmpty())
            kept.append(code);
    }
    return kept.join(",");
}

QStringList splitVerfahren(const QString &stored)
{
    // An empty string splits into one empty part, which the loop pads to three; a fourth code
    // would be cut off.
    QStringList parts = stored.split(",");
    while (parts.size() < 3)
        parts.append(QString());
    return parts.mid(0, 3);
}

bool datesDecideExtraVerfahren(const QDate &beginn, const QDate &ende)
{
    // Years are compared, not days, so a date later in the year of emptyDate() still decides
    // nothing.
    const int emptyYear = emptyDate().year();
    return yearOf(beginn) > emptyYear || yearOf(ende) > emptyYear;
}

int yearsBetween(const QDate &later, const QDate &earlier)
{
    const int laterMonth = later.isValid() ? later.month() : 0;
    const int laterDay = later.isValid() ? later.day() : 0;
    const int earlierMonth = earlier.isValid() ? earlier.month() : 0;
    const int earlierDay = earlier.isValid() ? earlier.day() : 0;
    // From 11.03.2000 to 10.03.2024 the years differ by 24, and the earlier day in the same month
    // takes one off, giving 23.
    int years = yearOf(later) - yearOf(earlier);
    if (laterMonth < earlierMonth || (laterMonth == earlierMonth && laterDay < earlierDay))
        --years;
    return years;
}

QString ageText(const QDate &beginn, const QDate &geburt)
{
    if (!hasDate(beginn) || !geburt.isValid())
        return QString();
    // A begin before the birth comes out negative even within one year: 10.03.2000 against
    // 11.03.2000 gives 0, then -1.
    const int years = yearsBetween(beginn, geburt);
    return years < 0 ? QString() : QString::number(years);
}

// The checks run in order and the first that fails supplies the reason, so their order decides
// which text the user reads. notes keeps its old content when the result is true.
bool isFullDocumentation(const HeaderFacts &facts, QString *notes)
{
    const QString shortened = ", Sie müssen nur eine verkürzte Dokumentation anlegen";
    const QString groupText =
        "Die Patientin/ der Patient erhielt eine Gruppentherapie als Kombinationstherapie" + shortened;
    auto refuse = [notes](const QString &text) {
        if (notes)
            *notes = text;
        return false;
    };

    // Without a valid begin the rules on age, group therapy and guideline start are skipped, and
    // the procedure check at the end alone decides.
    if (facts.beginn.isValid()) {
        if (!facts.geburt.isValid())
            return refuse("Das Geburtsdatum des Patienten fehlt.");
        // addYears turns 29 February into 28 February of a common year.
        if (facts.beginn < facts.geburt.addYears(18))
            return refuse("Die Patientin/ der Patient ist bei Therapiebeginn jünger als 18 Jahre" + shortened);
        // Group therapy is tested first in this branch and again after it, so its text wins over
        // the ones on child therapy and on an early begin.
        if (facts.beginn < guidelineStart || facts.kinderJugend) {
            if (facts.gruppentherapie)
                return refuse(groupText);
            if (facts.kinderJugend)
                return refuse("Sie führen diese Behandlung als Kinder-und Jugendpsychotherapie durch" + shortened);
            return refuse("Der Therapiebeginn liegt vor dem " + guidelineStart.toString("dd.MM.yyyy") + shortened);
        }
        if (facts.gruppentherapie)
            return refuse(groupText);
    }

    if (procedureCodeRequired(facts.beginn, facts.ende) && !facts.verfahrenChosen && !facts.ausschlussChosen)
        return refuse("Sie müssen mindestens ein Feld unter „Verfahren“ oder „Abschluss-EBM“ ausfüllen");
    return true;
}

bool isCaseComplete(const DocumentationModel &documentation, bool full)
{
    // A step counts as complete at exactly this value.
    const int done = 2;
    const bool ends = documentation.therapieComplete() == done && documentation.therapieendeComplete() == done;
    if (!full)
        return ends;
    return ends && documentation.anfangsphase1Complete() == done && documentation.anfangsphase2Complete() == done
           && documentation.therapieverauf1Complete() == done && documentation.therapieverauf2Complete() == done
           && documentation.abschlussphaseComplete() == done;
}

bool hasExclusionDiagnosis(const DocumentationModel &documentation)
{
    const IcdCatalog exclusions = getIcdExclusionCatalog();
    const QStringList diagnoses = {
        documentation.einschlussdiagnosen1(), documentation.einschlussdiagnosen2(), documentation.einschlussdiagnosen3(),
        documentation.einschlussdiagnosen4(), documentation.einschlussdiagnosen5(), documentation.abschlussdiagnosen1(),
        documentation.abschlussdiagnosen2(),  documentation.abschlussdiagnosen3(),  documentation.abschlussdiagnosen4(),
        documentation.abschlussdiagnosen5(),
    };
    for (const QString &code : diagnoses) {
        // Unused diagnosis slots are empty and must not be looked up as codes.
        if (!code.isEmpty() && exclusions.contains(code))
            return true;
    }
    return false;
}
