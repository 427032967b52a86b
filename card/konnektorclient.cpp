/*
 * Builds and sends the requests to the connector. The settings fill the public fields; each
 * request then produces the PEM files anew, loads them into sslConfiguration and hands a URL, with
 * a SOAP body where needed, to send, which returns the reply before it has finished. The work
 * folder carries state between the calls: it must exist beforehand, and the service directory
 * reply must be stored there before getCards or readVsd can find an endpoint. Failures while
 * preparing a request are thrown, while network failures show up in the finished reply.
 */
#include "konnektorclient.h"

#include "files.h"
#include "installation.h"
#include "programrun.h"
#include "telematikservice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

const char *certificateFailure = "Das Zertifikat konnte nicht richtig verarbeitet werden";
// Set on a reply that was stopped because its body grew too large.
const char *tooLargeProperty = "tarvBodyTooLarge";

QString certPemPath()
{
    return KonnektorClient::workFolder() + "/cert.pem";
}

QString keyPemPath()
{
    return KonnektorClient::workFolder() + "/private_key.pem";
}

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// The trusted authorities of the connector's certificate: the installation's
// CA file when one is set, else the system's.
QList<QSslCertificate> connectorAuthorities()
{
    QString path = installation().connectorCaFile;
    if (path.isEmpty())
        return QSslConfiguration::systemCaCertificates();
    // A relative path is taken from the program folder, an absolute one stays as it is.
    path = QDir(appDir()).absoluteFilePath(path);
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(path, QSsl::Pem);
    // A configured file that yields no certificate ends the request; falling back to the system's
    // authorities would quietly change whom the client accepts.
    if (authorities.isEmpty()) {
        qCritical() << "Connector CA file cannot be read:" << path;
        throw failure("Die Zertifizierungsstellen des Konnektors konnten nicht gelesen werden: " + path);
    }
    return authorities;
}

} // namespace

KonnektorClient::KonnektorClient()
{
    // These texts must equal the Name attributes of the Service elements, which endpointLocation
    // compares with them.
    serviceNames = {{EventService, "EventService"}, {VSDService, "VSDService"}};
}

QString KonnektorClient::workFolder()
{
    return appDir() + "/card_tmpfiles";
}

void KonnektorClient::loadSettings()
{
    TelematikService service;
    const TelematikModel settings = service.getLatest();
    // An id of 0 stands for no stored record.
    if (settings.id() == 0)
        throw failure("Sie haben in den Telematik-Konnektivitätseinstellungen im System noch keine Angaben gemacht.");
    if (settings.certificatPasswordUnreadable())
        throw failure("Das gespeicherte Zertifikats-Passwort konnte nicht gelesen werden. Bitte geben Sie es in den "
                      "Telematik-Konnektivitätseinstellungen erneut ein.");
    // Both checks come first, so the fields keep their former values when one of them throws.
    applySettings(settings);
}

void KonnektorClient::applySettings(const TelematikModel &settings)
{
    dienstverzeichnis = settings.dienstverzeichnis();
    mandantId = settings.mandantenId();
    clientSystemId = settings.clientId();
    workplaceId = settings.arbeitsplatz();
    certificatePath = settings.certificatPath();
    certificatePassword = settings.certificatPassword();
    // Must fit the key in the certificate file, because loadClientCertificate parses the PEM key
    // with this algorithm.
    keyAlgorithm = settings.eccEncryptionAlgorithm() ? QSsl::Ec : QSsl::Rsa;
    baseUrl = settings.ipaddress();
    if (baseUrl.endsWith('/'))
        baseUrl.chop(1);
}

