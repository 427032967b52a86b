#pragma once

#include <QMessageBox>
#include <QString>

#include <exception>

// Runs a box from createMessageBox modally and returns the button pressed.
int showBox(QMessageBox::Icon icon, const QString &text, const QString &title,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The text of a failure as the user sees it.
QString errorText(const std::exception &error);
