#pragma once

#include <QMap>
#include <QString>

#include <functional>

class MainWindow;
class QWidget;

// Everything an area hands to an area built before it, in one place. The
// earlier area calls a hook when it is set; the later area sets it once at
// start-up (from its register function, called by main), so no area ever
// includes one built on top of it. Tests set and clear them directly.
struct Hooks
{
    // Builders of the full-window screens, by PageEnum number (ScreenFactory).
    QMap<int, std::function<QWidget *()>> screens;

    // Runs a little after a start reached its server and showed its first
    // screen: removes what work cut off by a crash left on the server. Must
    // not throw.
    std::function<void()> removeLeftovers;

    // Runs whenever the main window closes: the automatic backup when due.
    std::function<void(MainWindow &window)> onMainWindowClose;

    // The opened-database hub's return-protocol tile. May throw
    // std::runtime_error, which the hub shows.
    std::function<void()> readReturnProtocol;

    // After a psychotherapist was deleted: the documentations left without
    // one become incomplete. May throw std::runtime_error.
    std::function<void()> afterPsychotherapistDeleted;

    // How many documentations belong to a patient (the patient list refuses
    // to delete a patient who has any). May throw std::runtime_error.
    std::function<int(int patientId)> countDocumentationsOfPatient;

    // The patient list's card tile: reads the health card for that screen
    // (the patient list widget is passed in).
    std::function<void(QWidget *patientScreen)> readHealthCard;

    // The settings hub's card-reader tile: the dialog choosing the reader.
    std::function<void()> chooseCardReader;

    // Runs while a registration on this workstation shows its row in the
    // registry and has not made its database yet: tests do there what
    // another workstation may do in that moment.
    std::function<void()> registrationRowShown;

    // Runs when a piece of work in a progress window (see ProgressWindow) has
    // ended, before the window takes in what the user did last: a key
    // pressed here waits as one the window had not taken in yet when the
    // work ended.
    std::function<void()> workEnded;
};

Hooks &hooks();
