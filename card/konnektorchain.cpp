/*
 * Runs the connector requests strictly one after another. start prepares the work folder and the
 * settings; then each request step passes a client call and a handler to send, and the handler
 * stores the reply as a file, checks it and triggers the next step. The order matters because
 * later steps read those files: the stored service directory supplies the endpoints for GetCards
 * and ReadVSD. Failures go through fail, and both fail and success end in finish, which clears the
 * folder and allows a new start.
 */
#include "konnektorchain.h"

#include "busy.h"
#include "files.h"
#include "messagebox.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkReply>

#include <stdexcept>

namespace {

const QString cleanupFailure = QStringLiteral("Interner Fehler. Einige Ressourcen konnten nicht bereinigt werden.");

QString fileIn(const QString &name)
{
    return KonnektorClient::workFolder() + "/" + name;
}

// What the log gets of a failed reply: never the body, which may hold the
// insured person's data.
QString replyError(QNetworkReply *reply)
{
    // valueToKey returns null for a code the enum does not name; the log then shows "?".
    const char *code = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    return QString("Returned error: %1 --- %2").arg(code ? code : "?", reply->errorString());
}

// What the user is told of a failure: the text of our own errors. Anything
// else (memory ran out, for instance) ends the reading all the same, with the
// plain reading failure.
QString failureText(const std::exception &e)
{
    if (dynamic_cast<const std::runtime_error *>(&e))
        return errorText(e);
    qCritical() << "Connector chain ended by an unexpected error:" << errorText(e);
    return cardReadingFailure;
}

} // namespace

KonnektorChain::KonnektorChain(const KonnektorChainTexts &texts, QObject *parent) : QObject(parent), texts(texts) {}

// finish resets running, so the folder is removed here only when the chain was cut short.
KonnektorChain::~KonnektorChain()
{
    // The screen was closed while a reply was outstanding.
    if (running)
        removeFolder(KonnektorClient::workFolder());
}

void KonnektorChain::showBusyOn(QAbstractButton *button)
{
    // With the button as context the connection ends when the button is destroyed, even if the
    // chain lives on.
    connect(this, &KonnektorChain::busyChanged, button, [button](bool busy) {
        if (busy)
            setButtonBusy(button);
        else
            resetButtonBusy(button);
    });
}

bool KonnektorChain::prepareWorkFolder()
{
    const QString folder = KonnektorClient::workFolder();
    // Permissions are narrowed only once the folder exists, and before any key or card data is
    // written into it.
    return recreateFolder(folder) && makePrivateFolder(folder);
}

void KonnektorChain::start(const std::function<void(KonnektorClient &)> &loadSettings)
{
    // A second start would empty the folder whose files the running chain still needs.
    if (running)
        return;
    running = true;
    try {
        if (!prepareWorkFolder())
            throw std::runtime_error(cleanupFailure.toStdString());
        loadSettings(client);
    } catch (const std::exception &e) {
        // busyChanged(true) has not been sent yet, so receivers get a false from finish with no
        // true before it.
        fail(texts.startFailureTitle, failureText(e));
        return;
    }
    // Must come before the request: that can fail at once and run finish, whose false would
    // otherwise be followed by true and leave the button busy.
    emit busyChanged(true);
    requestServiceDirectory();
}

// request runs immediately, so errors in building the message are caught here; errors in reading
// the reply are caught in the lambda, as no exception may pass into Qt's event loop.
void KonnektorChain::send(const std::function<QNetworkReply *()> &request,
                          void (KonnektorChain::*handler)(QNetworkReply *))
{
    QNetworkReply *reply = nullptr;
    try {
        reply = request();
    } catch (const std::exception &e) {
        fail(texts.clientFailureTitle, failureText(e));
        return;
    }
    // The reply goes once it has finished, also when this chain has gone.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // deleteLater is already posted when the handler runs, but the reply stays valid: Qt does not
    // carry out the deletion inside the nested event loop of a modal dialog.
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler] {
        try {
            (this->*handler)(reply);
        } catch (const std::exception &e) {
            fail(texts.clientFailureTitle, failureText(e));
        }
    });
}

void KonnektorChain::requestServiceDirectory()
{
    qInfo() << "Fetch api description";
    send([this] { return client.fetchServiceDirectory(); }, &KonnektorChain::handleServiceDirectoryReply);
}

void KonnektorChain::handleServiceDirectoryReply(QNetworkReply *reply)
{
    // Read before the error check: replyBody throws for an oversized reply, which then ends with
    // the general reading failure instead of the text below.
    const QByteArray body = KonnektorClient::replyBody(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << "Error network fetch api description:" << reply->errorString();
        fail("Konnektor", "Das Dienstverzeichnis des Konnektors wurde nicht gefunden.");
        return;
    }
    // endpointLocation reads this file by the same name in both later requests.
    KonnektorClient::saveResponse(body, fileIn("api_description_response.xml"));
    qInfo() << "Fetch api description successfully";
    requestCards();
}

