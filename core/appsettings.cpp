/*
 * Keeps a single QSettings store for the whole program, built on first use; the static helpers
 * read and write through it.
 */
#include "appsettings.h"

QSettings &AppSettings::instance()
{
    static QSettings settings("vivoravudur.odadoraziv", "revuv");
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
