#pragma once

#include <QByteArray>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QSsl>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

class QNetworkReply;
class TelematikModel;

// The two services whose endpoints the client looks up in the service
// directory; the value is the key into KonnektorClient::serviceNames.
enum KonnektorService { EventService = 0, VSDService = 1 };

// Element or container name -> text, ordered by name.
using ResponseMap = QMap<QString, QString>;

// What the user is told when a reading ends on data that cannot be taken.
inline constexpr const char *cardReadingFailure = "Der Lesevorgang ist fehlgeschlagen.";

// The three data files of a health card, by their container names: personal
// data, general insurance data and protected insurance data.
inline const QStringList vsdContainerNames = {"PersoenlicheVersichertendaten", "AllgemeineVersicherungsdaten",
                                              "GeschuetzteVersichertendaten"};

// Client of the practice's Telematik connector: the service directory, the
// EventService call GetCards and the VSDService call ReadVSD, over TLS with
// the practice's client certificate. Request functions return the reply at
// once; the caller waits for finished() and deletes the reply. Everything
// runs on the GUI thread; failures are std::runtime_error with a text for
// the user.
class KonnektorClient
{
public:
    KonnektorClient();

    // The folder that holds the files of one chain of requests.
    static QString workFolder();

    // Takes the newest stored connector settings; throws when none are stored
    // or the stored certificate password cannot be read.
    void loadSettings();
    // Takes the settings of a record (stored or typed).
    void applySettings(const TelematikModel &settings);

    // Turns the PKCS#12 certificate into the two PEM files with the OpenSSL
    // program; true when both were produced.
    bool extractPemFiles(const QString &certPemPath, const QString &keyPemPath);

    QString serviceDirectoryUrl() const;
    QNetworkReply *fetchServiceDirectory();
    // The TLS endpoint of the service named in the stored service directory,
    // empty when the directory names none.
    QString endpointLocation(KonnektorService service) const;
    QNetworkReply *getCards();
    // handles: "EhcHandle" (eGK) and "HpcHandle" (SMC-B), see cardHandles.
    QNetworkReply *readVsd(const QMap<QString, QString> &handles);
    static void logSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    // The body of a finished reply. Throws std::runtime_error when the reply
    // was stopped because its body grew beyond maxDataSize.
    static QByteArray replyBody(QNetworkReply *reply);
    // Connects logSslErrors to the reply's sslErrors signal, directly, and
    // returns the reply.
    static QNetworkReply *withSslErrorLog(QNetworkReply *reply);

    // The SOAP messages.
    QMap<QString, QString> contextValues() const;
    // Fills the elements of an envelope file by their local names, in place.
    static void fillEnvelope(const QString &path, const QMap<QString, QString> &values);
    static void fillElements(const QDomNode &node, const QMap<QString, QString> &values);
    // Writes a reply body as an XML file (a declaration is added when missing).
    static void saveResponse(const QByteArray &body, const QString &path);
    // True when the stored response reports success; never throws.
    static bool isResponseOk(const QString &path);
    static bool hasOkStatus(const QDomNode &node);
    // "EhcHandle" and "HpcHandle" of the inserted eGK and SMC-B; a key is
    // missing when that card is not inserted.
    static QMap<QString, QString> cardHandles(const QString &path);
    // Text of the first element of that local name, empty when there is none.
    static QString readElementText(const QString &path, const QString &localName);

    // The most a reply body may hold, and the most that one body or one
    // container may unpack to. Real answers and the card's containers take
    // some kilobytes; the bound lies far above them and only keeps a broken
    // or hostile answer from taking all memory (a gzip stream of a few
    // hundred kilobytes unpacks to hundreds of megabytes).
    static constexpr qsizetype maxDataSize = 8 * 1024 * 1024;

    // The insurance data of a ReadVSD response.
    // Data that is no gzip stream comes back unchanged. Throws
    // std::runtime_error when the data would unpack to more than maxDataSize.
    static QByteArray gunzip(const QByteArray &data);
    // One container: Base64 of a gzip-compressed XML document.
    static QString decodeVsdContainer(const QString &base64);
    static ResponseMap flattenXmlFile(const QString &path);
    static void collectElementTexts(const QDomNode &node, ResponseMap &map);
    static QString valueByLocalName(const ResponseMap &map, const QString &localName);
    static void writeXmlText(const QString &text, const QString &path);
    // Writes PersoenlicheVersichertendaten.xml, AllgemeineVersicherungsdaten.xml
    // and GeschuetzteVersichertendaten.xml into the work folder.
    static void writeVsdFiles(const ResponseMap &map);

    QSslConfiguration sslConfiguration;
    QString baseUrl;
    QString dienstverzeichnis;
    QString mandantId;
    QString clientSystemId;
    QString workplaceId;
    QString certificatePath;
    QString certificatePassword;
    QSsl::KeyAlgorithm keyAlgorithm = QSsl::Rsa;
    QMap<int, QString> serviceNames;
    // A request that has not finished after this many milliseconds is
    // aborted and finishes with an error.
    int transferTimeout = 30000;

private:
    void producePemFiles();
    void loadClientCertificate();
    QByteArray filledEnvelope(const QString &resource, const QString &copyName, const QMap<QString, QString> &values,
                              const char *logName);
    QNetworkReply *send(const QString &url, const QByteArray *body);
};
