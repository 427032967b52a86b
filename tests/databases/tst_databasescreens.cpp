#include "hooks.h"
#include "appsettings.h"
#include "connexionservice.h"
#include "databaseconnection.h"
#include "databasescreens.h"
#include "datenbank.h"
#include "datenbankform.h"
#include "datenbankoffnen.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "qsdatabaseservice.h"
#include "screenfactory.h"
#include "settingservice.h"
#include "testenv.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

// Stands in for the main window: remembers which screens were asked for.
class RecordingWindow : public IMainWindow
{
public:
    QList<int> pages;
    void renderPage(int page) override { pages.append(page); }
};

namespace {

// Reads one column of a query on a connection of its own, closed again at
// once so that it never keeps a database from being dropped.
QVariantList column(const QString &sql, const QString &database = "qs_revuv_system")
{
    QVariantList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "check");
        db.setHostName(testenv::pg().host);
        db.setPort(testenv::pg().port);
        db.setUserName("postgres");
        db.setPassword(testenv::pg().password);
        db.setDatabaseName(database);
        if (!db.open())
            qFatal("check connection: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("check query: %s", qPrintable(query.lastError().text()));
        while (query.next())
            values.append(query.value(0));
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    return values;
}

bool serverHas(const QString &database)
{
    return !column(QString("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(database), "postgres").isEmpty();
}

QStringList registry(const QString &field)
{
    QStringList result;
    for (const QVariant &v : column("SELECT " + field + " FROM qs_databases ORDER BY id"))
        result.append(v.toString());
    return result;
}

void click(QWidget *screen, const char *name)
{
    QWidget *target = screen->findChild<QWidget *>(name);
    QVERIFY2(target, name);
    QTest::mouseClick(target, Qt::LeftButton);
}

void selectRow(QWidget *screen, int row)
{
    auto *table = screen->findChild<QTableView *>("tableDatenbank");
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Answers the name dialog with a text (checking what it showed first).
std::function<void(QWidget *)> typeName(const QString &text, QString *shown = nullptr)
{
    return [text, shown](QWidget *w) {
        auto *form = qobject_cast<DatenbankForm *>(w);
        QVERIFY(form);
        auto *field = form->findChild<QLineEdit *>("bezeichnung_name_field");
        if (shown)
            *shown = field->text();
        field->setText(text);
        form->findChild<QPushButton *>("btn_save")->click();
    };
}

std::function<void(QWidget *)> chooseFile(const QString &path)
{
    return [path](QWidget *w) { ModalDriver::chooseInFileDialog(w, path); };
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void addRegistryRow(const QString &bezeichnung, const QString &databaseName)
{
    testenv::execAdmin(QString("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                               "VALUES ('%1', 'QS', 'QS-RevUV', '%2')")
                           .arg(bezeichnung, databaseName),
                       "qs_revuv_system");
}

} // namespace

class TestDatabaseScreens : public QObject
{
    Q_OBJECT

    RecordingWindow window;
    int restarts = 0;

    // Every practice database left by a test goes with the next reset.
    void dropRegisteredDatabases()
    {
        if (!serverHas("qs_revuv_system"))
            return;
        for (const QString &name : registry("database_name"))
            testenv::dropDatabase(name);
    }

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        setMainWindowApi(&window);
        hooks().launchInstance = ([this](const QString &, const QStringList &, const QString &, const QProcessEnvironment &) {
            ++restarts;
        });
        registerDatabaseScreens();
    }

    void init()
    {
        dropRegisteredDatabases();
        testenv::resetSystemDatabase();
        useLocalConnexion();
        AppSettings::setValue("IS_CURRENT_NETWORK_REMOTE", false);
        AppSettings::setValue("database_selected", QVariant());
        AppSettings::setValue("bezeichnung_selected", QVariant());
        window.pages.clear();
        restarts = 0;
    }

    void cleanupTestCase() { dropRegisteredDatabases(); }

    void sanitizeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("umlaut") << "Praxis Süd" << "praxis_sd";
        QTest::newRow("outer blanks, hyphen, dot") << "  Zentrum Nord-West.  " << "zentrum_nordwest";
        QTest::newRow("two inner blanks") << "Praxis  Nord" << "praxis__nord";
        QTest::newRow("blank left at the end") << "Praxis ä" << "praxis_";
        QTest::newRow("nothing left") << "ÄÖÜ" << "";
        QTest::newRow("leading digit") << "2. Praxis" << "2_praxis";
    }

    void sanitizeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(QsDatabaseService::sanitizeName(name), expected);
    }

    void createFromStartScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedDatabase");
        // Fresh registry: the first row gets id 1.
        QTest::newRow("umlaut") << "Praxis Süd" << "praxis_sd_1";
        QTest::newRow("leading digit") << "2. Praxis" << "2_praxis_1";
    }

    void createFromStartScreen()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedDatabase);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName(name)).press();
        click(&screen, "btn_add_database");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QCOMPARE(driver.boxes[0].text, QString("Die neue Datenbank wurde erfolgreich erstellt!"));
        QCOMPARE(registry("bezeichnung"), QStringList{name});
        QCOMPARE(registry("paket"), QStringList{"QS"});
        QCOMPARE(registry("modul"), QStringList{"QS-RevUV"});
        QCOMPARE(registry("database_name"), QStringList{expectedDatabase});
        // Filled by the migration script.
        QCOMPARE(column("SELECT count(*) FROM information_schema.tables WHERE table_name = 'institutions'",
                        expectedDatabase)
                     .value(0)
                     .toInt(),
                 1);
        auto *table = screen.findChild<QTableView *>("tableDatenbank");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 0).data().toString(), name);
        QCOMPARE(table->model()->index(0, 0).data(Qt::UserRole).toInt(), 1);

        // The field was emptied by the success; the same name again is a duplicate.
        driver.clearSeen();
        QString shown = "not asked";
        driver.handleDialog(typeName(name, &shown)).press();
        click(&screen, "btn_add_database");
        QCOMPARE(shown, QString());
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].text, QString("Es gibt bereits eine Datenbank mit diesem Namen"));
        QCOMPARE(registry("database_name"), QStringList{expectedDatabase});
        QCOMPARE(driver.pending(), 0);
    }

    void creationRefusesDatabaseAlreadyOnServer()
    {
        // The registry is fresh, so "Praxis X" would become praxis_x_1, which
        // the server already has with data of its own.
        testenv::execAdmin("CREATE DATABASE praxis_x_1");
        testenv::execAdmin("CREATE TABLE keep_me (id int); INSERT INTO keep_me VALUES (42);", "praxis_x_1");

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis X")).press();
        click(&screen, "btn_add_database");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QVERIFY2(driver.boxes[0].text.contains("\"praxis_x_1\"") && driver.boxes[0].text.contains("nicht"),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(registry("id"), QStringList());
        QCOMPARE(column("SELECT id FROM keep_me", "praxis_x_1"), QVariantList{42});
        testenv::dropDatabase("praxis_x_1");
    }

    void failedFillingTakesCreationBack()
    {
        // The copy of the migration script cannot be written.
        const QString blocker = testenv::appDir() + "/temp_sql_file.sql";
        QFile::remove(blocker);
        QVERIFY(QDir().mkpath(blocker));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis Y")).press();
        click(&screen, "btn_add_database");
        QDir(blocker).removeRecursively();

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QVERIFY2(driver.boxes[0].text.startsWith("Could not open temporary file for writing: "),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas("praxis_y_1"));
    }

    void registerFromSqlFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("good file") << "praxis.alt.sql"
                                   << QByteArray("CREATE TABLE patienten_alt (id int);\n"
                                                 "INSERT INTO patienten_alt VALUES (7);\n")
                                   << true;
        QTest::newRow("failing statement") << "kaputt.sql"
                                           << QByteArray("CREATE TABLE a (id int);\n"
                                                         "INSERT INTO nope VALUES (1);\n"
                                                         "CREATE TABLE b (id int);\n")
                                           << false;
    }

    void registerFromSqlFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, script);
        QFETCH(bool, succeeds);

        // Blanks and umlauts in the folder reach psql as one argument.
        const QString path = testenv::rootDir() + "/Alte Daten ü/" + fileName;
        writeFile(path, script);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
        QCOMPARE(driver.boxes[0].title, QString("Datenbank anmelden"));
        QCOMPARE(driver.boxes[0].text, "Die folgende Datenbank wird angemeldet: " + path);
        QCOMPARE(driver.boxes[1].title, QString("Datenbank"));
        if (succeeds) {
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
            QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
            QCOMPARE(registry("bezeichnung"), QStringList{"praxis"});
            QCOMPARE(registry("database_name"), QStringList{"praxis_1"});
            QCOMPARE(column("SELECT id FROM patienten_alt", "praxis_1"), QVariantList{7});
        } else {
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
            QVERIFY2(driver.boxes[1].text.startsWith("Error processing execute sql file: ")
                         && driver.boxes[1].text.contains("\"nope\" does not exist"),
                     qPrintable(driver.boxes[1].text));
            QCOMPARE(registry("id"), QStringList());
            QVERIFY(column("SELECT datname FROM pg_database WHERE datname LIKE 'kaputt%'", "postgres").isEmpty());
        }
    }

    void rename()
    {
        addRegistryRow("Praxis", "praxis_1");
        Datenbank screen;
        screen.show();
        ModalDriver driver;

        // The unchanged name counts itself as a duplicate.
        QString shown;
        driver.handleDialog(typeName("Praxis", &shown)).press();
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(shown, QString("Praxis"));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Datenbank bearbeiten"));
        QCOMPARE(driver.boxes[0].text, QString("Es gibt bereits eine Datenbank mit diesem Namen"));

        // The reload forgot the row; a changed case is a new name.
        driver.clearSeen();
        driver.press();
        click(&screen, "btn_rename_database");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst eine Datenbank aus der list wählen!"));

        driver.clearSeen();
        driver.handleDialog(typeName("PRAXIS")).press();
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].text, QString("Die Datenbank wurde erfolgreich umbenannt!"));
        QCOMPARE(registry("bezeichnung"), QStringList{"PRAXIS"});
        QCOMPARE(registry("database_name"), QStringList{"praxis_1"});
    }

    void remove()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        Datenbank screen;
        screen.show();
        ModalDriver driver;
        driver.press(QMessageBox::Yes).press();
        selectRow(&screen, 0);
        click(&screen, "btn_remove_database");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].text, QString("Wollen Sie wirklich die gewählte Datenbank abmelden?"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].text, QString("Die Datenbank wurde erfolgreich gelöscht"));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas(name));
        QCOMPARE(screen.findChild<QTableView *>("tableDatenbank")->model()->rowCount(), 0);
    }

    void open()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis A", name);
        addRegistryRow("Praxis B", "praxis_b_99"); // registered, but not on the server
        Datenbank screen;
        screen.show();
        ModalDriver driver;

        driver.press();
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst eine Datenbank aus der list wählen!"));

        driver.clearSeen();
        selectRow(&screen, 0);
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 0);
        QCOMPARE(AppSettings::value("database_selected").toString(), name);
        QCOMPARE(AppSettings::value("bezeichnung_selected").toString(), QString("Praxis A"));
        QCOMPARE(window.pages, QList<int>{1});

        AppSettings::setValue("database_selected", "unchanged");
        driver.press();
        selectRow(&screen, 1);
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text, QString("Die ausgewählte Datenbank existiert nicht"));
        QCOMPARE(AppSettings::value("database_selected").toString(), QString("unchanged"));
        QCOMPARE(window.pages, QList<int>{1});
        testenv::dropDatabase(name);
    }

    void switchToLocalServer()
    {
        AppSettings::setValue("IS_CURRENT_NETWORK_REMOTE", true);
        SettingService settings;
        SettingModel flag = settings.getByKey("remote_as_default_database");
        flag.setMkey("remote_as_default_database");
        flag.setMvalue("true");
        if (flag.id() == 0)
            settings.save(flag);
        else
            settings.update(flag);
        flag = settings.getByKey("remote_as_default_database");

        Datenbank screen;
        QCOMPARE(screen.findChild<QLabel *>("label_network")->text(), QString("Netzwerk-Datenbanken"));
        auto *button = screen.findChild<QPushButton *>("local_network");
        QVERIFY(!button->isHidden());
        QVERIFY(screen.findChild<QPushButton *>("remote_network")->isHidden());

        // The network server is the default: refused, nothing changes.
        ModalDriver driver;
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(driver.boxes[0].text.startsWith("Um zwischen den Datenbanken zu wechseln"));
        QCOMPARE(restarts, 0);
        QVERIFY(AppSettings::value("remote_connexion").isValid());

        flag.setMvalue("false");
        settings.update(flag);
        driver.clearSeen();
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Die Anwendung wird neu gestartet."));
        QCOMPARE(restarts, 1);
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
    }

    void switchToNetworkServer()
    {
        AppSettings::setValue("remote_connexion_requested", false);
        Datenbank screen;
        QCOMPARE(screen.findChild<QLabel *>("label_network")->text(), QString("Lokale Datenbanken"));
        auto *button = screen.findChild<QPushButton *>("remote_network");
        QVERIFY(!button->isHidden());

        // Nothing stored yet: only the hint.
        ModalDriver driver;
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].text,
                 QString("Sie haben noch keine Netzwerkverbindungsinformationen in den Systemparametern festgelegt."));
        QCOMPARE(restarts, 0);

        ConnexionModel server;
        server.setHost("db.praxis.local");
        server.setPort(5433);
        ConnexionService().save(server);
        driver.clearSeen();
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Die Anwendung wird neu gestartet."));
        QCOMPARE(restarts, 1);
        const QVariantMap map = AppSettings::value("remote_connexion").toMap();
        QCOMPARE(map.value("host").toString(), QString("db.praxis.local"));
        QCOMPARE(map.value("port").toInt(), 5433);
        QVERIFY(AppSettings::value("remote_connexion_requested").toBool());
    }

    void hub()
    {
        AppSettings::setValue("bezeichnung_selected", "Praxis Süd");
        ScreenFactory factory;
        std::unique_ptr<QWidget> page(factory.createScreen(1));
        auto *hub = qobject_cast<DatenbankOffnen *>(page.get());
        QVERIFY(hub);
        QCOMPARE(hub->findChild<QLabel *>("database_selected")->text(), QString("Praxis Süd"));

        for (const char *name : {"grid_datenbank_verwaltung", "grid_documentation", "grid_datenexport",
                                 "navbar_content_home", "breadcrumb_home", "navbar_content_home_3"})
            click(hub, name);
        QCOMPARE(window.pages, (QList<int>{3, 2, 4, 0, 0}));

        // The return-protocol reader comes from the export area; its failure
        // is reported and the hub stays.
        ModalDriver driver;
        driver.press();
        hooks().readReturnProtocol = [] { throw std::runtime_error("Directory rueckprotokoll creation failed"); };
        click(hub, "grid_ruckprotokolle");
        hooks().readReturnProtocol = {};
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text, QString("Directory rueckprotokoll creation failed"));

        std::unique_ptr<QWidget> start(factory.createScreen(0));
        QVERIFY(qobject_cast<Datenbank *>(start.get()));
    }
};

TARV_TEST_MAIN(TestDatabaseScreens)
#include "tst_databasescreens.moc"
