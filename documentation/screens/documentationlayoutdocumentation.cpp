/*
 * Stacks the two lists on one page and leads the breadcrumb to page 1 of the main window. The
 * patient widget is passed to the documentation widget's constructor, so it must be created first,
 * which the order of the members in the class ensures.
 */
#include "documentationlayoutdocumentation.h"
#include "ui_documentationlayoutdocumentation.h"

#include "documentation.h"
#include "fontawesome.h"
#include "imainwindow.h"
#include "patient.h"

#include <QVBoxLayout>

DocumentationLayoutDocumentation::DocumentationLayoutDocumentation(QWidget *parent)
    : QWidget(parent), ui(new Ui::DocumentationLayoutDocumentation), patient(new Patient(this)),
      documentation(new Documentation(patient, this)), mainWindow(mainWindowApi())
{
    ui->setupUi(this);
    ui->chevron1->setFont(FontAwesome::font(8));
    ui->chevron1->setText(FontAwesome::icon(QString(QChar(0xF054))));

    // Stretch factors for widgets belong to box layouts, so the form must keep a QVBoxLayout here;
    // equal factors share the height evenly.
    auto *halves = qobject_cast<QVBoxLayout *>(ui->layout_container->layout());
    halves->setStretchFactor(ui->layout_patient_container, 1);
    halves->setStretchFactor(ui->layout_documentation_container, 1);
    ui->layout_patient_container->layout()->addWidget(patient);
    ui->layout_documentation_container->layout()->addWidget(documentation);

    connect(ui->breadcrumb_admin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(1);
    });
}

DocumentationLayoutDocumentation::~DocumentationLayoutDocumentation() = default;