// Runs OpenSSL twice, once for the certificate and once for the key. A failed run is only logged;
// the result depends on the two files alone.
bool KonnektorClient::extractPemFiles(const QString &certPemPath, const QString &keyPemPath)
{
    const QString program = appDir() + "/openssl-1.1/x64/bin/openssl";

    // The password goes in on standard input, never on the command line; the
    // key file holds the private key in clear, so it is made private at once.
    auto run = [&](const QStringList &arguments, const QString &output, const char *failureLine) {
        // Without this, a file left by an earlier request would pass for the output of a run that
        // failed.
        QFile::remove(output);
        const ProgramRun result = runProgram({.program = program,
                                              .arguments = arguments,
                                              .input = certificatePassword.toUtf8() + "\n",
                                              .timeoutMs = 30000,
                                              .privateFiles = true});
        if (!result.finished || result.crashed || !QFile::exists(output))
            qDebug() << failureLine << result.errors.toUtf8();
        if (QFile::exists(output))
            QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };

    // -clcerts with -nokeys writes only the client's own certificate, without authorities or key.
    run({"pkcs12", "-in", certificatePath, "-out", certPemPath, "-clcerts", "-nokeys", "-passin", "stdin"},
        certPemPath, "Error extracting certificate :");
    // -nodes leaves the key unencrypted, so QSslKey can read it later without a passphrase.
    run({"pkcs12", "-in", certificatePath, "-out", keyPemPath, "-nocerts", "-nodes", "-passin", "stdin"}, keyPemPath,
        "Error extracting private key :");

    // QFileInfo gives size 0 for a missing file, so this catches missing and empty output alike.
    if (QFileInfo(certPemPath).size() > 0 && QFileInfo(keyPemPath).size() > 0)
        return true;
    qDebug() << "Error: The file:" << certPemPath << " or " << keyPemPath << " have not been generated correctly";
    return false;
}

// Keeps only scheme, host and port of baseUrl; a path typed there is dropped and dienstverzeichnis
// takes its place.
QString KonnektorClient::serviceDirectoryUrl() const
{
    const QUrl url(baseUrl, QUrl::TolerantMode);
    QString prefix;
    if (url.isValid()) {
        // QUrl returns an IPv6 host without brackets. A colon in the host reveals one, and the
        // brackets are put back so that the port stays separable.
        const QString host = url.host(QUrl::FullyDecoded);
        prefix = url.scheme() + "://" + (host.contains(':') ? "[" + host + "]" : host);
        // The connector may listen on a port of its own.
        if (url.port() != -1)
            prefix += ":" + QString::number(url.port());
    } else {
        // Nothing is thrown here: the result is then just "/" and dienstverzeichnis, without
        // scheme or host.
        qWarning() << "HOST invalide url:" << baseUrl;
    }
    return prefix + "/" + dienstverzeichnis;
}

void KonnektorClient::producePemFiles()
{
    if (!extractPemFiles(certPemPath(), keyPemPath()))
        throw failure(certificateFailure);
}

// Needs the files from producePemFiles.
void KonnektorClient::loadClientCertificate()
{
    QFile certFile(certPemPath());
    if (!certFile.open(QIODevice::ReadOnly)) {
        qCritical() << "Error opening certificat file:" << certFile.fileName();
        throw failure("Fehler beim Öffnen des Zertifikats");
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);

    QFile keyFile(keyPemPath());
    if (!keyFile.open(QIODevice::ReadOnly)) {
        qCritical() << "Error opening private key: file:" << keyFile.fileName();
        throw failure("Fehler beim Öffnen des privaten Schlüssels");
    }
    const QSslKey key(&keyFile, keyAlgorithm, QSsl::Pem, QSsl::PrivateKey);
    // A key of the other kind (RSA against ECC) reads as null.
    if (certificate.isNull() || key.isNull()) {
        qCritical() << "Client certificate or key cannot be read";
        throw failure(certificateFailure);
    }

    // Starts from the default each time, so no certificate or authority of an earlier request
    // stays behind.
    sslConfiguration = QSslConfiguration::defaultConfiguration();
    sslConfiguration.setCaCertificates(connectorAuthorities());
    sslConfiguration.setLocalCertificate(certificate);
    sslConfiguration.setPrivateKey(key);
    // Allows exactly TLS 1.2, neither older nor newer versions.
    sslConfiguration.setProtocol(QSsl::TlsV1_2);
    // The connection fails unless the connector's certificate leads to one of the authorities set
    // above.
    sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

// A null body makes a GET, any other a POST. The body need only live during this call, since
// QByteArray shares its data and the manager keeps its own copy.
QNetworkReply *KonnektorClient::send(const QString &url, const QByteArray *body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Encoding", "gzip, deflate, br");
    request.setSslConfiguration(sslConfiguration);
    request.setTransferTimeout(transferTimeout);

    // One manager per request. The caller owns the reply, and the manager
    // lives as long as the reply does.
    auto *manager = new QNetworkAccessManager();
    QNetworkReply *reply = body ? manager->post(request, *body) : manager->get(request);
    // The manager creates the reply as its child, so the reply must be detached before it can
    // become the manager's parent. Deleting the reply then deletes the manager too.
    reply->setParent(nullptr);
    manager->setParent(reply);

    // A body beyond the bound is not taken in: the reply buffers no more
    // than that (the network is throttled meanwhile) and is stopped as soon
    // as it announces or holds more.
    reply->setReadBufferSize(maxDataSize + 1);
    // The bound is 8 * 1024 * 1024 = 8388608 bytes. A buffer one byte larger lets received get
    // past it, while an announced length above it stops the reply at the first signal. An unknown
    // length arrives as -1 and does not trigger the stop.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if ((received > maxDataSize || total > maxDataSize) && !reply->property(tooLargeProperty).toBool()) {
            qCritical() << "Reply body exceeds" << maxDataSize << "bytes:" << reply->url().toString();
            // Set before abort, which emits finished itself: the handler that runs then calls
            // replyBody, which must already see the mark. It also keeps a further progress signal
            // from aborting again.
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

QNetworkReply *KonnektorClient::fetchServiceDirectory()
{
    producePemFiles();
    const QString url = serviceDirectoryUrl();
    loadClientCertificate();
    return withSslErrorLog(send(url, nullptr));
}

// found tells whether the latest named Service was the wanted one. With VSDService listed before
// EventService, a search for EventService passes over the first EndpointTLS and returns the
// Location of the second. Namespace prefixes play no part, as name() is the local name.
QString KonnektorClient::endpointLocation(KonnektorService service) const
{
    QFile file(workFolder() + "/api_description_response.xml");
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Unable to open file:" << file.fileName();
        throw failure("Failed to open input file. file: " + file.fileName());
    }
    QXmlStreamReader xml(&file);
    bool found = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Service") && xml.attributes().hasAttribute("Name"))
            found = xml.attributes().value("Name") == serviceNames.value(service);
        else if (found && xml.name() == QLatin1String("EndpointTLS"))
            return xml.attributes().value("Location").toString();
    }
    // The reader also reports atEnd after a parse error, so a broken document must be told apart
    // from one without the service. Errors behind a match go unnoticed, as the loop has returned
    // by then.
    if (xml.hasError()) {
        qWarning() << "XML Error:" << xml.errorString();
        throw failure("XML Error");
    }
    return QString();
}

