/*
 * Shows the registered databases in a table and lets the user open, create, register, rename or
 * delete one, or restart the program on the other server. loadTable stores each record's id in the
 * first column, and the actions get it back through selectedId. Actions that change the list go
 * through runAction, which checks for a row where one is needed and loads the list anew. Opening a
 * database hands its names on through AppSettings and then changes the page. Switching the server
 * settles the connexion first and restarts last.
 */
#include "datenbank.h"
#include "ui_datenbank.h"

#include "appsettings.h"
#include "connexionservice.h"
#include "databaseconnection.h"
#include "datenbankform.h"
#include "imainwindow.h"
#include "listtables.h"
#include "messagebox.h"
#include "pageenum.h"
#include "progresswindow.h"
#include "restart.h"
#include "workprogress.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <stdexcept>

namespace {
const QString chooseRowFirst = QStringLiteral("Sie müssen zunächst eine Datenbank aus der list wählen!");
} // namespace

Datenbank::Datenbank(QWidget *parent)
    : QWidget(parent), ui(new Ui::Datenbank), messageBox(new CustomMesssageBox), form(new DatenbankForm(nullptr))
{
    ui->setupUi(this);
    // A plain widget paints its style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    ui->tableDatenbank->viewport()->setCursor(Qt::ArrowCursor);
    // May be null: both places that change the page check it first.
    mainWindow = mainWindowApi();

    loadTable();

    ui->local_network->hide();
    ui->remote_network->hide();
    // The button on view leads to the other side: while the remote server is in use, local_network
    // is shown and connected, otherwise remote_network. This is decided once here; a switch
    // restarts the program.
    if (AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool()) {
        ui->local_network->show();
        ui->label_network->setText("Netzwerk-Datenbanken");
        connect(ui->local_network, &QPushButton::clicked, this, [this] { switchToLocalServer(); });
    } else {
        ui->remote_network->show();
        ui->label_network->setText("Lokale Datenbanken");
        connect(ui->remote_network, &QPushButton::clicked, this, [this] { switchToNetworkServer(); });
    }

    connect(ui->tableDatenbank, &QTableView::doubleClicked, this, &Datenbank::handleDoubleClick);
    connect(ui->dbOffnenContainer, &ClickableWidget::clicked, this, [this] { openSelectedDatabase(); });
    // false, as creating and registering work without a selected row; renaming and deleting below
    // pass true.
    connect(ui->btn_add_database, &ClickableWidget::clicked, this,
            [this] { runAction([this] { manageDatabaseDialog(); }, false); });
    connect(ui->btn_database_register, &ClickableWidget::clicked, this,
            [this] { runAction([this] { importDatabase(); }, false); });
    connect(ui->btn_system, &ClickableWidget::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Connexion);
    });
    connect(ui->btn_rename_database, &ClickableWidget::clicked, this,
            [this] { runAction([this] { manageEditDatabase(); }, true); });
    connect(ui->btn_remove_database, &ClickableWidget::clicked, this,
            [this] { runAction([this] { manageDeleteDatabase(); }, true); });
}

Datenbank::~Datenbank() = default;

// Blocks until the box is answered. defaultButton counts only together with askYesCancel. Escape
// on a Yes/Cancel box gives Cancel, so callers go on only when the result is Yes.
int Datenbank::showBox(int icon, const QString &text, const QString &title, bool askYesCancel,
                       QMessageBox::StandardButton defaultButton)
{
    QMessageBox *box = messageBox->createMessageBox(icon, text, title);
    if (askYesCancel) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        box->setDefaultButton(defaultButton);
    }
    return box->exec();
}

bool Datenbank::hasSelectedRow() const
{
    return selectedRow(ui->tableDatenbank).isValid();
}

// Without a selected row the index is invalid and the result is 0, so a row must be checked for
// before this is called.
int Datenbank::selectedId() const
{
    return selectedRow(ui->tableDatenbank).data(Qt::UserRole).toInt();
}

// An action returns nothing, so a cancelled dialog looks the same here as a finished change, and
// the list may be loaded anew after either.
void Datenbank::runAction(const std::function<void()> &action, bool needsRow)
{
    if (needsRow && !hasSelectedRow()) {
        showBox(QMessageBox::Warning, chooseRowFirst, "Datenbank");
        return;
    }
    if (runOnListEntry("Datenbank", action, [this] { loadTable(); }))
        loadTable();
}

