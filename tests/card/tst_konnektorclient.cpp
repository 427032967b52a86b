/*
 * Runs a KonnektorClient over TLS against peers started by the tests, and checks both the replies
 * it gets and the requests the peer recorded. The work folder links the steps: a test saves one
 * reply there under a fixed name, and the next request or parser reads it from that file. The
 * order is therefore service directory, then GetCards, then ReadVSD. Several failure tests break
 * off this chain and use the peer's request count to show how far the client got.
 */
#include "carddata.h"
#include "cardtestsupport.h"
#include "konnektorchain.h"
#include "konnektorclient.h"
#include "installation.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>

using testenv::errorText;

namespace {

// Waits for the reply and hands it back; the test owns it.
QNetworkReply *finished(QNetworkReply *reply)
{
    // The macro returns without a value on failure, which a function with a result does not allow,
    // so it sits in a void lambda. After a timeout the test is marked as failed, but the
    // unfinished reply is still handed back.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000); }();
    return reply;
}

// Nobody but the owner may read, write or enter it.
bool privateToOwner(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 passes for a file and 0700 for a folder; 0640 fails because ReadGroup remains
    // after the masking. A missing path counts as not private, so the callers also learn that the
    // file was written.
    const QFileDevice::Permissions mine = QFile::permissions(path);
    return QFile::exists(path) && (mine & QFileDevice::ReadOwner) && !(mine & others);
}

} // namespace

// Qt Test calls the private slots by name: initTestCase once, init before each row, and a slot
// ending in _data to supply the rows for the slot without that ending.
class TestKonnektorClient : public QObject
{
    Q_OBJECT

    TestPki pki;

    KonnektorClient clientFor(const QString &base, const QString &certificate = {})
    {
        KonnektorClient client;
        client.baseUrl = base;
        client.dienstverzeichnis = "connector.sds";
        client.mandantId = "Mandant-1";
        client.clientSystemId = "Tarv";
        client.workplaceId = "Empfang";
        // The same password opens whichever file is chosen, so a container passed in must have
        // been made with TestPki::clientPassword.
        client.certificatePath = certificate.isEmpty() ? pki.clientP12 : certificate;
        client.certificatePassword = TestPki::clientPassword;
        return client;
    }

private slots:
    void initTestCase()
    {
        pki = TestPki::create(testenv::rootDir() + "/pki");
        // unreadableAuthorityFileIsReported repeats this call after changing connector_ca_file, so
        // that later tests find the usual installation again.
        installConnectorTools(pki);
    }

    // When this check fails, Qt Test skips the test function that would follow.
    void init() { QVERIFY(KonnektorChain::prepareWorkFolder()); }

