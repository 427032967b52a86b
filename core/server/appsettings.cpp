#include "appsettings.h"

#include "files.h"

#include <QDebug>

QSettings &AppSettings::instance()
{
    // One object per thread: Qt's settings object may not be shared between
    // threads, and objects of one process over the same file see each
    // other's changes at once (work beside the window notes its work there
    // while the window reads).
    thread_local QSettings settings("vivoravudur.odadoraziv", "revuv");
    // The file names the practice's database and servers: the owner's only.
    // QSettings keeps the permissions of the file it writes over, so the file
    // is made private before the first write (also one left readable before).
    static const bool madePrivate = [] {
        if (makePrivateFile(settings.fileName()))
            return true;
        qWarning() << "The settings file could not be made private:" << settings.fileName();
        return false;
    }();
    Q_UNUSED(madePrivate)
    return settings;
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    instance().setValue(key, value);
}

QVariant AppSettings::value(const QString &key, const QVariant &defaultValue)
{
    return instance().value(key, defaultValue);
}

void AppSettings::remove(const QString &key)
{
    instance().remove(key);
}
