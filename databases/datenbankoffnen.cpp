#include "datenbankoffnen.h"
#include "ui_datenbankoffnen.h"

#include "appsettings.h"
#include "fontawesome.h"
#include "hooks.h"
#include "hovereventfilter.h"
#include "imainwindow.h"
#include "messagebox.h"
#include "pageenum.h"

#include <QMap>

DatenbankOffnen::DatenbankOffnen(QWidget *parent) : QWidget(parent), ui(new Ui::DatenbankOffnen)
{
    ui->setupUi(this);
    // A plain widget paints its style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    ui->database_selected->setText(AppSettings::value("bezeichnung_selected").toString());
    mainWindow = mainWindowApi();

    auto showPage = [this](int page) {
        if (mainWindow)
            mainWindow->renderPage(page);
    };
    const QList<std::pair<ClickableWidget *, int>> pages{
        {ui->grid_datenbank_verwaltung, PageEnum::DatenbankVerwaltung},
        {ui->grid_documentation, PageEnum::DocumentationLayout},
        {ui->grid_datenexport, PageEnum::DatenExport},
        {ui->navbar_content_home, PageEnum::Datenbank},
    };
    for (const auto &[tile, page] : pages)
        connect(tile, &ClickableWidget::clicked, this, [showPage, page = page] { showPage(page); });
    connect(ui->breadcrumb_home, &QPushButton::clicked, this, [showPage] { showPage(PageEnum::Datenbank); });
    connect(ui->grid_ruckprotokolle, &ClickableWidget::clicked, this, [] {
        const auto reader = hooks().readReturnProtocol;
        if (reader)
            runShowingFailure("Rückprotokolle", reader);
    });

    const QMap<QString, QWidget *> tiles{
        {"datenbank", ui->grid_datenbank_verwaltung},
        {"dokumentation", ui->grid_documentation},
        {"datenexport", ui->grid_datenexport},
        {"ruckprotokolle", ui->grid_ruckprotokolle},
    };
    ui->tiles->addWidget(ui->grid_datenbank_verwaltung, 0, 0);
    ui->tiles->addWidget(ui->grid_documentation, 0, 1);
    ui->tiles->addWidget(ui->grid_datenexport, 1, 0);
    ui->tiles->addWidget(ui->grid_ruckprotokolle, 1, 1);
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
        it.value()->installEventFilter(new HoverEventFilter(it.key(), "white", QString(), it.value()));

    ui->chevron1->setFont(FontAwesome::font(8));
    ui->chevron1->setText(FontAwesome::icon(QString(QChar(0xf054))));
}

DatenbankOffnen::~DatenbankOffnen() = default;
