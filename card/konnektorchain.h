#pragma once

#include "konnektorclient.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;
class QNetworkReply;

// The texts in which the callers of a chain differ.
struct KonnektorChainTexts
{
    QString startFailureTitle;   // the work folder or the settings failed
    QString clientFailureTitle;  // the client could not build or read a message
    QString cardsTitle;          // GetCards failed
    QString cardsNetworkFailure;
    QString cardsStatusFailure;
    QString successTitle;        // connection tests: GetCards answered
    QString successText;
    QString cleanupTitle;        // the work folder could not be removed
    QString cleanupText;
};

// One chain of connector requests for a screen or dialog, which is its
// parent: the private work folder, the service directory, GetCards and, for
// a card reading, ReadVSD and the import of the card data. Replies are
// connected with this object as context, so closing the screen ends the
// chain, and the destructor removes the work folder of a chain still running.
class KonnektorChain : public QObject
{
    Q_OBJECT

public:
    KonnektorChain(const KonnektorChainTexts &texts, QObject *parent);
    ~KonnektorChain() override;

    KonnektorClient client;

    // Set for a card reading: receives the three insurance data files by
    // container name. May throw std::runtime_error with a text for the user.
    std::function<void(const QMap<QString, QString> &files)> importCardData;

    bool isRunning() const { return running; }

    // Starts a chain unless one runs: recreates the work folder, fills the
    // client through loadSettings (which may throw) and sends the first
    // request. Failures end in a message box.
    void start(const std::function<void(KonnektorClient &)> &loadSettings);

    // The button shows "..." and stays disabled while a chain runs.
    void showBusyOn(QAbstractButton *button);

    // Creates the private work folder empty; false when that fails.
    static bool prepareWorkFolder();

signals:
    void busyChanged(bool busy);

private:
    void requestServiceDirectory();
    void handleServiceDirectoryReply(QNetworkReply *reply);
    void requestCards();
    void handleCardsReply(QNetworkReply *reply);
    void requestVsd(const QMap<QString, QString> &handles);
    void handleVsdReply(QNetworkReply *reply);
    void importConnectorCardData(const QString &responsePath);
    // Sends one request; handler runs when its reply has finished.
    void send(const std::function<QNetworkReply *()> &request, void (KonnektorChain::*handler)(QNetworkReply *));
    void fail(const QString &title, const QString &text);
    void finish();

    KonnektorChainTexts texts;
    bool running = false;
};
