/*
 * Guides one case through seven step pages under a common header and stores the header and the
 * current page on each save. A save works on a copy named pending, which replaces documentation
 * once the database has accepted it. saveDocumentationStape() stores the header, then the step,
 * then updates the locks and reports the outcome. Dates, procedures and answers decide whether a
 * case is full or shortened; a shortened one locks the steps between the first and the last. If
 * the case or its patient has been removed, goneEntry is set and closeAsGone() ends the wizard.
 */
#include "documentationform.h"
#include "ui_documentationform.h"

#include "appearance.h"
#include "casenumbers.h"
#include "clickablewidget.h"
#include "commentform.h"
#include "dateedits.h"
#include "documentationformstapeabschlussphase.h"
#include "documentationformstapeanfangsphase1.h"
#include "documentationformstapeanfangsphase2.h"
#include "documentationformstapetherapie.h"
#include "documentationformstapetherapieende.h"
#include "documentationformstapetherapieverlauf1.h"
#include "documentationformstapetherapieverlauf2.h"
#include "documentedyears.h"
#include "fontawesome.h"
#include "headerrules.h"
#include "listtables.h"
#include "messagebox.h"
#include "patient.h"
#include "staffservice.h"
#include "wheelrule.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace {

const QString wizardTitle = "Dokumentation";
const QString headerMissing =
    "Sie müssen zuerst alle mit (*) markierten Kopfzeilenfelder ausfüllen,\num fortfahren zu können.";

// Each step's header, its content widget (which carries the highlight and the
// marker colour) and the marker, with the state column the marker shows.
struct StapeRow
{
    const char *header;
    const char *content;
    const char *marker;
    // A pointer to the getter, so that refreshStapeMarkers() can treat the seven steps in one
    // loop.
    int (DocumentationModel::*state)() const;
};

// The order must match the step numbers, the pages array and the stacked widget: step n is entry n
// - 1 in each of them. The strings are object names in the form, so renaming a widget there means
// changing it here too.
const std::array<StapeRow, 7> stapeRows = {{
    {"open_form_documentation_therapie", "open_form_content_stape_therapie", "form_stape_round_therapie",
     &DocumentationModel::therapieComplete},
    {"open_form_documentation_anfangsphase1", "open_form_content_anfangsphase1", "form_stape_round_anfangsphase1",
     &DocumentationModel::anfangsphase1Complete},
    {"open_form_documentation_anfangsphase2", "open_form_content_anfangsphase2", "form_stape_round_anfangsphase2",
     &DocumentationModel::anfangsphase2Complete},
    {"open_form_documentation_therapieverlauf1", "open_form_content_therapieverlauf1",
     "form_stape_round_therapieverlauf1", &DocumentationModel::therapieverauf1Complete},
    {"open_form_documentation_therapieverlauf2", "open_form_content_therapieverlauf2",
     "form_stape_round_therapieverlauf2", &DocumentationModel::therapieverauf2Complete},
    {"open_form_documentation_abschlussphase", "open_form_content_abschlussphase", "form_stape_round_abschlussphase",
     &DocumentationModel::abschlussphaseComplete},
    {"open_form_documentation_therapieende", "open_form_content_therapieende", "form_stape_round_therapieende",
     &DocumentationModel::therapieendeComplete},
}};

// Expects a step from 1 to 7; nothing is checked, and 0 would index far outside the array.
const StapeRow &rowOf(int stape)
{
    return stapeRows[std::size_t(stape - 1)];
}

// The rule names the marker by its object name, so it can be set on the surrounding content widget
// without colouring the rest of it.
QString markerRule(int stape, const QString &color)
{
    return QString("#%1 {background-color: %2;}").arg(rowOf(stape).marker, color);
}

// 2 gives green, 1 gives yellow, and any other value leaves the marker without a colour.
QString markerColor(int state)
{
    if (state == 2)
        return "#008000";
    if (state == 1)
        return "#FFE361";
    return "transparent";
}

// The pages' comment service lives as long as the wizard, which owns it.
DocumentationService *ownedService(QObject *owner)
{
    auto *service = new DocumentationService();
    service->setParent(owner);
    return service;
}

} // namespace

