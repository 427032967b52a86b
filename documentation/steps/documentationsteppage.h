#pragma once

#include "documentationmodel.h"
#include "fillstate.h"
#include "steprows.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QWidget>

class DocumentationService;
class QGridLayout;
class QRadioButton;

// What the seven questionnaire pages of a documentation case share: the
// rows of a page are built into its form from one table and loaded, judged
// and saved from the same table; a page adds only its own rules.
//
// A page must be saved while it is shown: its fill state and the clean-up of
// hidden inputs go by what is visible.
class DocumentationStepPage : public QWidget
{
    Q_OBJECT

public:
    ~DocumentationStepPage() override;

    // Shows the case's values, applies the show/hide rules and draws the
    // comment buttons.
    void loadFromModel(DocumentationModel model);
    // Resets the hidden inputs, then writes the page's fill state and answers
    // into the model. Throws std::runtime_error with the German refusal, and
    // writes nothing, when no input of the page is filled.
    void saveToModel(DocumentationModel &model);

protected:
    struct Setup
    {
        QWidget *form = nullptr;        // holds every input; judged and cleaned
        QWidget *commentArea = nullptr; // holds the comment buttons, if any
        QString refusalName;            // the page's name in the refusal text
        StepField state;                // the step's state column
        // An unanswered question leaves the model's answer as it was instead
        // of writing it as unanswered.
        bool keepUnanswered = false;
    };

    // service: the wizard's service for the comment buttons (not owned);
    // null for the pages without any.
    DocumentationStepPage(DocumentationService *service, QWidget *parent);

    // Builds the rows into the grids of the form (set up from the page's
    // .ui before) and wires the show/hide rules.
    void setupRows(const Setup &setup, const QList<StepGrid> &grids, const QList<StepUnitRule> &units = {});

    // Cleans the hidden inputs and rates the page. Empty refuses the save.
    virtual FillState rateAndClean();

    // Draws the comment buttons again for these comments.
    void refreshCommentButtons(DocumentationComments *comments);
    // Shows another step's values again in the read-only copies, leaving
    // every input of this page as the user left it.
    void refreshReadOnlyCopies(const DocumentationModel &model);

    const Setup &setup() const { return pageSetup; }
    void setFontWeight(const QStringList &objectNames, QFont::Weight weight);

private:
    struct BuiltRow
    {
        StepRow row;
        QList<QWidget *> cells;
        QWidget *input = nullptr;
        QRadioButton *yes = nullptr;
        QRadioButton *no = nullptr;
    };

    void buildRow(QGridLayout *grid, const StepRow &row);
    void loadRow(const BuiltRow &built, const DocumentationModel &model);
    void saveRow(const BuiltRow &built, DocumentationModel &model) const;
    bool holds(const QList<StepAnswer> &answers) const;
    void applyVisibility();

    DocumentationService *service;
    Setup pageSetup;
    QList<BuiltRow> rows;
    QList<std::pair<QWidget *, QList<StepAnswer>>> unitRules;
    QHash<QString, int> pairRows; // radio pair name -> index in rows
};
