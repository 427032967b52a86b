/*
 * Checks the log message handler: the form of its lines, the archiving of a full log, the file
 * permissions and what happens when the file can't be opened. Most tests call the handler or
 * install it in the test process, then read the log back from disk. Tests that need a fresh start,
 * a crash or a blocked log launch this same executable again, and main turns it into a child when
 * TARV_LOG_CHILD is set. Parent and child share nothing but the child's folder, its exit status
 * and its standard error.
 */
#include "installation.h"
#include "logging.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

// The child modes run in a process of their own because a fatal message ends
// the process and a broken log file must not take the test runner with it.
static int runChild(const QByteArray &mode, int argc, char **argv)
{
    // The application object comes before the handler is installed, and the handler before any
    // message is sent.
    QCoreApplication app(argc, argv);
    installMessageHandler();
    if (mode == "fatal")
        qFatal("fatal for the log");
    // Any mode but "fatal" gets here, so "start" and "blocked" run the same code and differ by
    // what the parent put in the folder beforehand.
    qWarning("dropped message");
    return 0;
}

class TestLogging : public QObject
{
    Q_OBJECT

    QString logPath() const { return appDir() + "/logs/log.log"; }

    // The newline that ends the log would give an empty last part. Skipping empty parts makes the
    // size of the list the number of lines, though a blank line inside a message would not be
    // counted.
    QStringList logLines() const
    {
        return testenv::readFile(logPath()).split('\n', Qt::SkipEmptyParts);
    }