void KonnektorChain::requestCards()
{
    qInfo() << "Fetch event service";
    send([this] { return client.getCards(); }, &KonnektorChain::handleCardsReply);
}

void KonnektorChain::handleCardsReply(QNetworkReply *reply)
{
    const QByteArray body = KonnektorClient::replyBody(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << "Error network fetch eventService:" << replyError(reply);
        fail(texts.cardsTitle, texts.cardsNetworkFailure);
        return;
    }
    const QString path = fileIn("event_service_response.xml");
    KonnektorClient::saveResponse(body, path);
    // A reply without a network error can still carry a failure status in its XML, so the stored
    // answer is checked too.
    if (!KonnektorClient::isResponseOk(path)) {
        qCritical() << "Error fetch eventService: the answer reports no success";
        fail(texts.cardsTitle, texts.cardsStatusFailure);
        return;
    }
    if (!importCardData) {
        // A connection test: the connector answered, cards or not.
        qInfo() << "Fetch eventService card successfully";
        showBox(QMessageBox::Information, texts.successText, texts.successTitle);
        finish();
        return;
    }

    const QMap<QString, QString> handles = KonnektorClient::cardHandles(path);
    // The eGK is checked first: with neither card inserted the user is told of the eGK alone.
    if (!handles.contains("EhcHandle")) {
        fail("EVENT_SERVICE INGENICO", "Keine eGK ist gesteckt");
        return;
    }
    if (!handles.contains("HpcHandle")) {
        fail("EVENT_SERVICE INGENICO", "Keine SMC-B ist gesteckt");
        return;
    }
    qInfo() << "Fetch eventService card successfully";
    requestVsd(handles);
}

void KonnektorChain::requestVsd(const QMap<QString, QString> &handles)
{
    qInfo() << "Fetch VSD service";
    send([this, handles] { return KonnektorClient::withSslErrorLog(client.readVsd(handles)); },
         &KonnektorChain::handleVsdReply);
}

void KonnektorChain::handleVsdReply(QNetworkReply *reply)
{
    // The client sets Accept-Encoding itself, so Qt leaves a gzip body packed and it is unpacked
    // here.
    const QByteArray body = KonnektorClient::gunzip(KonnektorClient::replyBody(reply));
    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << "Error network fetch vsdService:" << replyError(reply);
        fail("VSD_SERVICE INGENICO", "Ein Fehler ist beim Auslesen der Versichertenstammdaten aufgetreten");
        return;
    }
    const QString path = fileIn("vsd_service_response.xml");
    KonnektorClient::saveResponse(body, path);
    if (KonnektorClient::isResponseOk(path)) {
        qInfo() << "Fetch VSD service successfully";
        importConnectorCardData(path);
        return;
    }
    // The whole text must match apart from case; a longer message that merely contains it gets the
    // general failure below.
    if (KonnektorClient::readElementText(path, "ErrorText").compare("SM-B nicht freigeschaltet", Qt::CaseInsensitive)
        == 0) {
        fail("EVENT_SERVICE INGENICO", "Die SMC-B Karte ist nicht freigeschaltet.\n"
                                       "Führen Sie bitte eine Überprüfung der PIN aus Ihrem PVS durch");
        return;
    }
    qCritical() << "Error fetch vsdService: the answer reports no success";
    fail("VSD_SERVICE INGENICO", "Ein Fehler ist beim Auslesen der Versichertenstammdaten aufgetreten.");
}

// Reached only when importCardData is set, since handleCardsReply ends the chain otherwise. If the
// import throws, the lambda in send catches it and fail does the clean-up in place of the finish
// below.
void KonnektorChain::importConnectorCardData(const QString &responsePath)
{
    KonnektorClient::writeVsdFiles(KonnektorClient::flattenXmlFile(responsePath));
    QMap<QString, QString> files;
    for (const QString &name : vsdContainerNames)
        files.insert(name, fileIn(name + ".xml"));
    // The import's dialogs are modal: the files stay until they are closed.
    importCardData(files);
    finish();
}

void KonnektorChain::fail(const QString &title, const QString &text)
{
    // running still holds while showBox runs, so a start in that time returns at once.
    showBox(QMessageBox::Critical, text, title);
    finish();
}

void KonnektorChain::finish()
{
    emit busyChanged(false);
    if (!removeFolder(KonnektorClient::workFolder())) {
        qDebug() << "The temporary card reader file could not be cleared";
        showBox(QMessageBox::Warning, texts.cleanupText, texts.cleanupTitle);
    }
    // Released last, so that a start triggered by busyChanged or during the warning cannot fill
    // the folder while it is being removed.
    running = false;
}
