/*
 * Keeps one of two tab pages in main_frame and marks its heading with an underline. The
 * constructor shows the documentation tab, then connects the headings, and each click on one runs
 * showTab, which removes the old page before it builds the new one. Whatever a page held in its
 * widgets alone is therefore gone after a click, even one on the tab already shown.
 */
#include "documentationlayout.h"
#include "ui_documentationlayout.h"

#include "appearance.h"
#include "documentationcontrol.h"
#include "documentationlayoutdocumentation.h"
#include "imainwindow.h"
#include "messagebox.h"

#include <QLayoutItem>

namespace {

const QString underline = "border-bottom: 2px solid #002060;";

} // namespace

DocumentationLayout::DocumentationLayout(QWidget *parent)
    : QWidget(parent), ui(new Ui::DocumentationLayout), mainWindow(mainWindowApi())
{
    ui->setupUi(this);
    setFontWeight({ui->navbar_admin, ui->navbar_dokumentation, ui->label_17}, QFont::Medium);

    // Factories instead of widgets, so that a constructor that throws does so inside
    // runShowingFailure in showTab.
    auto documentationTab = [] { return new DocumentationLayoutDocumentation(); };
    auto controlTab = [] { return new DocumentationControl(); };
    showTab(documentationTab, ui->sub_navbar_documentation_content, ui->sub_navbar_control_content);

    connect(ui->navbar_content_home, &ClickableWidget::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(0);
    });
    connect(ui->sub_navbar_documentation, &ClickableWidget::clicked, this, [this, documentationTab] {
        showTab(documentationTab, ui->sub_navbar_documentation_content, ui->sub_navbar_control_content);
    });
    connect(ui->sub_navbar_control, &ClickableWidget::clicked, this, [this, controlTab] {
        showTab(controlTab, ui->sub_navbar_control_content, ui->sub_navbar_documentation_content);
    });
}

DocumentationLayout::~DocumentationLayout() = default;

void DocumentationLayout::showTab(const std::function<QWidget *()> &build, QWidget *underlined, QWidget *plain)
{
    QLayout *frame = ui->main_frame->layout();
    // takeAt gives null on an empty frame, as after a build that failed.
    if (QLayoutItem *item = frame->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Taking the item out leaves the widget a visible child of its parent until
            // deleteLater takes effect.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    underlined->setStyleSheet(underline);
    plain->setStyleSheet("");
    // A tab whose data cannot be read leaves the frame empty; the area stays usable.
    runShowingFailure("Dokumentation", [&] { frame->addWidget(build()); });
}
