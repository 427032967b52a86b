#pragma once

#include "backuprepository.h"

#include <QProgressDialog>
#include <QString>

class QWidget;

// A small window that shows which database a backup or restore is working on,
// for as long as the object lives. It keeps itself painted while the programs
// run but lets no input through, so nothing else starts meanwhile.
class BackupProgressWindow
{
public:
    BackupProgressWindow(QWidget *parent, const QString &title);

    BackupProgress callback();

private:
    QProgressDialog dialog;
};
