#include "exportfiles.h"

#include "busy.h"
#include "messagebox.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>

namespace {

// xdg-open hands a folder to the desktop's file manager and ends at once;
// where it shows the folder itself it runs on, and no more than this is
// waited for it.
constexpr int openerWaitMs = 5000;

// „name“ and the folder, as the messages name a file.
QString fileName(const QString &path)
{
    return "„" + QFileInfo(path).fileName() + "“";
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// Reads the whole file as XML; the reader then tells whether it is well-formed.
void readToEnd(QXmlStreamReader &reader)
{
    while (!reader.atEnd())
        reader.readNext();
}

// How an opener that ran ended, for the log.
QString endOf(const QProcess &run)
{
    return run.exitStatus() == QProcess::NormalExit ? QString("exit status %1").arg(run.exitCode())
                                                    : QStringLiteral("crashed");
}

} // namespace

void checkWellFormed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Written file cannot be read:" << path << file.errorString();
        throw std::runtime_error(("Die Datei " + fileName(path) + " im Ordner " + folderOf(path)
                                  + " konnte nicht gelesen werden und wird nicht weitergegeben.")
                                     .toStdString());
    }
    QXmlStreamReader reader(&file);
    readToEnd(reader);
    if (reader.hasError()) {
        qCritical() << "Written file does not parse:" << path << "line" << reader.lineNumber()
                    << reader.errorString();
        throw std::runtime_error(("Die Datei " + fileName(path) + " im Ordner " + folderOf(path)
                                  + " ist keine gültige XML-Datei (Zeile " + QString::number(reader.lineNumber())
                                  + ") und wird nicht weitergegeben.")
                                     .toStdString());
    }
}

QString handOnFault(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "File left by a tool cannot be read:" << path << file.errorString();
        return "nicht gelesen werden kann";
    }
    if (file.size() == 0) {
        qCritical() << "File left by a tool is empty:" << path;
        return "leer ist";
    }
    QXmlStreamReader reader(&file);
    readToEnd(reader);
    if (!reader.hasError())
        return QString();
    qCritical() << "File left by a tool does not parse:" << path << "line" << reader.lineNumber()
                << reader.errorString();
    return "keine gültige XML-Datei ist (Fehler in Zeile " + QString::number(reader.lineNumber()) + ")";
}

void openFolders(const QStringList &folders, const QString &title)
{
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty())
        qWarning() << "No xdg-open in PATH to open folders with";
    QStringList failed;
    // Without a parent: one still running after the wait outlives the screen.
    QList<QProcess *> runs;
    for (const QString &folder : folders) {
        if (opener.isEmpty()) {
            failed.append(folder);
            continue;
        }
        auto *run = new QProcess;
        run->setProgram(opener);
        run->setArguments({folder});
        // A file manager it shows the folder in may write without end: that
        // must not fill a pipe nobody reads. Nor may it wait for input.
        run->setStandardInputFile(QProcess::nullDevice());
        run->setStandardOutputFile(QProcess::nullDevice());
        run->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runs.append(run);
    }

    if (!runs.isEmpty()) {
        const BusyCursor busy;
        // Only what the window needs to stay painted is taken in meanwhile.
        QEventLoop wait;
        const auto allEnded = [&runs] {
            return std::all_of(runs.cbegin(), runs.cend(),
                               [](const QProcess *run) { return run->state() == QProcess::NotRunning; });
        };
        const auto quitOnceAllEnded = [&] {
            if (allEnded())
                wait.quit();
        };
        for (QProcess *run : runs) {
            QObject::connect(run, &QProcess::finished, &wait, quitOnceAllEnded);
            QObject::connect(run, &QProcess::errorOccurred, &wait, quitOnceAllEnded);
            run->start();
        }
        QTimer::singleShot(openerWaitMs, &wait, &QEventLoop::quit);
        if (!allEnded())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }

    for (QProcess *run : runs) {
        const QString folder = run->arguments().constFirst();
        if (run->state() != QProcess::NotRunning) {
            qInfo() << "xdg-open still runs for" << folder << "and is left to run";
            QObject::connect(run, &QProcess::finished, run, [run, folder] {
                qInfo().noquote() << "xdg-open for" << folder << "ended:" << endOf(*run);
                run->deleteLater();
            });
            continue;
        }
        if (run->error() == QProcess::FailedToStart) {
            qWarning().noquote() << "xdg-open did not start for" << folder << "-" << run->errorString();
            failed.append(folder);
        } else if (run->exitStatus() != QProcess::NormalExit || run->exitCode() != 0) {
            qWarning().noquote() << "xdg-open did not open" << folder << "-" << endOf(*run);
            failed.append(folder);
        }
        delete run;
    }

    if (failed.isEmpty())
        return;
    QStringList shown;
    for (const QString &folder : failed)
        shown.append(QDir::toNativeSeparators(folder));
    showBox(QMessageBox::Warning,
            failed.size() == 1 ? "Der Ordner konnte nicht geöffnet werden. Sie finden ihn unter:\n" + shown[0]
                               : "Die Ordner konnten nicht geöffnet werden. Sie finden sie unter:\n" + shown.join('\n'),
            title);
}
