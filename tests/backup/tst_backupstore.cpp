/*
 * Checks that backup settings survive the trip through BackupService into the settings database
 * and back. The tests write through the service and then compare both what it returns and the raw
 * rows that testenv reads with plain SQL. They share one settings file, so init empties the backup
 * table before each test function. The last test replaces that file with a folder for a moment and
 * has to put it back.
 */
#include "backuprepository.h"
#include "backupservice.h"
#include "testenv.h"

#include <QSqlDatabase>

#include <memory>

namespace {

// Builds an unsaved record. The id is left unset, and tests that need one take it from getLatest.
BackupModel record(int dauer, const QString &verzeichnis, const QDate &next)
{
    BackupModel model;
    model.setDauer(dauer);
    model.setVerzeichnis(verzeichnis);
    model.setNachstesBackupDate(next);
    return model;
}

} // namespace

class TestBackupStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Constructed before the DELETE, because SQLite rejects that statement when the backup
        // table does not exist.
        BackupService service;
        testenv::settingsFileRows("DELETE FROM backup");
    }

    void emptyTableGivesDefaultRecord()
    {
        BackupService service;
        const BackupModel latest = service.getLatest();
        QCOMPARE(latest.id(), 0);
        QCOMPARE(latest.dauer(), 0);
        QCOMPARE(latest.verzeichnis(), QString());
        QVERIFY(latest.nachstesBackupDate().isNull());

        QStringList columns;
        for (const QStringList &row : testenv::settingsFileRows("PRAGMA table_info(backup)"))
            columns << row[1];
        QCOMPARE(columns, QStringList({"id", "dauer", "verzeichnis", "nachstes_backup_date"}));
    }

    void rowsWrittenAndReadBack()
    {
        BackupService service;
        service.save(record(0, "", QDate()));
        service.save(record(7, "/srv/Sicherung", QDate(2025, 3, 8)));

        // A null date is stored as NULL, a date as ISO text.
        QCOMPARE(testenv::settingsFileRows("SELECT dauer, verzeichnis, nachstes_backup_date IS NULL, "
                                           "nachstes_backup_date FROM backup ORDER BY id"),
                 QList<QStringList>({{"0", "", "1", ""}, {"7", "/srv/Sicherung", "0", "2025-03-08"}}));

        // The newest row counts.
        BackupModel latest = service.getLatest();
        // A stored row has a positive id, while the default record for an empty table has 0.
        QVERIFY(latest.id() > 0);
        QCOMPARE(latest.dauer(), 7);
        QCOMPARE(latest.verzeichnis(), QString("/srv/Sicherung"));
        QCOMPARE(latest.nachstesBackupDate(), QDate(2025, 3, 8));

        // The model keeps the id it was read with, so update must change that same row and turn
        // its date back into NULL.
        latest.setNachstesBackupDate(QDate());
        latest.setDauer(14);
        service.update(latest);
        const BackupModel updated = service.getLatest();
        QCOMPARE(updated.id(), latest.id());
        QCOMPARE(updated.dauer(), 14);
        QVERIFY(updated.nachstesBackupDate().isNull());

        service.remove(latest.id());
        // The first row, with dauer 0, is the newest again. An empty table would also give 0, so
        // the row count of 1 is what proves that only one record went.
        QCOMPARE(service.getLatest().dauer(), 0);
        QCOMPARE(testenv::settingsFileRows("SELECT COUNT(*) FROM backup"), QList<QStringList>({{"1"}}));
    }

    void holdersShareOneConnection()
    {
        auto first = std::make_unique<BackupService>();
        BackupService second;
        QCOMPARE(QSqlDatabase::connectionNames().count("sqlite_backup"), 1);
        first->save(record(3, "", QDate()));

        // Destroying one holder closes the shared connection; the other one
        // still reads and writes.
        first.reset();
        QCOMPARE(second.getLatest().dauer(), 3);

        // So does a holder whose connection a restore removed from the registry.
        removeAllConnections();
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        second.save(record(5, "", QDate()));
        QCOMPARE(second.getLatest().dauer(), 5);
    }

    void unreadableSettingsFileIsReported()
    {
        // The settings file is a folder: nothing can open it.
        removeAllConnections();
        const QString file = testenv::appDir() + "/tarv_system_settings.db";
        QVERIFY(QFile::rename(file, file + ".saved"));
        QVERIFY(QDir().mkdir(file));
        QString error;
        // If the constructor does not throw, error stays empty and the prefix check at the end
        // fails.
        try {
            BackupService service;
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        // The real file is restored before the message is checked, since a failing QVERIFY2
        // returns at once and would leave the folder in place.
        QVERIFY(QDir(file).removeRecursively());
        QVERIFY(QFile::rename(file + ".saved", file));
        QVERIFY2(error.startsWith("Unable to open the database: "), qPrintable(error));
    }
};

TARV_TEST_MAIN(TestBackupStore)
#include "tst_backupstore.moc"
