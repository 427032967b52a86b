#pragma once

#include "documentationmodel.h"
#include "documentationservice.h"
#include "messagebox.h"
#include "patientmodel.h"
#include "patientservice.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

namespace Ui {
class DocumentationForm;
}

class CommentForm;
class ClickableWidget;
class DocumentationStepPage;
class DocumentationFormStapeTherapie;
class DocumentationFormStapeAnfangsphase1;
class DocumentationFormStapeAnfangsphase2;
class DocumentationFormStapeTherapieVerlauf1;
class DocumentationFormStapeTherapieVerlauf2;
class DocumentationFormStapeAbschlussphase;
class DocumentationFormStapeTherapieEnde;
class QCloseEvent;
class QKeyEvent;
class QComboBox;
struct HeaderFacts;

// The case acted on, as the subject of the sentence telling that it was
// removed meanwhile (see EntryGone).
inline const QString documentationGone = QStringLiteral("Die gewählte Dokumentation");

// The seven steps of a documentation case, numbered as the wizard shows them.
namespace StapeNumber {
enum Stape : int {
    Therapie = 1,
    Anfangsphase1 = 2,
    Anfangsphase2 = 3,
    TherapieVerlauf1 = 4,
    TherapieVerlauf2 = 5,
    Abschlussphase = 6,
    TherapieEnde = 7,
};
}

// The wizard in which one documentation case is filled in: the header the
// steps share, the seven step pages and the column of step headers. Each
// step is saved on its own with the save button.
class DocumentationForm : public QDialog
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the database or the psychotherapists
    // cannot be read.
    DocumentationForm(const DocumentationModel &documentation, const PatientModel &patient, QWidget *parent = nullptr);
    ~DocumentationForm() override;

    // Escape and every other way of rejecting ask the closing question too.
    void reject() override;

signals:
    void destroyDocumentationForm();
    // The case's patient was found removed meanwhile: the wizard closes.
    void patientRemoved();

public slots:
    void onCommentButtonClicked(QString commentKey, int commentId);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Enter in a field saves nothing.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Frame and navigation
    void initStapes();
    void loadDocumentation();
    void refreshStapeMarkers();
    void lockShortenedStapes();
    void unlockStapes();
    // One of the three procedure combos holds a code.
    bool isVerfahrenChosen() const;
    bool isHeaderFilled() const;
    bool askSaveStape();
    void onStapeHeaderClicked(int stape);
    void showStape(int stape);
    void fitStapeColumn();
    ClickableWidget *stapeHeader(int stape) const;
    QWidget *stapeContent(int stape) const;

    // Header rules
    bool isFullDocumentation(QString *notes = nullptr) const;
    bool hasExclusionDiagnosis() const;
    // Only the first and the last step are needed.
    bool isShortenedCase() const;
    // The header facts as the record holds them.
    HeaderFacts storedFacts(const DocumentationModel &record) const;
    // Whether the case is complete and its own number, by what the record
    // holds: the values stored with it.
    CaseState caseStateOf(const DocumentationModel &record) const;
    void fillVerfahrenCombo(QComboBox *combo, const QVariant &selected);
    void loadVerfahren(const DocumentationModel &model);
    void setExtraVerfahrenVisible(bool show);
    void refreshVerfahrenVisibility(const QDate &beginn, const QDate &ende);
    void refreshVerfahrenVisibilityFromModel(const DocumentationModel &model);
    void onHeaderDateChanged(const QDate &beginn, const QDate &ende);
    void fillPsychotherapeutCombo(const DocumentationModel &model);

    // Saving
    // What a save of the shown step came to.
    enum class StapeSave {
        Stored,  // all it covers is stored
        Refused, // the page refused its answers (the reason has been shown)
        Failed,  // a store failed (the error has been shown)
        Gone,    // the case or its patient went meanwhile (goneEntry says which); nothing is stored
    };
    // The header, then the step and the case's state (storeStape), then the
    // locks the case's kind asks for (refreshStapeLocks), then the user is told
    // (tellSaveOutcome). Asked for on the way to another step, a full case's
    // save goes on silently.
    void saveDocumentationStape(bool askedOnTheWay = false);
    // false when the header was not stored: a failure has been shown, or the
    // case or its patient was removed meanwhile (goneEntry says which; the
    // wizard is to close).
    bool saveHeader();
    // A store on the stored case changed nothing: which of the two went.
    QString goneOfCase();
    StapeSave storeStape(QString &notes);
    // The shown page's answers (none: withAnswers false) with the case's
    // state taken from them, as one unit.
    StapeSave storeAnswers(bool withAnswers);
    // A shortened or excluded case locks the steps between the first and the
    // last; a step among them on show gives way to the first.
    void refreshStapeLocks();
    void tellSaveOutcome(StapeSave outcome, const QString &notes, bool askedOnTheWay);
    void headerToModel(DocumentationModel &model) const;
    void savePageToModel(DocumentationModel &model);
    void reloadReadOnlyCopies();
    void saveCommentFromDialog(CommentForm *dialog, const QString &commentKey, int *commentId,
                               DialogBottonEnum button);
    void refreshCommentButtons();
    // The case or its patient was removed elsewhere (another workstation)
    // while the wizard was open (goneEntry): nothing of it can be stored any
    // more. The user is told, and the wizard closes without its
    // closing question. Called only where the wizard's own event loop runs,
    // as it goes once closed.
    void closeAsGone();

    std::unique_ptr<Ui::DocumentationForm> ui;
    DocumentationModel documentation;
    DocumentationService documentationService;
    // Handed to the pages with comment buttons; a child of the wizard.
    DocumentationService *pageService;
    PatientService patientService;
    int currentStape = StapeNumber::Therapie;
    PatientModel patient;
    // What a save found removed meanwhile; the wizard closes once a comment's
    // dialog open then has.
    QString goneEntry;

    DocumentationFormStapeTherapie *therapie;
    DocumentationFormStapeAnfangsphase1 *anfangsphase1;
    DocumentationFormStapeAnfangsphase2 *anfangsphase2;
    DocumentationFormStapeTherapieVerlauf1 *therapieVerlauf1;
    DocumentationFormStapeTherapieVerlauf2 *therapieVerlauf2;
    DocumentationFormStapeAbschlussphase *abschlussphase;
    DocumentationFormStapeTherapieEnde *therapieEnde;
    std::array<DocumentationStepPage *, 7> pages;
};
