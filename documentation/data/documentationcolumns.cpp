/*
 * Turns the X list of the header into a table of columns with typed accessors, and derives the
 * narrower selections from it. Each table is a constant built on its first call and kept until the
 * program ends, so references and pointers handed out stay valid. The export selection points into
 * the full table instead of copying it.
 */
#include "documentationcolumns.h"

#include "documentationmodel.h"
#include "sqlhelpers.h"

namespace {

template <DocumentationColumnKind kind>
DocumentationFieldType<kind> fromColumn(const QVariant &value)
{
    using K = DocumentationColumnKind;
    // NULL becomes 0 here. The branches are chosen at compile time, so each instance needs to
    // return only its own kind's type.
    if constexpr (kind == K::Id || kind == K::Reason || kind == K::State)
        return value.toInt();
    else if constexpr (kind == K::Text)
        return value.toString();
    else if constexpr (kind == K::Flag)
        return value.toBool();
    else if constexpr (kind == K::Answer)
        return value; // NULL stays a null (typed) value: unanswered
    else if constexpr (kind == K::Date)
        return value.toDate();
    else
        return labelledUtc(value);
}

} // namespace

const std::vector<DocumentationColumn> &documentationColumns()
{
// The lambdas capture nothing, which lets them convert to the plain function pointers of
// DocumentationColumn. The trailing comma separates the entries when the list expands.
#define TARV_DOCUMENTATION_COLUMN(stape, kind, column, getter, setter)                                      \
    DocumentationColumn{                                                                                   \
        QStringLiteral(#column), DocumentationColumnKind::kind, stape,                                     \
        [](const DocumentationModel &record) { return QVariant::fromValue(record.getter()); },             \
        [](DocumentationModel &record, const QVariant &value) {                                            \
            record.setter(fromColumn<DocumentationColumnKind::kind>(value));                               \
        }},
    static const std::vector<DocumentationColumn> columns = {TARV_DOCUMENTATION_COLUMNS(TARV_DOCUMENTATION_COLUMN)};
#undef TARV_DOCUMENTATION_COLUMN
    return columns;
}

const DocumentationColumn *findDocumentationColumn(const QString &name)
{
    for (const DocumentationColumn &column : documentationColumns()) {
        // Exact match, case included.
        if (column.name == name)
            return &column;
    }
    return nullptr;
}

const std::vector<const DocumentationColumn *> &exportedDocumentationColumns()
{
    static const std::vector<const DocumentationColumn *> columns = [] {
        std::vector<const DocumentationColumn *> exported;
        for (const DocumentationColumn &column : documentationColumns()) {
            // Keys and step states go by kind. The last two go by name, because other Flag and
            // Date columns are exported.
            if (column.kind == DocumentationColumnKind::Id || column.kind == DocumentationColumnKind::State
                || column.name == QLatin1String("complete")
                || column.name == QLatin1String("abschluss_erf_uberpruf_pat_indiv_therap_datum"))
                continue;
            exported.push_back(&column);
        }
        return exported;
    }();
    return columns;
}

const QStringList &documentationListColumns()
{
    // These names are written out by hand: a column renamed in the X list must be renamed here
    // too.
    static const QStringList columns = {"id",         "patient_id",      "psychotherapeut_id",
                                        "verfahren",  "gruppentherapie", "therapie_beginn",
                                        "complete",   "einschlussdiagnosen_20"};
    return columns;
}
