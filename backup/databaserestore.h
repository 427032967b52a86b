#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Told what a backup or restore is working on: a German line for the user,
// the number of steps done and the number of steps in all. Also called now
// and then while a program runs, so that a window can keep itself painted.
using BackupProgress = std::function<void(const QString &step, int done, int total)>;

// What a successful restore left as it was, for the user.
struct RestoreReport
{
    // Entries of the folder that were not restored, each with why.
    QStringList notRestored;
    // Registrations the restored registry does not take from the backup, and
    // today's that it keeps, each with why.
    QStringList registrations;

    // German paragraphs for the success box; empty when all was restored.
    QString text() const;
};

// Restores a backup folder whole or not at all.
//
// Every dump is restored into a new database of its own and checked there
// (see DatabaseIntake) before anything live changes; then one transaction
// puts all of them into the places of the live databases, and the replaced
// ones are dropped afterwards. A failure, or the program cut off, before that
// transaction ends leaves every live database as it was; after it, the
// backup's state holds.
//
// Only the program's databases are replaced: the system database and the
// practice databases the live registry names; the backup's registry may add
// only practice databases the server does not have. Any other dump, and
// anything in the folder that is not a plain file, is left alone and named in
// the report; the restored registry names no database the restore left
// alone, and keeps the live registrations of databases the backup does not
// know. A folder with two dumps of one database, or with a file that is no
// dump, is refused before anything changes.
class DatabaseRestore
{
public:
    DatabaseRestore(const QString &folder, const BackupProgress &progress);
    // Throws std::runtime_error with a German text saying that nothing was
    // changed.
    RestoreReport run();

private:
    QString folder;
    BackupProgress progress;
};
