/*
 * Holds the look that windows share: one icon from the resources, German texts for Qt's own
 * dialogs, and font weights set widget by widget.
 */
#include "appearance.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <memory>

QIcon appWindowIcon()
{
    return QIcon(":/icons/assets/icons/idee-de-genie.png");
}

bool installGermanQtTexts()
{
    // Handed to the application only once it has loaded.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qDebug() << "Qt's German texts were not found; its buttons stay English.";
        return false;
    }
    // installTranslator() does not take ownership, so the application becomes the parent and
    // deletes the translator; release() then ends the unique_ptr's claim, which would otherwise
    // delete it on return.
    translator->setParent(QCoreApplication::instance());
    return QCoreApplication::installTranslator(translator.release());
}

void setFontWeight(const QList<QWidget *> &widgets, QFont::Weight weight)
{
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setWeight(weight);
        widget->setFont(font);
    }
}
