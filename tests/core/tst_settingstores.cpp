#include "appsettings.h"
#include "installation.h"
#include "settingservice.h"
#include "testenv.h"
#include "workbeside.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>
#include <memory>

#include <sys/stat.h>

class TestSettingStores : public QObject
{
    Q_OBJECT

    QString settingsFile() const { return appDir() + "/tarv_system_settings.db"; }

    static constexpr QFileDevice::Permissions othersMayUse{
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther};

    static QList<QStringList> rowsOnDisk(const QString &sql) { return testenv::settingsFileRows(sql); }

    static SettingModel setting(const QString &key, const QString &value, int id = 0)
    {
        SettingModel model;
        model.setId(id);
        model.setMkey(key);
        model.setMvalue(value);
        return model;
    }

private slots:
    void firstStartCreatesTheFileWithAnEmptyTable()
    {
        QVERIFY(!QFile::exists(settingsFile()));
        SettingService service;
        QVERIFY(QFile::exists(settingsFile()));
        // It holds the server and connector settings: its owner's only.
        QCOMPARE(QFile::permissions(settingsFile()) & othersMayUse, QFileDevice::Permissions());
        QCOMPARE(rowsOnDisk("SELECT count(*) FROM tarv_settings"), QList<QStringList>{{"0"}});

        const SettingModel missing = service.getByKey("full_permission_pgsql");
        QCOMPARE(missing.id(), 0);
        QVERIFY(missing.mkey().isEmpty() && missing.mvalue().isEmpty());
        QVERIFY(!QVariant(missing.mvalue()).toBool());
    }

    // A file that an older version left readable by others is closed to them.
    void olderOpenFileIsMadePrivate()
    {
        {
            SettingService first;
        }
        QVERIFY(QFile::setPermissions(settingsFile(), QFile::permissions(settingsFile()) | QFileDevice::ReadOther
                                                          | QFileDevice::ReadGroup));
        SettingService service;
        QCOMPARE(QFile::permissions(settingsFile()) & othersMayUse, QFileDevice::Permissions());
        QCOMPARE(service.getByKey("nothing").id(), 0);
    }

    void saveLookUpUpdate()
    {
        SettingService service;
        service.save(setting("remote_as_default_database", QVariant(true).toString(), 99));
        SettingModel stored = service.getByKey("remote_as_default_database");
        QVERIFY(stored.id() > 0);
        QVERIFY(stored.id() != 99); // the id of a new record is the database's
        QCOMPARE(stored.mvalue(), QString("true"));
        QVERIFY(QVariant(stored.mvalue()).toBool());

        stored.setMvalue(QVariant(false).toString());
        service.update(stored);
        QCOMPARE(rowsOnDisk("SELECT id, mkey, mvalue FROM tarv_settings WHERE mkey = 'remote_as_default_database'"),
                 (QList<QStringList>{{QString::number(stored.id()), "remote_as_default_database", "false"}}));
        // A second service takes over the same named connection.
        SettingService second;
        QVERIFY(!QVariant(second.getByKey("remote_as_default_database").mvalue()).toBool());
    }

    void savingAKeyTwiceLeavesTwoRows()
    {
        SettingService service;
        service.save(setting("card_preference", "1"));
        service.save(setting("card_preference", "2"));
        QCOMPARE(rowsOnDisk("SELECT count(*) FROM tarv_settings WHERE mkey = 'card_preference'"),
                 QList<QStringList>{{"2"}});
        const QString value = service.getByKey("card_preference").mvalue();
        QVERIFY(value == "1" || value == "2");
    }

    void holdersKeepWorkingWhenTheConnectionGoes()
    {
        auto first = std::make_unique<SettingService>();
        SettingService second;
        QCOMPARE(QSqlDatabase::connectionNames().count("sqlite_settings"), 1);
        first->save(setting("card_preference", "1"));

        // Destroying one holder closes the shared connection; the other one
        // still reads and writes.
        first.reset();
        QCOMPARE(second.getByKey("card_preference").mvalue(), QString("1"));

        // So does a holder whose connection a restore removed from the registry.
        QSqlDatabase::database("sqlite_settings", false).close();
        QSqlDatabase::removeDatabase("sqlite_settings");
        second.save(setting("full_permission_pgsql", "true"));
        QCOMPARE(second.getByKey("full_permission_pgsql").mvalue(), QString("true"));
        QCOMPARE(rowsOnDisk("SELECT mvalue FROM tarv_settings WHERE mkey = 'full_permission_pgsql'"),
                 QList<QStringList>{{"true"}});
    }

    void settingModelTravelsAsVariant()
    {
        const QVariant v = QVariant::fromValue(setting("k", "v", 3));
        QCOMPARE(v.value<SettingModel>().id(), 3);
        QCOMPARE(v.value<SettingModel>().mvalue(), QString("v"));
        const SettingModel empty;
        QCOMPARE(empty.id(), 0);
        QVERIFY(!empty.mkey().isNull() && empty.mkey().isEmpty());
    }

