#include "appsettings.h"
#include "connexionmodel.h"
#include "constants.h"
#include "databaseconnection.h"
#include "installation.h"
#include "modaldriver.h"
#include "testenv.h"

#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTimeZone>

class TestDatabaseConnection : public QObject
{
    Q_OBJECT

private slots:
    void installationIsRead()
    {
        QString error;
        QVERIFY2(loadInstallation(&error), qPrintable(error));
        QCOMPARE(DATABASE_PASSWORD(), testenv::pg().password);
        QCOMPARE(LOCAL_SERVER_PORT(), testenv::pg().port);
        QCOMPARE(DRIVE_ROOT(), testenv::rootDir() + "/drive/");
        QCOMPARE(EXPORT_DIR(), testenv::rootDir() + "/drive/Tarv_Export_Files/");
    }

    void openDatabaseReachesTheServerInTheMachineZone()
    {
        const QString name = testenv::createDatabase();
        useLocalConnexion();
        DatabaseConnection::instance().openDatabase(name);
        QSqlQuery query(QSqlDatabase::database());
        QVERIFY2(query.exec("SELECT current_database(), current_setting('TimeZone'), now()::date"),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), name);
        const QString expectedZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        QCOMPARE(query.value(1).toString(), expectedZone);
        QCOMPARE(query.value(2).toDate(), QDate::currentDate());
        DatabaseConnection::instance().close();
        testenv::dropDatabase(name);
    }

    void openDatabaseFailureShowsOneWarningThenThrows()
    {
        useLocalConnexion();
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        bool thrown = false;
        try {
            DatabaseConnection::instance().openDatabase("no_such_database_here");
        } catch (const std::runtime_error &e) {
            thrown = true;
            QVERIFY(QString(e.what()).startsWith("Verbindungsfehler: "));
            QVERIFY(QString(e.what()).contains("no_such_database_here"));
        }
        QVERIFY(thrown);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Database connexion"));
    }

    // A host that takes the connection but never answers: the attempt ends
    // (without the time limit it would wait for ever).
    void silentServerEndsTheAttempt()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ConnexionModel server;
        server.setId(1);
        server.setHost("127.0.0.1");
        server.setPort(silent.serverPort());
        useRemoteConnexion(server);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\"TEST CONNEXION:.*timeout"));
        QVERIFY(!DatabaseConnection::instance().testConnexion("silent_server"));
        useLocalConnexion();
    }

    // Without readable installation settings the German explanation is given
    // and no connection is ever tried (there is no password to try).
    void missingInstallationSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file missing") << "" << "" << "Die Datei fehlt.";
        QTest::newRow("password empty") << "database_password" << "" << "Das Datenbank-Passwort fehlt.";
        QTest::newRow("key too short") << "scramble_key" << "kurz"
                                       << "Der Schlüssel muss aus genau 32 druckbaren ASCII-Zeichen bestehen.";
    }

    void missingInstallationSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        const QString path = testenv::appDir() + "/installation.ini";
        const QString kept = path + ".kept";
        useLocalConnexion();
        QVERIFY(QFile::copy(path, kept));
        if (key.isEmpty()) {
            QVERIFY(QFile::remove(path));
        } else {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(key, value);
        }
        resetInstallation();

        QString error;
        const bool loaded = loadInstallation(&error);
        const bool thrown = !testenv::errorText([] { DATABASE_PASSWORD(); }).isEmpty();
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^TEST CONNEXION catch: "));
            QVERIFY(!DatabaseConnection::instance().testConnexion("without_installation"));
        }

        QFile::remove(path);
        QVERIFY(QFile::rename(kept, path));
        resetInstallation();
        QVERIFY(!loaded);
        QVERIFY(thrown);
        QCOMPARE(error, QString("Die Installationseinstellungen konnten nicht gelesen werden (%1):\n%2\n\n"
                                "Bitte führen Sie die Installation erneut aus.")
                            .arg(path, reason));
    }

    void remoteConnexionMaps()
    {
        ConnexionModel none;
        useRemoteConnexion(none);
        QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));

        ConnexionModel server;
        server.setId(3);
        server.setHost("db.praxis.local");
        server.setPort(5433);
        useRemoteConnexion(server);
        QVariantMap map = AppSettings::value("remote_connexion").toMap();
        QCOMPARE(map.value("id").toInt(), 3);
        QCOMPARE(map.value("host").toString(), QString("db.praxis.local"));
        QCOMPARE(map.value("port").toInt(), 5433);
        QCOMPARE(map.value("username").toString(), QString("postgres"));
        QVERIFY(!map.contains("password"));

        server.setHost("");
        useRemoteConnexion(server);
        QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));

        clearRemoteConnexion();
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
        QVERIFY(AppSettings::value("remote_connexion").toMap().isEmpty());
    }
};

TARV_TEST_MAIN(TestDatabaseConnection)
#include "tst_databaseconnection.moc"
