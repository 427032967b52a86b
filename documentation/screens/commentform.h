#pragma once

#include "documentationcommentmodel.h"
#include "messagebox.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CommentForm;
}

// The free-text note on one field of a documentation sheet. Shows and
// returns the text only; the wizard reads and stores it.
class CommentForm : public QDialog
{
    Q_OBJECT

public:
    CommentForm(const QString &commentKey, int id, QWidget *parent = nullptr);
    ~CommentForm() override;

    void setFormData(const DocumentationCommentModel &record);
    // A new record holding the typed text exactly as typed.
    DocumentationCommentModel getFormData() const;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

private:
    std::unique_ptr<Ui::CommentForm> ui;
    QString commentKey;
    int id;
};
