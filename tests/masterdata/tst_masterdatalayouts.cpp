/*
 * Checks the master-data screens widget by widget against tables of literal expectations. A map of
 * factories turns a screen name into a new widget, and each test function builds its own instance,
 * inspects it unshown and lets it go out of scope. The helpers in the unnamed namespace assemble
 * the expected widget trees from shared parts, so that screens with the same skeleton list only
 * their differences. Qt Test calls each function ending in _data first and then runs the matching
 * test once per row, passing the values through named columns. The practice database is started
 * before the first screen is built and finished after the last test.
 */
#include "assistance.h"
#include "databaseconnection.h"
#include "datenbankverwaltung.h"
#include "doctor.h"
#include "doctorform.h"
#include "employee.h"
#include "institution.h"
#include "institutionform.h"
#include "insurance.h"
#include "insuranceform.h"
#include "modaldriver.h"
#include "monitoring.h"
#include "personform.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <memory>

// The widget trees of the master-data screens as the program's users and its
// own code rely on them: object names, kinds, texts and where each widget
// sits. Every expectation is written out here.

namespace {

using Maker = std::function<QWidget *()>;

// Maps each screen name to a factory. The key does double duty: it selects the constructor and is
// also the objectName that widgetTree() expects on the root, so the two must stay equal. A name
// used in a data row needs an entry here, because looking up an absent key yields an empty
// std::function, and calling that throws std::bad_function_call.
const QMap<QString, Maker> &makers()
{
    // Built once, on the first call. It stores lambdas rather than widgets, so no screen is
    // constructed until build() calls one, by which time the application object and the practice
    // database are up.
    static const QMap<QString, Maker> value{
        {"DatenbankVerwaltung", [] { return new DatenbankVerwaltung(); }},
        {"Institution", [] { return new Institution(); }},
        {"Doctor", [] { return new Doctor(); }},
        {"Assistance", [] { return new Assistance(); }},
        {"Employee", [] { return new Employee(); }},
        {"Monitoring", [] { return new Monitoring(); }},
        {"Insurance", [] { return new Insurance(); }},
        {"InstitutionForm", [] { return new InstitutionForm(); }},
        {"DoctorForm", [] { return new DoctorForm(); }},
        {"AssistanceForm", [] { return new AssistanceForm(); }},
        {"EmployeeForm", [] { return new EmployeeForm(); }},
        {"MonitoringForm", [] { return new MonitoringForm(); }},
        {"InsuranceForm", [] { return new InsuranceForm(); }},
    };
    return value;
}

// name, kind, text (null: not checked), parent widget
struct Node
{
    // The char pointers are kept as they are, not copied. The names come from string literals,
    // including those handed through listNodes() and dialogFrame(), and so outlive the lists. A
    // name built at run time would have to stay alive until addNodes() has streamed it into the
    // row.
    const char *name;
    const char *kind;
    // An initializer of {} gives a null QString, which makes widgetTree() stop after the class and
    // parent checks. Containers, input fields and icon labels use this.
    QString text;
    const char *parent;
};

// Turns each node into one data row, streamed in the column order screen, name, kind, text, parent
// that widgetTree_data() declares. The columns must therefore exist before the first call, and a
// change to their order has to be made in both places. The row tag joins screen and widget, for
// example "Doctor btn_neu", so a failure points at a single widget.
void addNodes(const QString &screen, const QList<Node> &nodes)
{
    for (const Node &node : nodes)
        QTest::newRow(qPrintable(screen + " " + node.name)) << screen << node.name << node.kind << node.text << node.parent;
}

// Expected tree of the six list screens, which differ here only in root name, heading and
// description. The nesting runs from the root through bodyContainer to bodyContent, which holds
// title2 (heading and button row), description and table_container. The name "widget" means the
// button row here, whereas in the dialogs it is a direct child of the root.
QList<Node> listNodes(const char *screen, const QString &heading, const QString &description)
{
    return {
        {"bodyContainer", "QWidget", {}, screen},
        {"bodyContent", "QWidget", {}, "bodyContainer"},
        {"title2", "QWidget", {}, "bodyContent"},
        {"label", "QLabel", heading, "title2"},
        {"widget", "QWidget", {}, "title2"},
        {"btn_neu", "QPushButton", "Neu", "widget"},
        {"btn_edit", "QPushButton", "Bearbeiten", "widget"},
        {"btn_delete", "QPushButton", "Löschen", "widget"},
        {"description", "QWidget", {}, "bodyContent"},
        {"label_2", "QLabel", description, "description"},
        {"table_container", "QWidget", {}, "bodyContent"},
        {"table_data", "QTableView", {}, "table_container"},
    };
}

// The part common to all six dialogs: two areas directly under the root, plus the Save and Cancel
// buttons. In InstitutionForm the buttons sit one level deeper, in widget_4 inside widget_2; that
// extra container is listed with the dialog's own rows. The other dialogs have them directly in
// widget_2.
QList<Node> dialogFrame(const char *dialog)
{
    return {
        {"widget", "QWidget", {}, dialog},
        {"widget_2", "QWidget", {}, dialog},
        {"btn_save", "QPushButton", "Save", QString(dialog) == "InstitutionForm" ? "widget_4" : "widget_2"},
        {"btn_cancel", "QPushButton", "Cancel", QString(dialog) == "InstitutionForm" ? "widget_4" : "widget_2"},
    };
}

// Expected tree of the person dialogs, the frame plus the name, title, institute and gender rows
// in widget_3. Here widget_4 groups the three radio buttons, while in InstitutionForm the same
// name belongs to the container of Save and Cancel. Names only have to be unique within one
// dialog.
QList<Node> personNodes(const char *dialog)
{
    return dialogFrame(dialog) + QList<Node>{
        {"widget_3", "QWidget", {}, "widget"},
        {"familienname_label", "QLabel", "Familienname*:", "widget_3"},
        {"familienname_field", "QLineEdit", {}, "widget_3"},
        {"vorname_label", "QLabel", "Vorname:", "widget_3"},
        {"vorname_field", "QLineEdit", {}, "widget_3"},
        {"titel_label", "QLabel", "Titel:", "widget_3"},
        {"title_field", "QLineEdit", {}, "widget_3"},
        {"institut_label", "QLabel", "Institut:", "widget_3"},
        {"institut_field", "QComboBox", {}, "widget_3"},
        {"label", "QLabel", "Geschlecht", "widget_3"},
        {"widget_4", "QWidget", {}, "widget_3"},
        {"mannlich_field", "QRadioButton", "männlich", "widget_4"},
        {"weiblich_field", "QRadioButton", "weiblich", "widget_4"},
        {"divers_field", "QRadioButton", "divers", "widget_4"},
    };
}

} // namespace