void Datenbank::loadTable()
{
    // Read before a new model is made: when reading fails, the table keeps its old rows and
    // selection.
    QList<QsDatabaseModel> records;
    if (!runShowingFailure("Datenbank", [&] { records = databaseService.getAll(); }))
        return;

    auto *newModel = new QStandardItemModel(int(records.size()), 3, this);
    newModel->setHorizontalHeaderLabels({"Bezeichnung", "Paket", "DeQS Module"});
    for (int row = 0; row < records.size(); ++row) {
        const QsDatabaseModel &record = records.at(row);
        auto *name = new QStandardItem(record.bezeichnung());
        // Only the first column carries the id, so selectedRow has to give an index in that
        // column.
        name->setData(record.id(), Qt::UserRole);
        newModel->setItem(row, 0, name);
        newModel->setItem(row, 1, new QStandardItem(record.paket()));
        newModel->setItem(row, 2, new QStandardItem(record.modul()));
    }

    // Frees the old model and its selection, so an action must have read its id before the list is
    // loaded anew.
    replaceListModel(ui->tableDatenbank, model, newModel);
}

// Takes the same way as a click on the open button, so openSelectedDatabase alone checks the row
// and handles failures.
void Datenbank::handleDoubleClick()
{
    emit ui->dbOffnenContainer->clicked();
}

void Datenbank::mousePressEvent(QMouseEvent *event)
{
    // Mapped into the table's own coordinates, where its area starts at 0,0. In a table 400 wide,
    // x = 399 lies inside and keeps the selection, while x = 400 lies outside and clears it.
    const QPoint inTable = ui->tableDatenbank->mapFromGlobal(event->globalPosition().toPoint());
    if (QRect(0, 0, ui->tableDatenbank->width(), ui->tableDatenbank->height()).contains(inTable))
        return;
    ui->tableDatenbank->clearSelection();
}

void Datenbank::openSelectedDatabase()
{
    if (!hasSelectedRow()) {
        showBox(QMessageBox::Warning, chooseRowFirst, "Datenbank");
        return;
    }
    // Taken now and captured by value, since loading the list anew drops the selection.
    const int id = selectedId();
    const auto open = [this, id] {
        const QsDatabaseModel record = databaseService.getById(id);
        // A registered entry may outlive its database. The settings are then left untouched and
        // the page stays.
        if (!databaseService.existsOnServer(record.databaseName())) {
            showBox(QMessageBox::Critical, "Die ausgewählte Datenbank existiert nicht", "Datenbank");
            return;
        }
        // Stored before the page changes, so a screen built by renderPage can already read them.
        AppSettings::setValue("database_selected", record.databaseName());
        AppSettings::setValue("bezeichnung_selected", record.bezeichnung());
        if (mainWindow)
            mainWindow->renderPage(PageEnum::DatenbankOffnen);
    };
    // Not through runAction: after success the user is on another page, and the list needs no
    // reload.
    runOnListEntry("Datenbank", open, [this] { loadTable(); });
}

// Returns true for a failed lookup as well as for a duplicate. Either way the user has been told,
// and the caller just stops.
bool Datenbank::refuseDuplicate(const QString &bezeichnung, const QString &text, const QString &title)
{
    bool duplicate = false;
    if (!runShowingFailure(
            "Datenbank-Fehler", [&] { duplicate = databaseService.nameTaken(bezeichnung); },
            QMessageBox::Warning))
        return true;
    if (duplicate)
        showBox(QMessageBox::Warning, text, title);
    return duplicate;
}

void Datenbank::manageDatabaseDialog()
{
    form->setWindowTitle("Neue Datenbank");
    if (form->exec() != QDialog::Accepted)
        return;

    const QString bezeichnung = form->getFormData().bezeichnung();
    if (refuseDuplicate(bezeichnung, QsDatabaseService::nameTakenText(), "Neue Datenbank"))
        return;

    // Declared outside the block because the progress window is gone by the time the result is
    // shown.
    bool stopCameTooLate = false;
    try {
        ProgressWindow progress(this, "Neue Datenbank", true);
        progress.run([&] { databaseService.createDatabase(bezeichnung, progress.callback(), progress.stopAsked()); });
        stopCameTooLate = progress.stopCameTooLate();
    } catch (const std::exception &e) {
        showFailure(e, "Neue Datenbank", QMessageBox::Warning);
        return;
    }

    showBox(QMessageBox::Information,
            stopCameTooLate ? stopCameTooLateText("Das Anlegen der neuen Datenbank")
                            : "Die neue Datenbank wurde erfolgreich erstellt!",
            "Neue Datenbank");
    // Reached only after success; a refused or failed name is not cleared here.
    form->clearFormData();
}

