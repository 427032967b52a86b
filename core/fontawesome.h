#pragma once

#include <QFont>
#include <QString>

// The embedded icon font, registered once per run.
class FontAwesome
{
public:
    static void load();
    static QFont font(int pointSize);
    static QString icon(const QString &glyph);

private:
    static int fontId;
    static QString fontFamily;
};
