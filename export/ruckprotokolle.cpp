#include "ruckprotokolle.h"

#include "busy.h"
#include "constants.h"
#include "exportfiles.h"
#include "files.h"
#include "installation.h"
#include "messagebox.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <stdexcept>

namespace {

const QString title = QStringLiteral("Rueckprotokoll");

struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct StylesheetFree
{
    void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;
using Stylesheet = std::unique_ptr<xsltStylesheet, StylesheetFree>;

void showCritical(const QString &text)
{
    showBox(QMessageBox::Critical, text, title);
}

const QString notXml = QStringLiteral(
    "Die gewählte Datei ist keine gültige XML-Datei und kann nicht als Rückprotokoll verarbeitet werden.");

// Real return protocols are a few MB at most.
constexpr qint64 maxProtocolSize = 50 * 1024 * 1024;

// Stops the parser at a document type declaration, before anything of it is
// read: a return protocol has none, and entities declared there could make
// a small file into an enormous page or reach other files.
void refuseDocumentType(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool *>(parser->_private) = true;
    xmlStopParser(parser);
}

// The protocol parsed from memory without network access; null when it
// does not parse or has a document type. Parsing the bytes read, not the
// file, keeps libxml2 from unpacking a gzip or xz file by itself: such a
// file does not parse, however large it would unpack.
Doc parseProtocol(const QByteArray &content)
{
    bool documentType = false;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return nullptr;
    parser->_private = &documentType;
    parser->sax->internalSubset = refuseDocumentType;
    Doc document(xmlCtxtReadMemory(parser, content.constData(), int(content.size()), nullptr, nullptr,
                                   XML_PARSE_NONET));
    xmlFreeParserCtxt(parser);
    if (documentType) {
        qWarning() << "Return protocol refused: it has a document type declaration.";
        document.reset();
    }
    return document;
}

// Releases the libraries' global state however the step ends.
struct LibraryScope
{
    LibraryScope()
    {
        xmlInitParser();
        xsltInit();
    }
    ~LibraryScope()
    {
        xsltCleanupGlobals();
        xmlCleanupParser();
    }
};

} // namespace

RuckProtokolle::RuckProtokolle() : QWidget(nullptr) {}

RuckProtokolle::~RuckProtokolle() = default;

void RuckProtokolle::processRuckprotokoll()
{
    const QString input = QFileDialog::getOpenFileName(this, tr("Rueckprotokoll"), QString(), tr("(*.xml)"));
    if (input.isEmpty()) {
        showCritical("Sie müssen eine Datei auswählen");
        return;
    }
    const QString stylesheetPath = appDir() + "/export/rueckprotokoll/xsl_export_protocol.xsl";
    if (!QFileInfo::exists(stylesheetPath)) {
        showCritical("Der xsl-Schema wurde nicht gefunden");
        return;
    }

    // At most one byte more than the limit is read, so a larger file is
    // known as such without being read whole.
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Return protocol cannot be read:" << input << file.errorString();
        showCritical(notXml);
        return;
    }
    const QByteArray content = file.read(maxProtocolSize + 1);
    file.close();
    if (content.size() > maxProtocolSize) {
        qWarning() << "Return protocol refused: it is larger than" << maxProtocolSize << "bytes:" << input;
        showCritical("Die gewählte Datei ist größer als 50 MB und kann nicht als Rückprotokoll verarbeitet "
                     "werden.");
        return;
    }

    // The documents are released before the libraries' global state.
    LibraryScope libraries;
    Doc document;
    Stylesheet stylesheet;
    Doc result;
    {
        // A protocol with many findings takes a few seconds.
        BusyCursor busy;
        document = parseProtocol(content);
        if (document)
            stylesheet.reset(
                xsltParseStylesheetFile(reinterpret_cast<const xmlChar *>(stylesheetPath.toUtf8().constData())));
        if (stylesheet)
            result.reset(xsltApplyStylesheet(stylesheet.get(), document.get(), nullptr));
    }
    if (!document || !stylesheet) {
        qWarning() << "Error when loading XML or XSLT.";
        showCritical(document ? "Das xsl-Schema für Rückprotokolle konnte nicht gelesen werden." : notXml);
        return;
    }
    if (!result) {
        showCritical("Das Rückprotokoll konnte nicht in eine html-Datei umgewandelt werden.");
        return;
    }

    const QString folder = EXPORT_DIR() + "rueckprotokoll_" + QDateTime::currentDateTime().toString("dd.MM.yyyy_hh.mm.ss");
    // The page shows the protocol's cases: the owner's only, like the export.
    if (!makePrivateFolder(EXPORT_DIR()) || !makePrivateFolder(folder)) {
        qCritical() << "Directory creation failed :" << folder;
        throw std::runtime_error("Directory rueckprotokoll creation failed");
    }
    const QString outputPath = folder + "/rueckprotokoll.html";
    xmlChar *page = nullptr;
    int pageSize = 0;
    const bool saved = xsltSaveResultToString(&page, &pageSize, result.get(), stylesheet.get()) == 0;
    const QByteArray html = saved ? QByteArray(reinterpret_cast<const char *>(page), pageSize) : QByteArray();
    xmlFree(page);
    if (!saved) {
        qCritical() << "The return protocol page could not be made:" << outputPath;
        showCritical("Die html-Datei konnte nicht im Verzeichnis " + folder + " gespeichert werden.");
        return;
    }
    // The writer's text names the file, its folder and a full disk.
    if (!runShowingFailure(title, [&] { writePrivateFile(outputPath, html); }))
        return;
    const int answer = showBox(QMessageBox::Information,
                               "Das Rückprotokoll wurde erfolgreich verarbeitet.\nDie generierte html-Datei wurden im "
                               "Verzeichnis "
                                   + folder + " abgelegt\nWollen Sie die erzeugte Datei ansehen?",
                               title, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        openFolders({folder}, title);
}
