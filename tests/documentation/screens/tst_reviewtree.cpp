/*
 * Checks how the rows of a review tree are drawn, first on the bare row widget and then in a real
 * QTreeView painted through the delegate. The tree test builds a small model whose rows carry a
 * QVariantMap in Qt::UserRole, grabs the viewport as an image and counts pixels of exact colours
 * inside a row's rectangle. A grab is a snapshot, so the tree has to be exposed before the first
 * one and grabbed again after the selection changes.
 */
#include "compositeitemdelegate.h"
#include "controltreeview.h"
#include "fontawesome.h"
#include "testenv.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// How many pixels of the row carry exactly this colour.
int pixelsOf(const QImage &image, const QRect &row, const QColor &color)
{
    int count = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
    return count;
}

// An invalid QVariant leaves the key "complete" out of the map, which is a third case beside true
// and false. The painting test needs it for the row whose state is unknown.
QStandardItem *caseRow(const QString &text, const QVariant &complete)
{
    auto *item = new QStandardItem(text);
    QVariantMap map{{"id", 1}};
    if (complete.isValid())
        map.insert("complete", complete);
    item->setData(map, Qt::UserRole);
    return item;
}

} // namespace

class TestReviewTree : public QObject
{
    Q_OBJECT

private slots:
    void rowTemplate()
    {
        ControlTreeView row;
        auto *label = row.findChild<QLabel *>("tree_view_label");
        auto *icon = row.findChild<QLabel *>("icon_line");
        auto *container = row.findChild<QWidget *>("control_tree_view_container");
        auto *dot = row.findChild<QWidget *>("round_fill");
        QVERIFY(label && icon && container && dot);
        QCOMPARE(label->text(), QString("TARV"));

        row.setLabel("Dokumentation - TARV (01.10.2024)", true);
        QCOMPARE(label->text(), QString("Dokumentation - TARV (01.10.2024)"));
        QCOMPARE(container->styleSheet(), QString("background-color: #dfe6ff;"));
        row.setLabel("x", false);
        QCOMPARE(container->styleSheet(), QString("background-color: transparent;"));

        row.setGlyph(QString(QChar(0xF02D)));
        QCOMPARE(icon->text(), QString(QChar(0xF02D)));
        QCOMPARE(icon->font().family(), FontAwesome::font(9).family());
        QCOMPARE(icon->font().pointSize(), 9);

        // isVisible() is true only once the parents are shown too, so the row is shown before the
        // dot is checked and hideStatus() can be seen to make a difference.
        row.setStatusColor("#008000");
        QCOMPARE(dot->styleSheet(), QString("background-color: #008000;"));
        row.show();
        QVERIFY(dot->isVisible());
        row.hideStatus();
        QVERIFY(!dot->isVisible());
    }

    void paintsStateAndSelection()
    {
        QStandardItemModel model;
        QStandardItem *done = caseRow("Dokumentation - TARV (01.10.2024)", true);
        auto *patient = new QStandardItem("Berger, Lena (*03.04.1985): Patient.nr: 12");
        patient->setData(QVariantMap{{"id", 3}}, Qt::UserRole);
        done->appendRow(patient);
        model.appendRow(done);
        model.appendRow(caseRow("Dokumentation - TARV (02.10.2024)", false));
        model.appendRow(caseRow("Dokumentation - TARV ()", QVariant()));

        // Declared after the model, so the view is destroyed first. A view doesn't own its
        // delegate, which is why the tree is passed to the delegate as its parent.
        QTreeView tree;
        tree.setHeaderHidden(true);
        tree.setItemDelegate(new CompositeItemDelegate(&tree));
        tree.setModel(&model);
        tree.expandAll();
        tree.resize(500, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));

        const QModelIndex doneIndex = model.index(0, 0);
        const QModelIndex patientIndex = model.index(0, 0, doneIndex);
        const QModelIndex openIndex = model.index(1, 0);
        const QModelIndex unknownIndex = model.index(2, 0);
        for (const QModelIndex &index : {doneIndex, patientIndex, openIndex, unknownIndex})
            QCOMPARE(tree.visualRect(index).height(), 30);

        const QColor green("#008000"), amber("#E1A624"), legend("#FFE361"), selected("#dfe6ff");
        QImage image = tree.viewport()->grab().toImage();
        // Captures image by reference, so after the second grab the rectangles are clipped to the
        // new picture. visualRect() and the grab both count from the viewport's corner.
        auto rect = [&](const QModelIndex &index) { return tree.visualRect(index).intersected(image.rect()); };

        // A lower bound instead of an exact number, since blended pixels at the dot's edge don't
        // equal the plain colour and aren't counted.
        QVERIFY(pixelsOf(image, rect(doneIndex), green) > 20);
        QCOMPARE(pixelsOf(image, rect(doneIndex), amber), 0);
        QVERIFY(pixelsOf(image, rect(openIndex), amber) > 20);
        QCOMPARE(pixelsOf(image, rect(openIndex), green), 0);
        // Without a state the dot keeps the template's own colour.
        QVERIFY(pixelsOf(image, rect(unknownIndex), legend) > 20);
        // The patient row has no dot.
        for (const QColor &color : {green, amber, legend})
            QCOMPARE(pixelsOf(image, rect(patientIndex), color), 0);
        QCOMPARE(pixelsOf(image, rect(openIndex), selected), 0);

        tree.selectionModel()->select(openIndex, QItemSelectionModel::ClearAndSelect);
        image = tree.viewport()->grab().toImage();
        const QRect openRect = rect(openIndex);
        // The selection colours the whole cell, up to its right end.
        QCOMPARE(image.pixelColor(openRect.right() - 2, openRect.center().y()).rgb(), selected.rgb());
        QCOMPARE(pixelsOf(image, rect(doneIndex), selected), 0);
    }
};

TARV_TEST_MAIN(TestReviewTree)
#include "tst_reviewtree.moc"
