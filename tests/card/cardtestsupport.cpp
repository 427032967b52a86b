/*
 * Plays the connector and its network in card tests, from certificates to card data.
 * TestPki::create makes keys and certificates with the openssl program, and its paths feed the
 * stored settings, the installed tools and the TLS server of ConnectorPeer, so it has to run
 * before them. ConnectorPeer looks up each request's path in its answers and records the request,
 * while SilentPeer accepts connections and says nothing. The functions at the end build the bodies
 * to serve: personalData, generalData and protectedData give plain XML, which readVsdResponse
 * packs into a SOAP answer. Set-up steps that fail mostly end the test program through qFatal.
 */
#include "cardtestsupport.h"

#include "installation.h"
#include "konnektorclient.h"
#include "telematikservice.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QtTest>

#include <zlib.h>

namespace {

// Runs in dir, so the bare file names in the arguments are read and written there. Blocks for up
// to 60 seconds; a timeout, a program that cannot start or an exit code other than 0 ends the test
// program, so callers need no check of their own.
void openssl(const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start("openssl", arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
}

// A key and a certificate signed by the authority (or by itself).
void makeCertificate(const QString &dir, const QString &name, const QString &subject, const QStringList &keyOptions,
                     bool signedByAuthority, const QByteArray &extensions = {})
{
    const QString key = name + ".key";
    const QString pem = name + ".pem";
    // A self-signed certificate takes one call: -x509 makes req write the certificate itself, not
    // a request. -nodes leaves the key without a passphrase, so openssl does not stop to ask for
    // one and the key can be loaded without one.
    if (!signedByAuthority) {
        QStringList arguments = {"req", "-x509", "-nodes", "-days", "2", "-subj", subject, "-keyout", key, "-out", pem};
        if (!extensions.isEmpty())
            arguments << "-addext" << QString::fromUtf8(extensions);
        openssl(arguments + keyOptions, dir);
        return;
    }
    // Signing by the authority takes two calls: a request made with the new key, then a
    // certificate signed with ca.key. Both ca.pem and ca.key must already lie in dir.
    openssl(QStringList{"req", "-nodes", "-subj", subject, "-keyout", key, "-out", name + ".csr"} + keyOptions, dir);
    QStringList sign = {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "2", "-out", pem};
    // x509 -req does not take over extensions from a request by default, so they are handed over
    // in a file of their own at the signing.
    if (!extensions.isEmpty()) {
        writeText(dir + "/" + name + ".ext", extensions + "\n");
        sign << "-extfile" << name + ".ext";
    }
    openssl(sign, dir);
}

// Packs name.pem and name.key, which must exist in dir, into one file locked with
// TestPki::clientPassword. Settings that are to open it need the same password.
void exportP12(const QString &dir, const QString &name)
{
    openssl({"pkcs12", "-export", "-in", name + ".pem", "-inkey", name + ".key", "-out", name + ".p12", "-passout",
             "pass:" + TestPki::clientPassword},
            dir);
}

const QStringList rsa = {"-newkey", "rsa:2048"};
const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
const QByteArray loopbackNames = "subjectAltName=IP:127.0.0.1,DNS:localhost";

} // namespace

TestPki TestPki::create(const QString &dir)
{
    QDir().mkpath(dir);
    // The authority comes first, because the three certificates made with true below are signed
    // with its files.
    openssl(QStringList{"req", "-x509", "-nodes", "-days", "2", "-subj", "/CN=Test Konnektor CA", "-keyout", "ca.key",
                        "-out", "ca.pem"} + rsa,
            dir);
    makeCertificate(dir, "server", "/CN=127.0.0.1", rsa, true, loopbackNames);
    // Same subject and names as the server certificate, but signed by itself: a client that
    // refuses it can only be objecting to the signer, not to the address.
    makeCertificate(dir, "untrusted", "/CN=127.0.0.1", rsa, false, loopbackNames);
    makeCertificate(dir, "client", "/CN=Praxis Client RSA", rsa, true);
    makeCertificate(dir, "client_ec", "/CN=Praxis Client EC", ec, true);
    // A client certificate that the authority did not sign, for connections the peer has to turn
    // down.
    makeCertificate(dir, "stranger", "/CN=Stranger", rsa, false);
    for (const char *name : {"client", "client_ec", "stranger"})
        exportP12(dir, name);

    TestPki pki;
    pki.dir = dir;
    pki.caPem = dir + "/ca.pem";
    pki.serverPem = dir + "/server.pem";
    pki.serverKey = dir + "/server.key";
    pki.untrustedServerPem = dir + "/untrusted.pem";
    pki.untrustedServerKey = dir + "/untrusted.key";
    pki.clientP12 = dir + "/client.p12";
    pki.clientEcP12 = dir + "/client_ec.p12";
    pki.strangerP12 = dir + "/stranger.p12";
    return pki;
}

// The password is a parameter of its own, so a test can store one that does not open clientP12.
// The directory name matches the path /connector.sds that serveConnector answers.
void storeConnectorSettings(const TestPki &pki, const QString &host, const QString &password)
{
    TelematikModel settings;
    settings.setCertificatPath(pki.clientP12);
    settings.setDienstverzeichnis("connector.sds");
    settings.setMandantenId("Mandant-1");
    settings.setClientId("Tarv");
    settings.setArbeitsplatz("Empfang");
    settings.setIpaddress(host);
    settings.setCertificatPassword(password);
    TelematikService().save(settings);
}

QString inWorkFolder(const QString &name)
{
    return KonnektorClient::workFolder() + "/" + name;
}

// The keys are the element names, without prefix, under which readVsdResponse sends the three
// parts. The paths are only put together here; whether the files exist is not checked.
QMap<QString, QString> workFolderCardFiles()
{
    return {{"PersoenlicheVersichertendaten", inWorkFolder("PersoenlicheVersichertendaten.xml")},
            {"AllgemeineVersicherungsdaten", inWorkFolder("AllgemeineVersicherungsdaten.xml")},
            {"GeschuetzteVersichertendaten", inWorkFolder("GeschuetzteVersichertendaten.xml")}};
}

void installConnectorTools(const TestPki &pki)
{
    const QString bin = testenv::appDir() + "/openssl-1.1/x64/bin";
    QDir().mkpath(bin);
    // QFile::link does not replace an existing file, so a link left by an earlier call has to go
    // first, or the second call would end in qFatal.
    QFile::remove(bin + "/openssl");
    if (!QFile::link("/usr/bin/openssl", bin + "/openssl"))
        qFatal("cannot link openssl");
    testenv::setInstallationValue("connector_ca_file", pki.caPem);
}

ConnectorPeer::ConnectorPeer(const QString &certPem, const QString &keyPem, const QString &caPem)
{
    QFile certFile(certPem);
    QFile keyFile(keyPem);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        qFatal("peer certificate missing");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    // The key is read as RSA, so the peer needs an RSA pair such as serverPem with serverKey; the
    // elliptic curve key of client_ec would not load here.
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    config.setCaCertificates(QSslCertificate::fromPath(caPem));
    // The practice must show a certificate signed by the authority.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    server.setSslConfiguration(config);

    // A connection whose handshake fails is not passed on to serve() and leaves no entry in
    // requests; this counter is where a test can see it.
    connect(&server, &QSslServer::errorOccurred, this, [this](QSslSocket *, QAbstractSocket::SocketError) {
        ++failedHandshakes;
    });
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may find several connections waiting, so the queue is emptied until it
        // returns null.
        while (auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection()))
            serve(socket);
    });
    // No port is given, so the system picks a free one and peers of several tests do not collide.
    // base() is meaningful only from here on.
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("peer cannot listen");
}