// Groups the checks by concern: tree and texts, window title and size, list tables with their
// buttons, dialog grids, tab order, initial emptiness, and the look of the main frame. The test
// functions share only the practice database and the modal driver, never a widget, so none depends
// on what another did to a screen.
class TestMasterdataLayouts : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    ModalDriver modals; // building a screen opens no box

    // Returns a fresh screen that the caller owns. A failing QCOMPARE or QVERIFY returns from the
    // test function at once, so the unique_ptr is what destroys the widget tree on that path as
    // well as on success.
    std::unique_ptr<QWidget> build(const QString &screen) { return std::unique_ptr<QWidget>(makers().value(screen)()); }

private slots:
    // Qt Test runs this once before the other test functions and cleanupTestCase() once after
    // them, so a single database serves all the screens built in between.
    void initTestCase() { practice.start(); }
    void cleanupTestCase() { practice.finish(); }

    void widgetTree_data()
    {
        // QFETCH in widgetTree() looks the values up by these names and types, so renaming a
        // column or changing its type here must be matched there. The const char pointers streamed
        // by addNodes() are turned into QString to fit.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parent");

        // The frame around the list screens: navigation bar, breadcrumb, and a main area with
        // sidebar tiles beside body_container. Object names and visible texts do not line up
        // everywhere: navbar_admin shows "Home", navbar_home_4 shows "Admin", and
        // navbar_content_admin is the button in the breadcrumb, not in the bar. Go by the text and
        // parent columns. Each tile is a ClickableWidget wrapping one container with an icon and a
        // caption.
        addNodes("DatenbankVerwaltung",
                 {
                     {"navbar", "QWidget", {}, "DatenbankVerwaltung"},
                     {"navbar_container", "QWidget", {}, "navbar"},
                     {"navbar_content_home", "ClickableWidget", {}, "navbar_container"},
                     {"navbar_admin", "QLabel", "Home", "navbar_content_home"},
                     {"navbar_content_home_3", "ClickableWidget", {}, "navbar_container"},
                     {"widget_3", "QWidget", {}, "navbar_content_home_3"},
                     {"navbar_home_4", "QLabel", "Admin", "widget_3"},
                     {"breadcrumb", "QWidget", {}, "DatenbankVerwaltung"},
                     {"widget_2", "QWidget", {}, "breadcrumb"},
                     {"navbar_content_admin", "QPushButton", "Admin", "widget_2"},
                     {"chevron1", "QLabel", {}, "widget_2"},
                     {"breadcrumb_current", "QLabel", {}, "widget_2"},
                     {"mainFrame", "QWidget", {}, "DatenbankVerwaltung"},
                     {"mainContainer", "QWidget", {}, "mainFrame"},
                     {"sidebar_2", "QWidget", {}, "mainContainer"},
                     {"sidebarTop_2", "QWidget", {}, "sidebar_2"},
                     {"body_container", "QWidget", {}, "mainContainer"},
                     {"sidebar_institution", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_institution_content", "QWidget", {}, "sidebar_institution"},
                     {"icon_institution", "QLabel", {}, "sidebar_institution_content"},
                     {"label_17", "QLabel", "Institution", "sidebar_institution_content"},
                     {"sidebar_doctor", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_doctor_container", "QWidget", {}, "sidebar_doctor"},
                     {"icon_arzte", "QLabel", {}, "sidebar_doctor_container"},
                     {"label_10", "QLabel", "Psychotherapeut/in", "sidebar_doctor_container"},
                     {"sidebar_assistance", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_assistance_container", "QWidget", {}, "sidebar_assistance"},
                     {"icon_assistenz", "QLabel", {}, "sidebar_assistance_container"},
                     {"label_assistenz", "QLabel", "Assistenz", "sidebar_assistance_container"},
                     {"sidebar_mitarbeiter", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_mitarbeiter_container", "QWidget", {}, "sidebar_mitarbeiter"},
                     {"icon_mitarbeiter", "QLabel", {}, "sidebar_mitarbeiter_container"},
                     {"label_18", "QLabel", "Mitarbeiter", "sidebar_mitarbeiter_container"},
                     {"sidebar_monitoring", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_monitoring_container", "QWidget", {}, "sidebar_monitoring"},
                     {"icon_monitoring", "QLabel", {}, "sidebar_monitoring_container"},
                     {"label_21", "QLabel", "Monitoring", "sidebar_monitoring_container"},
                     {"sidebar_zuweisung", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_zuweisung_container", "QWidget", {}, "sidebar_zuweisung"},
                     {"icon_zuweisung", "QLabel", {}, "sidebar_zuweisung_container"},
                     {"label_19", "QLabel", "Zuweisung", "sidebar_zuweisung_container"},
                     {"sidebar_krankenkasse", "ClickableWidget", {}, "sidebarTop_2"},
                     {"sidebar_krankenkasse_container", "QWidget", {}, "sidebar_krankenkasse"},
                     {"icon_krankenkasse", "QLabel", {}, "sidebar_krankenkasse_container"},
                     {"label_23", "QLabel", "Krankenkasse", "sidebar_krankenkasse_container"},
                 });

        // Headings and descriptions are compared character by character, including spelling,
        // spaces and line breaks. Any change to the wording in a screen must be repeated here.
        // Assistance and Employee share the same heading but have different descriptions.
        addNodes("Institution", listNodes("Institution", "Verwaltung von Institutionsdaten",
                                          "Das folgende Institut ist in der aktuellen Datenbank registriert."));
        addNodes("Doctor",
                 listNodes("Doctor", "Verwaltung der behandelnden Psychotherapeut/in",
                           "Die folgenden Psychotherapeuten/innen sind in der aktuellen Datenbank registriert."));
        addNodes("Assistance",
                 listNodes("Assistance", "Verwaltung der assistierenden Mitarbeiter",
                           "Die folgenden assistierenden Mitabeiter sind in der aktuellen Datenbank registiert.\n"
                           "Assistierende Mitarbeter werden in den Feldern 'Assistenz' als Auswhal angezeigt. Es "
                           "können \n allerdings auch beliebige andere Angaben gemacht werden"));
        addNodes("Employee",
                 listNodes("Employee", "Verwaltung der assistierenden Mitarbeiter",
                           "Die folgenden assistierenden Mitarbeiter/innen sind in der aktuellen Datenbank "
                           "registiert.\nAssistierende Mitarbeiter/innen werden in den Feldern 'Assistenz' als Auswhal "
                           "angezeigt. \nEs können allerdings auch beliebige andere Angaben gemacht werden"));
        addNodes("Monitoring",
                 listNodes("Monitoring", "Verwaltung der Mitarbeiter für das Monitoring",
                           "Die folgenden Mitarbeiter für das Monitoring sind in der aktuellen Datenbank "
                           "registriert.\nMitarbeiter für das Monitoring melden sich direkt an und können der "
                           "Konfiguration entsprechend\nDaten aktualisieren."));
        addNodes("Insurance",
                 listNodes("Insurance", "Verwaltung der registrierten Krankenkassen",
                           "Die folgenden Krankenkassen sind in der aktuellen Datenbank registriert.\nDie Krankenkassen "
                           "werden normalerweise durch Einscannen der Krankenkassendaten\nvon Patienten erstellt. Hier "
                           "kann jedoch eine Korrektur erfolgen."));

        // These three dialogs are expected to have identical trees; only the root name differs. A
        // field added to just one of them belongs in an extra list appended to personNodes(), as
        // is done for DoctorForm.
        addNodes("AssistanceForm", personNodes("AssistanceForm"));
        addNodes("EmployeeForm", personNodes("EmployeeForm"));
        addNodes("MonitoringForm", personNodes("MonitoringForm"));
        // The psychotherapist dialog: the person layout with two more rows.
        addNodes("DoctorForm", personNodes("DoctorForm") + QList<Node>{
            {"label_2", "QLabel", "lebenslange Arztnummer:", "widget_3"},
            {"arztnr_field", "QLineEdit", {}, "widget_3"},
            {"label_3", "QLabel", "Profil", "widget_3"},
            {"profile_field", "QComboBox", {}, "widget_3"},
        });
        // Two label names are shared with the person dialogs but carry other texts:
        // familienname_label stands before the IK field and vorname_label before the insurer's
        // name.
        addNodes("InsuranceForm", dialogFrame("InsuranceForm") + QList<Node>{
            {"widget_3", "QWidget", {}, "widget"},
            {"familienname_label", "QLabel", "IK [9-stellig]*:", "widget_3"},
            {"kassen_nr_field", "QLineEdit", {}, "widget_3"},
            {"vorname_label", "QLabel", "Krankenkasse*:", "widget_3"},
            {"krankenkasse_field", "QLineEdit", {}, "widget_3"},
        });
        // Two sections sit under "widget": adresse_wrapper and ambulance_wrapper. Where two inputs
        // share a grid row, the second is nested one container deeper with its label: widget_5
        // holds telephon_field and widget_6, and widget_6 holds the fax label and field. The pairs
        // widget_7 with widget_8 (postcode and city) and widget_3 with widget_9 (the two practice
        // numbers) follow the same pattern.
        addNodes("InstitutionForm", dialogFrame("InstitutionForm") + QList<Node>{
            {"widget_4", "QWidget", {}, "widget_2"},
            {"adresse_wrapper", "QWidget", {}, "widget"},
            {"adresse_group", "QWidget", {}, "adresse_wrapper"},
            {"adresse_title", "QLabel", "Adresse", "adresse_group"},
            {"adresse_form_container", "QWidget", {}, "adresse_group"},
            {"adresse_form_group", "QWidget", {}, "adresse_form_container"},
            {"line_adresse", "QFrame", {}, "adresse_wrapper"},
            {"label_institution_field", "QLabel", "Institution*:", "adresse_form_group"},
            {"institution_name_field", "QLineEdit", {}, "adresse_form_group"},
            {"label_3", "QLabel", "Telefon: ", "adresse_form_group"},
            {"widget_5", "QWidget", {}, "adresse_form_group"},
            {"telephon_field", "QLineEdit", {}, "widget_5"},
            {"widget_6", "QWidget", {}, "widget_5"},
            {"label_7", "QLabel", "Fax:", "widget_6"},
            {"fax_field", "QLineEdit", {}, "widget_6"},
            {"label_4", "QLabel", "E-Mail:", "adresse_form_group"},
            {"email_field", "QLineEdit", {}, "adresse_form_group"},
            {"label_5", "QLabel", "Straße, Hausnummer:", "adresse_form_group"},
            {"strasse_field", "QLineEdit", {}, "adresse_form_group"},
            {"label_6", "QLabel", "Postleitzahl:", "adresse_form_group"},
            {"widget_7", "QWidget", {}, "adresse_form_group"},
            {"zipcode_field", "QLineEdit", {}, "widget_7"},
            {"widget_8", "QWidget", {}, "widget_7"},
            {"label_8", "QLabel", "Stadt:", "widget_8"},
            {"city_field", "QLineEdit", {}, "widget_8"},
            {"label_14", "QLabel", "Land", "adresse_form_group"},
            {"land_field", "QLineEdit", {}, "adresse_form_group"},
            {"ambulance_wrapper", "QWidget", {}, "widget"},
            {"ambulance_title", "QWidget", {}, "ambulance_wrapper"},
            {"label_11", "QLabel", "Ambulant / Selektiv", "ambulance_title"},
            {"ambulance_group", "QWidget", {}, "ambulance_wrapper"},
            {"ambulance_form_container", "QWidget", {}, "ambulance_group"},
            {"label", "QLabel", "Ort der Leistungerbringung:", "ambulance_form_container"},
            {"abbreviation_field", "QComboBox", {}, "ambulance_form_container"},
            {"label_9", "QLabel", "Registriernummer (optional):", "ambulance_form_container"},
            {"registration_nr_field", "QLineEdit", {}, "ambulance_form_container"},
            {"label_10", "QLabel", "Betriebsstättennummer*:", "ambulance_form_container"},
            {"widget_3", "QWidget", {}, "ambulance_form_container"},
            {"bsnr_field", "QLineEdit", {}, "widget_3"},
            {"widget_9", "QWidget", {}, "widget_3"},
            {"label_13", "QLabel", "Nebenbetriebsstättennr:", "widget_9"},
            {"nbsnr_field", "QLineEdit", {}, "widget_9"},
            {"label_12", "QLabel", "Ansprechpartner:", "ambulance_form_container"},
            {"contact_person_field", "QLineEdit", {}, "ambulance_form_container"},
        });
    }

    // Runs once per expected node and builds the whole screen again each time, so one wrong widget
    // fails only its own row. The check goes from expected to actual: additional widgets under
    // other names do not fail it, but a second widget with a listed name does.
    void widgetTree()
    {
        QFETCH(QString, screen);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, parent);
        auto root = build(screen);
        QCOMPARE(root->objectName(), screen);
        // Searches all levels below the root but not the root itself, which is why its name is
        // compared separately above.
        const QList<QWidget *> found = root->findChildren<QWidget *>(name);
        // Exactly one match is required, because other lookups by name with findChild() take a
        // single hit and would be ambiguous with duplicates. It also guards first() below, which
        // must not be called on an empty list.
        QCOMPARE(found.size(), 1);
        QWidget *widget = found.first();
        // className() gives the exact class from the meta-object, so a subclass does not pass as
        // its base: a ClickableWidget fails a row that says QWidget, and the reverse.
        QCOMPARE(widget->metaObject()->className(), qPrintable(kind));
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        if (text.isNull())
            return;
        // Only labels and buttons are handled here. A row for a widget of another kind, such as a
        // line edit, has to leave its text null, since the cast to QAbstractButton would give a
        // null pointer.
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QAbstractButton *>(widget)->text(), text);
    }

    // Title and size as they are straight after construction. The list screens and the frame are
    // expected to be called "Form" and the dialogs "Dialog".
    void titlesAndSizes_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Institution") << "Institution" << "Form" << QSize(757, 303);
        QTest::newRow("Doctor") << "Doctor" << "Form" << QSize(822, 303);
        QTest::newRow("Assistance") << "Assistance" << "Form" << QSize(478, 303);
        QTest::newRow("Employee") << "Employee" << "Form" << QSize(665, 303);
        QTest::newRow("Monitoring") << "Monitoring" << "Form" << QSize(499, 303);
        QTest::newRow("Insurance") << "Insurance" << "Form" << QSize(693, 303);
        QTest::newRow("DatenbankVerwaltung") << "DatenbankVerwaltung" << "Form" << QSize(674, 490);
        // Dialogs: the working size their class sets after the layout.
        QTest::newRow("InstitutionForm") << "InstitutionForm" << "Dialog" << QSize(680, 300);
        QTest::newRow("DoctorForm") << "DoctorForm" << "Dialog" << QSize(500, 300);
        QTest::newRow("AssistanceForm") << "AssistanceForm" << "Dialog" << QSize(500, 300);
        QTest::newRow("EmployeeForm") << "EmployeeForm" << "Dialog" << QSize(500, 300);
        QTest::newRow("MonitoringForm") << "MonitoringForm" << "Dialog" << QSize(500, 300);
        QTest::newRow("InsuranceForm") << "InsuranceForm" << "Dialog" << QSize(500, 300);
    }

    void titlesAndSizes()
    {
        QFETCH(QString, screen);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        auto root = build(screen);
        QCOMPARE(root->windowTitle(), title);
        // Nothing in the test shows the widget, so no window manager or parent layout has had a
        // chance to adjust the size. The value is the one the constructor left behind.
        QCOMPARE(root->size(), size);
    }

    // Two screens deviate from the others in how the table takes up space: Institution is the only
    // one without top alignment, and Doctor the only one with a Fixed vertical policy. The three
    // staff lists are capped at 200 pixels.
    void listTables_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("verticalPolicy");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<bool>("alignedTop");
        // 16777215 is QWIDGETSIZE_MAX, Qt's default maximum, so it means that no height limit was
        // set. The policy travels as an int, and listTables() casts the actual value the same way
        // before comparing.
        QTest::newRow("Institution") << "Institution" << int(QSizePolicy::Preferred) << 16777215 << false;
        QTest::newRow("Doctor") << "Doctor" << int(QSizePolicy::Fixed) << 16777215 << true;
        QTest::newRow("Assistance") << "Assistance" << int(QSizePolicy::Preferred) << 200 << true;
        QTest::newRow("Employee") << "Employee" << int(QSizePolicy::Preferred) << 200 << true;
        QTest::newRow("Monitoring") << "Monitoring" << int(QSizePolicy::Preferred) << 200 << true;
        QTest::newRow("Insurance") << "Insurance" << int(QSizePolicy::Preferred) << 16777215 << true;
    }

    // Covers the list screens only, since it relies on the names in listNodes(): table_data
    // directly in the layout of table_container, the three buttons, and "label" as the heading.
    void listTables()
    {
        QFETCH(QString, screen);
        QFETCH(int, verticalPolicy);
        QFETCH(int, maxHeight);
        QFETCH(bool, alignedTop);
        auto root = build(screen);
        auto *table = root->findChild<QTableView *>("table_data");
        QCOMPARE(table->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(int(table->sizePolicy().verticalPolicy()), verticalPolicy);
        QCOMPARE(table->maximumHeight(), maxHeight);
        QCOMPARE(table->maximumWidth(), 16777215);
        QCOMPARE(table->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
        QLayout *container = root->findChild<QWidget *>("table_container")->layout();
        // The alignment belongs to the layout item, not to the table, hence the detour through
        // indexOf() and itemAt(). Masking with AlignTop ignores any other alignment flag. The
        // table must be a direct item of this layout; indexOf() returns -1 for a widget nested
        // deeper.
        QCOMPARE(bool(container->itemAt(container->indexOf(table))->alignment() & Qt::AlignTop), alignedTop);

        // The three buttons keep their colours, icons and weights.
        const QList<std::tuple<const char *, QString, int, int>> buttons{
            {"btn_neu", "background-color:#3F51B5;\ncolor:#fff", 12, 600},
            {"btn_edit", "background-color:#607D8B;\ncolor:#fff", 11, 400},
            {"btn_delete", "background-color:#E91E63;\ncolor:#fff", 8, 600},
        };
        // Style sheets must match exactly, including the line break between the two declarations.
        // Icons are square, so one number is enough. The weights are on Qt 6's scale, where 400 is
        // normal and 600 demi-bold: btn_edit is the only one of the three in normal weight.
        for (const auto &[name, sheet, iconSize, weight] : buttons) {
            auto *button = root->findChild<QPushButton *>(name);
            QCOMPARE(button->styleSheet(), sheet);
            QCOMPARE(button->iconSize(), QSize(iconSize, iconSize));
            QVERIFY2(!button->icon().isNull(), name);
            QCOMPARE(button->font().weight(), weight);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
        auto *heading = root->findChild<QLabel *>("label");
        // pointSize() returns -1 for a font set in pixels, so the heading's size has to be given
        // in points.
        QCOMPARE(heading->font().pointSize(), 10);
        QCOMPARE(heading->font().weight(), 600);
    }

    // Each string names the widgets in columns 0 and 1 of one grid row, from top to bottom. Where
    // a row holds several inputs, column 1 names their container, as with widget_4 for the gender
    // buttons or widget_5 for telephone and fax. InstitutionForm appears twice because it has two
    // grids, gridLayout_2 for the address and gridLayout for the practice data.
    void dialogGrids_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("rows"); // "label field" per row
        const QStringList person{"familienname_label familienname_field", "vorname_label vorname_field",
                                 "titel_label title_field", "institut_label institut_field", "label widget_4"};
        QTest::newRow("AssistanceForm") << "AssistanceForm" << "gridLayout" << person;
        QTest::newRow("EmployeeForm") << "EmployeeForm" << "gridLayout" << person;
        QTest::newRow("MonitoringForm") << "MonitoringForm" << "gridLayout" << person;
        QTest::newRow("DoctorForm") << "DoctorForm" << "gridLayout"
                                    << QStringList{"familienname_label familienname_field", "vorname_label vorname_field",
                                                   "titel_label title_field", "label_2 arztnr_field",
                                                   "label_3 profile_field", "institut_label institut_field",
                                                   "label widget_4"};
        QTest::newRow("InsuranceForm") << "InsuranceForm" << "gridLayout"
                                       << QStringList{"familienname_label kassen_nr_field",
                                                      "vorname_label krankenkasse_field"};
        QTest::newRow("InstitutionForm address") << "InstitutionForm" << "gridLayout_2"
                                                 << QStringList{"label_institution_field institution_name_field",
                                                                "label_3 widget_5", "label_4 email_field",
                                                                "label_5 strasse_field", "label_6 widget_7",
                                                                "label_14 land_field"};
        QTest::newRow("InstitutionForm practice") << "InstitutionForm" << "gridLayout"
                                                  << QStringList{"label abbreviation_field",
                                                                 "label_9 registration_nr_field", "label_10 widget_3",
                                                                 "label_12 contact_person_field"};
    }

    // Compares the grid with the listed rows in both number and position, so an added row fails
    // even when the existing ones are unchanged.
    void dialogGrids()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, grid);
        QFETCH(QStringList, rows);
        auto root = build(dialog);
        auto *layout = root->findChild<QGridLayout *>(grid);
        // Stops here if no grid has that name; the lines below dereference the pointer.
        QVERIFY(layout);
        // This comes before the loop so that every row index is known to exist in the grid. Both
        // cells of each row must also be filled, because itemAtPosition() returns null for an
        // empty one.
        QCOMPARE(layout->rowCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            // For example, "label_3 widget_5" splits into label_3 for column 0 and widget_5 for
            // column 1. This works as long as object names contain no spaces.
            const QStringList names = rows.at(row).split(' ');
            QCOMPARE(layout->itemAtPosition(row, 0)->widget()->objectName(), names.at(0));
            QCOMPARE(layout->itemAtPosition(row, 1)->widget()->objectName(), names.at(1));
            // Field labels: demi-bold, right-aligned.
            auto *label = qobject_cast<QLabel *>(layout->itemAtPosition(row, 0)->widget());
            QCOMPARE(label->font().weight(), 600);
            // Both flags must be set; other flags are masked out. A label left at QLabel's default
            // of left and vertically centred would keep only AlignVCenter after the mask and fail.
            QCOMPARE(label->alignment() & (Qt::AlignRight | Qt::AlignVCenter), Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    // Lists the widgets whose relative order matters, not every stop on the way. The person
    // dialogs leave out the radio buttons, while DoctorForm names them between the institute and
    // Save.
    void dialogTabOrder_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("order");
        const QStringList person{"familienname_field", "vorname_field", "title_field", "institut_field", "btn_save",
                                 "btn_cancel"};
        QTest::newRow("AssistanceForm") << "AssistanceForm" << person;
        QTest::newRow("EmployeeForm") << "EmployeeForm" << person;
        QTest::newRow("MonitoringForm") << "MonitoringForm" << person;
        QTest::newRow("DoctorForm") << "DoctorForm"
                                    << QStringList{"familienname_field", "vorname_field", "title_field", "arztnr_field",
                                                   "institut_field", "mannlich_field", "weiblich_field",
                                                   "divers_field", "btn_save", "btn_cancel"};
        QTest::newRow("InsuranceForm") << "InsuranceForm"
                                       << QStringList{"kassen_nr_field", "krankenkasse_field", "btn_save", "btn_cancel"};
        QTest::newRow("InstitutionForm")
            << "InstitutionForm"
            << QStringList{"institution_name_field", "telephon_field", "fax_field",     "email_field",
                           "strasse_field",          "zipcode_field",  "city_field",    "land_field",
                           "registration_nr_field",  "bsnr_field",     "nbsnr_field",   "contact_person_field",
                           "btn_save",               "btn_cancel"};
    }

    // Walks the focus chain from the first listed widget and notes each listed name when it is
    // first met. Unlisted widgets in between are passed over, including ones that cannot take
    // focus, since the chain links them too. If the title came before the first name, seen would
    // read familienname_field, title_field, vorname_field and differ from order at index 1.
    void dialogTabOrder()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, order);
        auto root = build(dialog);
        // Following the focus chain, the listed widgets come in this order.
        QStringList seen;
        QWidget *widget = root->findChild<QWidget *>(order.first());
        // The focus chain is a ring, so a name that is not in it would keep the walk going
        // forever; the cap of 200 steps ends it. The list then comes out short and the comparison
        // below fails. A dialog with more than 200 widgets on the way to its last listed one would
        // need a higher cap.
        for (int steps = 0; steps < 200 && seen.size() < order.size(); ++steps, widget = widget->nextInFocusChain()) {
            if (order.contains(widget->objectName()) && !seen.contains(widget->objectName()))
                seen.append(widget->objectName());
        }
        QCOMPARE(seen, order);
    }

    // The dialog name serves as both the row tag and the only value.
    void dialogStartsEmpty_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog :
             {"InstitutionForm", "DoctorForm", "AssistanceForm", "EmployeeForm", "MonitoringForm", "InsuranceForm"})
            QTest::newRow(dialog) << dialog;
    }

    // A newly built dialog must carry no data: no text, no combo box entries and no preselected
    // gender, even though the database is already running. It also checks the style sheet shared
    // by the six dialogs.
    void dialogStartsEmpty()
    {
        QFETCH(QString, dialog);
        auto root = build(dialog);
        for (QLineEdit *edit : root->findChildren<QLineEdit *>())
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        // Zero items, not merely no selection: constructing the dialog alone must not fill any
        // list.
        for (QComboBox *combo : root->findChildren<QComboBox *>())
            QCOMPARE(combo->count(), 0);
        // Dialogs without radio buttons pass this loop without a check. For the others an initial
        // choice would matter, because auto-exclusive radio buttons cannot be cleared again by
        // clicking the checked one.
        for (QRadioButton *radio : root->findChildren<QRadioButton *>())
            QVERIFY(!radio->isChecked());
        // The shared form look, rule by rule.
        const QString sheet = root->styleSheet();
        // The fragments are searched for as plain text, so their order and any further rules are
        // free, but spacing counts: "QLabel{" would not satisfy "QLabel {". The fragment itself is
        // the failure message and names the absent rule.
        for (const char *rule : {"QLabel {", "margin-right:3px;", "QLineEdit, QComboBox {", "padding: 2px 2px;",
                                 "selection-background-color: #3F51B5;", "QComboBox {", "border: 1px solid #888;",
                                 "QLineEdit {", "border-radius: 2px;", "QLineEdit:focus {", "border: 2px solid #3F51B5;"})
            QVERIFY2(sheet.contains(rule), rule);
        // Surrounding white space is trimmed before comparing; the text in between must match
        // exactly.
        QCOMPARE(root->findChild<QWidget *>("widget")->styleSheet().trimmed(), QString("background-color:white"));
    }

    // Has no data function, so it runs once, on the main frame alone. It covers the frame's style
    // sheet, the sidebar tiles with their order and icons, and the breadcrumb.
    void frameLook()
    {
        auto root = build("DatenbankVerwaltung");
        const QString sheet = root->styleSheet();
        for (const char *rule : {"#DatenbankVerwaltung", "background-color:#f0f0f0", "#navbar", "background-color:#002060;",
                                 "#breadcrumb", "border-bottom:1px solid #ccc;", "#body_container",
                                 "background-color:#fff;", "border-radius:10px", "QHeaderView::section",
                                 "background-color: #3F51B5;", "padding-left: 4px;", "color: white;", "font-size:13px;",
                                 "QTableView", "border: 2px solid #ccc;"})
            QVERIFY2(sheet.contains(rule), rule);
        // Straight after construction the institution tile carries the highlight colour, while the
        // loop below requires the other six to have no style sheet of their own. The trailing line
        // break is part of the expected value.
        QCOMPARE(root->findChild<QWidget *>("sidebar_institution")->styleSheet(), QString("background-color: #dfe6ff;\n"));
        for (const char *tile : {"sidebar_doctor", "sidebar_assistance", "sidebar_mitarbeiter", "sidebar_monitoring",
                                 "sidebar_zuweisung", "sidebar_krankenkasse"}) {
            QCOMPARE(root->findChild<QWidget *>(tile)->styleSheet(), QString());
            QCOMPARE(root->findChild<QWidget *>(tile)->cursor().shape(), Qt::PointingHandCursor);
        }
        // Tiles from top to bottom in this order.
        QLayout *tiles = root->findChild<QWidget *>("sidebarTop_2")->layout();
        QStringList order;
        for (int i = 0; i < tiles->count(); ++i)
            order.append(tiles->itemAt(i)->widget()->objectName());
        QCOMPARE(order, (QStringList{"sidebar_institution", "sidebar_doctor", "sidebar_assistance", "sidebar_mitarbeiter",
                                     "sidebar_monitoring", "sidebar_zuweisung", "sidebar_krankenkasse"}));
        for (const char *icon : {"icon_institution", "icon_arzte", "icon_assistenz", "icon_mitarbeiter",
                                 "icon_monitoring", "icon_zuweisung", "icon_krankenkasse"}) {
            auto *label = root->findChild<QLabel *>(icon);
            // Equal minimum and maximum sizes pin the icon to 23 by 23 pixels, whatever the layout
            // would otherwise give it.
            QCOMPARE(label->minimumSize(), QSize(23, 23));
            QCOMPARE(label->maximumSize(), QSize(23, 23));
            QCOMPARE(label->styleSheet(), QString("color:#595962"));
        }
        // The width is a lower bound, unlike the exact values around it, so the sidebar may be
        // made wider. The Fixed policy keeps it from growing with the window, leaving the extra
        // space to the body.
        QVERIFY(root->findChild<QWidget *>("sidebar_2")->minimumWidth() >= 180);
        QCOMPARE(root->findChild<QWidget *>("sidebar_2")->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(root->findChild<QWidget *>("navbar_content_admin")->styleSheet(), QString("border:0px"));
        QCOMPARE(root->findChild<QWidget *>("breadcrumb_current")->styleSheet(), QString("color:#888"));
    }
};

// The moc include has to follow the class: with Q_OBJECT in a .cpp file, the generated meta-object
// code must be compiled in this same unit, after the full class definition. Without it the link
// fails for want of the meta-object.
TARV_TEST_MAIN(TestMasterdataLayouts)
#include "tst_masterdatalayouts.moc"
