#include "telematikservice.h"

#include "installation.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

namespace {

// Protected passwords read "tpw1:" followed by Base64 of nonce, cipher text
// and tag. The cipher is HMAC-SHA256 in counter mode, the tag an HMAC over
// nonce and cipher text; both keys are derived from the installation's key,
// so the settings file alone does not give the password away.
const QString protectedPrefix = QStringLiteral("tpw1:");
constexpr int nonceSize = 16;
constexpr int tagSize = 32;

QByteArray derivedKey(const QByteArray &purpose)
{
    return QMessageAuthenticationCode::hash(purpose, installation().scrambleKey.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray keystream(const QByteArray &nonce, qsizetype length)
{
    const QByteArray key = derivedKey("telematik-password-cipher");
    QByteArray stream;
    for (quint32 block = 0; stream.size() < length; ++block) {
        QByteArray counter(4, '\0');
        qToBigEndian(block, counter.data());
        stream += QMessageAuthenticationCode::hash(nonce + counter, key, QCryptographicHash::Sha256);
    }
    return stream.left(length);
}

QByteArray tagOf(const QByteArray &nonceAndCipher)
{
    return QMessageAuthenticationCode::hash(nonceAndCipher, derivedKey("telematik-password-tag"),
                                            QCryptographicHash::Sha256);
}

QByteArray xorBytes(QByteArray data, const QByteArray &stream)
{
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

TelematikModel fromRow(const QSqlRecord &row)
{
    TelematikModel model;
    auto text = [&row](const char *column, void (TelematikModel::*setter)(const QString &), TelematikModel &m) {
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
    if (row.indexOf("ecc_encryption_algorithm") >= 0)
        model.setEccEncryptionAlgorithm(row.value("ecc_encryption_algorithm").toInt() != 0);
    return model;
}

} // namespace

TelematikService::TelematikService() = default;

QString TelematikService::protectPassword(const QString &password)
{
    if (password.isEmpty())
        return password;
    QByteArray nonce(nonceSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonceSize / 4);
    const QByteArray plain = password.toUtf8();
    const QByteArray sealed = nonce + xorBytes(plain, keystream(nonce, plain.size()));
    return protectedPrefix + QString::fromLatin1((sealed + tagOf(sealed)).toBase64());
}

QString TelematikService::unprotectPassword(const QString &stored)
{
    if (!stored.startsWith(protectedPrefix))
        return stored;
    const QByteArray data = QByteArray::fromBase64(stored.mid(protectedPrefix.size()).toLatin1());
    if (data.size() < nonceSize + tagSize)
        return stored;
    const QByteArray sealed = data.left(data.size() - tagSize);
    if (tagOf(sealed) != data.right(tagSize))
        return stored;
    const QByteArray nonce = sealed.left(nonceSize);
    const QByteArray cipher = sealed.mid(nonceSize);
    return QString::fromUtf8(xorBytes(cipher, keystream(nonce, cipher.size())));
}

void TelematikService::save(TelematikModel model)
{
    model.setCertificatPassword(protectPassword(model.certificatPassword()));
    repository.insert(model);
}

void TelematikService::update(TelematikModel model)
{
    model.setCertificatPassword(protectPassword(model.certificatPassword()));
    repository.update(model);
}

TelematikModel TelematikService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    if (!query.next())
        return TelematikModel();
    TelematikModel model = fromRow(query.record());
    model.setCertificatPassword(unprotectPassword(model.certificatPassword()));
    return model;
}