    void unopenableFileThrows()
    {
        const QString otherDir = testenv::rootDir() + "/broken-app";
        QVERIFY(QDir().mkpath(otherDir + "/tarv_system_settings.db")); // a folder, not a file
        const QByteArray saved = qgetenv("TARV_APP_DIR");
        qputenv("TARV_APP_DIR", otherDir.toLocal8Bit());
        QString error;
        try {
            SettingService service;
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        qputenv("TARV_APP_DIR", saved);
        QVERIFY2(error.startsWith("Unable to open the database: "), qPrintable(error));
        // The next service works on the real file again.
        SettingService service;
        service.save(setting("full_permission_pgsql", "true"));
        QCOMPARE(service.getByKey("full_permission_pgsql").mvalue(), QString("true"));
        QVERIFY(!QFile::exists(otherDir + "/tarv_system_settings.db/tarv_settings"));
        QVERIFY(QFileInfo(settingsFile()).size() > 0);
    }

    // The per-user store names the practice's database and servers: a file
    // that an older version left readable by others is closed to them at the
    // first use of the store (in this process, here), and stays so when
    // written. Written with an open umask, as a desktop session has.
    void userStoreIsPrivate()
    {
        const QString file = testenv::rootDir() + "/config/vivoravudur.odadoraziv/revuv.conf";
        testenv::writeFile(file, "[General]\ndatabase_selected=praxis_0\n");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const mode_t previousMask = ::umask(022);
        QCOMPARE(AppSettings::value("database_selected").toString(), QString("praxis_0"));
        QCOMPARE(testenv::fileMode(file), 0600);
        AppSettings::setValue("database_selected", "praxis_2");
        AppSettings::instance().sync();
        ::umask(previousMask);
        QCOMPARE(AppSettings::instance().status(), QSettings::NoError);
        QCOMPARE(testenv::fileMode(file), 0600);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("database_selected").toString(), QString("praxis_2"));
    }

    void appSettingsKeepValuesInTheUserStore()
    {
        AppSettings::setValue("database_selected", "praxis_1");
        AppSettings::setValue("IS_LOGIN", true);
        QVariantMap server{{"host", "db.praxis.lan"}, {"port", 5433}, {"username", "postgres"}};
        AppSettings::setValue("remote_connexion", server);

        QCOMPARE(AppSettings::value("database_selected").toString(), QString("praxis_1"));
        QVERIFY(AppSettings::value("IS_LOGIN").toBool());
        QCOMPARE(AppSettings::value("remote_connexion").toMap().value("port").toInt(), 5433);
        QVERIFY(!AppSettings::value("bezeichnung_selected").isValid());

        // An empty value reads back as missing.
        AppSettings::setValue("remote_connexion", QVariant());
        AppSettings::setValue("IS_LOGIN", QVariant());
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
        QVERIFY(AppSettings::value("remote_connexion").toMap().isEmpty());
        QVERIFY(!AppSettings::value("IS_LOGIN").toBool());

        // The store is the per-user file of organisation and application.
        AppSettings::instance().sync();
        const QString file = testenv::rootDir() + "/config/vivoravudur.odadoraziv/revuv.conf";
        QCOMPARE(AppSettings::instance().fileName(), file);
        QSettings onDisk(file, QSettings::IniFormat);
        QCOMPARE(onDisk.value("database_selected").toString(), QString("praxis_1"));
        QVERIFY(!onDisk.value("remote_connexion").isValid());

        AppSettings::remove("database_selected");
        QVERIFY(!AppSettings::value("database_selected").isValid());
    }

    // Qt's settings object may not be shared between threads: work beside
    // the window (which notes the work databases it makes) has one of its
    // own over the same store, and what either thread writes the other
    // reads at once, also while the work still runs.
    void userStoreBesideTheWindowIsAnObjectOfItsOwn()
    {
        AppSettings::setValue("database_selected", "praxis_vorne");
        const QSettings *const windowsOwn = &AppSettings::instance();
        bool ownObject = false;
        QString readBeside;
        std::atomic_bool written = false;
        std::atomic_bool readHere = false;
        QString readHereMeanwhile;
        WorkBeside beside([&] {
            ownObject = &AppSettings::instance() != windowsOwn;
            readBeside = AppSettings::value("database_selected").toString();
            AppSettings::setValue("bezeichnung_selected", "Praxis daneben");
            written = true;
            // Lives on until the window's thread has read it.
            const QDeadlineTimer bound(20000);
            while (!readHere && !bound.hasExpired())
                QThread::msleep(10);
        });
        QTRY_VERIFY_WITH_TIMEOUT(written, 20000);
        readHereMeanwhile = AppSettings::value("bezeichnung_selected").toString();
        readHere = true;
        beside.wait();

        QVERIFY(ownObject);
        QCOMPARE(readBeside, QString("praxis_vorne"));
        QCOMPARE(readHereMeanwhile, QString("Praxis daneben"));
        AppSettings::instance().sync();
        QCOMPARE(AppSettings::value("bezeichnung_selected").toString(), QString("Praxis daneben"));
        AppSettings::remove("bezeichnung_selected");
        AppSettings::remove("database_selected");
    }
};

TARV_TEST_MAIN(TestSettingStores)
#include "tst_settingstores.moc"