QByteArray KonnektorClient::filledEnvelope(const QString &resource, const QString &copyName,
                                           const QMap<QString, QString> &values, const char *logName)
{
    // fillEnvelope changes the file in place and Qt resources are read-only, so the template is
    // copied to the work folder first.
    const QString copy = workFolder() + "/" + copyName;
    copyFile(resource, copy);
    fillEnvelope(copy, values);
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << QString("Failed to open %1 SOAP request file. file:").arg(logName) << copy;
        throw failure("SOAP-Anforderungsdatei konnte nicht geöffnet werden.");
    }
    return file.readAll();
}

QNetworkReply *KonnektorClient::getCards()
{
    producePemFiles();
    // Reads the stored service directory, so this call depends on that reply having been saved.
    const QString url = endpointLocation(EventService);
    const QByteArray body = filledEnvelope(":/soap_envelope/eventservice_envelope.xml",
                                           "eventservice_envelope_copy.xml", contextValues(), "enventService");
    loadClientCertificate();
    return send(url, &body);
}

QNetworkReply *KonnektorClient::readVsd(const QMap<QString, QString> &handles)
{
    producePemFiles();
    QMap<QString, QString> values = handles;
    // For a key present in both maps the value from contextValues wins.
    values.insert(contextValues());
    const QByteArray body = filledEnvelope(":/soap_envelope/vsdservice_envelope.xml", "vsdservice_envelope_copy.xml",
                                           values, "vsdService");
    loadClientCertificate();
    const QString url = endpointLocation(VSDService);
    return send(url, &body);
}

// Reading drains the reply: a second call would return an empty body, so callers keep the result.
QByteArray KonnektorClient::replyBody(QNetworkReply *reply)
{
    if (reply->property(tooLargeProperty).toBool())
        throw failure(cardReadingFailure);
    // An aborted reply is closed and has no body to read.
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

void KonnektorClient::logSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply)
    // Logged only: the errors are never ignored, so the reply fails.
    for (const QSslError &error : errors)
        qCritical() << "SSL Error:" << error.errorString();
}

// The direct connection logs the errors while the signal is being emitted, before the reply fails.
// Returning the reply lets the call wrap a request expression.
QNetworkReply *KonnektorClient::withSslErrorLog(QNetworkReply *reply)
{
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply,
        [reply](const QList<QSslError> &errors) { logSslErrors(reply, errors); }, Qt::DirectConnection);
    return reply;
}
