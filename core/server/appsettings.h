#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The per-user settings store (organisation "vivoravudur.odadoraziv",
// application "revuv"), usable from any thread.
class AppSettings
{
public:
    // This thread's settings object over the store.
    static QSettings &instance();
    static void setValue(const QString &key, const QVariant &value);
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    static void remove(const QString &key);
};
