#pragma once

#include "testenv.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QTcpServer>

#include <functional>

class TelematikModel;

// Certificates made with the real openssl program for the connector tests:
// an authority, the connector's certificate signed by it, the practice's
// client certificates (PKCS#12, RSA and elliptic curve) signed by it, and
// certificates of nobody's trust for the failure cases.
struct TestPki
{
    QString dir;
    QString caPem;
    QString serverPem, serverKey;              // signed by the authority, for 127.0.0.1
    QString untrustedServerPem, untrustedServerKey;  // self-signed
    QString clientP12;                          // RSA, password clientPassword
    QString clientEcP12;                        // elliptic curve, same password
    QString strangerP12;                        // self-signed client certificate
    static inline const QString clientPassword = QStringLiteral("Geheim §1 ä");

    // Creates everything in dir; fails the test when openssl does.
    static TestPki create(const QString &dir);
};

// Stores connector settings for host, with the test's RSA client certificate.
void storeConnectorSettings(const TestPki &pki, const QString &host,
                            const QString &password = TestPki::clientPassword);

// A file of the card work folder.
QString inWorkFolder(const QString &name);
// The three insurance data files of a connector reading in the work folder,
// by container name.
QMap<QString, QString> workFolderCardFiles();

// Puts the real openssl program where the program looks for it, and names
// the authority file in the installation settings.
void installConnectorTools(const TestPki &pki);

// A connector of our own: HTTPS on a free loopback port, requiring a client
// certificate signed by the test authority. It answers by path and records
// every request.
class ConnectorPeer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QString clientName;                    // common name of the client certificate
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool gzip = false;     // sent with Content-Encoding: gzip
        bool silent = false;   // the request is read but never answered
        bool noLength = false; // sent without Content-Length: the body ends with the connection
    };

    ConnectorPeer(const QString &certPem, const QString &keyPem, const QString &caPem);

    quint16 port() const { return server.serverPort(); }
    QString base() const;  // https://127.0.0.1:port
    // The service directory naming this peer's endpoints.
    QByteArray serviceDirectory() const;
    // Serves a working connector: the directory under /connector.sds, GetCards
    // with an eGK and an SMC-B, and ReadVSD with the given answer.
    void serveConnector(const QByteArray &readVsdBody, bool gzip = false);

    QMap<QByteArray, Answer> answers;  // by path
    QList<Request> requests;
    int failedHandshakes = 0;

private:
    void serve(QSslSocket *socket);

    QSslServer server;
};

// A TCP server that accepts connections and never says anything.
class SilentPeer : public QTcpServer
{
public:
    SilentPeer();
    QString base() const;
};

// Card documents and connector answers.
using testenv::gzipped;
// A gzip stream, made with zlib, that unpacks to that many zero bytes; a few
// hundred kilobytes for hundreds of megabytes.
QByteArray gzipBomb(qint64 unpackedSize);
QByteArray getCardsResponse(const QList<QPair<QString, QString>> &cards, const QString &result = "OK");
// A ReadVSD answer with the three containers (Base64 of gzip of each document).
QByteArray readVsdResponse(const QByteArray &personal, const QByteArray &general, const QByteArray &protectedData);
// The same with containers given as the gzip streams to send.
QByteArray readVsdResponseOfStreams(const QByteArray &personal, const QByteArray &general,
                                    const QByteArray &protectedData);
QByteArray vsdErrorResponse(const QString &errorText);
// Personal data of a test person in ISO-8859-15: Versicherten_ID, name,
// birth date, gender and the street address given.
QByteArray personalData(const QString &versichertenId, const QString &vorname, const QString &nachname,
                        const QString &geburtsdatum = "19800215", const QString &geschlecht = "W");
QByteArray generalData(const QString &kostentraeger);
QByteArray protectedData(const QString &status);
// A text as ISO-8859-15 bytes (the characters used by the tests only).
QByteArray latin9(const QString &text);