    void fullChain_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain ReadVSD body") << false;
        QTest::newRow("gzipped ReadVSD body") << true;
    }

    void fullChain()
    {
        QFETCH(bool, gzip);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        // Œ and € do not exist in Latin-1, so the names compared further down come out right only
        // if no step reads them as Latin-1.
        peer.serveConnector(readVsdResponse(personalData("A123456789", "Œdön", "Müller€"), generalData("Test BKK"),
                                            protectedData("1")),
                            gzip);
        KonnektorClient client = clientFor(peer.base());

        std::unique_ptr<QNetworkReply> directory(finished(client.fetchServiceDirectory()));
        QCOMPARE(directory->error(), QNetworkReply::NoError);
        // The private key lies in the private work folder, readable by us alone.
        QVERIFY(privateToOwner(inWorkFolder("private_key.pem")));
        QVERIFY(privateToOwner(inWorkFolder("cert.pem")));
        QVERIFY(privateToOwner(KonnektorClient::workFolder()));
        // getCards finds the address of the event service in this file, so it has to be saved
        // before the next request.
        KonnektorClient::saveResponse(directory->readAll(), inWorkFolder("api_description_response.xml"));

        std::unique_ptr<QNetworkReply> cards(finished(client.getCards()));
        QCOMPARE(cards->error(), QNetworkReply::NoError);
        KonnektorClient::saveResponse(cards->readAll(), inWorkFolder("event_service_response.xml"));
        QVERIFY(KonnektorClient::isResponseOk(inWorkFolder("event_service_response.xml")));
        const QMap<QString, QString> handles = KonnektorClient::cardHandles(inWorkFolder("event_service_response.xml"));
        // The SMC-B handle is filed under HpcHandle because the keys are the element names filled
        // in the ReadVSD envelope. The extra parentheses keep the commas of the map from splitting
        // the macro's arguments.
        QCOMPARE(handles, (QMap<QString, QString>{{"EhcHandle", "EGK-7"}, {"HpcHandle", "SMCB-1"}}));

        std::unique_ptr<QNetworkReply> vsd(finished(client.readVsd(handles)));
        QCOMPARE(vsd->error(), QNetworkReply::NoError);
        // Qt unpacks a body by itself only when it chose the Accept-Encoding header. The client
        // sets its own, so the packed bytes arrive here and gunzip has to run before saving; it
        // passes a plain body through.
        const QByteArray raw = vsd->readAll();
        QCOMPARE(raw.startsWith("\x1f\x8b"), gzip); // handed over as sent
        KonnektorClient::saveResponse(KonnektorClient::gunzip(raw), inWorkFolder("vsd_service_response.xml"));
        QVERIFY(KonnektorClient::isResponseOk(inWorkFolder("vsd_service_response.xml")));
        KonnektorClient::writeVsdFiles(KonnektorClient::flattenXmlFile(inWorkFolder("vsd_service_response.xml")));
        const CardPerson person = readCardPerson(workFolderCardFiles());
        QCOMPARE(person.versichertenNr, QString("A123456789"));
        QCOMPARE(person.vorname, QString("Œdön"));
        QCOMPARE(person.familienname, QString("Müller€"));

        // What the connector received.
        QCOMPARE(peer.requests.size(), 3);
        const QList<QByteArray> paths = {"/connector.sds", "/eventservice", "/vsdservice"};
        const QList<QByteArray> methods = {"GET", "POST", "POST"};
        // The size check above leaves the test unless there are exactly three requests, so the
        // index stays in range.
        for (int i = 0; i < 3; ++i) {
            const ConnectorPeer::Request &request = peer.requests[i];
            QCOMPARE(request.path, paths[i]);
            QCOMPARE(request.method, methods[i]);
            QCOMPARE(request.clientName, QString("Praxis Client RSA"));
            QCOMPARE(request.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
            QCOMPARE(request.headers.value("accept"), QByteArray("*/*"));
            QCOMPARE(request.headers.value("accept-encoding"), QByteArray("gzip, deflate, br"));
            QVERIFY(!request.headers.contains("soapaction"));
        }
        const QByteArray getCards = peer.requests[1].body;
        QVERIFY(getCards.contains("<m:GetCards "));
        QVERIFY(getCards.contains("xmlns:m=\"http://ws.gematik.de/conn/EventService/v7.2\""));
        QVERIFY(getCards.contains("mandant-wide=\"false\""));
        QVERIFY(getCards.contains("<m1:MandantId>Mandant-1</m1:MandantId>"));
        QVERIFY(getCards.contains("<m1:ClientSystemId>Tarv</m1:ClientSystemId>"));
        QVERIFY(getCards.contains("<m1:WorkplaceId>Empfang</m1:WorkplaceId>"));
        const QByteArray readVsd = peer.requests[2].body;
        // Both handles were first seen in the GetCards reply, so finding them here shows that they
        // passed through the saved file and the map into the envelope.
        QVERIFY(readVsd.contains("<m:EhcHandle>EGK-7</m:EhcHandle>"));
        QVERIFY(readVsd.contains("<m:HpcHandle>SMCB-1</m:HpcHandle>"));
        QVERIFY(readVsd.contains("<m:PerformOnlineCheck>false</m:PerformOnlineCheck>"));
        QVERIFY(readVsd.contains("<m1:MandantId>Mandant-1</m1:MandantId>"));
    }

    void ellipticCurveCertificate()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        // Only the service directory is fetched here, so the ReadVSD body can be a bare root
        // element.
        peer.serveConnector("<r/>");
        KonnektorClient client = clientFor(peer.base(), pki.clientEcP12);
        client.keyAlgorithm = QSsl::Ec;
        std::unique_ptr<QNetworkReply> reply(finished(client.fetchServiceDirectory()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(peer.requests.value(0).clientName, QString("Praxis Client EC"));

        // The key type the user chose does not fit the certificate.
        client.keyAlgorithm = QSsl::Rsa;
        // The expected message has to be announced before the call, and the test fails if it is
        // not logged.
        QTest::ignoreMessage(QtCriticalMsg, "Client certificate or key cannot be read");
        QCOMPARE(errorText([&] { client.fetchServiceDirectory(); }),
                 QString("Das Zertifikat konnte nicht richtig verarbeitet werden"));
        // Still the one request of the first fetch: the mismatch is raised before anything is
        // sent.
        QCOMPARE(peer.requests.size(), 1);
    }

    void wrongCertificatePasswordSendsNothing()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        KonnektorClient client = clientFor(peer.base());
        client.certificatePassword = "falsch";
        QCOMPARE(errorText([&] { client.fetchServiceDirectory(); }),
                 QString("Das Zertifikat konnte nicht richtig verarbeitet werden"));
        QVERIFY(peer.requests.isEmpty());
        // QFileInfo gives size 0 for a missing file as well as for an empty one, so either outcome
        // passes as long as no key was written.
        QVERIFY(QFileInfo(inWorkFolder("private_key.pem")).size() == 0);
    }

    void untrustedConnectorIsRefused()
    {
        // The peer shows a server certificate that the installed authority does not vouch for, so
        // the client ends the handshake before any HTTP request.
        ConnectorPeer peer(pki.untrustedServerPem, pki.untrustedServerKey, pki.caPem);
        peer.serveConnector("<r/>");
        KonnektorClient client = clientFor(peer.base());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^SSL Error:"));
        std::unique_ptr<QNetworkReply> reply(finished(client.fetchServiceDirectory()));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(peer.requests.isEmpty());
    }

    void connectorRefusesAStrangersCertificate()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        KonnektorClient client = clientFor(peer.base(), pki.strangerP12);
        std::unique_ptr<QNetworkReply> reply(finished(client.fetchServiceDirectory()));
        // Which error the client sees depends on when the refusal arrives: in TLS 1.3 its side of
        // the handshake can be complete before the server has checked its certificate. The peer's
        // own count below shows the refusal.
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(peer.requests.isEmpty());
        QVERIFY(peer.failedHandshakes > 0);
    }

    void unreadableAuthorityFileIsReported()
    {
        testenv::setInstallationValue("connector_ca_file", testenv::rootDir() + "/none.pem");
        // No peer is needed at this address, since the call fails before it returns a reply.
        KonnektorClient client = clientFor("https://127.0.0.1:1");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Connector CA file cannot be read"));
        const QString error = errorText([&] { client.fetchServiceDirectory(); });
        // Put back before the check, because a failing QVERIFY2 returns at once and would leave
        // the wrong CA file to the tests that follow.
        installConnectorTools(pki);
        QVERIFY2(error.startsWith("Die Zertifizierungsstellen des Konnektors konnten nicht gelesen werden: "),
                 qPrintable(error));
    }

    void errorStatusFinishesWithAnError()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        peer.answers["/eventservice"] = {500, vsdErrorResponse("Interner Fehler")};
        KonnektorClient client = clientFor(peer.base());
        std::unique_ptr<QNetworkReply> directory(finished(client.fetchServiceDirectory()));
        KonnektorClient::saveResponse(directory->readAll(), inWorkFolder("api_description_response.xml"));
        std::unique_ptr<QNetworkReply> cards(finished(client.getCards()));
        // An HTTP error status is not thrown like a certificate problem; it arrives as the error
        // of a finished reply, with the status still readable.
        QCOMPARE(cards->error(), QNetworkReply::InternalServerError);
        QCOMPARE(cards->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    }

    void peerThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("handshake");
        QTest::newRow("silent after the request") << true;
        QTest::newRow("silent from the start") << false;
    }

    void peerThatNeverAnswers()
    {
        QFETCH(bool, handshake);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.answers["/connector.sds"] = {200, {}, false, true};
        SilentPeer silent;
        KonnektorClient client = clientFor(handshake ? peer.base() : silent.base());
        // Far below the 30000 that finished() waits, so the client's own timeout ends the request
        // and shows up as a cancelled operation.
        client.transferTimeout = 300;
        std::unique_ptr<QNetworkReply> reply(finished(client.fetchServiceDirectory()));
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        // With a handshake the request reached the peer before the silence, so it counts 1; the
        // silent peer never gets that far and the count is 0.
        QCOMPARE(peer.requests.size(), handshake ? 1 : 0);
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after it, or its
// meta-object is missing at link time.
TARV_TEST_MAIN(TestKonnektorClient)
#include "tst_konnektorclient.moc"