DocumentationForm::DocumentationForm(const DocumentationModel &caseRecord, const PatientModel &patientRecord,
                                     QWidget *parent)
    : QDialog(parent), ui(new Ui::DocumentationForm), documentation(caseRecord), pageService(ownedService(this)),
      patient(patientRecord)
{
    ui->setupUi(this);
    setWindowIcon(appWindowIcon());

    // Pages that are given pageService are the ones with comment buttons; refreshCommentButtons()
    // lists the same four.
    therapie = new DocumentationFormStapeTherapie(this);
    anfangsphase1 = new DocumentationFormStapeAnfangsphase1(pageService, this);
    anfangsphase2 = new DocumentationFormStapeAnfangsphase2(this);
    therapieVerlauf1 = new DocumentationFormStapeTherapieVerlauf1(this);
    therapieVerlauf2 = new DocumentationFormStapeTherapieVerlauf2(pageService, this);
    abschlussphase = new DocumentationFormStapeAbschlussphase(pageService, this);
    therapieEnde = new DocumentationFormStapeTherapieEnde(pageService, this);
    // Must stay in step order, since the current page is found at currentStape - 1 and
    // initStapes() fills the stack in this order.
    pages = {therapie, anfangsphase1, anfangsphase2, therapieVerlauf1, therapieVerlauf2, abschlussphase, therapieEnde};

    // uic drops the form's font weights.
    setFontWeight({ui->label_7, ui->gruppentherapie_field}, QFont::Medium);
    setFontWeight({ui->patient_documentation}, QFont::DemiBold);
    fitStapeColumn();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Takes 95 % of the free width and 90 % of the height, centred across and 2 pixels from
        // the top. A free area of 2000 by 1000 gives a window of 1900 by 900, 50 pixels in from
        // the left.
        const QRect available = screen->availableGeometry();
        resize(int(available.width() * 0.95), int(available.height() * 0.90));
        move(available.left() + (available.width() - width()) / 2, available.top() + 2);
    } else {
        resize(700, 700);
    }

    ui->patient_icon->setFont(FontAwesome::font(12));
    ui->patient_icon->setText(FontAwesome::icon(QString(QChar(0xF80D))));

    // The order matters. The pages must be loaded before isShortenedCase() can judge them, and the
    // markers must be set before the locking, which replaces the style sheets of the locked steps.
    initStapes();
    loadDocumentation();
    refreshStapeMarkers();
    if (isShortenedCase())
        lockShortenedStapes();

    // The header's signals are connected after loading, so that filling in the stored dates does
    // not run these handlers.
    QDateEdit *endField = therapieEnde->enddatumField();
    // Each signal carries just its own date, but the decision needs both, so they are read from
    // the fields.
    auto headerDates = [this, endField] { onHeaderDateChanged(ui->therapie_beginn_field->date(), endField->date()); };
    connect(ui->therapie_beginn_field, &QDateEdit::dateChanged, this, headerDates);
    connect(endField, &QDateEdit::dateChanged, this, headerDates);
    for (int stape = StapeNumber::Therapie; stape <= StapeNumber::TherapieEnde; ++stape)
        connect(stapeHeader(stape), &ClickableWidget::clicked, this, [this, stape] { onStapeHeaderClicked(stape); });
    connect(ui->btn_save_documentation_stape, &QPushButton::clicked, this, [this] { saveDocumentationStape(); });
    // The pages report a click on a comment button through the shared pageService, so one
    // connection serves them all.
    connect(pageService, &DocumentationService::commentBtnClicked, this, &DocumentationForm::onCommentButtonClicked);
    connect(ui->therapie_beginn_field, &QDateEdit::dateChanged, this,
            [this](const QDate &date) { ui->patient_alter->setText(ageText(date, patient.geburtsdatum().date())); });
}

DocumentationForm::~DocumentationForm() = default;

// ---------------------------------------------------------------------------
// Frame and navigation

void DocumentationForm::initStapes()
{
    // The order of adding gives each page its index in the stack, on which showStape() relies.
    for (DocumentationStepPage *page : pages)
        ui->form_stackwidget_container->addWidget(page);
    showStape(StapeNumber::Therapie);
}

void DocumentationForm::loadDocumentation()
{
    ui->warning_fill_verfahren->hide();
    fillPsychotherapeutCombo(documentation);
    loadVerfahren(documentation);
    // The field is put into its empty state first, so a case without a start date shows none and
    // isHeaderFilled() can tell that it is missing.
    initEmptyDateEdit(ui->therapie_beginn_field);
    if (!documentation.therapieBeginn().isNull())
        ui->therapie_beginn_field->setDate(documentation.therapieBeginn().date());
    ui->gruppentherapie_field->setChecked(documentation.gruppentherapie());
    // Worked out from the stored start here; later changes to the field update it through the
    // connection made in the constructor.
    ui->patient_alter->setText(ageText(documentation.therapieBeginn().date(), patient.geburtsdatum().date()));
    ui->patient_documentation->setText("DeQS-RL, Modul tARV - " + patient.displayTitle());
    for (DocumentationStepPage *page : pages)
        page->loadFromModel(documentation);
}

