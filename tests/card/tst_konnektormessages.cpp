/*
 * Checks without a network how KonnektorClient forms addresses and envelopes and how it reads
 * answers. Most tests put their input into the work folder as a file, call one function and
 * compare its result, the file it wrote or the text of its error. They follow the data through an
 * exchange: endpoint lookup, filled envelope, saved answer, success check, card handles, then
 * unpacking, decoding and splitting the containers into the card's files. Some functions report
 * bad input through an error and others through false or an empty value, and the tests pin down
 * which.
 */
#include "carddata.h"
#include "cardtestsupport.h"
#include "files.h"
#include "konnektorclient.h"
#include "telematikmodel.h"
#include "testenv.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>

#include <sys/stat.h>

using testenv::errorText;
using testenv::readBytes;
using testenv::writeFile;

namespace {

// Text of the first element with that local name in an XML file.
QString elementText(const QString &path, const QString &localName)
{
    // The reader resolves namespaces and entities, so a caller passes the name without its prefix
    // and gets text such as M&lt;1&gt; back as M<1>.
    QXmlStreamReader xml(readBytes(path));
    while (!xml.atEnd()) {
        // readNext has to stand first, because it moves the reader on and the name belongs to the
        // token just read.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == localName)
            return xml.readElementText();
    }
    // Tells an absent element from an empty one, which matters for WorkplaceId below. A parse
    // error also ends the loop and leads here.
    return "(missing)";
}

} // namespace

