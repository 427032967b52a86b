/*
 * Renders a record as labelled text.
 */
#include "qsdatabasemodel.h"

QString QsDatabaseModel::toString() const
{
    // Filling all four texts in one arg() keeps a "%4" inside one literal.
    return QString("ID: %1, Bezeichnung: %2, Paket: %3, Modul: %4, Database Name: %5")
        .arg(m_id)
        .arg(m_bezeichnung, m_paket, m_modul, m_databaseName);
}
