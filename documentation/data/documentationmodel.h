#pragma once

#include "basemodel.h"
#include "documentationcolumns.h"
#include "documentationcommentmodel.h"

#include <memory>

class PatientModel;

// One documentation case: a row of documentations with its header, the
// answers of the seven step pages, their fill states and the completion
// flag, plus the comments on single fields and, in the review list, a short
// summary of the patient. A plain value: copies are independent, except the
// patient summary, which copies share until the last of them goes.
//
// Each column has a getter named after it in lowerCamelCase and a setter
// "set" + UpperCamelCase (see TARV_DOCUMENTATION_COLUMNS for the full list),
// for example anfangsphaseSymptomatikErfasst / setAnfangsphaseSymptomatikErfasst.
class DocumentationModel : public BaseModel
{
public:
#define TARV_DOCUMENTATION_ACCESSORS(stape, kind, column, getter, setter)                                 \
    DocumentationFieldType<DocumentationColumnKind::kind> getter() const { return m_##getter; }          \
    void setter(const DocumentationFieldType<DocumentationColumnKind::kind> &value) { m_##getter = value; }
    TARV_DOCUMENTATION_COLUMNS(TARV_DOCUMENTATION_ACCESSORS)
#undef TARV_DOCUMENTATION_ACCESSORS

    DocumentationComments comments() const { return m_comments; }
    void setComments(const DocumentationComments &value) { m_comments = value; }
    // Stores the comment under key, replacing one stored under the same key.
    void insertComment(const QString &key, const DocumentationCommentModel &comment) { m_comments.insert(key, comment); }

    // The patient summary of a review-list record; null otherwise.
    std::shared_ptr<PatientModel> patientInfo() const { return m_patientInfo; }
    void setPatientInfo(std::shared_ptr<PatientModel> value) { m_patientInfo = std::move(value); }

private:
#define TARV_DOCUMENTATION_FIELD(stape, kind, column, getter, setter) \
    DocumentationFieldType<DocumentationColumnKind::kind> m_##getter{};
    TARV_DOCUMENTATION_COLUMNS(TARV_DOCUMENTATION_FIELD)
#undef TARV_DOCUMENTATION_FIELD

    DocumentationComments m_comments;
    std::shared_ptr<PatientModel> m_patientInfo;
};