void DocumentationForm::fitStapeColumn()
{
    // The column keeps its width of 140 unless a step's name needs more with
    // the fonts at hand.
    int widest = 0;
    for (int stape = StapeNumber::Therapie; stape <= StapeNumber::TherapieEnde; ++stape) {
        // Each step's content widget must contain a label, as the result is used unchecked.
        const QLabel *label = stapeContent(stape)->findChild<QLabel *>();
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()));
    }
    const QMargins outer = ui->stape_wrapper->layout()->contentsMargins();
    const QLayout *inner = stapeContent(StapeNumber::Therapie)->layout();
    const int around = outer.left() + outer.right() + inner->contentsMargins().left()
                       + inner->contentsMargins().right() + inner->spacing() + 18 + 4;
    // With 50 pixels around the text, a widest name of 80 needs 130 and the column stays at 140,
    // while one of 120 widens it to 170.
    ui->stape_wrapper->setFixedWidth(std::max(140, widest + around));
}

ClickableWidget *DocumentationForm::stapeHeader(int stape) const
{
    // Found by object name at run time. Callers use the result unchecked, so the name in stapeRows
    // has to exist in the form.
    return findChild<ClickableWidget *>(rowOf(stape).header);
}

QWidget *DocumentationForm::stapeContent(int stape) const
{
    return findChild<QWidget *>(rowOf(stape).content);
}

void DocumentationForm::showStape(int stape)
{
    // The highlight sits in the container's style sheet and the markers in those of the content
    // widgets, so changing one leaves the other alone. Replacing the whole sheet also removes the
    // highlight of the previous step.
    ui->documentation_form_container->setStyleSheet(
        QString("#%1 {background-color: #dfe6ff;}").arg(rowOf(stape).content));
    ui->form_stackwidget_container->setCurrentIndex(stape - 1);
    currentStape = stape;
    // A field of the header keeps the focus over a page change; the wheel
    // must not step it for a user who now looks at the new page.
    endWheelClaim();
}

void DocumentationForm::refreshStapeMarkers()
{
    // Colours come from documentation, the last stored state, so unsaved input does not change a
    // marker. Replacing each content widget's sheet also removes the grey and green set by
    // lockShortenedStapes().
    for (int stape = StapeNumber::Therapie; stape <= StapeNumber::TherapieEnde; ++stape)
        stapeContent(stape)->setStyleSheet(markerRule(stape, markerColor((documentation.*rowOf(stape).state)())));
}

void DocumentationForm::lockShortenedStapes()
{
    const QString greyed = "QWidget:disabled { background-color: #dddcdc; }";
    for (int stape = StapeNumber::Anfangsphase1; stape <= StapeNumber::Abschlussphase; ++stape) {
        // The skipped steps count as done: their markers show green.
        const QString green = markerRule(stape, markerColor(2));
        // The first locked step takes its grey on the content widget, where it has to share one
        // sheet with the marker rule, since a second setStyleSheet() would replace the first. The
        // others take the grey on the header.
        if (stape == StapeNumber::Anfangsphase1) {
            stapeContent(stape)->setStyleSheet(greyed + "\n" + green);
        } else {
            stapeHeader(stape)->setStyleSheet(greyed);
            stapeContent(stape)->setStyleSheet(green);
        }
        // Disabling the header disables its children too, which makes the :disabled rule apply and
        // stops its clicks.
        stapeHeader(stape)->setEnabled(false);
    }
}

void DocumentationForm::unlockStapes()
{
    // Brings back the real marker colours in place of the green. The grey sheets left on the
    // headers have no effect once these are enabled.
    refreshStapeMarkers();
    for (int stape = StapeNumber::Anfangsphase1; stape <= StapeNumber::Abschlussphase; ++stape)
        stapeHeader(stape)->setEnabled(true);
}

bool DocumentationForm::isVerfahrenChosen() const
{
    // Index 0 is the blank entry that fillVerfahrenCombo() puts first; one procedure in any of the
    // three fields is enough.
    return ui->verfahren_field_1->currentIndex() != 0 || ui->verfahren_field_2->currentIndex() != 0
           || ui->verfahren_field_3->currentIndex() != 0;
}

bool DocumentationForm::isHeaderFilled() const
{
    // The psychotherapist combo has no blank entry, so "none" is index -1 there, unlike the 0 of
    // the procedure fields.
    return hasDate(ui->therapie_beginn_field->date()) && ui->psychotherapeut_field->currentIndex() != -1
           && isVerfahrenChosen();
}