    // Resizing sets the length without writing the content, so 5 MiB costs next to nothing. The
    // parent folder is made first because init() removes the log folder.
    void writeFileOfSize(const QString &path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));
    }

    // The mode must not be empty, or main would run the whole test suite in the child. The process
    // belongs to the test object, so callers wait for it but don't delete it.
    QProcess *startChild(const QByteArray &mode, const QString &childAppDir)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARV_LOG_CHILD", QString::fromLatin1(mode));
        env.insert("TARV_APP_DIR", childAppDir);
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so line and archive counts
    // start from nothing. The folders given to children lie elsewhere and are not cleared here.
    void init()
    {
        QDir(appDir() + "/logs").removeRecursively();
    }

    void lineFormatPerLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARNING";
        QTest::newRow("critical") << int(QtCriticalMsg) << "CRITICAL";
        // 42 is no Qt message type: the line is still written, with empty brackets for the level.
        QTest::newRow("other") << 42 << "";
    }

    void lineFormatPerLevel()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        logMessageHandler(QtMsgType(type), QMessageLogContext(), "first line\nsecond line");
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        const QRegularExpression format(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[" + level + "\\] :0  - first line$");
        QVERIFY2(format.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(lines[1], QString("second line"));
    }

    void contextIsWritten()
    {
        // The category "default" is passed in but does not appear in the expected line.
        QMessageLogContext context("screen.cpp", 42, "void Screen::save()", "default");
        logMessageHandler(QtInfoMsg, context, "saved");
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(" [INFO] screen.cpp:42 void Screen::save() - saved"), qPrintable(lines[0]));
    }

    void installedHandlerAppendsAndRecreatesFolder()
    {
        // Qt hands out the current handler only when another is installed, so it is taken out and
        // put straight back to learn which one to restore at the end.
        const QtMessageHandler original = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(original);
        installMessageHandler();
        qInfo() << "Application started";
        // QDebug puts quotes around a QString but not around a plain literal, hence the quoted
        // value expected below.
        qWarning() << "with a string" << QString("value");
        QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("[INFO]") && lines[0].endsWith("- Application started"));
        QVERIFY(lines[1].contains("[WARNING]") && lines[1].endsWith("- with a string \"value\""));

        // The folder vanishes while the program runs: the next message makes it again.
        QVERIFY(QDir(appDir() + "/logs").removeRecursively());
        qInfo() << "after removal";
        lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("- after removal"));
        qInstallMessageHandler(original);
    }

    void rotationAtTheSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("archived");
        // The limit is 5 * 1024 * 1024 = 5242880 bytes and is compared with the size before the
        // new message is added. A file of 5242879 bytes therefore stays and grows past the limit.
        QTest::newRow("one byte below 5 MiB") << qint64(5242879) << false;
        QTest::newRow("exactly 5 MiB") << qint64(5242880) << true;
    }

    void rotationAtTheSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, archived);
        writeFileOfSize(logPath(), size);

        logMessageHandler(QtInfoMsg, QMessageLogContext(), "next");

        const QStringList archives = QDir(appDir() + "/logs/archives").entryList({"log_*.log"}, QDir::Files);
        if (archived) {
            QCOMPARE(archives.size(), 1);
            QVERIFY(QRegularExpression("^log_\\d{14}\\.log$").match(archives[0]).hasMatch());
            // The archive has exactly the old size, so the message that set off the archiving went
            // into the new file.
            QCOMPARE(QFileInfo(appDir() + "/logs/archives/" + archives[0]).size(), size);
            QCOMPARE(logLines().size(), 1);
            QVERIFY(QFileInfo(logPath()).size() < 100);
        } else {
            QVERIFY(archives.isEmpty());
            QVERIFY(QFileInfo(logPath()).size() > size);
        }
    }

    void failedArchivingKeepsTheFile()
    {
        // Archives for the coming seconds exist already, so the rename fails.
        const QDateTime now = QDateTime::currentDateTime();
        // Archive names are exact to the second. Names from now to now + 29 s are taken, so the
        // handler meets an existing one as long as it runs within that time.
        for (int s = 0; s < 30; ++s)
            writeFileOfSize(appDir() + "/logs/archives/log_" + now.addSecs(s).toString("yyyyMMddhhmmss") + ".log", 1);
        writeFileOfSize(logPath(), 5242880);

        logMessageHandler(QtInfoMsg, QMessageLogContext(), "kept");

        QVERIFY(QFileInfo(logPath()).size() > 5242880);
        QCOMPARE(QDir(appDir() + "/logs/archives").entryList(QDir::Files).size(), 30);
        // Still one byte each: no older archive was overwritten by the full log.
        for (const QString &name : QDir(appDir() + "/logs/archives").entryList(QDir::Files))
            QCOMPARE(QFileInfo(appDir() + "/logs/archives/" + name).size(), qint64(1));
    }

    // The log can name patients and servers: it and its archives are readable
    // by their owner only, also a log that an older version left open to all.
    void logIsPrivateToItsOwner()
    {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        writeFileOfSize(logPath(), 10);
        QVERIFY(QFile::setPermissions(logPath(), QFile::permissions(logPath()) | QFileDevice::ReadOther));
        // The handler is installed just for its effect on the existing file and taken out again
        // before any message is logged, so the closing must come from the installation itself.
        const QtMessageHandler original = qInstallMessageHandler(nullptr);
        installMessageHandler();
        qInstallMessageHandler(original);
        QCOMPARE(QFile::permissions(logPath()) & others, QFileDevice::Permissions());

        QVERIFY(QFile::remove(logPath()));
        logMessageHandler(QtInfoMsg, QMessageLogContext(), "new file");
        QCOMPARE(QFile::permissions(logPath()) & others, QFileDevice::Permissions());

        QFile log(logPath());
        // Brings the log to the size limit, so that the next message archives it.
        QVERIFY(log.resize(5242880));
        // An archive folder left open to all is closed as the log is archived.
        const mode_t previous = ::umask(022);
        // Puts the umask back even when a failed check leaves the function early. With 022 in
        // force, new files would by default be readable by others, so a strict umask of the caller
        // can't make the checks pass.
        const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
        QVERIFY(QDir().mkpath(appDir() + "/logs/archives"));
        QVERIFY(::chmod(QFile::encodeName(appDir() + "/logs/archives").constData(), 0755) == 0);
        logMessageHandler(QtInfoMsg, QMessageLogContext(), "archived");
        const QStringList archives = QDir(appDir() + "/logs/archives").entryList({"log_*.log"}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        QCOMPARE(QFile::permissions(appDir() + "/logs/archives/" + archives[0]) & others, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(logPath()) & others, QFileDevice::Permissions());
        // Compared as octal text, so that a failure shows 755 rather than 493.
        QCOMPARE(QString::number(testenv::fileMode(appDir() + "/logs/archives"), 8), QString("700"));
    }

    // An earlier installation left the archive folder, an archive and the
    // logs readable by others: from the program's start on they are its
    // owner's only.
    void startClosesWhatAnEarlierInstallationLeftOpen()
    {
        const QString dir = testenv::rootDir() + "/earlier-child";
        const QString archives = dir + "/logs/archives";
        const QStringList files{dir + "/logs/log.log", dir + "/logs/initdb.log", archives + "/log_20240101120000.log"};
        for (const QString &file : files) {
            testenv::writeFile(file, "2024-01-01 12:00:00.000 [INFO] :0  - Mustermann\n");
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        // Comes after the loop because the archive folder exists only once the third file has been
        // written.
        QVERIFY(::chmod(QFile::encodeName(archives).constData(), 0755) == 0);

        QProcess *child = startChild("start", dir);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);

        QCOMPARE(QString::number(testenv::fileMode(archives), 8), QString("700"));
        for (const QString &file : files) {
            QVERIFY2(testenv::fileMode(file) == 0600,
                     qPrintable(QString("%1: %2").arg(file).arg(testenv::fileMode(file), 0, 8)));
            // The old content must survive, so the files are closed as they are and not replaced
            // by empty ones.
            QVERIFY(testenv::readFile(file).contains("Mustermann"));
        }
    }

    void fatalMessageReachesTheFileBeforeTheEnd()
    {
        const QString dir = testenv::rootDir() + "/fatal-child";
        QProcess *child = startChild("fatal", dir);
        QVERIFY(child->waitForFinished(60000));
        // qFatal aborts the process, which Qt reports as a crash and not as an exit code.
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        const QString log = testenv::readFile(dir + "/logs/log.log");
        QVERIFY2(log.contains("[FATAL]") && log.contains("- fatal for the log"), qPrintable(log));
        // The previous handler still got it.
        QVERIFY(child->readAllStandardError().contains("fatal for the log"));
    }

    void unopenableLogFileDropsTheMessage()
    {
        const QString dir = testenv::rootDir() + "/blocked-child";
        QVERIFY(QDir().mkpath(dir + "/logs/log.log")); // a folder where the file should be
        // A folder can't be opened as a file for writing whatever the user's rights, so this also
        // holds when the tests run as root.
        QProcess *child = startChild("blocked", dir);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        const QByteArray err = child->readAllStandardError();
        QVERIFY2(err.contains("log file could not load"), err.constData());
        // The message is lost altogether: standard error gets the complaint about the file, not
        // the text that could not be logged.
        QVERIFY2(!err.contains("dropped message"), err.constData());
    }
};

int main(int argc, char **argv)
{
    // Asked before the test runner starts, so that a child never runs the tests and starts
    // children of its own.
    const QByteArray mode = qgetenv("TARV_LOG_CHILD");
    if (!mode.isEmpty())
        return runChild(mode, argc, argv);
    return testenv::run<TestLogging>(argc, argv);
}

#include "tst_logging.moc"