QString ConnectorPeer::base() const
{
    return QString("https://127.0.0.1:%1").arg(port());
}

// The addresses carry this peer's own port, so the text has to be built after listening has begun.
// The plain endpoint stands before the TLS one and points to port 1, not to this peer: a client
// that takes the first address it finds gets no card list from here.
QByteArray ConnectorPeer::serviceDirectory() const
{
    const QByteArray b = base().toUtf8();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ConnectorServices xmlns=\"http://ws.gematik.de/conn/ServiceDirectory/v3.1\" "
           "xmlns:si=\"http://ws.gematik.de/conn/ServiceInformation/v2.0\">\n"
           " <TLSMandatory>true</TLSMandatory>\n <ClientAutMandatory>true</ClientAutMandatory>\n"
           " <si:ServiceInformation>\n"
           "  <si:Service Name=\"EventService\"><si:Versions><si:Version Version=\"7.2.0\">\n"
           "   <si:Endpoint Location=\"http://127.0.0.1:1/plain-events\"/>\n"
           "   <si:EndpointTLS Location=\"" + b + "/eventservice\"/>\n"
           "  </si:Version></si:Versions></si:Service>\n"
           "  <si:Service Name=\"VSDService\"><si:Versions><si:Version Version=\"5.2.0\">\n"
           "   <si:EndpointTLS Location=\"" + b + "/vsdservice\"/>\n"
           "  </si:Version></si:Versions></si:Service>\n"
           " </si:ServiceInformation>\n</ConnectorServices>\n";
}

