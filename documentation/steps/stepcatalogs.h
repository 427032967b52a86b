#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// One entry of a step page's combo box: the stored code (item data) and the
// German text shown.
struct ComboItem
{
    QVariant code;
    QString text;
};

// The entries a combo box lists, in ascending code order.
using StepCatalog = QList<ComboItem> (*)();

template <typename Key>
QList<ComboItem> comboItems(const QMap<Key, QString> &catalog)
{
    QList<ComboItem> items;
    for (auto it = catalog.constBegin(); it != catalog.constEnd(); ++it)
        items.append({QVariant::fromValue(it.key()), it.value()});
    return items;
}

// The ICD-10 codes of chapter F after an empty entry without code, which
// stands for "no diagnosis".
QList<ComboItem> icdComboItems();

// Reasons why no test procedure or no clinical interview was carried out
// (initial phase and course of therapy).
QMap<int, QString> getTestverfahrenGrundCatalog();
QMap<int, QString> getInterviewGrundCatalog();
QString getTestverfahrenGrundLabel(int code);
QString getInterviewGrundLabel(int code);
QList<ComboItem> testverfahrenGrundItems();
QList<ComboItem> interviewGrundItems();

// Reasons for ending the guideline therapy; there is no code 0 and no 7.
using BeendigungCatalog = QMap<int, QString>;
BeendigungCatalog getBeendigungCatalog();
QString getBeendigungLabel(int code);
QList<ComboItem> beendigungItems();

// The closing EBM codes stored in documentations.ausschluss.
using AbschlussEbmCatalog = QMap<QString, QString>;
AbschlussEbmCatalog getAbschlussEbmCatalog();
QString getAbschlussEbmLabel(const QString &code);
