/*
 * Answers modal windows while the code under test is blocked in their event loops, and stops or
 * holds work that shows a progress window. Timers poll the active modal window, as those nested
 * loops still serve them. A driver uses up its queued answers in order and reports what did not
 * match when it is destroyed. The progress helpers wait for a running query or a step's text, act
 * once and then record how the window changes. One of them also locks a table, so that the work
 * stands still while it is asked to stop.
 */
#include "modaldriver.h"

#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Lets the watch of failUnansweredBoxes() stay out of the way while a driver lives.
int &driversAlive()
{
    static int count = 0;
    return count;
}

QString describe(const QMessageBox *box)
{
    return QString("box '%1': %2").arg(box->windowTitle(), box->text());
}

} // namespace

ModalDriver::ModalDriver(QObject *parent) : QObject(parent)
{
    ++driversAlive();
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &ModalDriver::poll);
    timer.start();
}

// Mismatches collected by poll() and give() become a failure only here, so a clearSeen() before
// this point drops them.
ModalDriver::~ModalDriver()
{
    --driversAlive();
    if (!unexpected.isEmpty())
        testenv::markFailure("Unexpected modal windows: " + unexpected.join(" | "));
}

void ModalDriver::failUnansweredBoxes()
{
    // Owned by the application object, which must exist by now, and so runs until that is
    // destroyed.
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    connect(watch, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Only message boxes are caught here; other modal windows stay open. A living driver deals
        // even with boxes it has no answer for.
        if (driversAlive() > 0 || !box || !box->isVisible())
            return;
        const QString why = "Message box without a driver to answer it: " + describe(box);
        box->reject();
        // qFail needs a running test function to put the failure on.
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        else
            testenv::markFailure(why);
    });
    watch->start();
}

ModalDriver &ModalDriver::press(QMessageBox::StandardButton button)
{
    // The values are, in order: for a box or not, button, button text, handler and, where given,
    // key. give() picks the way to answer from those that are set.
    answers.append({true, button, {}, {}});
    return *this;
}

ModalDriver &ModalDriver::press(const QString &buttonText)
{
    answers.append({true, QMessageBox::NoButton, buttonText, {}});
    return *this;
}

ModalDriver &ModalDriver::pressKey(Qt::Key key)
{
    answers.append({true, QMessageBox::NoButton, {}, {}, key});
    return *this;
}

ModalDriver &ModalDriver::handleDialog(std::function<void(QWidget *)> handler)
{
    answers.append({false, QMessageBox::NoButton, {}, std::move(handler)});
    return *this;
}

ModalDriver &ModalDriver::handleBox(std::function<void(QMessageBox *)> handler)
{
    // The cast holds because poll() hands an answer for boxes only to a window it has recognised
    // as a QMessageBox.
    answers.append({true, QMessageBox::NoButton, {},
                    [handler = std::move(handler)](QWidget *box) { handler(static_cast<QMessageBox *>(box)); }});
    return *this;
}

// Forgets what was seen so far; answers still queued stay queued.
void ModalDriver::clearSeen()
{
    boxes.clear();
    unexpected.clear();
}

