/*
 * Runs message boxes and converts exception texts, reading what() as UTF-8 so that umlauts
 * survive.
 */
#include "messages.h"

#include "messagebox.h"

int showBox(QMessageBox::Icon icon, const QString &text, const QString &title, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton)
{
    QMessageBox *box = createMessageBox(icon, text, title);
    box->setStandardButtons(buttons);
    // NoButton leaves the choice of the default to Qt.
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    return box->exec();
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
