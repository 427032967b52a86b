/*
 * Registers the embedded icon font on first use and keeps its id and family in static members,
 * from which font() builds each QFont.
 */
#include "fontawesome.h"

#include <QDebug>
#include <QFontDatabase>
#include <QStringList>

// -1 is also what a failed registration returns, so the next font() call tries again.
int FontAwesome::fontId = -1;
QString FontAwesome::fontFamily;

void FontAwesome::load()
{
    if (fontId >= 0)
        return;

    fontId = QFontDatabase::addApplicationFont(":/solid/assets/fontawesome/FontAwesomeSolid.otf");
    if (fontId == -1) {
        qWarning() << "Failed to load FontAwesome";
        return;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (!families.isEmpty())
        fontFamily = families.first();
}

QFont FontAwesome::font(int pointSize)
{
    if (fontFamily.isEmpty())
        load();
    if (!fontFamily.isEmpty())
        return QFont(fontFamily, pointSize);
    qWarning() << "FontAwesome is not loaded properly. Returning default font.";
    return QFont();
}

// Returns the glyph unchanged; it shows as an icon only in font().
QString FontAwesome::icon(const QString &glyph)
{
    return glyph;
}