// Sets up the whole path of a card read: the directory names the two services, the event service
// lists the cards, the third answer carries the card data. Only that last one is packed when gzip
// is set. Entries a test has put under other paths stay.
void ConnectorPeer::serveConnector(const QByteArray &readVsdBody, bool gzip)
{
    answers["/connector.sds"] = {200, serviceDirectory()};
    answers["/eventservice"] = {200, getCardsResponse({{"EGK", "EGK-7"}, {"SMC-B", "SMCB-1"}})};
    answers["/vsdservice"] = {200, readVsdBody, gzip};
}

void ConnectorPeer::serve(QSslSocket *socket)
{
    socket->setParent(this);
    // A request may arrive in several pieces. The buffer is shared with the lambda and so lasts
    // from one readyRead to the next, separately for each connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without a Content-Length the body counts as empty. The 4 is the length of the blank
        // line's "\r\n\r\n": with headerEnd 200 and a length of 50, the request is complete at 254
        // bytes.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        // The common name tells which client certificate was shown, for example "Praxis Client
        // RSA" or "Praxis Client EC".
        request.clientName = socket->peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
        // Recorded before the answer is chosen, so requests that get a 404 or no answer at all are
        // listed as well.
        requests.append(request);

        const Answer answer = answers.value(request.path, {404, "<?xml version=\"1.0\"?><NotFound/>"});
        if (answer.silent)
            return;
        // Packed before the header is written, because Content-Length must count the bytes sent,
        // not the unpacked ones.
        const QByteArray body = answer.gzip ? gzipped(answer.body) : answer.body;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\n"
                          "Connection: close\r\n";
        // Without a length the client can tell the end of the body only by the connection closing.
        if (!answer.noLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (answer.gzip)
            head += "Content-Encoding: gzip\r\n";
        socket->write(head + "\r\n" + body);
        // Closes only after the pending bytes are written, so the answer is not cut short. The
        // disconnected signal then deletes the socket.
        socket->disconnectFromHost();
    });
}

// Speaks plain TCP although base() says https: the client connects, sends its TLS greeting and
// gets no reply, so only a time limit of its own ends the wait.
SilentPeer::SilentPeer()
{
    listen(QHostAddress::LocalHost);
    // Connections are accepted and then left alone.
    connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection())
            socket->setParent(this);
    });
}

QString SilentPeer::base() const
{
    return QString("https://127.0.0.1:%1").arg(serverPort());
}

