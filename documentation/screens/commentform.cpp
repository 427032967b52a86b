/*
 * Shows a comment's plain text in a dialog, hands the edited text back as a record and reports a
 * press of save by signal.
 */
#include "commentform.h"
#include "ui_commentform.h"

#include "appearance.h"
#include "textinput.h"

CommentForm::CommentForm(const QString &commentKey, int id, QWidget *parent)
    : QDialog(parent), ui(new Ui::CommentForm), commentKey(commentKey), id(id)
{
    ui->setupUi(this);
    setFontWeight({ui->comment_comment}, QFont::DemiBold);
    resize(650, 300);
    setWindowIcon(appWindowIcon());
    guardTextInputs(this);

    // Save leaves the dialog open: the receiver of dialogCompleted closes it, so a failed store
    // keeps the typed text on screen.
    connect(ui->btn_save, &QPushButton::clicked, this, [this] { emit dialogCompleted(DialogBottonEnum::Save); });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CommentForm::~CommentForm() = default;

void CommentForm::setFormData(const DocumentationCommentModel &record)
{
    ui->comment->setPlainText(record.comment());
}

DocumentationCommentModel CommentForm::getFormData() const
{
    DocumentationCommentModel record;
    record.setComment(ui->comment->toPlainText());
    return record;
}