bool ModalDriver::eventFilter(QObject *watched, QEvent *event)
{
    // Hiding ends an opening. With `handled` cleared, the same object counts as a new window when
    // it is shown again. The event itself is passed on untouched.
    if (event->type() == QEvent::Hide) {
        openDialogs.removeIf([watched](const QPointer<QWidget> &dialog) { return !dialog || dialog == watched; });
        if (watched == handled) {
            watched->removeEventFilter(this);
            handled = nullptr;
        }
    }
    return false;
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // `handled` keeps one opening from using up two answers. `inHandler` covers a dialog whose
    // handler opened a box: the box took over `handled` and cleared it on closing, so the dialog,
    // active again, would otherwise be taken for a new one.
    if (!modal || !modal->isVisible() || modal == handled || inHandler.contains(modal))
        return;
    // A progress window waits for its work, not for an answer.
    if (modal->inherits("ProgressDialog"))
        return;
    // A dialog that had its handler and is active again after another window may take a further
    // dialog answer at once. Otherwise it gets 100 polls of 10 ms, about a second, to close by
    // itself before it is treated as a new window.
    const bool dialogAnswerNext = !answers.isEmpty() && !answers.first().isBox;
    if (openDialogs.contains(modal) && !dialogAnswerNext) {
        if (modal != lingering) {
            lingering = modal;
            lingeringPolls = 0;
        }
        if (++lingeringPolls < 100)
            return;
    }
    lingering = nullptr;
    handled = modal;
    // A dialog object shown again after it was closed is a new opening.
    modal->installEventFilter(this);

    auto *box = qobject_cast<QMessageBox *>(modal);
    if (box)
        boxes.append({box->icon(), box->windowTitle(), box->text()});

    // The kind of window must match the first answer. If a box appears while a dialog answer is
    // first, the box is recorded and rejected, and the answer stays queued for the next window.
    if (answers.isEmpty() || answers.first().isBox != (box != nullptr)) {
        unexpected.append(box ? describe(box)
                              : QString("dialog '%1' (%2)").arg(modal->windowTitle(), modal->metaObject()->className()));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }

    // Answer from the event loop, not from inside this timer slot: pressing a
    // button may open another modal window, and a timer never fires again
    // while its own slot is still running, so that window would wait forever.
    const Answer answer = answers.takeFirst();
    // The window may be destroyed before the event loop gets to the call; the answer is used up
    // all the same.
    QPointer<QWidget> target = modal;
    QTimer::singleShot(0, this, [this, answer, target] {
        if (target)
            give(answer, target);
    });
}

void ModalDriver::give(const Answer &answer, QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    // A key goes first, then a button; a handler is what remains, for dialogs and for boxes queued
    // with handleBox().
    if (box && answer.key != Qt::Key_unknown) {
        // Typed to the box's window: it goes to the button with the focus,
        // then to the box, as a user's key does.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, answer.key);
    } else if (box && !answer.handler) {
        QAbstractButton *button = nullptr;
        if (answer.buttonText.isEmpty()) {
            button = box->button(answer.button);
        } else {
            // The text must match exactly, including any & that marks a shortcut. Of several
            // buttons with the same text the last one is taken.
            for (QAbstractButton *candidate : box->buttons()) {
                if (candidate->text() == answer.buttonText)
                    button = candidate;
            }
        }
        // Without the button the box is still rejected, or its event loop would keep the test
        // waiting.
        if (button)
            button->click();
        else {
            unexpected.append(QString("box '%1' has no button %2")
                                  .arg(box->windowTitle(), answer.buttonText.isEmpty() ? QString::number(int(answer.button))
                                                                                       : answer.buttonText));
            box->reject();
        }
    } else {
        const QPointer<QWidget> guarded = modal;
        // Both lists are filled before the handler runs, since it may open further windows and
        // poll() must already know this one. The entry in `openDialogs` outlasts the handler until
        // the window hides.
        openDialogs.append(guarded);
        inHandler.append(guarded);
        answer.handler(modal);
        // Works also when the handler destroyed the window: `guarded` and its entry are then both
        // null and still equal.
        inHandler.removeOne(guarded);
    }
}

void ModalDriver::chooseInFileDialog(QWidget *modal, const QString &path)
{
    // A failed QVERIFY2 returns from this function only; the caller goes on.
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY2(dialog, "not a file dialog");
    // selectFile leaves the name field alone while it has the focus, so the
    // dialog might accept whatever it showed before: type the path instead.
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY2(name, "file dialog without a name field");
    name->setText(path);
    // accept() is protected in QFileDialog, so it is called by name.
    QMetaObject::invokeMethod(dialog, "accept");
}

ProgressStopper::ProgressStopper(By by, const QString &running) : by(by), running(running)
{
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, &ProgressStopper::poll);
    timer.start();
}

// Gives the window's title only if the work ended without its sessions being terminated; otherwise
// the reason in brackets.
QString ProgressStopper::stoppedWindow() const
{
    if (!asked)
        return "(no progress window with its work under way)";
    if (neededHelp)
        return "(the work went on after the window was asked to stop it)";
    return windowTitle;
}

