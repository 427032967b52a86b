/*
 * Keeps the person group codes and their German texts in one map, from which both the full catalog
 * and single labels are served.
 */
#include "personengruppe.h"

BesonderePersonengruppeCatalog getBesonderePersonengruppeCatalog()
{
    // Built once on the first call; the returned copies share its data until one is changed.
    static const BesonderePersonengruppeCatalog catalog{
        {0, QStringLiteral("00 Keine Besondere Personengruppe (Defaultwert)")},
        {4, QStringLiteral("04 Bundessozialhilfegesetz § 264 SGB V (BSHG)")},
        {6, QStringLiteral("06 Gesetz über die Versorgung der Opfer des Krieges (BVG)")},
        {7, QStringLiteral("07 SVA-Kennzeichnung für zwischenstaatliches Krankenversicherungsrecht Personen mit "
                           "Wohnsitz im Inland, Abrechnung nach Aufwand")},
        {8, QStringLiteral("08 SVA-Kennzeichnung, pauschal")},
        {9, QStringLiteral("09 Empfänger von Gesundheitsleistungen nach den §§ 4 und 6 des "
                           "Asylbewerberleistungsgesetzes (AsylbLG)")},
    };
    return catalog;
}

QString getBesonderePersonengruppeLabel(int code)
{
    // An unknown code such as 5 yields a null string and adds nothing to the map.
    return getBesonderePersonengruppeCatalog().value(code);
}
