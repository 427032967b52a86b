#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Of each stream a program prints, this much of its start and as much of its
// end are kept: a program that prints without end costs neither memory nor a
// log that large.
inline constexpr qsizetype keptOutputBytes = 64 * 1024;

// How to run one external program: always directly, never through a shell
// (a script is run by naming /bin/bash as the program).
struct ProgramCall
{
    QString program{};
    QStringList arguments{};
    // Empty: the program's own.
    QString workingDirectory{};
    // Unset: the program inherits ours. Set: exactly these variables.
    std::optional<QProcessEnvironment> environment{};
    // Written to the program's standard input, which is then closed.
    QByteArray input{};
    // -1: no limit. Counted from its start, also while `meanwhile` runs. A
    // program still running at its limit is killed.
    int timeoutMs = -1;
    // Files it makes are readable by their owner only (umask 077).
    bool privateFiles = false;
    // false: what it prints goes nowhere, so that a chatty program never
    // fills a pipe nobody reads. true: only the first and the last
    // keptOutputBytes of each stream are kept (see ProgramRun).
    bool keepOutput = true;
    // Called about every 100 ms while it runs, so that a window stays painted.
    std::function<void()> tick{};
    // Called once, right after the program started: work of our own that
    // goes on while it runs.
    std::function<void()> meanwhile{};
    // Asked about once a second while it runs (after `meanwhile`): an answer
    // that is not empty says why it must stop, and it is killed as at its
    // time limit (see ProgramRun::stoppedBecause).
    std::function<QString()> watch{};
};

// The result of one program run.
struct ProgramRun
{
    bool started = false;
    bool finished = false;  // ended before its time limit
    bool succeeded = false; // ended normally with exit code 0
    bool crashed = false;
    int exitCode = 0;
    QString processError; // what the process runner says when it did not start or finish
    QString stoppedBecause; // the watch's answer when it stopped the program
    // What it printed, cut in the middle when longer than twice
    // keptOutputBytes: a line in place of the cut says how many bytes were
    // left out. A cut may split a character.
    QString output;
    QString errors;

    // What went wrong: why the watch stopped it, else the program's own
    // words where it gave any.
    QString detail() const;
};

// Starts the program in a process group of its own, waits for it within its
// time limit and, when it runs longer or its watch stops it, kills the whole
// group: what a script started goes with it. The program itself is killed as
// well when ours ends (also when it is killed), so that it never goes on
// alone, holding what it holds; what it started in turn (the programs a
// script runs) is not, and may outlive ours. Never throws; the result tells
// what happened.
ProgramRun runProgram(const ProgramCall &call);