void ProgressStopper::poll()
{
    // The backslashes make the underscores literal; a bare one matches any character in LIKE.
    const QString intakeSessions = "FROM pg_stat_activity WHERE usename LIKE 'tarv\\_script\\_%'";
    if (asked) {
        states.look();
        // About a minute; a stopped program is ended within seconds.
        if (++pollsAfter == 600) {
            // The count is compared for equality, so the sessions are terminated once, while the
            // polling goes on.
            neededHelp = true;
            testenv::execAdmin("SELECT pg_terminate_backend(pid) " + intakeSessions);
        }
        return;
    }
    QWidget *window = QApplication::activeModalWidget();
    if (!window || !window->inherits("ProgressDialog"))
        return;
    // strpos looks for plain text, so % and _ in `running` have no special meaning, and quotes are
    // doubled: a'b becomes a''b. Both values go in with one arg() call, so a %1 inside them is not
    // replaced in turn.
    const QString busy = QString("SELECT count(*) %1 AND state = 'active' AND strpos(query, '%2') > 0")
                             .arg(intakeSessions, QString(running).replace('\'', "''"));
    // The window alone is not enough: the request waits until the wanted statement is seen
    // running. An empty result counts as 0.
    if (testenv::serverColumn(busy, "postgres").value(0).toInt() == 0)
        return;
    // Read before the request, after which the window may be gone.
    windowTitle = window->windowTitle();
    asked = true;
    if (by == By::Button)
        QTest::mouseClick(testenv::child<QWidget>(window, "stopButton"), Qt::LeftButton);
    else if (by == By::Escape)
        QTest::keyClick(window, Qt::Key_Escape);
    else
        window->close();
    // Recording starts after the request, so the first state shows the window's reaction to it.
    states.watch(window);
}

void ProgressWindowStates::watch(QWidget *progressWindow)
{
    window = progressWindow;
    look();
}

void ProgressWindowStates::look()
{
    if (!window)
        return;
    auto *label = window->findChild<QLabel *>();
    auto *button = window->findChild<QAbstractButton *>("stopButton");
    const QString state = QString("%1, %2: „%3“, Abbrechen %4")
                              .arg(window->isVisible() ? "shown" : "hidden",
                                   QApplication::activeModalWidget() == window ? "modal" : "not modal",
                                   label ? label->text() : QString(),
                                   !button ? "missing" : button->isEnabled() ? "enabled" : "disabled");
    // Only changes are kept: polls that find A, A, B, A leave A, B, A.
    if (seen.isEmpty() || seen.last() != state)
        seen << state;
}

AtProgressStep::AtProgressStep(const QString &step, std::function<void(QWidget *window)> act)
    : step(step), act(std::move(act))
{
    // Due at every pass of the event loop, and so within every moment the
    // work lets the window take in events.
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &AtProgressStep::look);
    timer.start();
}

void AtProgressStep::look()
{
    // `act` runs once, at the first exact match of the label; later passes only record the
    // window's states.
    if (done) {
        states.look();
        return;
    }
    QWidget *window = QApplication::activeModalWidget();
    if (!window || !window->inherits("ProgressDialog"))
        return;
    auto *label = window->findChild<QLabel *>();
    if (!label || label->text() != step)
        return;
    done = true;
    act(window);
    states.watch(window);
}

// Goes from BeforeStep to Locked once the table is locked, to Stopping once the held work is asked
// to stop, and to Released at the end. Without `by` it goes from Locked straight to Released.
CheckHeldByLock::CheckHeldByLock(const QString &step, const QString &databases, const QString &table,
                                 std::optional<ProgressStopper::By> by)
    : step(step), databases(databases), table(table), by(by)
{
    // Due at every pass of the event loop: the lock is taken before the
    // work goes on from the step.
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &CheckHeldByLock::look);
    timer.start();
}

// Gives the lock back if the test ends midway. A second release() is harmless, as only Locked and
// Stopping touch the connection.
CheckHeldByLock::~CheckHeldByLock()
{
    release();
}

