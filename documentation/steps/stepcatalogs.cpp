/*
 * Holds the fixed code and text tables behind the step pages' combo boxes. Each table is a QMap
 * built on first use; the item functions turn it into combo entries through comboItems(), and the
 * label functions look up a single text. QMap sorts by key, which gives the entries their
 * ascending order.
 */
#include "stepcatalogs.h"

#include "icdcatalog.h"

QList<ComboItem> icdComboItems()
{
    // A default ComboItem has an invalid QVariant as its code, so getFormFillStateByData() and
    // getComboFillState() treat this entry as unanswered.
    QList<ComboItem> items{ComboItem{}};
    items.append(comboItems(getIcdCatalog()));
    return items;
}

namespace {

// The test procedure and the interview questions offer the same reasons.
const QMap<int, QString> &declinedOrOtherReasons()
{
    static const QMap<int, QString> catalog = {
        {1, "Patientin/Patient lehnte ab"},
        {8, "anderer Grund"},
    };
    return catalog;
}

} // namespace

QMap<int, QString> getTestverfahrenGrundCatalog()
{
    return declinedOrOtherReasons();
}

QMap<int, QString> getInterviewGrundCatalog()
{
    return declinedOrOtherReasons();
}

QString getTestverfahrenGrundLabel(int code)
{
    // An unknown code, such as 2, gives an empty string, not an error.
    return getTestverfahrenGrundCatalog().value(code);
}

QString getInterviewGrundLabel(int code)
{
    return getInterviewGrundCatalog().value(code);
}

QList<ComboItem> testverfahrenGrundItems()
{
    return comboItems(getTestverfahrenGrundCatalog());
}

QList<ComboItem> interviewGrundItems()
{
    return comboItems(getInterviewGrundCatalog());
}

BeendigungCatalog getBeendigungCatalog()
{
    static const BeendigungCatalog catalog = {
        {1, "Einvernehmliche Beendigung ohne Rezidivprophylaxe"},
        {2, "Einvernehmliche Beendigung mit Rezidivprophylaxe"},
        {3, "Stundenkontingent entsprechend der Psychotherapie-Richtlinie erschöpft"},
        {4, "Verlängerung wurde von der Krankenkasse abgelehnt"},
        {5, "Therapieabbruch durch Patientin/Patienten"},
        {6, "Therapieabbruch durch Leistungserbringer"},
        {8, "Sonstiger Grund"},
    };
    return catalog;
}

QString getBeendigungLabel(int code)
{
    return getBeendigungCatalog().value(code);
}

QList<ComboItem> beendigungItems()
{
    return comboItems(getBeendigungCatalog());
}

AbschlussEbmCatalog getAbschlussEbmCatalog()
{
    // The keys are strings and must match exactly; they sort as text, not as numbers.
    static const AbschlussEbmCatalog catalog = {
        {"88130", "Beendigung einer Psychotherapie ohne anschließende Rezidivprophylaxe"},
        {"88131", "Beendigung einer Psychotherapie mit anschließender Rezidivprophylaxe"},
    };
    return catalog;
}

QString getAbschlussEbmLabel(const QString &code)
{
    return getAbschlussEbmCatalog().value(code);
}