bool DocumentationForm::askSaveStape()
{
    // "No" is the default button, and any answer other than "Yes" moves on without saving.
    return showBox(QMessageBox::Warning,
                   "Möchten Sie diesen Schritt speichern, \nbevor Sie mit dem nächsten fortfahren?", wizardTitle,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void DocumentationForm::onStapeHeaderClicked(int stape)
{
    // The way back to the first step is open even with an incomplete header, since no header check
    // is made here.
    if (stape == StapeNumber::Therapie) {
        // A shortened case has nothing to save between the last step and the first.
        if (currentStape != StapeNumber::Therapie
            && (isFullDocumentation() || currentStape == StapeNumber::TherapieEnde) && askSaveStape())
            saveDocumentationStape(true);
        showStape(StapeNumber::Therapie);
        return;
    }

    // Clicking the step already shown asks nothing. If the save fails, the change of step still
    // goes ahead, and the input stays in its page unsaved.
    if (currentStape != stape && askSaveStape())
        saveDocumentationStape(true);
    // A save on the way may have locked the step.
    if (stape < StapeNumber::TherapieEnde && !stapeHeader(stape)->isEnabled())
        return;
    // Checked after the save on the way, which keeps silent about a missing header, so the user is
    // told of it once.
    if (isHeaderFilled())
        showStape(stape);
    else
        showBox(QMessageBox::Critical, headerMissing, wizardTitle);
}

void DocumentationForm::keyPressEvent(QKeyEvent *event)
{
    // The dialog would press its default button, "Seite Speichern", on an
    // Enter left over by a field: a date confirmed with Enter stored the
    // step unasked. Enter in a field moves on to the next one instead; a
    // focused button still takes Enter itself before it gets here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !qobject_cast<QPushButton *>(focusWidget())) {
        // The Enter key of the number pad arrives with KeypadModifier and counts as a plain one.
        // With Ctrl or another modifier, Enter is swallowed without moving the focus.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
            focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DocumentationForm::reject()
{
    // QDialog would hide itself on Escape without a close event; going through close() brings up
    // the question in closeEvent() there too.
    close();
}

void DocumentationForm::closeEvent(QCloseEvent *event)
{
    const int answer = showBox(QMessageBox::Question,
                               "Wollen Sie wirklich das Formular schließen ?\nAlle nicht gespeicherten Daten gehen "
                               "verloren !",
                               wizardTitle, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    emit destroyDocumentationForm();
    // The base class version is called by name, because this class's reject() would call close()
    // and come back here. It also ends the exec() of the caller.
    QDialog::reject();
    event->accept();
}

// ---------------------------------------------------------------------------
// Header rules

HeaderFacts DocumentationForm::storedFacts(const DocumentationModel &record) const
{
    // Everything comes from the given record except the birth date, which comes from the patient.
    // caseStateOf() can therefore judge a pending record that is not yet the wizard's own.
    HeaderFacts facts;
    facts.beginn = record.therapieBeginn().date();
    facts.ende = record.enddatumRichtlinientherapie();
    facts.geburt = patient.geburtsdatum().date();
    facts.gruppentherapie = record.gruppentherapie();
    facts.kinderJugend = record.behandlungKinderJugend();
    facts.verfahrenChosen = !record.verfahren().isEmpty();
    facts.ausschlussChosen = !record.ausschluss().isEmpty();
    return facts;
}

bool DocumentationForm::isFullDocumentation(QString *notes) const
{
    // What the user is told, and which steps stay open, follows the pages as
    // they stand, saved or not; what is stored follows the record (caseStateOf).
    HeaderFacts facts = storedFacts(documentation);
    // Three facts are replaced by what the pages and the header show now; start, end and group
    // therapy remain those of the record.
    facts.kinderJugend = therapie->isBehandlungKinderJugendChecked();
    facts.verfahrenChosen = isVerfahrenChosen();
    facts.ausschlussChosen = therapieEnde->ausschlussField()->currentIndex() != -1;
    // The leading :: picks the free function; without it the name would mean this method.
    return ::isFullDocumentation(facts, notes);
}

bool DocumentationForm::hasExclusionDiagnosis() const
{
    return ::hasExclusionDiagnosis(documentation);
}

bool DocumentationForm::isShortenedCase() const
{
    // Mixes two sources: the first test follows the fields as they stand, the second the answers
    // in documentation.
    return !isFullDocumentation() || hasExclusionDiagnosis();
}

CaseState DocumentationForm::caseStateOf(const DocumentationModel &record) const
{
    CaseState state;
    // Uses stored facts and not the member isFullDocumentation(), so unsaved input on another page
    // cannot affect the state written to the database.
    state.complete = isCaseComplete(record, ::isFullDocumentation(storedFacts(record), nullptr));
    // The number takes its period from the end of the therapy.
    const QDate ende = record.enddatumRichtlinientherapie();
    // Without an end date internVorgangNr stays unset, and storeAnswers() then leaves the record's
    // number as it is.
    if (!ende.isValid())
        return state;
    // The counter was fixed when the case was first stored; cases stored
    // without one take the patient's count, as they always did.
    const QString stored = record.internVorgangNr();
    const QString counter =
        stored.isEmpty() ? QString::number(patient.nrOfDocumentations()) : internVorgangCounter(stored);
    // Only the counter is reused from the stored number. Patient number and end date are put in
    // anew, so a corrected end date changes the number but not its counter.
    state.internVorgangNr = buildInternVorgangNr(patient.patientNr(), ende, counter);
    return state;
}

void DocumentationForm::fillVerfahrenCombo(QComboBox *combo, const QVariant &selected)
{
    combo->clear();
    // The blank entry must come first, since isVerfahrenChosen() and setExtraVerfahrenVisible()
    // take index 0 as "none".
    combo->addItem("", QVariant());
    const VerfahrenCatalog catalog = getVerfahrenCatalog();
    for (auto it = catalog.constBegin(); it != catalog.constEnd(); ++it)
        combo->addItem(it.value(), it.key());
    // The combo itself is narrower than its texts; its list shows them whole.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 20);
    // An empty part is not a number and selects the blank entry. So does a code that the catalogue
    // does not contain, for which findData() returns -1.
    bool numeric = false;
    const int code = selected.toInt(&numeric);
    const int index = numeric ? combo->findData(code) : -1;
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

void DocumentationForm::loadVerfahren(const DocumentationModel &model)
{
    // splitVerfahren() has to return at least three parts, one for each field, because at() does
    // not allow an index beyond the end.
    const QStringList parts = splitVerfahren(model.verfahren());
    fillVerfahrenCombo(ui->verfahren_field_1, parts.at(0));
    fillVerfahrenCombo(ui->verfahren_field_2, parts.at(1));
    fillVerfahrenCombo(ui->verfahren_field_3, parts.at(2));
    if (datesDecideExtraVerfahren(model.therapieBeginn().date(), model.enddatumRichtlinientherapie()))
        refreshVerfahrenVisibilityFromModel(model);
}

void DocumentationForm::setExtraVerfahrenVisible(bool show)
{
    ui->verfahren_field_2->setVisible(show);
    ui->verfahren_field_3->setVisible(show);
    // Hidden fields are emptied as well, otherwise headerToModel() would go on storing procedures
    // the user can no longer see.
    if (!show) {
        ui->verfahren_field_2->setCurrentIndex(0);
        ui->verfahren_field_3->setCurrentIndex(0);
        ui->warning_fill_verfahren->hide();
    }
}

void DocumentationForm::refreshVerfahrenVisibility(const QDate &beginn, const QDate &ende)
{
    // The warning appears just when the fields change from hidden to visible. isVisible() is also
    // false while the wizard itself is not yet shown, so loading a case in the constructor does
    // not bring the warning up.
    const bool wasVisible = ui->verfahren_field_2->isVisible();
    setExtraVerfahrenVisible(procedureCodeRequired(beginn, ende));
    if (ui->verfahren_field_2->isVisible() && !wasVisible)
        ui->warning_fill_verfahren->show();
}

void DocumentationForm::refreshVerfahrenVisibilityFromModel(const DocumentationModel &model)
{
    refreshVerfahrenVisibility(model.therapieBeginn().date(), model.enddatumRichtlinientherapie());
}

void DocumentationForm::onHeaderDateChanged(const QDate &beginn, const QDate &ende)
{
    // Dates that decide nothing leave the extra fields as they are, with the procedures chosen in
    // them.
    if (datesDecideExtraVerfahren(beginn, ende))
        refreshVerfahrenVisibility(beginn, ende);
}

void DocumentationForm::fillPsychotherapeutCombo(const DocumentationModel &model)
{
    const QList<DoctorModel> doctors = DoctorService().getAll();
    for (const DoctorModel &doctor : doctors)
        ui->psychotherapeut_field->addItem(doctor.fullName(), doctor.id());
    // A new case, or a psychotherapist no longer in the list, gives index -1. isHeaderFilled()
    // then fails until one is chosen.
    ui->psychotherapeut_field->setCurrentIndex(ui->psychotherapeut_field->findData(model.psychotherapeutId()));
}

// ---------------------------------------------------------------------------
// Saving

void DocumentationForm::saveDocumentationStape(bool askedOnTheWay)
{
    // With an incomplete header nothing is stored at all, neither header nor step.
    if (!isHeaderFilled()) {
        // Only a save of its own reports the missing header.
        if (!askedOnTheWay)
            showBox(QMessageBox::Critical, headerMissing, wizardTitle);
        return;
    }
    // The header goes first because a new case is inserted by it. On false, either goneEntry is
    // set or the failure has already been shown.
    if (!saveHeader()) {
        if (!goneEntry.isEmpty())
            closeAsGone();
        return;
    }
    QString notes;
    const StapeSave outcome = storeStape(notes);
    if (outcome == StapeSave::Gone) {
        closeAsGone();
        return;
    }
    // Done before the message, so the user reads it over the steps as they are now, possibly moved
    // back to the first.
    refreshStapeLocks();
    tellSaveOutcome(outcome, notes, askedOnTheWay);
}

// Returns true only if the header is stored. On false, goneEntry tells the caller whether the
// entry has vanished; if it is empty, runShowingFailure() has already shown an error.
bool DocumentationForm::saveHeader()
{
    // Every save of a case begins here: a case removed meanwhile, or its
    // patient, stores nothing of the step either.
    bool stored = false;
    const bool ranThrough = runShowingFailure("Kopfzeile der Dokumentation speichern", [this, &stored] {
        const PatientModel current = patientService.getById(patient.id());
        if (current.id() == 0) {
            goneEntry = patientGone;
            return;
        }
        patient = current;
        // The fields are written to a copy, so a refused save leaves documentation as it was.
        DocumentationModel pending = documentation;
        headerToModel(pending);
        // A positive id marks a case that is already stored. Others are inserted, and the patient
        // comes back from that call as a new record.
        if (pending.id() > 0) {
            if (!documentationService.saveHeader(pending)) {
                goneEntry = goneOfCase();
                return;
            }
        } else {
            const PatientModel counted = documentationService.insertNewCase(pending, patientService);
            if (counted.id() == 0) {
                goneEntry = patientGone;
                return;
            }
            // caseStateOf() may take the counter from this patient's number of documentations, so
            // the returned record replaces the one read above.
            patient = counted;
        }
        documentation = pending;
        forgetRefusedDates(ui->header_form);
        stored = true;
    });
    // Both are needed: an exception makes ranThrough false, while a vanished entry returns
    // normally from the lambda with stored still false.
    return ranThrough && stored;
}

// Queries the database and can throw, so it is called inside runShowingFailure(). If it does
// throw, goneEntry stays empty and the case counts as failed, not as gone.
QString DocumentationForm::goneOfCase()
{
    // Removed rows never come back: the patient looked for now tells
    // whether it was he or only his case.
    return patientService.getById(patient.id()).id() == 0 ? patientGone : documentationGone;
}

DocumentationForm::StapeSave DocumentationForm::storeStape(QString &notes)
{
    // Decided before anything is stored, from the pages as shown; notes receives the reasons for
    // the user along the way.
    const bool full = isFullDocumentation(&notes);
    // A shortened case keeps answers on its first and its last step only;
    // the case's state still follows the header just stored.
    const bool withAnswers =
        full || currentStape == StapeNumber::Therapie || currentStape == StapeNumber::TherapieEnde;
    // If a change in the header shortens the case while step 4 is open, withAnswers is false: the
    // answers of step 4 are not stored, but the state of the case is.
    const StapeSave outcome = storeAnswers(withAnswers);
    // Checked after storing, when documentation already holds the new answers. After a refused
    // page it still holds the old ones.
    if (outcome != StapeSave::Gone && withAnswers && hasExclusionDiagnosis()) {
        if (!notes.isEmpty())
            notes += "\n";
        notes += "Sie haben eine Ausschlussdiagnose angegeben. \nDie Dokumentation wird nicht "
                 "exportiert. \nSie sollen nur eine verkürzte Dokumentation anlegen.";
    }
    return outcome;
}

DocumentationForm::StapeSave DocumentationForm::storeAnswers(bool withAnswers)
{
    // The answers become the wizard's only once they are stored, and the
    // case's state is taken from them: a refused page changes neither.
    DocumentationModel pending = documentation;
    // Reading the page has its own guard, so that input the page rejects counts as Refused, before
    // the database is touched, and a database error below as Failed.
    if (withAnswers && !runShowingFailure(wizardTitle, [&] { savePageToModel(pending); }))
        return StapeSave::Refused;
    const bool stored = runShowingFailure(wizardTitle, [&] {
        // Set before caseStateOf() and the save, so both work with the new answers. The list in
        // Documentation shows the mark as excluded.
        if (withAnswers)
            pending.setEinschlussdiagnosen20(::hasExclusionDiagnosis(pending) ? "EXCLUDE" : "");
        const CaseState state = caseStateOf(pending);
        // Step 0 tells the service that no step's answers are to be stored, just the state of the
        // case.
        if (!documentationService.saveStape(pending, withAnswers ? currentStape : 0, state)) {
            goneEntry = goneOfCase();
            return;
        }
        // The state was passed to the service separately, so the copy has to take it over before
        // it becomes documentation.
        pending.setComplete(state.complete);
        if (state.internVorgangNr)
            pending.setInternVorgangNr(*state.internVorgangNr);
        documentation = pending;
        if (!withAnswers)
            return;
        // The dates shown are stored now, whatever was refused before.
        forgetRefusedDates(pages[std::size_t(currentStape - 1)]);
        reloadReadOnlyCopies();
        refreshStapeMarkers();
    });
    // Asked first, because a vanished entry leaves the lambda by a normal return and stored would
    // then be true.
    if (!goneEntry.isEmpty())
        return StapeSave::Gone;
    return stored ? StapeSave::Stored : StapeSave::Failed;
}

void DocumentationForm::refreshStapeLocks()
{
    if (!isShortenedCase()) {
        unlockStapes();
        return;
    }
    lockShortenedStapes();
    // A user standing on a step that has just been locked is taken back to the first one; the
    // first and the last stay open in a shortened case.
    if (currentStape != StapeNumber::TherapieEnde && currentStape != StapeNumber::Therapie)
        showStape(StapeNumber::Therapie);
}

void DocumentationForm::tellSaveOutcome(StapeSave outcome, const QString &notes, bool askedOnTheWay)
{
    // Gone never arrives here, since saveDocumentationStape() returns before. Failed brings no
    // message, because runShowingFailure() has already shown one.
    const bool shortened = isShortenedCase();
    if (outcome == StapeSave::Refused) {
        // Nothing was saved, but the user still learns why the case is shortened.
        if (shortened)
            showBox(QMessageBox::Information, notes, wizardTitle);
        return;
    }
    // A full case saved on the way to another step goes on silently.
    if (outcome == StapeSave::Stored && (shortened || !askedOnTheWay))
        showBox(QMessageBox::Information, "Der aktuelle Bogen wurde erfolgreich gespeichert!\n" + notes,
                wizardTitle);
}

void DocumentationForm::headerToModel(DocumentationModel &model) const
{
    const QDate beginn = ui->therapie_beginn_field->date();
    // An empty date field leaves the start in the record as it was.
    if (hasDate(beginn))
        model.setTherapieBeginn(QDateTime(beginn, QTime(0, 0)));
    model.setGruppentherapie(ui->gruppentherapie_field->isChecked());
    model.setPsychotherapeutId(ui->psychotherapeut_field->currentData(Qt::UserRole).toInt());
    model.setPatientId(patient.id());
    // The blank entry has empty data, so an unused or hidden field contributes an empty string.
    model.setVerfahren(joinVerfahren({ui->verfahren_field_1->currentData().toString(),
                                      ui->verfahren_field_2->currentData().toString(),
                                      ui->verfahren_field_3->currentData().toString()}));
}

void DocumentationForm::savePageToModel(DocumentationModel &model)
{
    // Only the page being shown is written, so unsaved input on the other pages is not stored with
    // it.
    pages[std::size_t(currentStape - 1)]->saveToModel(model);
}

void DocumentationForm::reloadReadOnlyCopies()
{
    // The first and the last step each show the other's values read-only.
    if (currentStape == StapeNumber::Therapie)
        therapieEnde->refreshReadOnlyCopies(documentation);
    else if (currentStape == StapeNumber::TherapieEnde)
        therapie->refreshReadOnlyCopies(documentation);
}

// ---------------------------------------------------------------------------
// Comments

void DocumentationForm::onCommentButtonClicked(QString commentKey, int commentId)
{
    // A comment belongs to a stored case: a new case needs its header, which
    // is stored with the comment's first save (a look stores nothing).
    if (documentation.id() <= 0 && !isHeaderFilled()) {
        showBox(QMessageBox::Critical, headerMissing, wizardTitle);
        return;
    }

    // An id below 1 means that the field has no stored comment yet; saveCommentFromDialog() then
    // inserts one.
    DocumentationCommentModel record;
    if (!runShowingFailure("Kommentar", [&] { record = documentationService.getCommentById(commentId); }))
        return;

    auto *dialog = new CommentForm(commentKey, documentation.id());
    dialog->setWindowTitle("Zusatzinformationen");
    dialog->setFormData(record);
    // Set once the comment has been inserted, so that a second save in the
    // same dialog updates that row.
    auto storedId = std::make_shared<int>(commentId);
    // The lambda shares ownership of storedId, so the id written by a first save is still there
    // for a second one.
    connect(dialog, &CommentForm::dialogCompleted, this, [this, dialog, commentKey, storedId](DialogBottonEnum button) {
        saveCommentFromDialog(dialog, commentKey, storedId.get(), button);
    });
    // If an entry turns out to be gone during a save, the wizard waits until this dialog has
    // returned before it closes itself.
    dialog->exec();
    dialog->deleteLater();
    if (!goneEntry.isEmpty())
        closeAsGone();
}

void DocumentationForm::saveCommentFromDialog(CommentForm *dialog, const QString &commentKey, int *commentId,
                                              DialogBottonEnum button)
{
    if (button != DialogBottonEnum::Save)
        return;
    // The comment of a new case would be lost without the case.
    if (documentation.id() <= 0 && !saveHeader()) {
        // The dialog closes just for a vanished entry. After any other failure it stays open with
        // the text, ready for another attempt.
        if (!goneEntry.isEmpty())
            dialog->close();
        return;
    }
    DocumentationCommentModel record = dialog->getFormData();
    // Read after saveHeader(), as a new case has its id from there.
    record.setDocumentationId(documentation.id());
    record.setDocumentationField(commentKey);
    const bool saved = runShowingFailure("Kommentar", [&] {
        // The id decides between update and insert. It is changed through the pointer, so a dialog
        // opened without a comment inserts on the first save and updates from then on.
        if (*commentId >= 1) {
            record.setId(*commentId);
            record.setSysUpdated(QDateTime::currentDateTime());
            // A comment goes only with its case, and the case with its patient.
            if (!pageService->updateComment(record, patient.id())) {
                goneEntry = goneOfCase();
                return;
            }
            // Inserted by this dialog, but not read back: the button still
            // needs to know it.
            if (!documentation.comments().contains(commentKey)) {
                documentation.insertComment(commentKey, record);
                refreshCommentButtons();
            }
            showBox(QMessageBox::Information, "Das Kommentar wurde erfolgreich aktualisiert!", "Kommentar");
        } else {
            record.setSysCreated(QDateTime::currentDateTime());
            *commentId = pageService->saveComment(record, patient.id());
            if (*commentId == 0) {
                goneEntry = goneOfCase();
                return;
            }
            // The row is read back to get it as stored. If that read fails, commentId is already
            // set, so the next save updates the row instead of inserting a second one.
            documentation.insertComment(commentKey, documentationService.getCommentById(*commentId));
            refreshCommentButtons();
            showBox(QMessageBox::Information, "Das Kommentar wurde erfolgreich erstellt!", "Kommentar");
        }
    });
    // Also true for a vanished entry, whose lambda returned normally: the dialog closes and
    // onCommentButtonClicked() then ends the wizard. After an exception it stays open.
    if (saved)
        dialog->close();
}

// Needs goneEntry to be set. The base class reject() is used so that the question in closeEvent()
// about unsaved data is not asked, as there is nothing left to save it in.
void DocumentationForm::closeAsGone()
{
    showFailure(EntryGone(goneEntry), wizardTitle, QMessageBox::Warning);
    // Sent for a missing patient, not for a missing case, so that a listener such as the patient
    // list can reload.
    if (goneEntry == patientGone)
        emit patientRemoved();
    emit destroyDocumentationForm();
    QDialog::reject();
}

void DocumentationForm::refreshCommentButtons()
{
    // The pages get a pointer to this local copy, which is valid just for the duration of the
    // call.
    DocumentationComments comments = documentation.comments();
    // A comment can be written only from the page being shown, so refreshing that page's buttons
    // is enough.
    switch (currentStape) {
    case StapeNumber::Anfangsphase1:
        anfangsphase1->refreshCommentButtons(&comments);
        break;
    case StapeNumber::TherapieVerlauf2:
        therapieVerlauf2->refreshCommentButtons(&comments);
        break;
    case StapeNumber::Abschlussphase:
        abschlussphase->refreshCommentButtons(&comments);
        break;
    case StapeNumber::TherapieEnde:
        therapieEnde->refreshCommentButtons(&comments);
        break;
    default:
        break;
    }
}
