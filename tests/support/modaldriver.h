#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>
#include <type_traits>

// Answers the modal message boxes and dialogs that code under test opens with
// exec(). Each box is recorded (icon, title, text) and answered with the next
// queued answer. A progress window (see ProgressWindow) needs no answer and
// is left alone. A box or dialog that arrives with no answer queued is
// recorded as unexpected, closed, and fails the test executable.
class ModalDriver : public QObject
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    explicit ModalDriver(QObject *parent = nullptr);
    ~ModalDriver() override;

    // The next message box is answered with this button.
    ModalDriver &press(QMessageBox::StandardButton button = QMessageBox::Ok);
    // The next message box is answered with its button of this text (for
    // buttons added with addButton(text, role)).
    ModalDriver &press(const QString &buttonText);
    // The next message box is answered by this key typed into it (Enter:
    // the button the box has as its default; Escape: its escape button).
    ModalDriver &pressKey(Qt::Key key);
    // The next modal widget that is not a message box is handed to this
    // function, which must close it (accept, reject, or its own buttons).
    ModalDriver &handleDialog(std::function<void(QWidget *)> handler);
    // The next message box is handed to this function as soon as it is
    // shown (to look at it on the screen), which must close it.
    ModalDriver &handleBox(std::function<void(QMessageBox *)> handler);

    QList<Box> boxes;           // every message box seen, in order
    QStringList unexpected;     // what arrived with nothing queued
    int pending() const { return int(answers.size()); }

    // Forget what was seen (answers still queued stay queued).
    void clearSeen();

    // For a handleDialog handler: picks a file or folder (absolute path) in
    // a QFileDialog and accepts it.
    static void chooseInFileDialog(QWidget *modal, const QString &path);

    // From now on, a message box that opens while no driver exists would
    // wait for a click until the time limit of the test run: it is closed
    // at once instead, and the test fails, naming the box's text.
    static void failUnansweredBoxes();

private:
    struct Answer
    {
        bool isBox = true;
        QMessageBox::StandardButton button = QMessageBox::Ok;
        QString buttonText;
        std::function<void(QWidget *)> handler;
        Qt::Key key = Qt::Key_unknown;
    };

    void poll();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void give(const Answer &answer, QWidget *modal);

    QTimer timer;
    QList<Answer> answers;
    QPointer<QWidget> handled;
    // Dialogs whose handler is still running: a box the handler opened and
    // that has just closed leaves such a dialog on top again, and it must not
    // be taken for a new one.
    QList<QPointer<QWidget>> inHandler;
    // Dialogs handed to a handler that have not closed yet. One of them on
    // top again after a box over it closed, with no dialog answer queued, is
    // about to close itself; it counts as unexpected only when it stays.
    QList<QPointer<QWidget>> openDialogs;
    QPointer<QWidget> lingering;
    int lingeringPolls = 0;
};

// A handleDialog handler for a dialog of type T (the test fails on another
// one): the step gets the dialog once its own event loop runs and the driver
// has let go of it, so that the boxes the step's clicks open are answered by
// the driver.
template <typename T = QWidget>
std::function<void(QWidget *)> onDialog(std::function<void(std::type_identity_t<T> *)> step)
{
    return [step](QWidget *w) {
        auto *dialog = qobject_cast<T *>(w);
        QVERIFY(dialog);
        QTimer::singleShot(0, dialog, [dialog, step] { step(dialog); });
    };
}

// The states a progress window (see ProgressWindow) showed, each as
// "shown, modal: „label“, Abbrechen enabled": the first when watching began,
// then each change, until the window went.
struct ProgressWindowStates
{
    QPointer<QWidget> window;
    QStringList seen;

    void watch(QWidget *progressWindow);
    void look();
};

// Stops the work a progress window (see ProgressWindow) shows, as the user
// does: once a session of an intake role on the fixture server runs a
// statement holding `running`, by the window's button „Abbrechen“, by
// closing the window or by Escape. Only the program's modal window is taken
// for it: the one that keeps every other window from being used. Should the
// work still run long after that (it ignored the stop), the sessions of the
// intake roles are ended so that the test fails instead of waiting for ever.
class ProgressStopper : public QObject
{
public:
    enum class By { Button, Closing, Escape };
    ProgressStopper(By by, const QString &running);

    // The title of the window that stopped its work; a text saying what
    // went wrong instead when none was found or the work went on.
    QString stoppedWindow() const;
    // How the window looked right after the stop and at every change after
    // it until it went with its work (see ProgressWindowStates).
    QStringList statesAfterStop() const { return states.seen; }

private:
    void poll();

    By by;
    QString running;
    QTimer timer;
    int pollsAfter = 0;
    bool asked = false;
    bool neededHelp = false;
    QString windowTitle;
    ProgressWindowStates states;
};

// Acts on a progress window (see ProgressWindow) as the user does who reads
// it: once it shows `step`, `act` gets the window, once. Looks every time the
// program takes in events, so that no step is missed however short.
class AtProgressStep : public QObject
{
public:
    AtProgressStep(const QString &step, std::function<void(QWidget *window)> act);

    bool acted() const { return done; }
    // How the window looked right after `act` and at every change after it
    // until it went with its work (see ProgressWindowStates).
    QStringList statesAfter() const { return states.seen; }

private:
    void look();

    QString step;
    std::function<void(QWidget *)> act;
    QTimer timer;
    bool done = false;
    ProgressWindowStates states;
};

// Holds a check of the work a progress window (see ProgressWindow) shows, on
// the fixture server: once the window shows `step`, a session of the test
// locks `table` in the database named like `databases` (a LIKE pattern) that
// has it, so that the check, reading the table, waits. Once a session other
// than a client program's waits for that lock, the check is held: the work
// is then stopped `by` the way given, as the user does (the click or key
// waits until the program takes in events), and the lock is let go once the
// window shows the stop; without a way, at once. At the latest it is let go
// when the window goes.
class CheckHeldByLock : public QObject
{
public:
    CheckHeldByLock(const QString &step, const QString &databases, const QString &table,
                    std::optional<ProgressStopper::By> by = std::nullopt);
    ~CheckHeldByLock() override;

    // How the window looked while the check was held, first and at each
    // change (see ProgressWindowStates): empty when it took in no events
    // meanwhile.
    QStringList statesWhileHeld() const { return states.seen; }

private:
    void look();
    bool held();
    void release();

    enum class Stage { BeforeStep, Locked, Stopping, Released };
    QString step;
    QString databases;
    QString table;
    std::optional<ProgressStopper::By> by;
    Stage stage = Stage::BeforeStep;
    QTimer timer;
    ProgressWindowStates states;
};

// A click of the left button on the widget that waits, as a click waits
// while the program is busy, until the program next takes in events.
void clickWhenFree(QWidget *widget);
// The same for Escape pressed on the widget.
void escapeWhenFree(QWidget *widget);

// A column of a table of test cases.
Q_DECLARE_METATYPE(ProgressStopper::By)
