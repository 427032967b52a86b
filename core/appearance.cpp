#include "appearance.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

QIcon appWindowIcon()
{
    return QIcon(":/icons/assets/icons/idee-de-genie.png");
}

bool installGermanQtTexts()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qDebug() << "Qt's German texts were not found; its buttons stay English.";
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void setFontWeight(const QList<QWidget *> &widgets, QFont::Weight weight)
{
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setWeight(weight);
        widget->setFont(font);
    }
}