void CheckHeldByLock::look()
{
    QWidget *window = QApplication::activeModalWidget();
    const bool shown = window && window->inherits("ProgressDialog");
    if (stage == Stage::BeforeStep) {
        auto *label = shown ? window->findChild<QLabel *>() : nullptr;
        if (!label || label->text() != step)
            return;
        const QString pattern = QString(databases).replace('\'', "''");
        // `databases` is a LIKE pattern and may match several; the first one that has the table
        // and lets it be locked is used.
        for (const QVariant &name :
             testenv::serverColumn("SELECT datname FROM pg_database WHERE datname LIKE '" + pattern + "'",
                                   "postgres")) {
            QSqlDatabase db = testenv::openServerConnection("held_check", name.toString());
            QSqlQuery has(db);
            if (!has.exec("SELECT to_regclass('public." + table + "') IS NOT NULL") || !has.next()
                || !has.value(0).toBool())
                continue;
            // The lock lasts as long as its transaction, which therefore stays open until
            // release() rolls it back.
            QSqlQuery lock(db);
            if (db.transaction() && lock.exec("LOCK TABLE public." + table + " IN ACCESS EXCLUSIVE MODE")) {
                stage = Stage::Locked;
                return;
            }
            qWarning() << "Could not lock" << table << "in" << name << ":" << lock.lastError().text();
        }
        // No table could be locked. The step is not tried again, and later passes return early.
        stage = Stage::Released;
        return;
    }
    if (stage == Stage::Released)
        return;
    if (!shown) {
        release();
        return;
    }
    if (stage == Stage::Locked) {
        // Nothing is asked until another session really waits for the lock; only then is the work
        // known to stand still.
        if (!held())
            return;
        // Recorded before the request, so the states begin with the window as it was while the
        // work was held.
        states.watch(window);
        if (!by) {
            release();
            return;
        }
        // The request is posted, not sent directly, so the window gets it when the work next lets
        // it take in events.
        stage = Stage::Stopping;
        if (*by == ProgressStopper::By::Button)
            clickWhenFree(testenv::child<QWidget>(window, "stopButton"));
        else if (*by == ProgressStopper::By::Escape)
            escapeWhenFree(window);
        else
            QCoreApplication::postEvent(window, new QCloseEvent);
        return;
    }
    if (!held()) {
        // The check gave up waiting.
        release();
        return;
    }
    states.look();
    // The lock is held until the window shows that it took the request; released earlier, the work
    // could finish first.
    auto *label = window->findChild<QLabel *>();
    if (label && label->text() == "Wird abgebrochen, bitte warten …")
        release();
}

// Asks on the very connection that holds the lock whether a session waits for the table, leaving
// out those whose application name starts with tarv_program_. A failed query counts as not held.
bool CheckHeldByLock::held()
{
    QSqlQuery waiting(QSqlDatabase::database("held_check", false));
    // The session's transaction holds the lock, and would otherwise see the
    // sessions as they were at its first look.
    return waiting.exec("SELECT pg_stat_clear_snapshot()")
           && waiting.exec("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                           "WHERE NOT l.granted AND l.relation = 'public."
                           + table
                           + "'::regclass "
                             "AND a.application_name NOT LIKE 'tarv\\_program\\_%'")
           && waiting.next() && waiting.value(0).toInt() > 0;
}

void CheckHeldByLock::release()
{
    if (stage == Stage::Locked || stage == Stage::Stopping) {
        QSqlDatabase db = QSqlDatabase::database("held_check", false);
        // Ends the transaction and with it the lock, so the waiting session can go on.
        db.rollback();
        // The work drops or takes over the database: no session of the test
        // may stay on it.
        db.close();
    }
    // Final: with the timer stopped, look() does not run again.
    stage = Stage::Released;
    timer.stop();
}

// Posts a press and a release at the widget's centre, delivered in this order. The event queue
// owns and deletes the events, so they must come from new.
void clickWhenFree(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    // The held buttons are those after the event: left for the press, none for the release.
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// Returns before the key has any effect; the widget gets it once events are processed again.
void escapeWhenFree(QWidget *widget)
{
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
}
