#pragma once

#include "basemodel.h"

#include <QMap>
#include <QString>

// One free-text comment on one field of a documentation case (a row of
// documentation_comments). The field is named by its comment key.
class DocumentationCommentModel : public BaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }

    int documentationId() const { return m_documentationId; }
    void setDocumentationId(int value) { m_documentationId = value; }

    QString documentationField() const { return m_documentationField; }
    void setDocumentationField(const QString &value) { m_documentationField = value; }

    QString comment() const { return m_comment; }
    void setComment(const QString &value) { m_comment = value; }

private:
    int m_id = 0;
    int m_documentationId = 0;
    QString m_documentationField;
    QString m_comment;
};

// The comments of one case by comment key, at most one per key.
using DocumentationComments = QMap<QString, DocumentationCommentModel>;
