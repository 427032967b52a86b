// The SOAP messages of the connector client and the insurance data files
// taken from its ReadVSD answer.
#include "konnektorclient.h"

#include "files.h"
#include "xmltext.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zlib.h>

#include <stdexcept>

namespace {

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString localName(const QString &tagName)
{
    // With no colon lastIndexOf gives -1, so the cut starts at 0 and the name comes back whole;
    // "ns:Status" gives "Status".
    return tagName.mid(tagName.lastIndexOf(':') + 1);
}

// The connector's answers and the card's files hold the insured person's
// data: written whole and for the owner only, or not at all.
void writeWhole(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    // Missing parent folders are created as well, and a failure throws before the file is touched.
    if (!info.dir().exists() && !QDir().mkpath(info.absolutePath()))
        throw failure("Unable to create the folder: " + info.absolutePath());
    writePrivateFile(path, data);
}

} // namespace

QMap<QString, QString> KonnektorClient::contextValues() const
{
    // The keys are element names without prefix, because fillElements compares them with local
    // names.
    return {{"MandantId", mandantId}, {"ClientSystemId", clientSystemId}, {"WorkplaceId", workplaceId}};
}

// The file at path is both template and result: it is read, filled and written back in place. A
// further call finds the earlier values in the elements and replaces them.
void KonnektorClient::fillEnvelope(const QString &path, const QMap<QString, QString> &values)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Error opening file:" << path;
        throw failure("Fehler beim Öffnen der Datei:" + path);
    }
    QDomDocument document;
    // Without namespace processing tagName() keeps its prefix, which is why fillElements and
    // hasOkStatus go through localName.
    if (!document.setContent(in.readAll(), false)) {
        qWarning() << "Error loading XML content file:" << path;
        throw failure("Fehler beim Laden von XML-Inhalten  Datei:" + path);
    }
    // The same path is written below, so the reading handle is given up first.
    in.close();

    fillElements(document.documentElement(), values);

    writeWhole(path, document.toByteArray(4));
}

// Walks the tree depth first and fills an element of a matching name at whatever depth it stands.
// The node passed in is not compared itself, only what lies below it, so the root element is never
// filled.
void KonnektorClient::fillElements(const QDomNode &node, const QMap<QString, QString> &values)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QString name = localName(child.toElement().tagName());
        // The value goes into an existing child node; none is created. A MandantId element without
        // content therefore stays empty, and the template needs some placeholder text in it.
        if (values.contains(name) && !child.firstChild().isNull())
            child.firstChild().setNodeValue(values.value(name));
        fillElements(child, values);
    }
}

void KonnektorClient::saveResponse(const QByteArray &body, const QString &path)
{
    QByteArray data = body;
    // isResponseOk refuses a file without a declaration, so a body that lacks one gets it here.
    if (!body.trimmed().startsWith("<?xml"))
        data.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The round trip through QString turns byte sequences that are not UTF-8 into replacement
    // characters, so the file holds valid UTF-8.
    writeWhole(path, QString::fromUtf8(data).toUtf8());
}

// Answers false for a file that cannot be opened or parsed just as for one without an OK status;
// only the log tells them apart. The other readers here throw instead.
bool KonnektorClient::isResponseOk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Failed to open EventService response file. File:" << path;
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (!content.contains("<?xml")) {
        qCritical() << "Invalid XML: Missing XML declaration.";
        return false;
    }
    QDomDocument document;
    if (!document.setContent(content, false)) {
        qCritical() << "Failed to parse XML content.";
        return false;
    }
    return hasOkStatus(document.documentElement());
}

// Tests each child with the name of its parent, then searches below it, and stops at the first
// match. Two pairs count: a VSD_Status holding a Status of "0", and a Status holding a Result of
// "OK". One match anywhere in the tree is enough.
bool KonnektorClient::hasOkStatus(const QDomNode &node)
{
    const QString parent = localName(node.toElement().tagName());
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = localName(child.tagName());
        // text() joins the text of all descendants. A Status that wraps a Result of "OK" thus
        // reads "OK", not "0"; it passes on the next level down, where it is the parent.
        const QString text = child.text().trimmed();
        if (name.compare("Status", Qt::CaseInsensitive) == 0 && text == "0"
            && parent.compare("VSD_Status", Qt::CaseInsensitive) == 0)
            return true;
        if (name.compare("Result", Qt::CaseInsensitive) == 0 && text.compare("OK", Qt::CaseInsensitive) == 0
            && parent.compare("Status", Qt::CaseInsensitive) == 0)
            return true;
        if (hasOkStatus(child))
            return true;
    }
    return false;
}

// Returns the handle of an EGK card under EhcHandle and that of an SMC-B card under HpcHandle. A
// card that is not listed leaves its key out, so the caller has to check for both.
QMap<QString, QString> KonnektorClient::cardHandles(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Unable to open file:" << path;
        throw failure("Unable to open file. file:" + path);
    }
    QMap<QString, QString> handles;
    QString handle;
    QString type;
    QXmlStreamReader xml(&file);
    // Reading stops once both handles are known, and what follows is not parsed. Until then a
    // later card of the same type replaces an earlier one: EGK a, EGK b, SMC-B c gives b and c.
    while (!xml.atEnd() && !(handles.contains("EhcHandle") && handles.contains("HpcHandle"))) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("Card")) {
                // Cleared for each card, so that one without a handle or type does not take over
                // those of the card before it.
                handle.clear();
                type.clear();
            } else if (xml.name() == QLatin1String("CardHandle")) {
                handle = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == QLatin1String("CardType")) {
                type = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Card")) {
            // Decided at the end of the card, because only then are handle and type both known,
            // whichever came first.
            if (!handle.isEmpty() && type == "EGK")
                handles.insert("EhcHandle", handle);
            else if (!handle.isEmpty() && type == "SMC-B")
                handles.insert("HpcHandle", handle);
        }
    }
    // A file that is empty or breaks off before both handles were found ends up here as well.
    if (xml.hasError()) {
        qDebug() << "XML Error:" << xml.errorString();
        throw failure("XML Error: " + xml.errorString());
    }
    return handles;
}