// Packs unpackedSize zero bytes without holding them all: the input is the same 1 MiB block again
// and again, the output passes through a 64 KiB buffer.
QByteArray gzipBomb(qint64 unpackedSize)
{
    z_stream stream {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = unpackedSize;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        // For 2.5 MiB the chunks are 1, 1 and 0.5 MiB, and the last one goes in with Z_FINISH. A
        // size of 0 still makes one pass with an empty chunk, which gives a valid empty gzip
        // stream.
        const qint64 chunk = qMin<qint64>(left, zeros.size());
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(chunk);
        // A completely filled buffer means deflate may hold more output, so it is called again
        // until it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// An empty list gives a well-formed answer without cards. Types, handles and result are inserted
// unescaped, so they must not contain XML markup. The Iccsn is the same for every card; only type
// and handle tell them apart.
QByteArray getCardsResponse(const QList<QPair<QString, QString>> &cards, const QString &result)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                     "<EVT:GetCardsResponse xmlns:EVT=\"http://ws.gematik.de/conn/EventService/v7.2\" "
                     "xmlns:CONN=\"http://ws.gematik.de/conn/ConnectorCommon/v5.0\" "
                     "xmlns:CARD=\"http://ws.gematik.de/conn/CardService/v8.1\" "
                     "xmlns:CARDCMN=\"http://ws.gematik.de/conn/CardServiceCommon/v2.0\">"
                     "<CONN:Status><CONN:Result>" + result.toUtf8() + "</CONN:Result></CONN:Status><CARD:Cards>";
    for (const auto &[type, handle] : cards)
        xml += "<CARD:Card><CONN:CardHandle>" + handle.toUtf8() + "</CONN:CardHandle><CARDCMN:CardType>"
               + type.toUtf8() + "</CARDCMN:CardType><CARD:Iccsn>80276</CARD:Iccsn></CARD:Card>";
    return xml + "</CARD:Cards></EVT:GetCardsResponse></soap:Body></soap:Envelope>\n";
}

QByteArray readVsdResponse(const QByteArray &personal, const QByteArray &general, const QByteArray &protectedData)
{
    return readVsdResponseOfStreams(gzipped(personal), gzipped(general), gzipped(protectedData));
}

// Takes the three streams as they are, so a test can pass a damaged one or the result of gzipBomb
// where readVsdResponse would pack proper XML.
QByteArray readVsdResponseOfStreams(const QByteArray &personal, const QByteArray &general,
                                    const QByteArray &protectedData)
{
    auto container = [](const QByteArray &stream) {
        // Connectors break long Base64 texts into lines.
        const QByteArray base64 = stream.toBase64();
        QByteArray lines;
        // A stream of 100 bytes becomes 136 Base64 characters, so lines of 64, 64 and 8. An empty
        // stream gives an empty element.
        for (qsizetype i = 0; i < base64.size(); i += 64)
            lines += base64.mid(i, 64) + "\n";
        return lines;
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<VSD:ReadVSDResponse xmlns:VSD=\"http://ws.gematik.de/conn/vsds/VSDService/v5.2\">"
           "<VSD:PersoenlicheVersichertendaten>" + container(personal) + "</VSD:PersoenlicheVersichertendaten>"
           "<VSD:AllgemeineVersicherungsdaten>" + container(general) + "</VSD:AllgemeineVersicherungsdaten>"
           "<VSD:GeschuetzteVersichertendaten>" + container(protectedData) + "</VSD:GeschuetzteVersichertendaten>"
           "<VSD:VSD_Status><VSD:Status>0</VSD:Status><VSD:Version>5.2.0</VSD:Version></VSD:VSD_Status>"
           "</VSD:ReadVSDResponse></soap:Body></soap:Envelope>\n";
}

// The text goes out as UTF-8, as the XML header declares, unlike the card data, which latin9
// encodes. It is inserted unescaped.
QByteArray vsdErrorResponse(const QString &errorText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Fehler</faultstring><detail>"
           "<GERROR:Error xmlns:GERROR=\"http://ws.gematik.de/tel/error/v2.0\"><GERROR:Trace>"
           "<GERROR:Code>114</GERROR:Code><GERROR:ErrorText>" + errorText.toUtf8() + "</GERROR:ErrorText>"
           "</GERROR:Trace></GERROR:Error></detail></soap:Fault></soap:Body></soap:Envelope>\n";
}

// The eight listed characters have places of their own in ISO-8859-15, such as the euro sign at
// 0xA4; other characters up to 0xFF keep their code, so "ß" becomes 0xDF. Anything beyond ends the
// test program instead of sending a wrong byte.
QByteArray latin9(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x20AC: bytes += char(0xA4); break;
        case 0x0160: bytes += char(0xA6); break;
        case 0x0161: bytes += char(0xA8); break;
        case 0x017D: bytes += char(0xB4); break;
        case 0x017E: bytes += char(0xB8); break;
        case 0x0152: bytes += char(0xBC); break;
        case 0x0153: bytes += char(0xBD); break;
        case 0x0178: bytes += char(0xBE); break;
        default:
            if (c.unicode() > 0xFF)
                qFatal("not in ISO-8859-15");
            bytes += char(c.unicode());
        }
    }
    return bytes;
}

