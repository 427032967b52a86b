#include "datenbankverwaltung.h"
#include "ui_datenbankverwaltung.h"

#include "appearance.h"
#include "appsettings.h"
#include "assistance.h"
#include "doctor.h"
#include "employee.h"
#include "fontawesome.h"
#include "imainwindow.h"
#include "institution.h"
#include "insurance.h"
#include "messagebox.h"
#include "monitoring.h"
#include "pageenum.h"

#include <QDebug>

#include <functional>
#include <stdexcept>

DatenbankVerwaltung::DatenbankVerwaltung(QWidget *parent) : QWidget(parent), ui(new Ui::DatenbankVerwaltung)
{
    ui->setupUi(this);
    // The form description cannot carry font weights.
    setFontWeight({ui->navbar_admin, ui->navbar_home_4, ui->label_17, ui->label_10, ui->label_assistenz,
                          ui->label_18, ui->label_21, ui->label_19, ui->label_23}, QFont::Medium);
    // This platform's font is wider than the one the side bar was sized for:
    // its captions would be cut off at the 180 pixels it keeps at least.
    ui->sidebar_2->setMinimumWidth(qMax(180, ui->sidebar_2->sizeHint().width()));
    mainWindow = mainWindowApi();
    ui->breadcrumb_current->setText("Datenbank Verwaltung - (" + AppSettings::value("bezeichnung_selected").toString()
                                    + ")");
    setupIcons();

    // The institutions come first; when they cannot be shown, neither can the frame.
    ui->verticalLayout_14->addWidget(new Institution(this));

    connect(ui->navbar_content_admin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::DatenbankOffnen);
    });
    connect(ui->navbar_content_home, &ClickableWidget::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Datenbank);
    });

    const QList<QPair<ClickableWidget *, std::function<QWidget *()>>> panes{
        {ui->sidebar_institution, [this] { return new Institution(this); }},
        {ui->sidebar_doctor, [this] { return new Doctor(this); }},
        {ui->sidebar_assistance, [this] { return new Assistance(this); }},
        {ui->sidebar_mitarbeiter, [this] { return new Employee(this); }},
        {ui->sidebar_monitoring, [this] { return new Monitoring(this); }},
        {ui->sidebar_krankenkasse, [this] { return new Insurance(this); }},
    };
    for (const auto &[tile, build] : panes) {
        connect(tile, &ClickableWidget::clicked, this, [this, tile, build] {
            QWidget *pane = nullptr;
            try {
                pane = build();
            } catch (const std::runtime_error &e) {
                // The connection has already shown why; the current pane stays.
                qWarning() << "Master data pane could not be opened:" << errorText(e);
                return;
            }
            setContent(pane);
            resetSidebarStyles();
            tile->setStyleSheet("background-color: #dfe6ff;");
        });
    }
    connect(ui->sidebar_zuweisung, &ClickableWidget::clicked, this, [] {
        showBox(QMessageBox::Information, "Diese Funktion wird in zukünftigen Versionen verfügbar sein",
                "Zuweisung");
    });
}

DatenbankVerwaltung::~DatenbankVerwaltung() = default;

void DatenbankVerwaltung::setContent(QWidget *pane)
{
    // The old pane goes at once, before the new one shows. Deleting it here is
    // safe: the switch comes from this page's sidebar, never from the pane.
    while (QLayoutItem *item = ui->verticalLayout_14->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ui->verticalLayout_14->addWidget(pane);
}

void DatenbankVerwaltung::resetSidebarStyles()
{
    for (QWidget *tile : {ui->sidebar_assistance, ui->sidebar_institution, ui->sidebar_doctor, ui->sidebar_monitoring,
                          ui->sidebar_krankenkasse, ui->sidebar_mitarbeiter})
        tile->setStyleSheet("background-color: transparent;");
}

void DatenbankVerwaltung::setupIcons()
{
    const QList<std::tuple<QLabel *, char16_t, int>> glyphs{
        {ui->icon_arzte, 0xf0f0, 12},      {ui->icon_mitarbeiter, 0xf508, 12}, {ui->icon_zuweisung, 0xf14d, 12},
        {ui->icon_monitoring, 0xf390, 12}, {ui->icon_krankenkasse, 0xf4c4, 12}, {ui->icon_assistenz, 0xf4c4, 12},
        {ui->icon_institution, 0xf19c, 12}, {ui->chevron1, 0xf054, 8},
    };
    for (const auto &[label, glyph, pointSize] : glyphs) {
        label->setFont(FontAwesome::font(pointSize));
        label->setText(FontAwesome::icon(QString(QChar(glyph))));
    }
}
