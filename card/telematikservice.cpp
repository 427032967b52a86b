/*
 * Seals the certificate password on its way into the table and unseals it on its way out, so that
 * callers deal with clear text only. save and update take the record by value, and the sealing
 * changes just their copy. getLatest builds a record from the row's columns by name and then
 * replaces a sealed password with its clear text.
 */
#include "telematikservice.h"

#include "scramble.h"

#include <QDebug>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Sealing and unsealing have to use the same purpose, so both take it from here.
const QString sealPurpose = QStringLiteral("telematik-password");

TelematikModel fromRow(const QSqlRecord &row)
{
    TelematikModel model;
    auto text = [&row](const char *column, void (TelematikModel::*setter)(const QString &), TelematikModel &m) {
        // indexOf gives -1 for a column the table lacks; the field then keeps its default.
        if (row.indexOf(column) >= 0)
            (m.*setter)(row.value(column).toString());
    };
    if (row.indexOf("id") >= 0)
        model.setId(row.value("id").toInt());
    text("certificat_path", &TelematikModel::setCertificatPath, model);
    text("dienstverzeichnis", &TelematikModel::setDienstverzeichnis, model);
    text("mandanten_id", &TelematikModel::setMandantenId, model);
    text("client_id", &TelematikModel::setClientId, model);
    text("arbeitsplatz", &TelematikModel::setArbeitsplatz, model);
    text("ipaddress", &TelematikModel::setIpaddress, model);
    text("certificat_password", &TelematikModel::setCertificatPassword, model);
    // This column can be missing, because the repository only logs a failed attempt to add it. The
    // option then stays off, as it does for NULL, which toInt() reads as 0.
    if (row.indexOf("ecc_encryption_algorithm") >= 0)
        model.setEccEncryptionAlgorithm(row.value("ecc_encryption_algorithm").toInt() != 0);
    return model;
}

} // namespace

TelematikService::TelematikService() = default;

void TelematikService::save(TelematikModel model)
{
    model.setCertificatPassword(sealText(model.certificatPassword(), sealPurpose));
    repository.insert(model);
}

void TelematikService::update(TelematikModel model)
{
    model.setCertificatPassword(sealText(model.certificatPassword(), sealPurpose));
    repository.update(model);
}

TelematikModel TelematikService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    if (!query.next())
        return TelematikModel();
    TelematikModel model = fromRow(query.record());
    const QString stored = model.certificatPassword();
    if (isSealed(stored)) {
        const std::optional<QString> password = unsealText(stored, sealPurpose);
        if (!password)
            qWarning() << "The stored certificate password cannot be unsealed";
        // Never the sealed text in its place: it would be tried as the
        // password and saved back as one.
        model.setCertificatPassword(password.value_or(QString()));
        // Follows the outcome of unsealing, not the text: a password that was sealed empty is not
        // marked unreadable.
        model.setCertificatPasswordUnreadable(!password);
    }
    return model;
}