// The whole text passes through latin9, so its bytes agree with the encoding the header declares.
// The post office box address comes before the street address and has another postcode and town: a
// reader that takes the first Postleitzahl gets 99999 instead of 10115.
QByteArray personalData(const QString &versichertenId, const QString &vorname, const QString &nachname,
                        const QString &geburtsdatum, const QString &geschlecht)
{
    return latin9("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\n"
                  "<UC_PersoenlicheVersichertendatenXML CDM_VERSION=\"5.2.0\" "
                  "xmlns=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\"><Versicherter>"
                  "<Versicherten_ID>" + versichertenId + "</Versicherten_ID><Person>"
                  "<Geburtsdatum>" + geburtsdatum + "</Geburtsdatum>"
                  "<Vorname>" + vorname + "</Vorname><Nachname>" + nachname + "</Nachname>"
                  "<Geschlecht>" + geschlecht + "</Geschlecht>"
                  "<PostfachAdresse><Postleitzahl>99999</Postleitzahl><Ort>Postfachort</Ort>"
                  "<Postfach>123</Postfach></PostfachAdresse>"
                  "<StrassenAdresse><Postleitzahl>10115</Postleitzahl><Ort>Berlin</Ort>"
                  "<Land><Wohnsitzlaendercode>D</Wohnsitzlaendercode></Land>"
                  "<Strasse>Hauptstraße</Strasse><Hausnummer>12a</Hausnummer></StrassenAdresse>"
                  "</Person></Versicherter></UC_PersoenlicheVersichertendatenXML>\n");
}

// Two Name elements occur: the insurer's own and, nested deeper, that of the billing office. A
// reader that searches by element name alone may pick up "Abrechnungsstelle".
QByteArray generalData(const QString &kostentraeger)
{
    return latin9("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\n"
                  "<UC_AllgemeineVersicherungsdatenXML CDM_VERSION=\"5.2.0\" "
                  "xmlns=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\"><Versicherter><Versicherungsschutz>"
                  "<Beginn>20200101</Beginn><Kostentraeger><Kostentraegerkennung>109500969</Kostentraegerkennung>"
                  "<Kostentraegerlaendercode>D</Kostentraegerlaendercode><Name>" + kostentraeger + "</Name>"
                  "<AbrechnenderKostentraeger><Name>Abrechnungsstelle</Name></AbrechnenderKostentraeger>"
                  "</Kostentraeger></Versicherungsschutz></Versicherter></UC_AllgemeineVersicherungsdatenXML>\n");
}

// Only the co-payment status varies; its end date and the group of persons are fixed.
QByteArray protectedData(const QString &status)
{
    return latin9("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\n"
                  "<UC_GeschuetzteVersichertendatenXML CDM_VERSION=\"5.2.0\" "
                  "xmlns=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\"><Zuzahlungsstatus><Status>" + status +
                  "</Status><Gueltig_bis>20261231</Gueltig_bis></Zuzahlungsstatus>"
                  "<Besondere_Personengruppe>00</Besondere_Personengruppe></UC_GeschuetzteVersichertendatenXML>\n");
}