// Returns the text of the first element with this local name. An empty result can mean that the
// element is absent or that it has no text.
QString KonnektorClient::readElementText(const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "The file cannot be opened:" << path;
        throw failure("Die Datei kann nicht geöffnet werden:" + path);
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name)
            return xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    if (xml.hasError()) {
        qDebug() << "Error reading XML file file:" << xml.errorString();
        throw failure("Fehler beim Lesen der XML-Datei:" + path);
    }
    return QString();
}

QByteArray KonnektorClient::gunzip(const QByteArray &data)
{
    const auto tooLarge = [] {
        qCritical() << "Data to unpack exceeds" << maxDataSize << "bytes";
        return failure(cardReadingFailure);
    };
    // The limit applies twice: to the packed input here and to the unpacked result in the loop.
    if (data.size() > maxDataSize)
        throw tooLarge();
    // Only a gzip stream is unpacked; anything else is passed through.
    if (data.size() < 2 || uchar(data[0]) != 0x1f || uchar(data[1]) != 0x8b)
        return data;

    z_stream stream {};
    // Adding 16 to MAX_WBITS (15, so 31 in all) makes zlib expect a gzip header and trailer
    // instead of its own format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw failure("Error opening Gzip file.");
    QByteArray result;
    char buffer[8192];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        // When the input runs out before the end of the stream, inflate can make no progress and
        // answers Z_BUF_ERROR. That ends the loop too, so truncated data cannot keep it running.
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break; // a damaged stream gives what was unpacked before the damage
        // avail_out counts the bytes left free: with 192 of 8192 free, 8000 were produced.
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // Checked before appending, so a small stream that unpacks to a huge one is stopped before
        // the result passes the limit. The zlib state has no destructor and must be released
        // before the throw.
        if (result.size() + produced > maxDataSize) {
            inflateEnd(&stream);
            throw tooLarge();
        }
        result.append(buffer, produced);
        // Several gzip members in a row form one body.
        if (status == Z_STREAM_END && stream.avail_in > 0 && inflateReset(&stream) == Z_OK)
            status = Z_OK;
    }
    inflateEnd(&stream);
    return result;
}

QString KonnektorClient::decodeVsdContainer(const QString &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toUtf8());
    // A container missing from the answer arrives as an empty string and gives an empty text, not
    // an error.
    if (bytes.isEmpty())
        return QString();
    // Unpacking comes first, since the declared encoding can only be read from the unpacked bytes.
    return decodeXmlText(gunzip(bytes));
}

ResponseMap KonnektorClient::flattenXmlFile(const QString &path)
{
    if (!QFile::exists(path)) {
        qCritical() << "The file does not exist. file:" << path;
        throw failure("The file does not exist. file: " + path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Failed to open input file.";
        throw failure("Failed to open input file. file: " + path);
    }
    QDomDocument document;
    if (!document.setContent(file.readAll(), false)) {
        qCritical() << "Failed to parse XML file.";
        throw failure("Die gelesenen Daten konnten nicht verarbeiten werden");
    }
    ResponseMap map;
    collectElementTexts(document.documentElement(), map);
    return map;
}

// Each element is entered under its tag name, prefix included. text() covers all descendants, so a
// parent of two elements with "1" and "2" is entered with "12".
void KonnektorClient::collectElementTexts(const QDomNode &node, ResponseMap &map)
{
    if (!node.isElement())
        return;
    const QDomElement element = node.toElement();
    const QString text = element.text();
    // Elements without text get no entry, so valueByLocalName reports them as not found.
    if (!text.isEmpty())
        map.insert(element.tagName(), text);
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        collectElementTexts(child, map);
}

QString KonnektorClient::valueByLocalName(const ResponseMap &map, const QString &name)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The colon keeps longer names out: "Status" matches "ns:Status" but not "ns:VSD_Status".
        // A tag without a prefix is not found.
        if (it.key().endsWith(":" + name))
            return it.value();
    }
    qDebug() << "Value not found in the key. valueSearch=" << name;
    return QString();
}

void KonnektorClient::writeXmlText(const QString &text, const QString &path)
{
    // The text may come from ISO-8859-15 bytes and still say so; the declaration has to name UTF-8
    // before the bytes are written as such.
    writeWhole(path, withUtf8Declaration(text).toUtf8());
}

void KonnektorClient::writeVsdFiles(const ResponseMap &map)
{
    // The files are written one after the other, so a failure leaves those already written in
    // place.
    for (const QString &name : vsdContainerNames) {
        const QString document = decodeVsdContainer(valueByLocalName(map, name));
        writeXmlText(document, workFolder() + "/" + name + ".xml");
    }
}