class TestKonnektorMessages : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too. endpointLocationFailures relies on the folder holding no
    // service directory, and messagesOnAFullDisk compares the complete list of its files.
    void init() { QVERIFY(recreateFolder(KonnektorClient::workFolder())); }

    void serviceDirectoryUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port kept") << "https://10.1.2.3:8443" << "https://10.1.2.3:8443/connector.sds";
        QTest::newRow("default port") << "https://konnektor.praxis" << "https://konnektor.praxis/connector.sds";
        // Only scheme, host and port of the address are used; its path and query give way to the
        // name of the service directory.
        QTest::newRow("path dropped") << "https://10.1.2.3/admin?x=1" << "https://10.1.2.3/connector.sds";
        // Without a scheme, URL rules read the whole address as a path. Scheme and host are then
        // empty, and what is left is "://" followed by "/connector.sds".
        QTest::newRow("bare host") << "10.1.2.3" << ":///connector.sds";
    }

    void serviceDirectoryUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        KonnektorClient client;
        client.baseUrl = address;
        client.dienstverzeichnis = "connector.sds";
        QCOMPARE(client.serviceDirectoryUrl(), expected);
    }

    void settingsLoseOneTrailingSlash_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("used");
        QTest::newRow("one") << "https://10.0.0.1/" << "https://10.0.0.1";
        // Exactly one slash is cut off, so of two typed slashes one stays in baseUrl.
        QTest::newRow("two") << "https://10.0.0.1//" << "https://10.0.0.1/";
        QTest::newRow("none") << "https://10.0.0.1" << "https://10.0.0.1";
    }

    void settingsLoseOneTrailingSlash()
    {
        QFETCH(QString, typed);
        QFETCH(QString, used);
        TelematikModel settings;
        settings.setIpaddress(typed);
        // applySettings turns this flag into the key type, which must fit the key in the client
        // certificate for a request to be made.
        settings.setEccEncryptionAlgorithm(true);
        KonnektorClient client;
        client.applySettings(settings);
        QCOMPARE(client.baseUrl, used);
        QCOMPARE(client.keyAlgorithm, QSsl::Ec);
    }

    void endpointLocation_data()
    {
        QTest::addColumn<QByteArray>("directory");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("vsd");
        // Leaves S and ServiceInformation open; each row has to close both, or the file would be
        // refused as malformed.
        const QByteArray head = "<?xml version=\"1.0\"?><S xmlns:si=\"urn:x\"><si:ServiceInformation>";
        // The plain Endpoint comes first in the event service, yet the EndpointTLS location is the
        // one returned.
        QTest::newRow("both services")
            << head + "<si:Service Name=\"EventService\"><si:Endpoint Location=\"http://a/plain\"/>"
                      "<si:EndpointTLS Location=\"https://a/ev\"/></si:Service>"
                      "<si:Service Name=\"VSDService\"><si:EndpointTLS Location=\"https://a/vsd\"/></si:Service>"
                      "</si:ServiceInformation></S>"
            << "https://a/ev" << "https://a/vsd";
        // There is no fallback to the http address, and the TLS endpoint of CardService must not
        // be credited to the event service before it. A service that is not listed also gives an
        // empty text instead of an error.
        QTest::newRow("only a plain endpoint")
            << head + "<si:Service Name=\"EventService\"><si:Endpoint Location=\"http://a/plain\"/></si:Service>"
                      "<si:Service Name=\"CardService\"><si:EndpointTLS Location=\"https://a/card\"/></si:Service>"
                      "</si:ServiceInformation></S>"
            << "" << "";
        QTest::newRow("same name twice: the first")
            << head + "<si:Service Name=\"EventService\"><si:EndpointTLS Location=\"https://a/first\"/></si:Service>"
                      "<si:Service Name=\"EventService\"><si:EndpointTLS Location=\"https://a/second\"/></si:Service>"
                      "</si:ServiceInformation></S>"
            << "https://a/first" << "";
    }

    void endpointLocation()
    {
        QFETCH(QByteArray, directory);
        QFETCH(QString, events);
        QFETCH(QString, vsd);
        // endpointLocation takes no path: it reads this fixed name, the same one under which the
        // service directory is saved after fetching.
        writeFile(inWorkFolder("api_description_response.xml"), directory);
        KonnektorClient client;
        QCOMPARE(client.endpointLocation(EventService), events);
        QCOMPARE(client.endpointLocation(VSDService), vsd);
    }

    void endpointLocationFailures()
    {
        KonnektorClient client;
        // Has to come before the file is written, since this case needs the folder as init left
        // it.
        QVERIFY(errorText([&] { client.endpointLocation(EventService); }).startsWith("Failed to open input file. file: "));
        // The elements are never closed. That must end in an error, because an empty result would
        // look like a directory without the service.
        writeFile(inWorkFolder("api_description_response.xml"), "<?xml version=\"1.0\"?><S><Service Name=\"X\">");
        QCOMPARE(errorText([&] { client.endpointLocation(EventService); }), QString("XML Error"));
    }

    void fillEnvelopeByLocalName()
    {
        const QString copy = inWorkFolder("vsdservice_envelope_copy.xml");
        // The template is a read-only Qt resource, and fillEnvelope changes the file it is given,
        // so it works on a copy.
        copyFile(":/soap_envelope/vsdservice_envelope.xml", copy);
        KonnektorClient client;
        client.mandantId = "M<1>&";
        client.clientSystemId = "Client";
        client.workplaceId = "";
        QMap<QString, QString> values = {{"EhcHandle", "EGK-9"}, {"MandantId", "from the handles"}};
        // Inserting a map replaces the values of keys already present, so MandantId changes from
        // "from the handles" to "M<1>&". With the two maps the other way round, the handles would
        // win.
        values.insert(client.contextValues());
        KonnektorClient::fillEnvelope(copy, values);

        QCOMPARE(elementText(copy, "EhcHandle"), QString("EGK-9"));
        QCOMPARE(elementText(copy, "HpcHandle"), QString("smc_b_handle")); // no handle given
        QCOMPARE(elementText(copy, "MandantId"), QString("M<1>&"));       // the context value wins, escaped
        QCOMPARE(elementText(copy, "ClientSystemId"), QString("Client"));
        // An empty value is still written, and the element stays in place. Only a key absent from
        // the map, such as HpcHandle above, leaves the template's text alone.
        QCOMPARE(elementText(copy, "WorkplaceId"), QString(""));
        QCOMPARE(elementText(copy, "PerformOnlineCheck"), QString("false"));
        const QByteArray text = readBytes(copy);
        QVERIFY(text.startsWith("<?xml version='1.0' encoding='UTF-8'?>"));
        // ReadVSD lies two levels deep, inside Envelope and Body, hence eight blanks.
        QVERIFY(text.contains("\n        <m:ReadVSD>")); // four blanks per level
    }

    void fillEnvelopeFailureLeavesTheFile()
    {
        const QString copy = inWorkFolder("broken.xml");
        writeFile(copy, "<a><b>");
        QVERIFY(errorText([&] { KonnektorClient::fillEnvelope(copy, {{"b", "x"}}); })
                    .startsWith("Fehler beim Laden von XML-Inhalten  Datei:"));
        // The content is parsed in full before anything is written, so a malformed file keeps its
        // bytes.
        QCOMPARE(readBytes(copy), QByteArray("<a><b>"));
        // A file that cannot be opened is reported with a different text from one that cannot be
        // parsed.
        QVERIFY(errorText([&] { KonnektorClient::fillEnvelope(inWorkFolder("missing.xml"), {}); })
                    .startsWith("Fehler beim Öffnen der Datei:"));
    }

    void saveResponseAddsADeclarationOnlyWhenMissing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("has one") << QByteArray("<?xml version=\"1.0\"?><a/>") << QByteArray("<?xml version=\"1.0\"?><a/>");
        // The declaration is looked for behind leading white space, so none is added in front of
        // it and the body is stored byte for byte.
        QTest::newRow("white space first") << QByteArray("\n  <?xml version=\"1.0\"?><a/>")
                                           << QByteArray("\n  <?xml version=\"1.0\"?><a/>");
        // The added line ends in a line break and the body follows unchanged, including its
        // leading blank.
        QTest::newRow("none") << QByteArray(" <a/>")
                              << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n <a/>");
    }

    void saveResponseAddsADeclarationOnlyWhenMissing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stored);
        // The folder "sub" does not exist after init, so saveResponse has to create it.
        const QString path = inWorkFolder("sub/response.xml");
        KonnektorClient::saveResponse(body, path);
        QCOMPARE(readBytes(path), stored);
    }

    // The answers and the card's files hold the insured person's data: each
    // is written whole and for the owner only, or not at all. On a full disk
    // the writing fails with a text that says so, and the file is as before.
    void messagesOnAFullDisk_data()
    {
        QTest::addColumn<QString>("write");
        // The text in each row is the key by which messagesOnAFullDisk picks one of its three
        // writers.
        QTest::newRow("connector answer") << "response";
        QTest::newRow("card data file") << "card";
        QTest::newRow("filled envelope") << "envelope";
    }

    void messagesOnAFullDisk()
    {
        QFETCH(QString, write);
        const QString path = inWorkFolder("nachricht.xml");
        copyFile(":/soap_envelope/vsdservice_envelope.xml", path);
        // Every writer gets the same existing file as its target, so a failed writing can be
        // checked against these bytes.
        const QByteArray before = readBytes(path);
        // The lambdas hold path by reference and run only when called. The chosen one runs twice,
        // first under the limit and then without it.
        const QMap<QString, std::function<void()>> writes = {
            {"response", [&] { KonnektorClient::saveResponse(readVsdResponse("<a/>", "<a/>", "<a/>"), path); }},
            {"card", [&] { KonnektorClient::writeXmlText(QString::fromLatin1(personalData("X1", "Erika", "Muster")), path); }},
            {"envelope", [&] { KonnektorClient::fillEnvelope(path, {{"EhcHandle", "EGK-1"}}); }},
        };

        QString error;
        {
            // The limit lasts only to the end of this block. It must be gone before the second
            // writing, which has to succeed.
            testenv::FileSizeLimit full(256);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*nachricht\\.xml"));
            error = errorText(writes.value(write));
        }
        QCOMPARE(error, "Die Datei „nachricht.xml“ konnte im Ordner "
                            + QDir::toNativeSeparators(KonnektorClient::workFolder())
                            + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend Speicherplatz "
                              "frei ist.");
        QCOMPARE(readBytes(path), before);
        // Hidden entries are listed as well, so a temporary file left over from the failed writing
        // would show up here.
        QCOMPARE(QDir(KonnektorClient::workFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"nachricht.xml"});

        // Without the limit the same writing goes through, for the owner only.
        const mode_t previousMask = ::umask(022);
        // Under mask 022 a file created in the ordinary way with 0666 would end up as 0644, so
        // 0600 below shows that the writer sets the mode itself. The mask applies to the whole
        // process and is put back before the checks, which may leave the function early.
        writes.value(write)();
        ::umask(previousMask);
        QVERIFY(readBytes(path) != before);
        QCOMPARE(testenv::fileMode(path), 0600);
    }

    void successStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("ok");
        // An empty list of cards is still a successful answer; whether any card is there shows
        // only in cardHandles.
        QTest::newRow("GetCards OK") << getCardsResponse({}) << true;
        QTest::newRow("GetCards error") << getCardsResponse({}, "ERROR") << false;
        QTest::newRow("ReadVSD status 0") << readVsdResponse("<a/>", "<a/>", "<a/>") << true;
        // Prefix, letter case and surrounding blanks do not matter: STATUS with x:result and " ok
        // " counts like Status with Result and "OK".
        QTest::newRow("lower case, blanks")
            << QByteArray("<?xml version=\"1.0\"?><r><STATUS><x:result xmlns:x=\"u\"> ok </x:result></STATUS></r>") << true;
        // The value 0 alone is not enough; under a different parent element it does not count as
        // success.
        QTest::newRow("Status 0 elsewhere") << QByteArray("<?xml version=\"1.0\"?><r><Other><Status>0</Status></Other></r>")
                                            << false;
        // The declaration is searched for as plain text, so "<?xml" inside a comment is enough.
        // The same body without it is refused in the next row, so an answer sent without a
        // declaration passes only once saveResponse has added one.
        QTest::newRow("declaration only in a comment")
            << QByteArray("<!-- <?xml --><r><Status><Result>OK</Result></Status></r>") << true;
        QTest::newRow("no declaration") << QByteArray("<r><Status><Result>OK</Result></Status></r>") << false;
        // Malformed content gives false here, while cardHandles and flattenXmlFile raise an error
        // for it.
        QTest::newRow("not well-formed") << QByteArray("<?xml version=\"1.0\"?><r><Status>") << false;
        QTest::newRow("SOAP fault") << vsdErrorResponse("SM-B nicht freigeschaltet") << false;
    }

    void successStatus()
    {
        QFETCH(QByteArray, response);
        QFETCH(bool, ok);
        writeFile(inWorkFolder("response.xml"), response);
        QCOMPARE(KonnektorClient::isResponseOk(inWorkFolder("response.xml")), ok);
        // A missing file is also a plain false, so a caller cannot tell it from an answer that
        // reports an error.
        QVERIFY(!KonnektorClient::isResponseOk(inWorkFolder("missing.xml")));
    }

    void cardHandles_data()
    {
        using Cards = QList<QPair<QString, QString>>;
        using Handles = QMap<QString, QString>;
        QTest::addColumn<Cards>("cards");
        QTest::addColumn<Handles>("handles");
        QTest::newRow("both") << Cards{{"EGK", "e1"}, {"SMC-B", "s1"}} << Handles{{"EhcHandle", "e1"}, {"HpcHandle", "s1"}};
        // A later eGK replaces an earlier one until both handles are known: e1 gives way to e2, s1
        // completes the pair, and e3 is no longer taken.
        QTest::newRow("two eGK before the SMC-B")
            << Cards{{"EGK", "e1"}, {"EGK", "e2"}, {"SMC-B", "s1"}, {"EGK", "e3"}}
            << Handles{{"EhcHandle", "e2"}, {"HpcHandle", "s1"}};
        QTest::newRow("only SMC-B") << Cards{{"HBA", "h"}, {"SMC-B", "s1"}} << Handles{{"HpcHandle", "s1"}};
        // Unlike the status check, the card type is case-sensitive, so "egk" yields no handle.
        QTest::newRow("type compared exactly") << Cards{{"egk", "e1"}} << Handles{};
        // An empty handle is left out of the map altogether. As an empty value it would be written
        // into the envelope by fillEnvelope.
        QTest::newRow("no handle") << Cards{{"EGK", ""}} << Handles{};
    }

    void cardHandles()
    {
        using Cards = QList<QPair<QString, QString>>;
        using Handles = QMap<QString, QString>;
        // QFETCH is a macro, and the comma inside the pair or map type would split its arguments;
        // the aliases avoid that. The type must also match the one given to addColumn.
        QFETCH(Cards, cards);
        QFETCH(Handles, handles);
        writeFile(inWorkFolder("event_service_response.xml"), getCardsResponse(cards));
        QCOMPARE(KonnektorClient::cardHandles(inWorkFolder("event_service_response.xml")), handles);
    }

    void cardHandleOfOneCardNeverLeaksIntoTheNext()
    {
        // The first card has a handle but no type, the second a type but no handle. If the handle
        // were not reset for each card, h1 would be returned as the eGK.
        writeFile(inWorkFolder("cards.xml"), "<?xml version=\"1.0\"?><r><Card><CardHandle>h1</CardHandle></Card>"
                                 "<Card><CardType>EGK</CardType></Card></r>");
        QVERIFY(KonnektorClient::cardHandles(inWorkFolder("cards.xml")).isEmpty());
        // The first card is complete, but the file breaks off after it. The call fails as a whole
        // instead of returning what it has read so far.
        writeFile(inWorkFolder("cards.xml"), "<?xml version=\"1.0\"?><r><Card><CardHandle>h1</CardHandle>");
        QVERIFY(errorText([] { KonnektorClient::cardHandles(inWorkFolder("cards.xml")); }).startsWith("XML Error: "));
    }

    void readElementText()
    {
        writeFile(inWorkFolder("vsd.xml"), vsdErrorResponse("SM-B nicht freigeschaltet"));
        QCOMPARE(KonnektorClient::readElementText(inWorkFolder("vsd.xml"), "ErrorText"), QString("SM-B nicht freigeschaltet"));
        writeFile(inWorkFolder("vsd.xml"), getCardsResponse({}));
        // An element that does not occur gives an empty text, so only a file that cannot be opened
        // is an error.
        QCOMPARE(KonnektorClient::readElementText(inWorkFolder("vsd.xml"), "ErrorText"), QString());
        QVERIFY(errorText([] { KonnektorClient::readElementText(inWorkFolder("none.xml"), "ErrorText"); })
                    .startsWith("Die Datei kann nicht geöffnet werden:"));
    }

    void gunzip_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray xml = "<?xml version=\"1.0\"?><r>" + QByteArray(20000, 'x') + "</r>";
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("plain") << xml << xml;
        QTest::newRow("gzip") << gzipped(xml) << xml;
        // A gzip stream may consist of several members, and its content is all of them joined.
        // Stopping after the first would give just "<a>".
        QTest::newRow("two members") << gzipped("<a>") + gzipped("</a>") << QByteArray("<a></a>");
        // Letters at random compress little, so half the stream holds data.
        QRandomGenerator random(7);
        // The fixed seed gives the same letters in each run. One of 26 letters carries about 4.7
        // bits, so 60000 of them pack to roughly 35000 bytes, and a cut at 30000 really loses the
        // end.
        QByteArray noise(60000, 'a');
        for (char &c : noise)
            c = char('a' + random.bounded(26));
        QTest::newRow("cut short") << gzipped(noise).left(30000) << noise;
    }

    void gunzip()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        const QByteArray result = KonnektorClient::gunzip(body);
        // A stream that breaks off raises no error: gunzip returns what it could unpack. The
        // result must therefore be a true beginning of the whole text, neither empty nor complete.
        if (QByteArray(QTest::currentDataTag()) == "cut short")
            QVERIFY(result.size() > 0 && result.size() < expected.size() && expected.startsWith(result));
        else
            QCOMPARE(result, expected);
    }

    // A small answer may unpack to gigabytes; past the bound the reading
    // fails instead of taking all memory, for a whole body and a container.
    void unpackingStopsAtTheBound_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("unpacked"); // -1: refused
        const qint64 bound = KonnektorClient::maxDataSize;
        // The bound itself is still allowed; refusal starts at one byte more, as the next row
        // shows.
        QTest::newRow("up to the bound") << gzipBomb(bound) << bound;
        QTest::newRow("one byte more") << gzipBomb(bound + 1) << qint64(-1);
        QTest::newRow("bomb") << gzipBomb(qint64(256) << 20) << qint64(-1);
        // Each member alone stays below the bound, but together they hold at least bound + 1
        // bytes. The limit therefore has to count across members and not start afresh with each
        // one.
        QTest::newRow("bomb in two members") << gzipBomb(bound / 2 + 1) + gzipBomb(bound / 2 + 1) << qint64(-1);
        // The bound also applies where nothing has to be unpacked.
        QTest::newRow("plain data above the bound") << QByteArray(bound + 1, 'x') << qint64(-1);
    }

    void unpackingStopsAtTheBound()
    {
        QFETCH(QByteArray, data);
        QFETCH(qint64, unpacked);
        if (unpacked >= 0) {
            QCOMPARE(KonnektorClient::gunzip(data), QByteArray(unpacked, '\0'));
            // A container is the same data in base64, decoded to text. Each zero byte becomes one
            // character, so the length of the text equals the number of unpacked bytes.
            QCOMPARE(KonnektorClient::decodeVsdContainer(QString::fromLatin1(data.toBase64())).size(), unpacked);
        } else {
            // Going past the bound raises an error, whereas a stream cut short quietly returns its
            // beginning.
            QCOMPARE(errorText([&] { KonnektorClient::gunzip(data); }), QString("Der Lesevorgang ist fehlgeschlagen."));
            QCOMPARE(errorText([&] { KonnektorClient::decodeVsdContainer(QString::fromLatin1(data.toBase64())); }),
                     QString("Der Lesevorgang ist fehlgeschlagen."));
        }
    }

    void containerKeepsTheCardsOwnCharacters()
    {
        // Holds the eight characters in which ISO 8859-15 differs from Latin-1, so decoding as
        // Latin-1 would change the name; ü is the same in both.
        const QString name = "Œ€ŠŽŸ šž œ Müller";
        const QByteArray document = personalData("A123456789", name, "Nachname");
        const QString decoded = KonnektorClient::decodeVsdContainer(QString::fromLatin1(gzipped(document).toBase64()));
        QVERIFY2(decoded.contains("<Vorname>" + name + "</Vorname>"), qPrintable(decoded));

        // Written as UTF-8 with a declaration that says so, and read back alike.
        KonnektorClient::writeXmlText(decoded, inWorkFolder("PersoenlicheVersichertendaten.xml"));
        const QByteArray written = readBytes(inWorkFolder("PersoenlicheVersichertendaten.xml"));
        // A parser goes by the declared encoding, so the declaration has to name the one in which
        // the bytes are now written.
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
        QVERIFY(written.contains(name.toUtf8()));
        QCOMPARE(readCardDataFile(inWorkFolder("PersoenlicheVersichertendaten.xml")).value("Vorname"), name);
    }

    void containerThatIsNoGzipIsTakenAsItIs()
    {
        // The base64 layer is still removed; only the unpacking is skipped when the content is not
        // gzip.
        QCOMPARE(KonnektorClient::decodeVsdContainer(QString::fromLatin1(QByteArray("<a>b</a>").toBase64())),
                 QString("<a>b</a>"));
        QCOMPARE(KonnektorClient::decodeVsdContainer(""), QString());
    }

    void writeVsdFilesFromAResponse()
    {
        const QByteArray personal = personalData("X123456789", "Ÿvonne", "Žukic");
        writeFile(inWorkFolder("vsd_service_response.xml"),
                  readVsdResponse(personal, generalData("Test BKK"), protectedData("1")));
        // flattenXmlFile turns the answer into a map of element names to texts. From it
        // writeVsdFiles takes each container, decodes it and writes it to a file of its own.
        KonnektorClient::writeVsdFiles(KonnektorClient::flattenXmlFile(inWorkFolder("vsd_service_response.xml")));
        for (const QString &name : vsdContainerNames)
            QVERIFY2(QFile::exists(inWorkFolder(name + ".xml")), qPrintable(name));
        const CardPerson person = readCardPerson(workFolderCardFiles());
        QCOMPARE(person.versichertenNr, QString("X123456789"));
        QCOMPARE(person.vorname, QString("Ÿvonne"));
        QCOMPARE(person.familienname, QString("Žukic"));
        // The status comes from the protected data, the insurer from the general data and the
        // names from the personal data, so containers mixed up on the way would be noticed.
        QCOMPARE(person.status, std::optional<int>(1));
        QCOMPARE(person.kostentraeger, QString("Test BKK"));
    }

    void missingContainerGivesAnEmptyFile()
    {
        writeFile(inWorkFolder("vsd_service_response.xml"),
              "<?xml version=\"1.0\"?><s:E xmlns:s=\"u\" xmlns:v=\"w\"><v:PersoenlicheVersichertendaten></v:PersoenlicheVersichertendaten>"
              "<GeschuetzteVersichertendaten>unprefixed</GeschuetzteVersichertendaten></s:E>");
        // The first container is there but empty, the second lacks a prefix and is therefore not
        // found by valueByLocalName; the result is the same empty file.
        KonnektorClient::writeVsdFiles(KonnektorClient::flattenXmlFile(inWorkFolder("vsd_service_response.xml")));
        // An empty file of each name, not just no file.
        for (const QString &path : workFolderCardFiles()) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QCOMPARE(readBytes(path), QByteArray());
        }
    }

    void valueByLocalNameTakesTheFirstKeyInOrder()
    {
        // In key order the map reads Name, a:Name, b:Name, c:FullName. A key matches when it ends
        // in a colon and the name: the bare Name has no colon, a:Name is the first match, and
        // c:FullName would not match because "Full" stands in between.
        const ResponseMap map = {{"b:Name", "second"}, {"a:Name", "first"}, {"Name", "bare"}, {"c:FullName", "other"}};
        QCOMPARE(KonnektorClient::valueByLocalName(map, "Name"), QString("first"));
        // A key without a prefix is not used even when it is the only one, and the result is an
        // empty text.
        QCOMPARE(KonnektorClient::valueByLocalName({{"Name", "bare"}}, "Name"), QString());
    }

    void flattenXmlFileFailures()
    {
        QVERIFY(errorText([] { KonnektorClient::flattenXmlFile(inWorkFolder("none.xml")); }).startsWith("The file does not exist. file: "));
        writeFile(inWorkFolder("bad.xml"), "<a>");
        // Malformed content has its own text, different from that for a missing file, so the two
        // cases can be told apart.
        QCOMPARE(errorText([] { KonnektorClient::flattenXmlFile(inWorkFolder("bad.xml")); }),
                 QString("Die gelesenen Daten konnten nicht verarbeiten werden"));
    }
};

TARV_TEST_MAIN(TestKonnektorMessages)
#include "tst_konnektormessages.moc"