void Datenbank::importDatabase()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Datenbankdatei auswählen"), QString(), tr("(*.sql)"));
    // baseName stops at the first dot: both "praxis.v1.sql" and "praxis.v2.sql" give "praxis" and
    // so count as the same name.
    const QString baseName = QFileInfo(path).baseName();

    if (refuseDuplicate(baseName, QsDatabaseService::registeredNameTakenText(), "Datenbank"))
        return;

    if (path.isEmpty())
        return;
    if (showBox(QMessageBox::Question, "Die folgende Datenbank wird angemeldet: " + path, "Datenbank anmelden", true)
        != QMessageBox::Yes)
        return;

    bool stopCameTooLate = false;
    {
        // The block closes the progress window before the result box opens. An exception passes up
        // to runAction, skipping the success message.
        ProgressWindow progress(this, "Datenbank anmelden", true);
        progress.run(
            [&] { databaseService.registerSqlFile(baseName, path, progress.callback(), progress.stopAsked()); });
        stopCameTooLate = progress.stopCameTooLate();
    }
    showBox(QMessageBox::Information,
            stopCameTooLate ? stopCameTooLateText("Die Anmeldung der Datenbank")
                            : "Die Database wurde erfolgreich angemeldet !",
            "Datenbank");
}

void Datenbank::manageEditDatabase()
{
    form->setWindowTitle("Datenbank bearbeiten");
    const int id = selectedId();

    // A row removed meanwhile is told under this title, in the registry's own
    // words, over the list loaded anew.
    QsDatabaseModel current;
    if (!runOnListEntry(
            "Datenbank bearbeiten", [&] { current = databaseService.getById(id); }, [this] { loadTable(); }))
        return;

    form->setFormData(current);
    if (form->exec() != QDialog::Accepted)
        return;

    QsDatabaseModel record = form->getFormData();
    // The unchanged name would count its own row as a duplicate.
    if (record.bezeichnung() == current.bezeichnung())
        return;
    // Ties the form's data to the row chosen at the start, whatever happened to the selection
    // since.
    record.setId(id);
    // The database name is derived from the new label, so both change together in the record.
    const QString sanitized = QsDatabaseService::sanitizeName(record.bezeichnung());
    record.setDatabaseName(sanitized);

    if (refuseDuplicate(record.bezeichnung(), QsDatabaseService::nameTakenText(), "Datenbank bearbeiten"))
        return;

    databaseService.updateBezeichnung(record);
    showBox(QMessageBox::Information, "Die Datenbank wurde erfolgreich umbenannt!", "Datenbank bearbeiten");
}

void Datenbank::manageDeleteDatabase()
{
    const int id = selectedId();
    // Yes drops the database with every patient in it: one Enter must not.
    if (showBox(QMessageBox::Question, "Wollen Sie wirklich die gewählte Datenbank abmelden?", "Datenbank", true,
                QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;

    // If this throws, the success message below is not reached.
    databaseService.removeDatabase(id);
    showBox(QMessageBox::Information, "Die Datenbank wurde erfolgreich gelöscht", "Datenbank");
}

void Datenbank::switchToLocalServer()
{
    bool remoteIsDefault = false;
    if (!runShowingFailure("Datenbank", [&] {
            // QVariant reads a text as false when it is empty, "0" or "false", and as true
            // otherwise, so "1" blocks the switch. A failed read blocks it too.
            remoteIsDefault = QVariant(settingService.getByKey("remote_as_default_database").mvalue()).toBool();
        }))
        return;
    if (remoteIsDefault) {
        showBox(QMessageBox::Critical,
                "Um zwischen den Datenbanken zu wechseln, müssen Sie in den Einstellungen die Standardverbindung "
                "zur Remote-Datenbank deaktivieren.",
                "Datenbank");
        return;
    }

    clearRemoteConnexion();
    showBox(QMessageBox::Information, "Die Anwendung wird neu gestartet.", "Datenbank");
    restartApplication();
}

void Datenbank::switchToNetworkServer()
{
    ConnexionModel server;
    if (!runShowingFailure("Datenbank", [&] { server = ConnexionService().getLatest(); }))
        return;

    // An empty host counts as no server set up. Checked before useRemoteConnexion, so the
    // connexion in use stays as it was.
    if (server.host().isEmpty()) {
        showBox(QMessageBox::Warning,
                "Sie haben noch keine Netzwerkverbindungsinformationen in den Systemparametern festgelegt.",
                "Datenbank");
        return;
    }

    // The new connexion and the request for it are both set before the restart, as nothing after
    // it can be relied on to run.
    useRemoteConnexion(server);
    AppSettings::setValue("remote_connexion_requested", true);
    showBox(QMessageBox::Information, "Die Anwendung wird neu gestartet.", "Datenbank");
    restartApplication();
}
