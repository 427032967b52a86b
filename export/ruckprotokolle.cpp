#include "ruckprotokolle.h"

#include "constants.h"
#include "installation.h"
#include "messagebox.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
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
    createMessageBox(QMessageBox::Critical, text, title)->exec();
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

    // The documents are released before the libraries' global state.
    LibraryScope libraries;
    Doc document(xmlParseFile(input.toUtf8().constData()));
    Stylesheet stylesheet(
        document ? xsltParseStylesheetFile(reinterpret_cast<const xmlChar *>(stylesheetPath.toUtf8().constData()))
                 : nullptr);
    if (!document || !stylesheet) {
        qWarning() << "Error when loading XML or XSLT.";
        showCritical(document ? "Das xsl-Schema für Rückprotokolle konnte nicht gelesen werden."
                              : "Die gewählte Datei ist keine gültige XML-Datei und kann nicht als Rückprotokoll "
                                "verarbeitet werden.");
        return;
    }
    Doc result(xsltApplyStylesheet(stylesheet.get(), document.get(), nullptr));
    if (!result) {
        showCritical("Das Rückprotokoll konnte nicht in eine html-Datei umgewandelt werden.");
        return;
    }

    const QString folder = EXPORT_DIR() + "rueckprotokoll_" + QDateTime::currentDateTime().toString("dd.MM.yyyy_hh.mm.ss");
    if (!QDir().mkpath(folder)) {
        qCritical() << "Directory creation failed :" << folder;
        throw std::runtime_error("Directory rueckprotokoll creation failed");
    }
    const QString outputPath = folder + "/rueckprotokoll.html";
    FILE *output = std::fopen(outputPath.toUtf8().constData(), "w");
    bool written = output && xsltSaveResultToFile(output, result.get(), stylesheet.get()) >= 0;
    if (output && std::fclose(output) != 0)
        written = false;
    if (!written) {
        qCritical() << "The return protocol page could not be written:" << outputPath;
        showCritical("Die html-Datei konnte nicht im Verzeichnis " + folder + " gespeichert werden.");
        return;
    }
    offerToOpen(createMessageBox(QMessageBox::Information,
                                 "Das Rückprotokoll wurde erfolgreich verarbeitet.\nDie generierte html-Datei wurden im "
                                 "Verzeichnis "
                                     + folder + " abgelegt\nWollen Sie die erzeugte Datei ansehen?",
                                 title),
                folder);
}

void RuckProtokolle::offerToOpen(QMessageBox *box, const QString &folder)
{
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Yes);
    if (box->exec() == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
